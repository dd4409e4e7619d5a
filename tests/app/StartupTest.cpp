#include <chrono>

#include "kit/audio/Audio.h"
#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "tests/app/AppFixture.h"

namespace {

using bltest::ShowFolder;
using bltest::startApp;

TEST(Startup, WithEveryFileTheFirstTrackPlaysFromItsStartAndTheTimelineIsLoaded) {
    ShowFolder folder;
    const auto launched = std::chrono::steady_clock::now();
    auto runner = startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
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

TEST(Startup, AMissingMusicFileLeavesAnEmptyStreamAndMakesSetupFail) {
    ShowFolder folder({"start.ogg"});
    auto runner = startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    EXPECT_EQ(app.mStream, nullptr);
    EXPECT_EQ(FSOUND_Stream_GetTime(app.mStream), 0);
    EXPECT_THROW(runner->setup(), kit::audio::AudioFileExc);
}

TEST(Startup, TheLauncherLogsAFailedSetupAndExitsNonZero) {
    ShowFolder folder({"start.ogg"});
    kit::log::ScopedCapture capture;
    bl::registerResources();
    const int exitCode = kit::app::runApp<bl::BrightloomEngineApp>(
        bl::brightloomRenderer(), bl::prepareSettings, bltest::smallWindow());
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(capture.contains("AudioFileExc"));
    EXPECT_TRUE(capture.contains("start.ogg"));
}

} // namespace
