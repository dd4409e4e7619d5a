/*
 * Checks the uniform values the app has set in its GL programs. These are the sampler units of
 * each program, the uniform block bindings, the global fade and the values derived from the window
 * and render target sizes. Each test starts the app in a ShowFolder and reads live values back
 * through the GlQuery helpers. The programs come from the app's batches and scene shaders. The
 * first test compares them with fixed tables. The second runs cases in order: each rebuilds or
 * nulls render targets and then compares every size-derived uniform with the sizes expected for
 * that case.
 */
#include <map>

#include "tests/app/AppFixture.h"
#include "tests/app/GlQuery.h"

namespace {

using bltest::ShowFolder;
using bltest::uniformFloats;
using kit::gl::BatchRef;

// Lists the components in x, y, z order, the form uniformFloats returns, so EXPECT_EQ compares the
// two directly.
std::vector<float> floats(glm::vec2 v) {
    return {v.x, v.y};
}
std::vector<float> floats(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

TEST(Uniforms, SamplerUnitsBlocksAndTheFadeFollowTheTable) {
    ShowFolder folder;
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();

    using Units = std::map<std::string, int>;
    // batch refers to the app's own BatchRef member, so the table must not outlive app.
    struct Program {
        const char* what;
        const BatchRef& batch;
        Units units;
    };
    // Units need not run in order: the light volume program lists depth at 4 and no sampler at 3.
    const std::vector<Program> programs = {
        {"debug",
         app.mDebugBatch,
         {{"uSamplerAlbedo", 0},
          {"uSamplerMaterial", 1},
          {"uSamplerNormal", 2},
          {"uSamplerDepth", 3},
          {"uSamplerAo", 4},
          {"uSamplerAccum", 5},
          {"uSamplerRay", 6}}},
        {"emissive", app.mEmissiveBatch, {{"uSamplerAlbedo", 0}, {"uSamplerMaterial", 1}}},
        {"light volume",
         app.mLightVolumeBatch,
         {{"uSamplerAlbedo", 0},
          {"uSamplerMaterial", 1},
          {"uSamplerNormal", 2},
          {"uSamplerDepth", 4},
          {"iChannel5", 5},
          {"iChannel6", 6},
          {"iChannel7", 7},
          {"iChannel8", 8},
          {"iChannel9", 9}}},
        {"light shadow", app.mLightShadowBatch, {{"uSampler", 0}, {"uSamplerDepth", 1}}},
        {"AO composite", app.mPostBatches[bl::post::AoComposite], {{"uSampler", 0}, {"uSamplerAo", 1}}},
        {"HBAO", app.mPostBatches[bl::post::Hbao], {{"uSamplerDepth", 0}, {"uSamplerNormal", 1}}},
        {"HBAO blur", app.mPostBatches[bl::post::HbaoBlur], {{"uSampler", 0}}},
        {"SAO", app.mPostBatches[bl::post::Sao], {{"uSampler", 0}}},
        {"SAO blur", app.mPostBatches[bl::post::SaoBlur], {{"uSampler", 0}}},
        {"SAO depth", app.mPostBatches[bl::post::SaoCsz], {{"uSamplerDepth", 0}}},
        {"bloom blur", app.mPostBatches[bl::post::BloomBlur], {{"uSampler", 0}}},
        {"bloom composite",
         app.mPostBatches[bl::post::BloomComposite],
         {{"uSamplerColor", 0}, {"uSamplerBloom", 1}}},
        {"bloom high-pass", app.mPostBatches[bl::post::BloomHighpass], {{"uSampler", 0}}},
        {"depth of field", app.mPostBatches[bl::post::Dof], {{"uSamplerDepth", 0}, {"uSamplerColor", 1}}},
        {"fog",
         app.mPostBatches[bl::post::Fog],
         {{"uSamplerDepth", 0}, {"uSamplerColor", 1}, {"uSamplerColor2", 2}}},
        {"FXAA", app.mPostBatches[bl::post::Fxaa], {{"uSampler", 0}}},
        {"ray composite",
         app.mPostBatches[bl::post::RayComposite],
         {{"uSamplerColor", 0}, {"uSamplerRay", 1}}},
        {"ray occlude",
         app.mPostBatches[bl::post::RayOcclude],
         {{"uSamplerDepth", 0}, {"uSamplerLightDepth", 1}}},
        {"ray scatter", app.mPostBatches[bl::post::RayScatter], {{"uSampler", 0}}},
    };
    // Every active sampler of a program reads the unit the table gives it; one the table does
    // not name would read unit 0 by default and is reported.
    auto checkUnits = [](const std::string& what, const kit::gl::GlslProg& program, const Units& units) {
        // Only active samplers are checked, so a table may name samplers a program does not use
        // without failing.
        const auto active = bltest::activeSamplers(program);
        for (const std::string& name : active) {
            const auto it = units.find(name);
            if (it == units.end()) {
                // ADD_FAILURE and continue, rather than an assertion, so every unlisted sampler of
                // every program is reported in one run.
                ADD_FAILURE() << what << ": sampler " << name << " has no unit in the table";
                continue;
            }
            EXPECT_EQ(bltest::uniformInt(program, name), it->second) << what << ": " << name;
        }
    };
    for (const Program& p : programs) {
        ASSERT_TRUE(p.batch) << p.what;
        // A program with no active samplers would pass checkUnits with nothing checked; this rules
        // that out.
        EXPECT_FALSE(bltest::activeSamplers(*p.batch->getGlslProg()).empty()) << p.what;
        checkUnits(p.what, *p.batch->getGlslProg(), p.units);
    }
    // Scene shaders share one table: iChannel0 to iChannel7 read units 0 to 7, and uSampler reads
    // unit 0 with iChannel0.
    Units sceneUnits = {{"uSampler", 0}}; // not set: the default unit, shared with iChannel0
    for (int i = 0; i < 8; ++i)
        sceneUnits["iChannel" + std::to_string(i)] = i;
    for (size_t i = 0; i < app.mSceneShaders.size(); ++i) {
        ASSERT_TRUE(app.mSceneShaders[i]) << "scene " << i;
        checkUnits("scene " + std::to_string(i), *app.mSceneShaders[i]->getGlslProg(), sceneUnits);
    }

    struct Block {
        const char* what;
        const BatchRef& batch;
        const char* block;
        GLint binding;
    };
    const Block blocks[] = {
        {"debug", app.mDebugBatch, "Materials", 1},
        {"emissive", app.mEmissiveBatch, "Materials", 1},
        {"light volume", app.mLightVolumeBatch, "Lights", 0},
        {"light volume", app.mLightVolumeBatch, "Materials", 1},
    };
    // Lights is bound at 0 and Materials at 1 in each program that uses it, so one buffer bound
    // per slot serves them all.
    for (const Block& b : blocks)
        EXPECT_EQ(bltest::blockBinding(*b.batch->getGlslProg(), b.block), b.binding)
            << b.what << " " << b.block;

    // "Global Fade" reaches the FXAA program when the frame that carries it ends.
    app.mSound = false; // the live keyframe stays as edited
    app.mPause = true;
    const auto& fxaa = *app.mPostBatches[bl::post::Fxaa]->getGlslProg();
    app.mCurrentKeyframe.globalFade = 0.25f;
    // Shows the uniform is not already 0.25, so the check after the frame proves the frame set it.
    EXPECT_NE(uniformFloats(fxaa, "Fade", 1), std::vector<float>{0.25f});
    // runFrames returns the number of frames run; 1 means the frame ran and the app did not quit.
    ASSERT_EQ(runner->runFrames(1), 1);
    EXPECT_EQ(uniformFloats(fxaa, "Fade", 1), std::vector<float>{0.25f});
}

// An odd window size makes halving visible: 1279 x 719 halves to 639 x 359 and quarters to 319 x
// 179, rounded down.
TEST(Uniforms, WindowValuesUseTheTargetsAndFallBackToTheWindowWithoutThem) {
    ShowFolder folder;
    auto runner = bltest::startApp(1279, 719);
    auto& app = runner->as<bl::BrightloomEngineApp>();
    ASSERT_EQ(app.getWindowSize(), glm::ivec2(1279, 719));
    const glm::vec2 window(1279, 719);

    struct Case {
        const char* what;
        std::function<void()> prepare;
        // g is the size expected in uWindowSize for the G-buffer programs, a the size behind
        // uPixel in bloom composite and FXAA, r the size for the ray programs, offset the expected
        // uOffset.
        glm::vec2 g, a, r, offset;
    };
    const Case cases[] = {
        {"targets at high quality", [&] { app.resize(); }, window, window, {639, 359}, {0, 0}},
        {"targets at low quality",
         [&] {
             // Low quality halves every target: G-buffer and accumulation 639 x 359, rays 319 x
             // 179, still half the G-buffer.
             app.mHighQuality = false;
             app.resize();
         },
         {639, 359},
         {639, 359},
         {319, 179},
         {0, 0}},
        {"no rays target",
         [&] {
             // Only setUniforms runs, so the low quality targets of the previous case stay; the
             // cases depend on their order. Without a rays target the ray programs take the
             // G-buffer's 639 x 359.
             app.mFboRays = nullptr;
             app.mOffset = {2.0f, 4.0f};
             app.setUniforms();
         },
         {639, 359},
         {639, 359},
         {639, 359},
         {2, 4}},
        {"no targets",
         [&] {
             // mFboRays is still null from the previous case; with no G-buffer or accumulation
             // target either, g and a fall back to the window while r stays 639 x 359.
             app.mFboGBuffer = nullptr;
             app.mFboAccum = nullptr;
             app.mOffset = {2.0f, 4.0f};
             app.setUniforms();
         },
         window,
         window,
         {639, 359},
         {2, 4}},
    };
    const glm::vec3 resolution(1279.0f, 719.0f, 1.0f);
    for (const Case& c : cases) {
        // Set before prepare, so the uniforms it uploads carry 12.5 s for the iGlobalTime check.
        app.mGlobalTime = 12.5f;
        c.prepare();
        // Programs with the G-buffer's size and the offset.
        const std::pair<const char*, const BatchRef*> gPrograms[] = {
            {"emissive", &app.mEmissiveBatch},
            {"light volume", &app.mLightVolumeBatch},
            {"light shadow", &app.mLightShadowBatch},
            {"AO composite", &app.mPostBatches[bl::post::AoComposite]},
            {"depth of field", &app.mPostBatches[bl::post::Dof]},
            {"fog", &app.mPostBatches[bl::post::Fog]},
        };
        int declared = 0;
        for (const auto& [what, batch] : gPrograms) {
            const auto& program = *(*batch)->getGlslProg();
            // An empty result means the program has no active uWindowSize; only programs that have
            // one are compared.
            if (const auto size = uniformFloats(program, "uWindowSize", 2); !size.empty()) {
                EXPECT_EQ(size, floats(c.g)) << c.what << ": " << what;
                ++declared;
            }
            if (const auto offset = uniformFloats(program, "uOffset", 2); !offset.empty()) {
                EXPECT_EQ(offset, floats(c.offset)) << c.what << ": " << what;
            }
        }
        // At least three of the six must declare uWindowSize, so the loop cannot pass by finding
        // none.
        EXPECT_GE(declared, 3) << c.what;
        const auto& scatter = *app.mPostBatches[bl::post::RayScatter]->getGlslProg();
        EXPECT_EQ(uniformFloats(scatter, "uWindowSize", 2), floats(c.r)) << c.what;
        // The offset is scaled to the rays size: in "no targets", (2, 4) times (639/1279, 359/719)
        // gives about (0.999, 1.997); in "no rays target" the ratio is 1.
        EXPECT_EQ(uniformFloats(scatter, "uOffset", 2), floats(c.offset * (c.r / c.g))) << c.what;
        // uPixel is one over the size: at low quality 1/639 and 1/359.
        EXPECT_EQ(uniformFloats(*app.mPostBatches[bl::post::BloomComposite]->getGlslProg(), "uPixel", 2),
                  floats(1.0f / c.a))
            << c.what;
        EXPECT_EQ(uniformFloats(*app.mPostBatches[bl::post::Fxaa]->getGlslProg(), "uPixel", 2),
                  floats(1.0f / c.a))
            << c.what;
        EXPECT_EQ(uniformFloats(*app.mPostBatches[bl::post::RayComposite]->getGlslProg(), "uPixel", 2),
                  floats(1.0f / c.r))
            << c.what;
        // The aspect comes from the window, 1279/719, in every case.
        EXPECT_EQ(uniformFloats(*app.mPostBatches[bl::post::Dof]->getGlslProg(), "uAspect", 1),
                  std::vector<float>{1279.0f / 719.0f})
            << c.what;
        // The resolution is the window in points, whatever the targets (checked where a program
        // uses it; FXAA does).
        EXPECT_EQ(uniformFloats(*app.mPostBatches[bl::post::Fxaa]->getGlslProg(), "iResolution", 3),
                  floats(resolution))
            << c.what;
        // These programs are checked only where iResolution is active.
        for (const BatchRef* batch :
             {&app.mPostBatches[bl::post::RayScatter], &app.mPostBatches[bl::post::RayOcclude],
              &app.mPostBatches[bl::post::RayComposite], &app.mLightVolumeBatch})
            if (const auto r = uniformFloats(*(*batch)->getGlslProg(), "iResolution", 3); !r.empty()) {
                EXPECT_EQ(r, floats(resolution)) << c.what;
            }
        for (size_t i = 0; i < app.mSceneShaders.size(); ++i) {
            const auto& program = *app.mSceneShaders[i]->getGlslProg();
            if (const auto r = uniformFloats(program, "iResolution", 3); !r.empty()) {
                EXPECT_EQ(r, floats(resolution)) << c.what << ": scene " << i;
            }
            if (const auto time = uniformFloats(program, "iGlobalTime", 1); !time.empty()) {
                EXPECT_EQ(time, std::vector<float>{12.5f}) << c.what << ": scene " << i;
            }
        }
    }
}

} // namespace
