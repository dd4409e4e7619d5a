#include <fstream>

#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/timeline/DefaultKeyframes.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ReadOnlyFolder.h"

namespace {

using bltest::ShowFolder;

// A start.xml with keyframes at the given starts, each a copy of default keyframe 0 with its
// camera moved by its index so the keyframes can be told apart.
void writeStartTimeline(const std::vector<float>& starts) {
    bl::DefaultKeyframes defaults = bl::makeDefaultKeyframes();
    std::vector<bl::dataGUI> keyframes;
    for (size_t i = 0; i < starts.size(); ++i) {
        bl::dataGUI k = defaults[0];
        k.startTime = starts[i];
        k.camPos = glm::vec3(float(i), 0.0f, 8.0f);
        keyframes.push_back(k);
    }
    bl::Scene header;
    header.keyframeCount = int(keyframes.size());
    ASSERT_TRUE(bl::saveTimelineFile("start.xml", header, keyframes));
}

class Buttons : public bltest::RunningShow {
  protected:
    void start(const std::vector<float>& starts) {
        writeStartTimeline(starts);
        startPaused();
    }
    void seekTo(int ms) {
        FSOUND_Stream_SetTime(app->mStream, ms);
        app->syncKeyframeToMusic();
        app->mTime = float(ms) / 1000.0f;
    }
};

TEST_F(Buttons, InsertPutsACopyOfTheLiveKeyframeAfterTheCurrentSegment) {
    start({0.0f, 20.0f});
    seekTo(12500);
    app->onInsertKeyframe();
    ASSERT_EQ(app->mKeyframes.size(), 3u);
    EXPECT_EQ(bl::scene.keyframeCount, 3);
    EXPECT_FLOAT_EQ(app->mKeyframes[1].startTime, 12.5f);
    EXPECT_FLOAT_EQ(app->mKeyframes[2].startTime, 20.0f);
    EXPECT_EQ(app->mKeyframes[1].camPos, app->mCurrentKeyframe.camPos);
    EXPECT_EQ(app->mKeyframeIndex, 0);
}

TEST_F(Buttons, RemovingTheOnlyKeyframeEmptiesTheTimelineAndInsertRefillsIt) {
    start({0.0f});
    app->onRemoveKeyframe();
    EXPECT_TRUE(app->mKeyframes.empty());
    EXPECT_EQ(bl::scene.keyframeCount, 0);
    app->onRemoveKeyframe(); // nothing left to remove
    EXPECT_EQ(bl::scene.keyframeCount, 0);
    app->onInsertKeyframe();
    ASSERT_EQ(app->mKeyframes.size(), 1u);
    EXPECT_EQ(bl::scene.keyframeCount, 1);
}

TEST_F(Buttons, SaveButtonsCopyTheLiveKeyframeWholeAndOnlyOntoKeyframesThatExist) {
    start({0.0f, 10.0f, 20.0f});
    seekTo(5000); // segment 0, half way
    const bl::dataGUI live = app->mCurrentKeyframe;
    EXPECT_FLOAT_EQ(live.camPos.x, 0.5f);
    app->onSaveToNextKeyframe();
    EXPECT_FLOAT_EQ(app->mKeyframes[1].startTime, 0.0f); // the two now share a start
    EXPECT_FLOAT_EQ(app->mKeyframes[1].camPos.x, 0.5f);
    app->onSaveKeyframe();
    EXPECT_FLOAT_EQ(app->mKeyframes[0].camPos.x, 0.5f);
    const auto before = app->mKeyframes;
    app->onSaveToPreviousKeyframe(); // index -1: nothing
    EXPECT_EQ(app->mKeyframes.size(), before.size());
    EXPECT_FLOAT_EQ(app->mKeyframes[2].camPos.x, 2.0f);
}

TEST_F(Buttons, KeyframeStepsSeekToTheTargetStartAndLandInTheSegmentEndingThere) {
    start({0.0f, 10.0f, 20.0f});
    app->onNextKeyframe();
    EXPECT_EQ(FSOUND_Stream_GetTime(app->mStream), 10000);
    EXPECT_EQ(app->mKeyframeIndex, 0); // the synchronisation puts it one lower
    EXPECT_NEAR(app->mSegmentProgress, 1.0f, 1e-6f);
    app->onNextKeyframe(); // standing still: the same seek again
    EXPECT_EQ(FSOUND_Stream_GetTime(app->mStream), 10000);
    seekTo(25000);
    EXPECT_EQ(app->mKeyframeIndex, 2);
    app->onNextKeyframe(); // on the last keyframe: nothing
    EXPECT_EQ(FSOUND_Stream_GetTime(app->mStream), 25000);
    EXPECT_EQ(app->mKeyframeIndex, 2);
    seekTo(0);
    app->onPreviousKeyframe(); // on keyframe 0: nothing
    EXPECT_EQ(app->mKeyframeIndex, 0);
    EXPECT_EQ(FSOUND_Stream_GetTime(app->mStream), 0);
}

TEST_F(Buttons, TimeStepsMoveFromTheLastReadTimeWithoutClamping) {
    start({0.0f, 10.0f});
    seekTo(3000);
    app->onSecondUp();
    EXPECT_EQ(FSOUND_Stream_GetTime(app->mStream), 4000);
    app->onHundredthDown();
    EXPECT_EQ(FSOUND_Stream_GetTime(app->mStream), 3990);
    seekTo(400);
    app->onSecondDown();
    EXPECT_FLOAT_EQ(app->mTime, -0.6f); // asks for -600 ms, which the stream refuses
    EXPECT_EQ(FSOUND_Stream_GetTime(app->mStream), 400);
}

// Delete is the key of "Remove Keyframe": through the bars' key path it removes the keyframe the
// button removes.
TEST_F(Buttons, TheDeleteKeyRemovesTheCurrentKeyframeAsItsButtonDoes) {
    start({0.0f, 10.0f, 20.0f});
    seekTo(12500);
    ASSERT_EQ(app->mKeyframeIndex, 1);
    runner->keyDown(SDLK_DELETE);
    ASSERT_EQ(app->mKeyframes.size(), 2u);
    EXPECT_EQ(bl::scene.keyframeCount, 2);
    EXPECT_FLOAT_EQ(app->mKeyframes[0].startTime, 0.0f);
    EXPECT_FLOAT_EQ(app->mKeyframes[1].startTime, 20.0f);
    EXPECT_TRUE(app->mParams->pressButton("Remove Keyframe"));
    ASSERT_EQ(app->mKeyframes.size(), 1u);
    EXPECT_FLOAT_EQ(app->mKeyframes[0].startTime, 0.0f);
}

TEST_F(Buttons, QuitEndsTheLoopAfterTheCurrentFrame) {
    start({0.0f, 10.0f});
    EXPECT_TRUE(app->mParams->pressButton("Quit"));
    EXPECT_EQ(runner->runFrames(3), 0);
}

TEST_F(Buttons, ScreenshotsAreNamedByTheFrameCountBesideTheExecutable) {
    start({0.0f, 10.0f});
    for (auto& k : app->mKeyframes)
        k.globalFade = 1.0f; // the default keyframes start faded out
    runner->runFrames(2);
    const std::string stem = kit::app::getAppPath() + "/frame" + std::to_string(app->getElapsedFrames());
    // An earlier run's picture of the same frame number stays: the next free name is taken.
    const std::string earlier = stem + ".png", path = stem + "-2.png", later = stem + "-3.png";
    for (const std::string& name : {earlier, path, later})
        std::filesystem::remove(name);
    std::ofstream(earlier) << "an earlier run's picture";
    kit::log::ScopedCapture log;
    app->onScreenShot();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(app->mStatusText, "Screenshot saved: " + path);
    EXPECT_FALSE(app->mStatusAlert);
    EXPECT_TRUE(log.contains("screenshot saved: " + path));
    auto image = kit::loadImage(kit::loadFile(path));
    ASSERT_EQ(image->width, 640);
    ASSERT_EQ(image->height, 360);
    // The picture is the frame on the window, pixel for pixel.
    const kit::Image shown = app->copyWindowSurface();
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/screenshot.png", shown);
    ASSERT_EQ(image->channels, shown.channels);
    EXPECT_TRUE(image->pixels == shown.pixels) << "the file differs from the window";
    // Right way up: the show's black bands are 72 rows at the top and 65 at the bottom (18 % of
    // the height below the picture, 20 % above it); the right half has no editor bar there.
    auto rowSum = [&](int y) {
        long sum = 0;
        for (int x = 320; x < 640; ++x)
            for (int c = 0; c < 3; ++c)
                sum += image->pixels[size_t((y * 640 + x) * image->channels + c)];
        return sum;
    };
    EXPECT_EQ(rowSum(68), 0) << "row 68 from the top lies in the upper black band";
    EXPECT_GT(rowSum(291), 0) << "row 291 from the top lies in the picture";
    long picture = 0;
    for (int y = 80; y < 280; ++y)
        picture += rowSum(y);
    EXPECT_GT(picture / (200 * 320 * 3), 5) << "the picture is black";
    const auto firstWrite = std::filesystem::last_write_time(path);
    app->onScreenShot(); // before the next frame: the same number, the next name
    EXPECT_EQ(app->mStatusText, "Screenshot saved: " + later);
    EXPECT_TRUE(std::filesystem::exists(later));
    EXPECT_EQ(std::filesystem::last_write_time(path), firstWrite);
    EXPECT_EQ(kit::loadFile(earlier)->text(), "an earlier run's picture");
    for (const std::string& name : {earlier, path, later})
        std::filesystem::remove(name);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() /
                                         ("frame" + std::to_string(app->getElapsedFrames()) + ".png")));
}

TEST_F(Buttons, AScreenshotThatCannotBeWrittenIsReportedAndTheEditorGoesOn) {
    start({0.0f, 10.0f});
    runner->runFrames(1);
    const std::string path =
        kit::app::getAppPath() + "/frame" + std::to_string(app->getElapsedFrames()) + ".png";
    std::filesystem::remove_all(path);
    kit::log::ScopedCapture capture;
    {
        // The executable's folder refuses the picture, even to root.
        const bltest::ReadOnlyFolder readOnly(kit::app::getAppPath());
        if (!readOnly.whyNot().empty())
            GTEST_SKIP() << readOnly.whyNot();
        EXPECT_NO_THROW(app->onScreenShot());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // "Read-only file system", or "Permission denied" where the folder's permissions refuse it.
    const std::string says = "screenshot not saved: cannot create \"" + path + "\": ";
    EXPECT_TRUE(capture.contains(says));
    EXPECT_EQ(app->mStatusText.rfind("S" + says.substr(1), 0), 0u) << app->mStatusText;
    EXPECT_TRUE(app->mStatusAlert);
    EXPECT_EQ(runner->runFrames(1), 1);
}

} // namespace
