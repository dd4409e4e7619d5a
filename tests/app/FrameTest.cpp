#include <algorithm>
#include <functional>

#include <epoxy/gl.h>

#include "kit/gl/Context.h"
#include "kit/gl/ReadPixels.h"
#include "kit/gl/Scoped.h"
#include "kit/image/Image.h"
#include "sound/fsound.h"
#include "tests/app/AppFixture.h"
#include "tests/app/GlQuery.h"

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
    const int last = int(bl::kSceneShaderCount) - 1;
    const auto sceneLast = imageWithType(last);
    EXPECT_EQ(imageWithType(last + 6), sceneLast);
    const auto scene0 = imageWithType(0);
    EXPECT_EQ(imageWithType(-3), scene0);
    EXPECT_NE(scene0, sceneLast);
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
    const kit::Image ao = frame();
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/frame_ao.png", ao);
    // The AO view is the occlusion result in grey, through the final grade and fade.
    const auto visibility = kit::gl::readTexture(*app->mAoTextures[0]);
    const int aoW = app->mAoTextures[0]->getWidth(), aoH = app->mAoTextures[0]->getHeight();
    const float fade =
        bltest::uniformFloats(*app->mPostBatches[bl::post::Fxaa]->getGlslProg(), "Fade", 1).at(0);
    const glm::vec3 grade(0.48f, 0.7f, 0.68f);
    double error = 0, lowest = 1;
    int count = 0;
    for (int y = ao.height * 22 / 100; y < ao.height * 80 / 100; y += 3)
        for (int x = 2; x < ao.width - 2; x += 3) {
            const float v = visibility[size_t((aoH - 1 - y * aoH / ao.height) * aoW + x * aoW / ao.width)].r;
            lowest = std::min(lowest, double(v));
            for (int c = 0; c < 3; ++c) {
                const float want = std::clamp(v, 0.0f, 1.0f) * grade[c] * fade * 255.0f;
                error += std::abs(ao.pixels[size_t((y * ao.width + x) * 3 + c)] - want);
            }
            ++count;
        }
    EXPECT_LT(error / (count * 3), 2.0) << "the AO view is not the occlusion result";
    EXPECT_LT(lowest, 0.95) << "nothing is occluded in the view";
}

} // namespace

