#include <epoxy/gl.h>

#include "kit/gl/Context.h"
#include "kit/gl/ReadPixels.h"
#include "kit/gl/Scoped.h"
#include "kit/image/Image.h"
#include "sound/fsound.h"
#include "tests/app/AppFixture.h"

namespace {

using bltest::ShowFolder;

class Frame : public bltest::RunningShow {
  protected:
    void SetUp() override {
        startPaused();
        app->mShowGui = false; // the bare show
        FSOUND_Stream_SetTime(app->mStream, 7000);
        runner->runFrames(2);
    }
    // The window as RGB, top row first, after one more frame.
    kit::Image frame() {
        runner->runFrames(1);
        return app->copyWindowSurface();
    }
    static float rowBrightness(const kit::Image& image, int y) {
        double sum = 0;
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += image.pixels[size_t((y * image.width + x) * 3 + c)];
        return float(sum / (image.width * 3));
    }
};

TEST_F(Frame, TheLetterboxBandsAreBlackAndThePictureBetweenIsNot) {
    const kit::Image image = frame();
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/frame_show.png", image);
    EXPECT_EQ(rowBrightness(image, 0), 0.0f);
    EXPECT_EQ(rowBrightness(image, image.height - 1), 0.0f);
    EXPECT_GT(rowBrightness(image, image.height / 2), 1.0f);
}

TEST_F(Frame, EveryPassSwitchTurnsOffAndOnWithoutAGlError) {
    bool* switches[] = {&app->mPassBloom,   &app->mPassColor, &app->mPassDof,     &app->mPassFog,
                        &app->mPassFxaa,    &app->mPassRays,  &app->mPassShadows, &app->mAoView,
                        &app->mLightVolume, &app->mPassAoBlur};
    while (glGetError() != GL_NO_ERROR) {
    }
    for (bool* s : switches) {
        *s = !*s;
        runner->runFrames(2);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        *s = !*s;
        runner->runFrames(1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    for (int mode : {0, 1, 2}) {
        app->mAoMode = mode;
        runner->runFrames(2);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "AO mode " << mode;
    }
    app->mCurrentKeyframe.mainLight = true;
    runner->runFrames(1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Frame, GlobalFadeZeroGivesABlackFrame) {
    app->mSound = false; // keep the live keyframe as edited
    app->mCurrentKeyframe.globalFade = 0.0f;
    runner->runFrames(1); // the fade reaches the program at the end of this frame
    const kit::Image image = frame();
    EXPECT_EQ(rowBrightness(image, image.height / 2), 0.0f);
}

TEST_F(Frame, SceneIndicesOutsideTheRangeAreClamped) {
    app->mSound = false;
    app->mPassFxaa = false;
    // The secondary scene (here one that does not feed back its own output) is kept fixed.
    app->mCurrentKeyframe.type2 = 13;
    auto imageWithType = [&](int type) {
        app->mCurrentKeyframe.type = type;
        runner->runFrames(3); // the frames after a change still carry the previous scene
        return frame().pixels;
    };
    const auto scene14 = imageWithType(14);
    EXPECT_EQ(imageWithType(20), scene14);
    const auto scene0 = imageWithType(0);
    EXPECT_EQ(imageWithType(-3), scene0);
    EXPECT_NE(scene0, scene14);
}

TEST_F(Frame, EmissiveTrailsKeepFiftyFivePercentPerFrame) {
    {
        kit::gl::ScopedFramebuffer bind(app->mFboBloom);
        kit::gl::ScopedViewport viewport(glm::ivec2(0), app->mFboBloom->getSize());
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
        kit::gl::clear(glm::vec4(1.0f), false);
    }
    runner->runFrames(1);
    const auto after1 = kit::gl::readTexture(*app->mBloomTextures[0]);
    runner->runFrames(1);
    const auto after2 = kit::gl::readTexture(*app->mBloomTextures[0]);
    const size_t centre = after1.size() / 2 + size_t(app->mBloomTextures[0]->getWidth() / 2);
    // Nothing in these keyframes is emissive: only the fading remains.
    EXPECT_NEAR(after1[centre].r, 0.55f, 0.01f);
    EXPECT_NEAR(after2[centre].r, 0.55f * 0.55f, 0.01f);
}

} // namespace

namespace {

TEST_F(Frame, TheLitRoomShowsWithoutTheSceneShaders) {
    app->mSound = false;
    app->mPassColor = false;
    const kit::Image image = frame();
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/frame_room.png", image);
    EXPECT_GT(rowBrightness(image, image.height / 2), 1.0f);
    app->mAoView = true;
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/frame_ao.png", frame());
}

} // namespace
