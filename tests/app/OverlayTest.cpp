#include "kit/image/Image.h"
#include "tests/app/AppFixture.h"

namespace {

using bltest::ShowFolder;

glm::ivec3 pixel(const kit::Image& image, int x, int y) {
    const size_t i = size_t((y * image.width + x) * 3);
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

TEST(Overlay, TheSeekBarSitsAlongTheBottomAndGoesWithTheEditorSwitch) {
    ShowFolder folder;
    auto runner = bltest::startApp(1920, 1080);
    auto& app = runner->as<bl::BrightloomEngineApp>();
    runner->setup();                        // decodes the music the waveform shows
    app.mSound = false;                     // the keyframes stay as set here
    bltest::holdMusicAt(app, 0);            // and the playhead at the start
    app.mCurrentKeyframe.globalFade = 0.0f; // a black picture under the overlay
    // A cheaper picture: it is not looked at.
    app.mHighQuality = false;
    app.mAoMode = 0;
    app.mPassColor = false;
    // The editor switch as the frames before saw it lives for the whole process: start from a
    // frame without the editor, so that showing it is a change whatever ran before.
    app.mShowGui = false;
    ASSERT_EQ(runner->runFrames(1), 1);
    EXPECT_TRUE(app.isCursorHidden());
    app.mShowGui = true;
    ASSERT_EQ(runner->runFrames(1), 1);
    EXPECT_FALSE(app.isCursorHidden());
    ASSERT_GT(app.mStreamLengthMs, 0.0f);

    // Keyframes at 0, 1/2 and 3/4 of the track, the second current.
    const float lengthS = app.mStreamLengthMs / 1000.0f;
    app.mKeyframes.assign(3, app.mCurrentKeyframe);
    app.mKeyframes[0].startTime = 0.0f;
    app.mKeyframes[1].startTime = 0.5f * lengthS;
    app.mKeyframes[2].startTime = 0.75f * lengthS;
    app.mKeyframeIndex = 1;
    ASSERT_EQ(runner->runFrames(1), 1);
    const kit::Image shown = app.copyWindowSurface();
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/overlay_shown.png", shown);
    ASSERT_EQ(glm::ivec2(shown.width, shown.height), glm::ivec2(1920, 1080));

    // A fraction f of the track sits at x = 384 + 1536 f; the band covers y 918 to 972, the
    // segments y 972 to 1080, the keyframe markers y 950 to 961 on the band. The second tweak bar
    // ends left of x = 1800.
    auto x = [](float f) { return int(384.0f + 1536.0f * f); };
    struct Spot {
        const char* what;
        int x, y;
        glm::vec3 colour; // the colour drawn there, or black for nothing
        float alpha;
        glm::vec3 under = glm::vec3(0.0f); // what it is drawn over, as shown
    };
    const glm::vec3 band(0.1f, 0.1f, 0.3f), segment(0.0f, 0.7f, 1.0f), current(0.0f, 0.2f, 1.0f), black(0.0f);
    const Spot spots[] = {
        {"band, left", x(0.1f), 921, band, 0.7f},
        {"band, right", 1915, 969, band, 0.7f},
        {"above the band", 1800, 912, black, 0},
        {"left of the band", 370, 945, black, 0},
        {"segment 0", x(0.25f), 1050, segment, 0.45f},
        {"segment 1 (current)", x(0.625f), 1050, current, 0.45f},
        {"segment 1 top", x(0.625f), 975, current, 0.45f},
        {"past the last keyframe", x(0.9f), 1050, black, 0},
        {"marker 2 on the band", x(0.75f) - 1, 955, glm::vec3(1.0f), 1.0f, band * 0.7f},
        {"marker 1 (current) on the band", x(0.5f) - 1, 955, glm::vec3(0.5f, 1.0f, 0.5f), 0.5f, band * 0.7f},
    };
    for (const Spot& s : spots) {
        // Drawn as it stands, or blended over black with its alpha.
        const glm::ivec3 plain(glm::round(s.colour * 255.0f)),
            blended(glm::round((s.colour * s.alpha + s.under * (1.0f - s.alpha)) * 255.0f));
        const glm::ivec3 got = pixel(shown, s.x, s.y);
        const bool matches = glm::all(glm::lessThanEqual(glm::abs(got - plain), glm::ivec3(2))) ||
                             glm::all(glm::lessThanEqual(glm::abs(got - blended), glm::ivec3(2)));
        EXPECT_TRUE(matches) << s.what << " at " << s.x << "," << s.y << ": " << got.r << " " << got.g << " "
                             << got.b;
    }

    // The waveform (grey) shows over the first segment, which has no red of its own.
    int waveformRed = 0;
    for (int y = 976; y < 1076; ++y)
        for (int px = x(0.01f); px < x(0.49f); ++px)
            waveformRed = std::max(waveformRed, pixel(shown, px, y).r);
    EXPECT_GE(waveformRed, int(0.75f * 0.55f * 255.0f) - 3) << "the waveform is covered";

    // The editor switch turns off: the cursor is hidden once and nothing of the editor is drawn.
    app.mShowGui = false;
    ASSERT_EQ(runner->runFrames(1), 1);
    EXPECT_TRUE(app.isCursorHidden());
    const kit::Image hidden = app.copyWindowSurface();
    EXPECT_EQ(*std::max_element(hidden.pixels.begin(), hidden.pixels.end()), 0);
    app.showCursor(); // no further hide in the frames after the change
    ASSERT_EQ(runner->runFrames(2), 2);
    EXPECT_FALSE(app.isCursorHidden());
}

} // namespace