namespace {

// The lit room at a small size, the music held at 7 s, the keyframe light on: each pass switch is
// turned off and on, and the settled pictures either way show the effect of that pass alone.
class PassSwitch : public bltest::RunningShow {
  protected:
    static constexpr int kW = 320, kH = 180;
    void SetUp() override {
        startPaused(kW, kH);
        app->mShowGui = false;
        FSOUND_Stream_SetTime(app->mStream, 7000);
        runner->runFrames(1);
        app->mSound = false; // the live keyframe stays as set here
        app->mPassColor = false;
        app->mCurrentKeyframe.mainLight = true;
        // A brighter keyframe light lights the floor; the light buffer takes it in a running frame.
        app->mCurrentKeyframe.lightIntens = 3.0f;
        app->mPause = false;
        runner->runFrames(1);
        bltest::holdMusicAt(*app, 7000); // where the running frame started from
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Picture rows (top first) inside the letterbox band.
    static bool inBand(int y) { return y > kH * 20 / 100 + 1 && y < kH - kH * 18 / 100 - 1; }

    struct Picture {
        kit::Image image;
        std::vector<float> depth; // window depth of the G-buffer, top row first
        glm::vec3 at(int x, int y) const {
            const size_t i = size_t((y * image.width + x) * 3);
            return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
        }
        float lum(int x, int y) const { return glm::dot(at(x, y), glm::vec3(0.3f, 0.59f, 0.11f)); }
    };
    // The shadow camera high above the character, far enough for the shadow map to resolve it;
    // a rebuild of the targets puts it back, so it is placed again after the frame that rebuilds.
    void placeShadowCamera() { app->mShadowCamera.setEyePoint(glm::vec3(1.5f, 16.0f, 0.5f)); }
    Picture settled(const char* name) {
        runner->runFrames(1);
        placeShadowCamera();
        runner->runFrames(3);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << name;
        Picture p;
        p.image = app->copyWindowSurface();
        const auto& depth = *app->mFboGBuffer->getDepthTexture();
        const auto d = kit::gl::readTexture(depth);
        const int dw = depth.getWidth(), dh = depth.getHeight();
        p.depth.resize(size_t(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                p.depth[size_t(y * kW + x)] = d[size_t((dh - 1 - y * dh / kH) * dw + x * dw / kW)].r;
        kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/switch_" + name + ".png", p.image);
        return p;
    }
};

struct Mean {
    double sum = 0;
    int count = 0;
    void add(double v) { sum += v, ++count; }
    double value() const { return count ? sum / count : 0.0; }
};

TEST_F(PassSwitch, EachSwitchTakesAwayItsOwnEffect) {
    auto forBand = [&](const std::function<void(int, int)>& f) {
        for (int y = 1; y < kH - 1; ++y)
            if (inBand(y))
                for (int x = 1; x < kW - 1; ++x)
                    f(x, y);
    };
    // Luminance below which a quarter, and above which a tenth, of the band lies.
    auto cuts = [&](const Picture& p) {
        std::vector<float> l;
        forBand([&](int x, int y) { l.push_back(p.lum(x, y)); });
        std::sort(l.begin(), l.end());
        return std::pair{l[l.size() / 4], l[l.size() * 9 / 10]};
    };
    auto gradient = [](const Picture& p, int x, int y) {
        return std::max(std::abs(p.lum(x + 1, y) - p.lum(x - 1, y)),
                        std::abs(p.lum(x, y + 1) - p.lum(x, y - 1)));
    };
    // How much brighter `a` is than `b` at most, and `b` than `a`.
    auto mostBrighter = [&](const Picture& a, const Picture& b) {
        float up = 0, down = 0;
        forBand([&](int x, int y) {
            up = std::max(up, a.lum(x, y) - b.lum(x, y));
            down = std::max(down, b.lum(x, y) - a.lum(x, y));
        });
        return std::pair{up, down};
    };
    const float fade =
        bltest::uniformFloats(*app->mPostBatches[bl::post::Fxaa]->getGlslProg(), "Fade", 1).at(0);

    struct Case {
        const char* name;
        bool* flag;
        std::function<void(const Picture& on, const Picture& off)> check;
    };
    const Case cases[] = {
        {"bloom", &app->mPassBloom,
         [&](const Picture& on, const Picture& off) {
             // The glow comes from the bright parts: they change most, the darkest quarter least.
             const auto [darkCut, brightCut] = cuts(on);
             const float dark = darkCut, bright = brightCut; // a lambda cannot capture a binding
             Mean brightChange, darkChange;
             forBand([&](int x, int y) {
                 const float d = std::abs(on.lum(x, y) - off.lum(x, y));
                 if (on.lum(x, y) >= bright)
                     brightChange.add(d);
                 if (on.lum(x, y) <= dark)
                     darkChange.add(d);
             });
             EXPECT_GT(brightChange.value(), 2.0);
             EXPECT_GT(brightChange.value(), 4.0 * darkChange.value());
         }},
        {"fog", &app->mPassFog,
         [&](const Picture& on, const Picture& off) {
             // Haze adds light, and more of it the farther the surface.
             std::vector<float> depths;
             forBand([&](int x, int y) { depths.push_back(on.depth[size_t(y * kW + x)]); });
             std::sort(depths.begin(), depths.end());
             const float nearCut = depths[depths.size() / 4], farCut = depths[depths.size() * 3 / 4];
             Mean all, nearer, farther;
             forBand([&](int x, int y) {
                 const float z = on.depth[size_t(y * kW + x)], d = on.lum(x, y) - off.lum(x, y);
                 if (z >= 1.0f)
                     return;
                 all.add(d);
                 if (z <= nearCut)
                     nearer.add(d);
                 if (z >= farCut)
                     farther.add(d);
             });
             EXPECT_GT(all.value(), 1.0);
             EXPECT_GT(farther.value(), nearer.value());
         }},
        {"FXAA", &app->mPassFxaa,
         [&](const Picture& on, const Picture& off) {
             // Off, the plain copy also leaves out the final grade and fade: with those applied
             // to it, the smooth parts match and the edges are where the filter worked.
             const glm::vec3 grade = glm::vec3(0.48f, 0.7f, 0.68f) * fade;
             Mean flat, edge;
             forBand([&](int x, int y) {
                 const float residual = glm::length(on.at(x, y) - off.at(x, y) * grade);
                 const float g = gradient(off, x, y);
                 if (g < 4)
                     flat.add(residual);
                 if (g > 24)
                     edge.add(residual);
             });
             EXPECT_LT(flat.value(), 1.5);
             EXPECT_GT(edge.value(), 2.0 * flat.value());
         }},
        {"shadows", &app->mPassShadows,
         [&](const Picture& on, const Picture& off) {
             // Without the shadowed light the shadowed parts are lighter and nothing is darker.
             const auto [lighter, darker] = mostBrighter(off, on);
             EXPECT_GE(lighter, 5.0f);
             EXPECT_LE(darker, 1.0f);
         }},
        {"rays", &app->mPassRays,
         [&](const Picture& on, const Picture& off) {
             // The shafts only add light.
             const auto [added, taken] = mostBrighter(on, off);
             EXPECT_GE(added, 20.0f);
             EXPECT_LE(taken, 1.0f);
         }},
    };
    // The edge filter is not linear: the other switches are compared on the plain copy.
    app->mPassFxaa = false;
    const Picture all = settled("all_on");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flag == &app->mPassFxaa) {
            *c.flag = true;
            c.check(settled("FXAA_on"), all);
            *c.flag = false;
            continue;
        }
        *c.flag = false;
        const Picture off = settled(c.name);
        *c.flag = true;
        c.check(all, off);
    }

    // Occlusion: none, horizon-based and scalable each give their own picture; each kind darkens
    // the picture where its occlusion result is low (where surfaces meet), not elsewhere.
    Picture modes[3];
    std::vector<glm::vec4> visibility[3];
    int aoW = 0, aoH = 0;
    for (int mode : {0, 1, 2}) {
        app->mAoMode = mode;
        modes[mode] = settled(("ao" + std::to_string(mode)).c_str());
        visibility[mode] = kit::gl::readTexture(*app->mAoTextures[0]);
        aoW = app->mAoTextures[0]->getWidth();
        aoH = app->mAoTextures[0]->getHeight();
    }
    for (int mode : {1, 2}) {
        SCOPED_TRACE("AO mode " + std::to_string(mode));
        std::vector<std::pair<float, float>> byVisibility; // (visibility, darkening)
        forBand([&](int x, int y) {
            const float v = visibility[mode][size_t((aoH - 1 - y * aoH / kH) * aoW + x * aoW / kW)].r;
            byVisibility.emplace_back(v, modes[0].lum(x, y) - modes[mode].lum(x, y));
        });
        std::sort(byVisibility.begin(), byVisibility.end());
        Mean occluded, open;
        for (size_t i = 0; i < byVisibility.size(); ++i)
            (i < byVisibility.size() / 2 ? occluded : open).add(byVisibility[i].second);
        EXPECT_GT(occluded.value(), 1.0);
        EXPECT_GT(occluded.value(), 2.0 * std::abs(open.value()));
    }
    float hbaoVsSao = 0;
    forBand([&](int x, int y) {
        hbaoVsSao = std::max(hbaoVsSao, std::abs(modes[1].lum(x, y) - modes[2].lum(x, y)));
    });
    EXPECT_GE(hbaoVsSao, 3.0f);

    // The remaining switches only have to run without a GL error.
    for (bool* s : {&app->mPassDof, &app->mPassColor, &app->mAoView, &app->mLightVolume, &app->mPassAoBlur}) {
        *s = !*s;
        settled("other");
        *s = !*s;
    }
}

} // namespace

namespace {

// With nothing in front of the light the occlusion step keeps every pixel of the light image as
// drawn: what the frame leaves there is the cleared image and the light sphere, whatever the
// image held before and whichever attachment the previous frame left selected.
TEST_F(PassSwitch, TheLightImageStartsCleanEveryFrame) {
    for (auto& o : app->mCurrentKeyframe.objects)
        o.model = 0;
    app->mCurrentKeyframe.scaleRoom = glm::vec3(0.0f); // the room shrinks to nothing
    app->mCurrentKeyframe.lightColorDiff = kit::Color(0.2f, 0.4f, 0.6f);
    runner->runFrames(2);
    {
        kit::gl::ScopedFramebuffer bind(app->mFboRays);
        kit::gl::ScopedViewport viewport(glm::ivec2(0), app->mFboRays->getSize());
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
        kit::gl::clear(glm::vec4(1.0f), false);
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT1); // as the scattering leaves it
    }
    runner->runFrames(1);
    const auto image = kit::gl::readTexture(*app->mRaysTextures[0]);
    int stale = 0, sphere = 0;
    for (const glm::vec4& c : image) {
        stale += c.r > 0.9f;
        sphere += c.b > 0.5f && c.r < 0.3f;
    }
    EXPECT_EQ(stale, 0) << "pixels of the old light image";
    EXPECT_GT(sphere, 0) << "the light sphere is not in the image";
}

} // namespace
