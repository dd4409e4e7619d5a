#include "kit/image/Image.h"
#include "sound/fsound.h"
#include "tests/app/AppFixture.h"

namespace {

using bltest::ShowFolder;

double meanBrightness(const kit::Image& image) {
    double sum = 0;
    for (uint8_t v : image.pixels)
        sum += v;
    return sum / double(image.pixels.size());
}

// The authored timelines play as a show: every visited keyframe gives a visible picture of its
// own (the frames are kept as PNGs beside the test for a look).
TEST(Show, TheAuthoredTimelinesGiveVisibleDistinctFrames) {
    ShowFolder folder;
    auto runner = bltest::startApp(480, 270);
    auto& app = runner->as<bl::BrightloomEngineApp>();
    runner->setup();
    app.mShowGui = false;
    std::vector<kit::Image> frames;
    for (int track = 0; track < 2; ++track) {
        if (track == 1) {
            app.mNextScene = true;
            runner->runFrames(1);
        }
        for (int ms : {3000, 27000, 66000}) {
            bltest::holdMusicAt(app, ms);
            runner->runFrames(3);
            kit::Image image = app.copyWindowSurface();
            kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/show_" + bl::trackNames[size_t(track)] + "_" +
                                std::to_string(ms / 1000) + ".png",
                            image);
            EXPECT_GT(meanBrightness(image), 8.0) << bl::trackNames[size_t(track)] << " at " << ms << " ms";
            for (const auto& earlier : frames)
                EXPECT_NE(earlier.pixels, image.pixels)
                    << bl::trackNames[size_t(track)] << " at " << ms << " ms";
            frames.push_back(std::move(image));
        }
    }
}

} // namespace
