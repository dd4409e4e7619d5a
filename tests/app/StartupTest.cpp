#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "kit/audio/Audio.h"
#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "tests/app/AppFixture.h"
#include "tests/app/ReplacedShaderTexts.h"
#include "tests/sound/OggFixture.h"

namespace {

using bltest::ShowFolder;
using bltest::startApp;

std::vector<std::string> textsAt(const kit::log::ScopedCapture& capture, kit::log::Level level) {
    std::vector<std::string> texts;
    for (const auto& e : capture.entries())
        if (e.meta.level == level)
            texts.push_back(e.text);
    return texts;
}

std::string oneDecimal(double value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

TEST(Startup, WithEveryFileTheFirstTrackPlaysFromItsStartAndTheTimelineIsLoaded) {
    ShowFolder folder;
    kit::log::ScopedCapture capture;
    testing::internal::CaptureStdout();
    const auto launched = std::chrono::steady_clock::now();
    auto runner = startApp();
    const std::string printed = testing::internal::GetCapturedStdout();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    EXPECT_STREQ(SDL_GetWindowTitle(app.getWindow().sdlWindow()), "BrightloomEngineApp");

    // Each file loaded is said in one line of the log, and nothing else goes to standard output.
    EXPECT_EQ(printed, "");
    const std::vector<std::string> loaded = textsAt(capture, kit::log::Level::Info);
    ASSERT_EQ(loaded.size(), 6u) << ::testing::PrintToString(loaded);
    EXPECT_EQ(loaded[0], "timeline \"start.xml\": " + std::to_string(bl::scene.keyframeCount) + " keyframes");
    const char* characters[] = {"spline.fbx", "eagle4.fbx", "elve.fbx", "spline.fbx"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::regex_match(loaded[size_t(1 + i)],
                                     std::regex(std::string("character \"") + characters[i] +
                                                "\": [1-9][0-9]* meshes, 1 animation \\(FBX 7\\.4, read by "
                                                "Brightloom FBX [0-9.]+\\)")))
            << loaded[size_t(1 + i)];
    ASSERT_NE(app.mStream, nullptr);
    EXPECT_EQ(loaded[5],
              "music \"start.ogg\": " + oneDecimal(FSOUND_Stream_GetLengthMs(app.mStream) / 1000.0) + " s");

    EXPECT_FALSE(app.isQuitRequested());
    EXPECT_TRUE(app.isCursorHidden());
    EXPECT_EQ(bl::trackIndex, 0);
    EXPECT_TRUE(app.mSoundPlaying);
    ASSERT_NE(app.mStream, nullptr);
    // From its start: no further on than the time since the launch, plus the device's first blocks.
    const int position = FSOUND_Stream_GetTime(app.mStream);
    const auto sinceLaunch = std::chrono::steady_clock::now() - launched;
    EXPECT_LT(position, std::chrono::duration_cast<std::chrono::milliseconds>(sinceLaunch).count() + 500);
    EXPECT_EQ(int(app.mKeyframes.size()), bl::scene.keyframeCount);
    EXPECT_GE(bl::scene.keyframeCount, 2);
    runner->setup();
    ASSERT_TRUE(app.mAudioPlayer);
    EXPECT_GT(app.mAudioPlayer->getNumFrames(), 44100u * 10);
    EXPECT_EQ(runner->runFrames(3), 3);
}

class TrackLoads : public bltest::RunningShow {};

// A track change loads the next track's timeline and music, and says so as at start-up.
TEST_F(TrackLoads, AreSaidAtATrackChange) {
    startPaused();
    kit::log::ScopedCapture capture;
    app->mNextScene = true;
    runner->runFrames(1);
    ASSERT_EQ(bl::trackIndex, 1);
    ASSERT_NE(app->mStream, nullptr);
    const std::vector<std::string> loaded = textsAt(capture, kit::log::Level::Info);
    const std::string lines[] = {
        "timeline \"sag.xml\": " + std::to_string(bl::scene.keyframeCount) + " keyframes",
        "music \"sag.ogg\": " + oneDecimal(FSOUND_Stream_GetLengthMs(app->mStream) / 1000.0) + " s"};
    for (const std::string& line : lines)
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), line), 1)
            << line << " in " << ::testing::PrintToString(loaded);
}

TEST(Startup, AMissingMusicFileStopsTheStartUpBeforeSetup) {
    ShowFolder folder({"start.ogg"});
    auto runner = startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    EXPECT_EQ(app.mStream, nullptr);
    EXPECT_TRUE(app.isQuitRequested());
    EXPECT_EQ(app.getExitCode(), 1);
    runner->setup();
    EXPECT_FALSE(app.mAudioPlayer);
    EXPECT_EQ(runner->runFrames(1), 0);
}

