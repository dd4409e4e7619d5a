#include <filesystem>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/ReadPixels.h"
#include "kit/image/Image.h"
#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/character/ModelScene.h"
#include "tests/app/AppFixture.h"

namespace {

using bltest::ShowFolder;

// A character file that is missing, or is not a regular file, stops the start-up at once and ends
// the show before the first frame with one error naming the file and the reason, and a non-zero
// exit code from the launcher.
TEST(Characters, ACharacterFileThatCannotBeLoadedEndsTheShowBeforeTheFirstFrameAsAFailure) {
    const struct {
        bool directory;      // elve.fbx is a folder; else it is missing
        const char* because; // in the reason
    } cases[] = {{false, "No such file"}, {true, "not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.because);
        ShowFolder folder({"elve.fbx"});
        if (c.directory)
            std::filesystem::create_directory("elve.fbx");
        kit::log::ScopedCapture log;
        auto runner = bltest::startApp();
        auto& app = runner->as<bl::BrightloomEngineApp>();
        EXPECT_TRUE(app.isQuitRequested());
        EXPECT_EQ(app.getExitCode(), 1);
        std::vector<std::string> errors;
        for (const auto& entry : log.entries())
            if (entry.meta.level == kit::log::Level::Error)
                errors.push_back(entry.text);
        ASSERT_EQ(errors.size(), 1u);
        const std::string& reason = app.mModelScenes[2]->mFailure;
        EXPECT_NE(reason.find("elve.fbx"), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.because), std::string::npos) << reason;
        EXPECT_EQ(errors[0], "cannot start: character file \"elve.fbx\" could not be loaded: " + reason);
        EXPECT_EQ(log.entries().back().text, errors[0]);
        // The start-up stopped there: the characters before it loaded, nothing after it.
        for (size_t i : {0u, 1u}) {
            ASSERT_TRUE(app.mModelScenes[i]) << i;
            EXPECT_EQ(app.mModelScenes[i]->mStackNames.GetCount(), 1) << i;
        }
        ASSERT_TRUE(app.mModelScenes[2]);
        EXPECT_EQ(app.mModelScenes[2]->mAnimLayer, nullptr);
        EXPECT_FALSE(app.mModelScenes[3]);
        EXPECT_FALSE(app.mSoundPlaying);
        EXPECT_EQ(app.mStream, nullptr);
        EXPECT_NO_THROW(runner->setup());
        EXPECT_FALSE(app.mAudioPlayer);
        EXPECT_EQ(runner->runFrames(3), 0);
        runner.reset();

        EXPECT_NE(kit::app::runApp<bl::BrightloomEngineApp>(bl::brightloomRenderer(), bl::prepareSettings,
                                                            bltest::smallWindow()),
                  0);
    }
}

// The G-buffer's albedo as an 8-bit picture, top row first.
void writeAlbedo(const std::vector<glm::vec4>& albedo, int width, int height, const std::string& name) {
    kit::Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.resize(size_t(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.pixels[size_t(((height - 1 - y) * width + x) * 3 + c)] =
                    uint8_t(glm::clamp(albedo[size_t(y * width + x)][c], 0.0f, 1.0f) * 255.0f);
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/" + name, image);
}

class CharacterFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        runner = bltest::startApp();
        app = &runner->as<bl::BrightloomEngineApp>();
        ASSERT_FALSE(app->isQuitRequested());
        runner->setup();
        app->mShowGui = false;
    }
    // The show at a music position, as the authored timeline has it, the music held there.
    kit::Image showAt(int ms) {
        bltest::holdMusicAt(*app, ms);
        runner->runFrames(3);
        return app->copyWindowSurface();
    }
    ShowFolder folder;
    std::unique_ptr<kit::app::TestRunner> runner;
    bl::BrightloomEngineApp* app = nullptr;
};

TEST_F(CharacterFrame, EachCharacterFillsTheGBufferWhereItsObjectStands) {
    showAt(3000);
    app->mSound = false; // keep the live keyframe as edited
    runner->runFrames(1);
    bl::SceneObjectKey& object = app->mCurrentKeyframe.objects[2];
    ASSERT_EQ(object.kind, bl::SceneObjectKey::Kind::Character);
    const int width = app->mGBufferTextures[0]->getWidth(), height = app->mGBufferTextures[0]->getHeight();

    object.model = 0;
    runner->runFrames(1);
    const std::vector<glm::vec4> empty = kit::gl::readTexture(*app->mGBufferTextures[0]);

    // Model 1 eagle (its middle at the object's position), 2 elve and 3 spline (above it).
    const float middleHeights[4] = {0, 0.0f, 70.0f, 58.0f};
    for (int model = 1; model <= 3; ++model) {
        SCOPED_TRACE(model);
        object.model = model;
        runner->runFrames(2);
        EXPECT_EQ(app->mCharacterModel, model);
        const std::vector<glm::vec4> albedo = kit::gl::readTexture(*app->mGBufferTextures[0]);
        const std::vector<glm::ivec4> material = kit::gl::readTextureInt(*app->mGBufferTextures[1]);
        writeAlbedo(albedo, width, height, "gbuffer_albedo_model" + std::to_string(model) + ".png");
        int changed = 0, materialZero = 0;
        glm::ivec2 lo(width, height), hi(-1, -1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y * width + x);
                if (glm::all(glm::equal(albedo[i], empty[i])))
                    continue;
                ++changed;
                materialZero += material[i].x == 0;
                lo = glm::min(lo, glm::ivec2(x, y));
                hi = glm::max(hi, glm::ivec2(x, y));
            }
        EXPECT_GT(changed, width * height / 500);
        EXPECT_GT(materialZero, changed * 9 / 10) << "the character writes material id 0";
        // The object's position (plus the model's middle, scaled by 0.5 and scale/100) projects
        // inside the character's pixels.
        const glm::vec3 middle =
            object.pos + glm::vec3(0.0f, middleHeights[model] * 0.5f * object.scale.y / 100.0f, 0.0f);
        const glm::vec4 clip =
            app->mCamera.getProjectionMatrix() * app->mCamera.getViewMatrix() * glm::vec4(middle, 1.0f);
        const glm::vec2 screen = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(width, height);
        EXPECT_GE(screen.x, float(lo.x) - 4.0f);
        EXPECT_LE(screen.x, float(hi.x) + 4.0f);
        EXPECT_GE(screen.y, float(lo.y) - 4.0f);
        EXPECT_LE(screen.y, float(hi.y) + 4.0f);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CharacterFrame, TheShownCharacterFollowsTheShowTime) {
    // The authored start: the eagle at 2 s and 4.5 s, the spline at 19 s.
    std::vector<kit::Image> frames;
    for (int ms : {2000, 4500, 19000}) {
        frames.push_back(showAt(ms));
        kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/characters_" + std::to_string(ms) + ".png",
                        frames.back());
    }
    // The next update times the spline from the previous frame's show time and the offset and
    // speed the last draw copied from the object.
    ASSERT_EQ(app->mCharacterModel, 3);
    const float t = (app->mAnimOffset / 1000.0f + app->mGlobalTime) * app->mAnimSpeed;
    runner->runFrames(1);
    const bl::ModelScene& spline = *app->mModelScenes[3];
    EXPECT_NEAR(double(spline.mCurrentTime.Get()) / 46186158000.0, std::fmod(t, 4.0f), 0.002);
    int changed = 0;
    for (size_t i = 0; i < frames[0].pixels.size(); ++i)
        changed += frames[0].pixels[i] != frames[1].pixels[i];
    EXPECT_GT(changed, 100) << "the eagle moved between 2 s and 4.5 s";
}

} // namespace
