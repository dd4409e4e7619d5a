/*
 * Tests the status line the app shows after saving a timeline or a keyframe: its text, its alert
 * flag, the matching log entry and how the line is drawn. Each test starts a paused show through
 * the RunningShow fixture. It then presses a parameter button or calls the save handler and reads
 * mStatusText and mStatusAlert. The drawing test copies the window surface and samples pixels
 * inside the rectangle the status row was drawn in. Failed saves come from a FileSizeLimit scoped
 * to a block, so writes fail only while it lives.
 */
#include <string>

#include "kit/image/Image.h"
#include "kit/log/Log.h"
#include "tests/app/AppFixture.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using StatusLine = bltest::RunningShow;

TEST_F(StatusLine, ASavedTimelineShowsItsFileAndKeyframeCount) {
    startPaused();
    // The keyframe cases below show twelve keyframes ("/12"); removing one before saving makes the
    // count 11, so the message is checked against the live list rather than a fixed number.
    app->onRemoveKeyframe();
    // The capture starts after the removal, so only what the save logs is searched.
    kit::log::ScopedCapture log;
    ASSERT_TRUE(app->mParams->pressButton("Save Timeline"));
    EXPECT_EQ(app->mStatusText, "Saved start.xml: 11 keyframes");
    EXPECT_FALSE(app->mStatusAlert);
    EXPECT_TRUE(log.contains("saved the timeline file \"start.xml\": 11 keyframes"));
}

TEST_F(StatusLine, AFailedSaveShowsTheFileAndTheCause) {
    startPaused();
    {
        // The limit lives only in this block, so writes after it are not affected; applied() is
        // asserted so the test cannot pass where the limit was never set. "File too large" is the
        // system's text for a write past such a limit.
        const bltest::FileSizeLimit limit(1000); // a timeline is larger
        ASSERT_TRUE(limit.applied());
        ASSERT_TRUE(app->mParams->pressButton("Save Timeline"));
    }
    EXPECT_EQ(app->mStatusText, "Cannot save the timeline file \"start.xml\": write failed: File too large");
    EXPECT_TRUE(app->mStatusAlert);
}

TEST_F(StatusLine, KeyframeSavesSayWhichKeyframeOrThatThereIsNone) {
    startPaused();
    // The expected numbers depend on starting at index 0: Save Keyframe writes 0, Save2Next writes
    // 1 and Save2Prev asks for -1, which does not exist.
    ASSERT_EQ(app->mKeyframeIndex, 0);
    struct Case {
        const char* button;
        const char* status;
        bool alert;
    };
    const Case cases[] = {
        {"Save Keyframe", "Saved the live keyframe as keyframe 0/12; Save Timeline writes it to start.xml", false},
        {"Save2Next Keyframe", "Saved the live keyframe as keyframe 1/12; Save Timeline writes it to start.xml",
         false},
        {"Save2Prev Keyframe", "Keyframe not saved: there is no keyframe -1/12", true},
    };
    for (const Case& c : cases) {
        kit::log::ScopedCapture log;
        ASSERT_TRUE(app->mParams->pressButton(c.button)) << c.button;
        EXPECT_EQ(app->mStatusText, c.status) << c.button;
        EXPECT_EQ(app->mStatusAlert, c.alert) << c.button;
        // A new capture per button keeps counts apart: a save logs one entry, a refused one only
        // shows on the line and logs none.
        EXPECT_EQ(log.entries().size(), c.alert ? 0u : 1u) << c.button;
    }
}

// As the author sees it at 1920 x 1080: the line above the "Scene" bar, clear of the seek band,
// dark text on a light strip, tinted red for a failure.
TEST_F(StatusLine, IsReadableAboveTheSceneBar) {
    startPaused(1920, 1080);
    app->mHighQuality = false; // the picture under the bars is not looked at
    app->mAoMode = 0;
    struct Shown {
        kit::Image image;
        glm::vec4 row;
    };
    auto show = [&](const char* file) {
        runner->runFrames(1);
        Shown s{app->copyWindowSurface(), glm::vec4(0.0f)};
        kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/" + file, s.image);
        // The rectangle holds left and top in x and y, right and bottom in z and w, as darkPixels
        // and the checks below read it.
        const auto row = app->mParamsStatus->getDrawnRect("Status");
        EXPECT_TRUE(row) << file;
        if (row)
            s.row = *row;
        return s;
    };
    auto at = [](const kit::Image& image, int x, int y) {
        // Pixels are three bytes, row after row with no padding, so (x, y) starts at (y * width +
        // x) * 3.
        const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        return glm::ivec3(p[0], p[1], p[2]);
    };
    auto darkPixels = [&](const Shown& s) {
        int dark = 0;
        // Counts pixels in the row whose three channels are all below 80, taken as drawn text.
        for (int y = int(s.row.y); y < int(s.row.w); ++y)
            for (int x = int(s.row.x); x < int(s.row.z); ++x)
                dark += glm::all(glm::lessThan(at(s.image, x, y), glm::ivec3(80)));
        return dark;
    };

    app->onSaveTimeline();
    const Shown saved = show("status_saved.png");
    const auto timeRow = app->mParamsScene->getDrawnRect("Time(ms)");
    ASSERT_TRUE(timeRow);
    // Rows grow downwards, so the status row's bottom edge must not pass the time row's top edge.
    EXPECT_LE(saved.row.w, timeRow->y) << "the status line ends above the music time";
    EXPECT_GE(saved.row.y, 0.0f);
    EXPECT_GE(saved.row.z - saved.row.x, 600.0f) << "too narrow for a file name and a cause";
    EXPECT_GT(darkPixels(saved), 100) << "no text drawn";
    // The strip's background, right of the text.
    const glm::ivec3 plain = at(saved.image, int(saved.row.z) - 4, int(saved.row.y) + 2);
    // A light strip: red above 150, with red and green within 20 of each other, so it is not
    // tinted.
    EXPECT_GT(plain.r, 150);
    EXPECT_LT(std::abs(plain.r - plain.g), 20);

    {
        const bltest::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.applied());
        app->onSaveTimeline();
    }
    const Shown failed = show("status_failed.png");
    // The failure message is longer than the saved one, so more of the row must be covered with
    // text.
    EXPECT_GT(darkPixels(failed), darkPixels(saved)) << "the longer text is not drawn";
    const glm::ivec3 tinted = at(failed.image, int(failed.row.z) - 4, int(failed.row.y) + 2);
    // Red must exceed green by more than 40 at the same spot that was plain for the success.
    EXPECT_GT(tinted.r - tinted.g, 40) << "a failure looks like a success";
}

} // namespace