// The waveform's decode of the first track fails where the stream's open did not (here the file
// goes between the two): the start-up stops with one line, and no frame is drawn.
TEST(Startup, MusicThatCannotBeDecodedForTheWaveformStopsTheStartUp) {
    ShowFolder folder;
    auto runner = startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    ASSERT_FALSE(app.isQuitRequested());
    std::filesystem::remove("start.ogg");
    kit::log::ScopedCapture capture;
    runner->setup();
    EXPECT_TRUE(app.isQuitRequested());
    EXPECT_EQ(app.getExitCode(), 1);
    EXPECT_FALSE(app.mAudioPlayer);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].meta.level, kit::log::Level::Error);
    EXPECT_EQ(capture.entries()[0].text, "cannot start: cannot read audio file \"start.ogg\": No such file or directory");
    EXPECT_EQ(runner->runFrames(1), 0);
}

// A show starts from the first track and an empty timeline header, whatever an earlier show left.
TEST(Startup, BeginsOnTheFirstTrackWhateverAnEarlierShowLeft) {
    ShowFolder folder;
    bl::trackIndex = 1;
    bl::scene = bl::Scene{3, 99};
    auto runner = startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    EXPECT_EQ(bl::trackIndex, 0);
    EXPECT_EQ(app.timelinePath(), "start.xml");
    EXPECT_EQ(bl::scene.version, 5);
    EXPECT_EQ(bl::scene.keyframeCount, int(app.mKeyframes.size()));
}

struct FatalFileCase {
    const char* name;
    // Spoils the show folder; what it returns is kept until the show has ended.
    std::function<std::shared_ptr<void>()> spoil;
    const char* file;
    const char* says; // the one line that names the file, as a regular expression
};

void PrintTo(const FatalFileCase& c, std::ostream* os) {
    *os << c.name;
}

std::function<std::shared_ptr<void>()> removed(const char* file) {
    return [file] {
        std::filesystem::remove(file);
        return nullptr;
    };
}

class FatalFile : public ::testing::TestWithParam<FatalFileCase> {};

// A file the show cannot start without stops the start-up at once: it is named once, with its
// cause in plain words and no C++ type name, in one error line that is the last of the run, and
// the show ends with 1.
TEST_P(FatalFile, IsSaidOnceAsTheLastWordAndTheShowEndsNonZero) {
    const FatalFileCase& c = GetParam();
    ShowFolder folder;
    bl::registerResources();
    const std::shared_ptr<void> spoiled = c.spoil();
    kit::log::ScopedCapture capture;
    const int exitCode = kit::app::runApp<bl::BrightloomEngineApp>(
        bl::brightloomRenderer(), bl::prepareSettings, bltest::smallWindow());
    EXPECT_EQ(exitCode, 1);
    ASSERT_FALSE(capture.entries().empty());
    const kit::log::Entry& last = capture.entries().back();
    EXPECT_EQ(last.meta.level, kit::log::Level::Error);
    EXPECT_TRUE(std::regex_match(last.text, std::regex(c.says))) << last.text;
    std::vector<std::string> problems;
    for (const auto& e : capture.entries())
        if (e.meta.level >= kit::log::Level::Warning)
            problems.push_back(e.text);
    EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                            [&](const std::string& t) { return t.find(c.file) != std::string::npos; }),
              1)
        << ::testing::PrintToString(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, FatalFile,
    ::testing::Values(
        FatalFileCase{"MissingMusic", removed("start.ogg"), "start.ogg",
                      R"(cannot start: cannot read audio file "start\.ogg": No such file or directory)"},
        // The stream plays 8000 to 192000 Hz.
        FatalFileCase{"MusicAtARateNotPlayed",
                      [] {
                          std::ofstream("start.ogg", std::ios::binary | std::ios::trunc)
                              << soundtest::withSampleRate(soundtest::oggBytes(1.0, 1, 8000, 440.0, 0.5f),
                                                           7999);
                          return nullptr;
                      },
                      "start.ogg", R"(cannot start: .*"start\.ogg".* 7999 Hz.*)"},
        FatalFileCase{
            "TimelineCutShort",
            [] {
                std::ofstream("start.xml", std::ios::trunc)
                    << "<?xml version=\"1.0\"?>\n<cereal>\n<value0>\n";
                return nullptr;
            },
            "start.xml",
            R"(cannot start: timeline file "start\.xml" is malformed: the file ends before its last element is )"
            R"(closed \(it stops at line 4, column 1\))"},
        FatalFileCase{"MissingSpline", removed("spline.fbx"), "spline.fbx",
                      R"(cannot start: character file "spline\.fbx" could not be loaded: .+)"},
        FatalFileCase{"MissingEagle", removed("eagle4.fbx"), "eagle4.fbx",
                      R"(cannot start: character file "eagle4\.fbx" could not be loaded: .+)"},
        FatalFileCase{"MissingElve", removed("elve.fbx"), "elve.fbx",
                      R"(cannot start: character file "elve\.fbx" could not be loaded: .+)"},
        FatalFileCase{"ShaderNotCompiling",
                      [] {
                          // Bloom blur (FRAG 190); the other texts are the program's own.
                          return std::make_shared<bltest::ReplacedShaderTexts>(std::map<int, std::string>{
                              {190, "out vec4 oColor;\nvoid main() { oColor = +; }\n"}});
                      },
                      "bloom/blur.frag",
                      R"(cannot start: FRAGMENT: shader failed to compile \(assets/pass_through\.vert \+ )"
                      R"(assets/bloom/blur\.frag\): .*error.*)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
