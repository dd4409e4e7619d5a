#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include <malloc.h>

#include "kit/log/Log.h"
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tests/app/AppFixture.h"
#include "tests/sound/OggFixture.h"
#include "tests/support/WaitUntil.h"

#if defined(__SANITIZE_ADDRESS__)
#define BL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BL_ASAN 1
#endif
#endif
#ifdef BL_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer runtime's heap count
#endif

namespace {

size_t openFiles() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

size_t heapInUse() {
#ifdef BL_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A show left running for days changes track again and again: what the previous track held
// (its music file and decoder) is given back each time.
TEST(TrackChange, HundredsOfChangesKeepOpenFilesAndMemoryFlat) {
    bltest::ShowFolder folder;
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    runner->setup();
    runner->runFrames(1);
    // The per-frame update alone: drawing a frame takes long and opens nothing.
    auto changeTrack = [&] {
        app.mNextScene = true;
        app.update();
        ASSERT_FALSE(app.mNextScene);
        ASSERT_NE(app.mStream, nullptr);
    };
    // The sound library checks each stream's file on a thread of its own, which holds the file a
    // moment: the files are counted once the current stream's check is done.
    auto checked = [&] {
        return bltest::waitUntil([&] { return sound::probe::lengthChecked(app.mStream); });
    };
    for (int i = 0; i < 4; ++i) // past first-use allocations
        changeTrack();
    ASSERT_TRUE(checked());
    const size_t filesBefore = openFiles();
    const size_t heapBefore = heapInUse();

    constexpr int kChanges = 300;
    for (int i = 0; i < kChanges; ++i) {
        changeTrack();
        if (HasFatalFailure())
            return;
    }

    ASSERT_TRUE(checked());
    EXPECT_EQ(openFiles(), filesBefore);
    // An open stream holds well over a megabyte; a few of them would show.
    EXPECT_LT(heapInUse(), heapBefore + (2u << 20));
    // The stream of the current track plays.
    EXPECT_TRUE(app.mSoundPlaying);
    EXPECT_GT(FSOUND_Stream_GetLengthMs(app.mStream), 0);
}

struct UnplayableNextMusic {
    const char* name;
    std::function<void()> spoil; // sag.ogg, in the show folder
    const char* says;            // the show's last line, as a regular expression
};

void PrintTo(const UnplayableNextMusic& c, std::ostream* os) {
    *os << c.name;
}

class NextTrack : public bltest::RunningShow, public ::testing::WithParamInterface<UnplayableNextMusic> {};

// A next track whose music cannot be played has no clock: the show keeps the edits of the track it
// leaves, then ends with one line and 1, rather than stand still.
TEST_P(NextTrack, WhoseMusicCannotBePlayedEndsTheShowAfterKeepingTheEdits) {
    startPaused();
    GetParam().spoil();
    ASSERT_TRUE(app->mParams->pressButton("Remove Keyframe"));
    kit::log::ScopedCapture log;
    app->mNextScene = true;
    runner->runFrames(1);
    EXPECT_TRUE(app->isQuitRequested());
    EXPECT_EQ(app->getExitCode(), 1);
    EXPECT_EQ(runner->runFrames(1), 0);
    EXPECT_TRUE(log.contains("unsaved edits of start.xml kept in start.recovered.xml"));
    ASSERT_TRUE(std::filesystem::exists("start.recovered.xml"));
    EXPECT_EQ(std::count_if(log.entries().begin(), log.entries().end(),
                            [](const kit::log::Entry& e) { return e.text.find("sag.ogg") != std::string::npos; }),
              1)
        << log.entries().size();
    ASSERT_FALSE(log.entries().empty());
    EXPECT_EQ(log.entries().back().meta.level, kit::log::Level::Error);
    EXPECT_TRUE(std::regex_match(log.entries().back().text, std::regex(GetParam().says)))
        << log.entries().back().text;
    runner.reset();
    EXPECT_FALSE(std::filesystem::exists("sag.recovered.xml"));
}

INSTANTIATE_TEST_SUITE_P(
    TrackChange, NextTrack,
    ::testing::Values(
        UnplayableNextMusic{"AFolder",
                            [] {
                                std::filesystem::remove("sag.ogg");
                                std::filesystem::create_directory("sag.ogg");
                            },
                            R"(cannot go on: .*"sag\.ogg".*)"},
        UnplayableNextMusic{"ARateNotPlayed",
                            [] {
                                std::ofstream("sag.ogg", std::ios::binary | std::ios::trunc)
                                    << soundtest::withSampleRate(soundtest::oggBytes(1.0, 1, 8000, 440.0, 0.5f),
                                                                 192001);
                            },
                            R"(cannot go on: .*"sag\.ogg".* 192001 Hz.*)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
