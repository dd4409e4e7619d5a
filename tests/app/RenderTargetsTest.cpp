/*
 * Drives one application through a table of window sizes and quality, AO and ray switches, calling
 * the resize directly after each row, and checks what it leaves behind: camera settings, which
 * framebuffers were replaced, their sizes, and that fresh ones read as cleared. Rows run in order
 * on the same application, so a target that a row does not rebuild keeps the size of the last row
 * that did, and the table's sizes depend on that order. Replacement is seen by comparing
 * framebuffer and texture handles taken before and after the resize. A second test checks each
 * texture's format, filters, wrap and compare mode, and which texture sits at each attachment
 * point.
 */
#include <SDL.h>

#include "kit/gl/ReadPixels.h"
#include "tests/app/AppFixture.h"
#include "tests/app/GlQuery.h"

namespace {

using bltest::attachmentOf;
using bltest::ShowFolder;
using bltest::textureState;
using kit::gl::FboRef;
using kit::gl::Texture2dRef;

// One step of a sequence run on one application: the window and switches it sets before
// calling resize, and what the targets must then look like.
struct Case {
    // Label printed with every failure of this row.
    const char* what;
    // Set on the SDL window before the resize, and only when it differs from the current size.
    glm::ivec2 window;
    // The table pairs it with the base size: on, the base equals the window (1920x1080); off, it
    // is half of it (960x540), and the shadow side drops from 4096 to 1024.
    bool highQuality;
    // In the table, mode 0 leaves the AO target unrebuilt and mode 1 leaves the SAO depth chain
    // unrebuilt, while mode 2 rebuilds both.
    int aoMode;
    bool raysOn;
    // half is base halved with integer division, so 961x541 gives 480x270.
    glm::ivec2 base, half;
    int shadowSide;
    // Expected field of view of the main camera after the resize.
    float fov;
    // Conditional targets: rebuilt in this step, or kept at the size of an earlier one.
    bool aoRebuilt, cszRebuilt, raysRebuilt;
    // For a kept target, this is the size from the last row that rebuilt it. "AO mode 1" made AO
    // 960x540, so "AO mode 0" still expects 960x540 rather than its own half of 480x270.
    glm::ivec2 aoSize, cszSize, raysSize;
};

// Handles of the targets whose rebuild depends on the switches; comparing two snapshots member by
// member tells which of them the resize replaced.
struct ConditionalTargets {
    FboRef ao, csz, rays, raysDepth;
    Texture2dRef aoTexture, raysTexture;
};

// Takes element 0 of the AO and rays texture arrays as the witness for each array.
ConditionalTargets conditionalTargets(const bl::BrightloomEngineApp& app) {
    return {app.mFboAo,        app.mFboCsz,        app.mFboRays,
            app.mFboRaysDepth, app.mAoTextures[0], app.mRaysTextures[0]};
}

// A new target reads opaque black in its corners (colour) and depth 1 (depth), right after
// resize; the fresh textures hold nothing else before that clear.
void expectCleared(const char* what, const char* target, const kit::gl::Fbo& fbo, bool hasDepth,
                   std::initializer_list<GLenum> skip = {}) {
    const int w = fbo.getWidth(), h = fbo.getHeight();
    for (const auto& [point, texture] : fbo.getColorAttachments()) {
        // Points listed in skip are not read.
        if (std::find(skip.begin(), skip.end(), point) != skip.end())
            continue;
        // Samples the bottom-left corner, the far corner and the centre; for a 961x541 target the
        // centre is 480,270.
        for (const glm::ivec2 p : {glm::ivec2(0, 0), glm::ivec2(w - 1, h - 1), glm::ivec2(w / 2, h / 2)}) {
            const glm::vec4 px = kit::gl::readPixel(fbo, point, p.x, p.y);
            // Opaque black means RGB 0 and alpha 1.
            EXPECT_EQ(px, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f))
                << what << ": " << target << " point " << (point - GL_COLOR_ATTACHMENT0) << " at " << p.x
                << "," << p.y;
        }
    }
    if (hasDepth) {
        // Depth is read at the far corner only.
        EXPECT_EQ(bltest::readDepth(fbo, w - 1, h - 1), 1.0f) << what << ": " << target << " depth";
    }
}

// Checks that the framebuffer exists, and that it, every colour attachment and its depth texture,
// if any, share one size.
void expectSize(const char* what, const char* target, const FboRef& fbo, glm::ivec2 size) {
    // A null target stops this helper before it is dereferenced.
    ASSERT_TRUE(fbo) << what << ": " << target;
    EXPECT_EQ(fbo->getSize(), size) << what << ": " << target;
    for (const auto& [point, texture] : fbo->getColorAttachments()) {
        const auto s = textureState(*texture);
        EXPECT_EQ(glm::ivec2(s.width, s.height), size) << what << ": " << target << " texture";
    }
    // Targets without a depth texture skip this check.
    if (const auto depth = fbo->getDepthTexture()) {
        const auto s = textureState(*depth);
        EXPECT_EQ(glm::ivec2(s.width, s.height), size) << what << ": " << target << " depth texture";
    }
}

TEST(RenderTargets, SizesConditionalRebuildsAndClearsFollowTheWindowAndTheSwitches) {
    ShowFolder folder;
    auto runner = bltest::startApp(1920, 1080);
    auto& app = runner->as<bl::BrightloomEngineApp>();
    ASSERT_EQ(app.getWindowSize(), glm::ivec2(1920, 1080));
    // With a scale of 1, the table's pixel sizes can be written as window sizes.
    ASSERT_EQ(app.getWindowContentScale(), 1.0f);

    // An odd size checks that halving rounds down at each step: 961x541 at low quality gives base
    // 480x270 and half 240x135.
    const glm::ivec2 full(1920, 1080), odd(961, 541);
    // clang-format off
    const Case cases[] = {
        // what            window hq   ao rays   base          half        shadow fov  rebuilt: ao csz rays  sizes: ao, csz, rays
        {"1920x1080 high", full, true,  2, true,  {1920, 1080}, {960, 540}, 4096, 70, true,  true,  true,  {960, 540}, {1920, 1080}, {960, 540}},
        {"1920x1080 low",  full, false, 2, true,  {960, 540},   {480, 270}, 1024, 70, true,  true,  true,  {480, 270}, {960, 540},   {480, 270}},
        // The SAO depth chain keeps the size of the step before.
        {"AO mode 1",      full, true,  1, true,  {1920, 1080}, {960, 540}, 4096, 70, true,  false, true,  {960, 540}, {960, 540},   {960, 540}},
        {"AO mode 0",      full, false, 0, true,  {960, 540},   {480, 270}, 1024, 60, false, false, true,  {960, 540}, {960, 540},   {480, 270}},
        {"rays off",       full, true,  2, false, {1920, 1080}, {960, 540}, 4096, 70, true,  true,  false, {960, 540}, {1920, 1080}, {480, 270}},
        {"961x541 high",   odd,  true,  2, true,  {961, 541},   {480, 270}, 4096, 70, true,  true,  true,  {480, 270}, {961, 541},   {480, 270}},
        {"961x541 low",    odd,  false, 2, true,  {480, 270},   {240, 135}, 1024, 70, true,  true,  true,  {240, 135}, {480, 270},   {240, 135}},
    };
    // clang-format on
    for (const Case& c : cases) {
        if (app.getWindowSize() != c.window) {
            // Only the window's own size changes here; the resize below is then called by hand.
            SDL_SetWindowSize(app.getWindow().sdlWindow(), c.window.x, c.window.y);
            ASSERT_EQ(app.getWindowSize(), c.window) << c.what;
        }
        app.mHighQuality = c.highQuality;
        app.mAoMode = c.aoMode;
        app.mPassRays = c.raysOn;
        // Snapshot taken before any target is replaced.
        const ConditionalTargets before = conditionalTargets(app);
        // Old handles of the targets that every resize must replace, compared with the new ones
        // below.
        const FboRef bloom = app.mFboBloom, gbuffer = app.mFboGBuffer, accum = app.mFboAccum,
                     sceneTarget = app.mFboScene, shadow = app.mFboShadowMap;
        // A non-zero offset, checked below to be reset to 0 by the resize.
        app.mOffset = glm::vec2(3.0f, 5.0f);
        app.privateResize(); // as the window's size-change event does
        const ConditionalTargets after = conditionalTargets(app);

        EXPECT_EQ(app.mOffset, glm::vec2(0.0f)) << c.what;
        EXPECT_FLOAT_EQ(app.mCamera.getFov(), c.fov) << c.what;
        // The main camera's aspect follows the window: 1920/1080 is about 1.778, and 961/541 is
        // about 1.776.
        EXPECT_FLOAT_EQ(app.mCamera.getAspectRatio(), float(c.window.x) / float(c.window.y)) << c.what;
        // The shadow camera is the same in every row: 120 degree field of view, square, placed at
        // height 7 and looking straight down.
        EXPECT_FLOAT_EQ(app.mShadowCamera.getFov(), 120.0f) << c.what;
        EXPECT_FLOAT_EQ(app.mShadowCamera.getAspectRatio(), 1.0f) << c.what;
        EXPECT_EQ(app.mShadowCamera.getEyePoint(), glm::vec3(0.0f, 7.0f, 0.0f)) << c.what;
        EXPECT_NEAR(app.mShadowCamera.getViewDirection().y, -1.0f, 1e-5f) << c.what;

        // The old handles must exist, or the inequalities below could pass only because of a null.
        for (const auto& [target, old] :
             {std::pair{"bloom", bloom}, std::pair{"G-buffer", gbuffer}, std::pair{"accumulation", accum},
              std::pair{"scene", sceneTarget}, std::pair{"shadow map", shadow}})
            EXPECT_NE(old, nullptr) << c.what << ": " << target;
        // These five targets are replaced at every resize, whatever the switches.
        EXPECT_NE(app.mFboBloom, bloom) << c.what;
        EXPECT_NE(app.mFboGBuffer, gbuffer) << c.what;
        EXPECT_NE(app.mFboAccum, accum) << c.what;
        EXPECT_NE(app.mFboScene, sceneTarget) << c.what;
        EXPECT_NE(app.mFboShadowMap, shadow) << c.what;
        // Each conditional target's replacement must match the row's flag; AO moves together with
        // its first texture, and rays with its first texture and its depth target.
        EXPECT_EQ(after.ao != before.ao, c.aoRebuilt) << c.what;
        EXPECT_EQ(after.aoTexture != before.aoTexture, c.aoRebuilt) << c.what;
        EXPECT_EQ(after.csz != before.csz, c.cszRebuilt) << c.what;
        EXPECT_EQ(after.rays != before.rays, c.raysRebuilt) << c.what;
        EXPECT_EQ(after.raysTexture != before.raysTexture, c.raysRebuilt) << c.what;
        EXPECT_EQ(after.raysDepth != before.raysDepth, c.raysRebuilt) << c.what;

        expectSize(c.what, "bloom", app.mFboBloom, c.half);
        expectSize(c.what, "G-buffer", app.mFboGBuffer, c.base);
        expectSize(c.what, "accumulation", app.mFboAccum, c.base);
        expectSize(c.what, "scene", app.mFboScene, c.base);
        // Square, with its side taken from the quality switch.
        expectSize(c.what, "shadow map", app.mFboShadowMap, {c.shadowSide, c.shadowSide});
        expectSize(c.what, "AO", app.mFboAo, c.aoSize);
        expectSize(c.what, "SAO depth", app.mFboCsz, c.cszSize);
        expectSize(c.what, "rays", app.mFboRays, c.raysSize);
        // The rays depth target has the same size as the rays target.
        expectSize(c.what, "rays depth", app.mFboRaysDepth, c.raysSize);

        // Bloom has no depth to read.
        expectCleared(c.what, "bloom", *app.mFboBloom, false);
        // An integer attachment cannot be cleared with a float colour; it is left out.
        expectCleared(c.what, "G-buffer", *app.mFboGBuffer, true, {GL_COLOR_ATTACHMENT1});
        expectCleared(c.what, "accumulation", *app.mFboAccum, false);
        expectCleared(c.what, "scene", *app.mFboScene, false);
        expectCleared(c.what, "shadow map", *app.mFboShadowMap, true);
        // Only the conditional targets rebuilt in this row are checked for the clear.
        if (c.aoRebuilt)
            expectCleared(c.what, "AO", *app.mFboAo, false);
        if (c.cszRebuilt)
            expectCleared(c.what, "SAO depth", *app.mFboCsz, false);
        if (c.raysRebuilt) {
            expectCleared(c.what, "rays", *app.mFboRays, false);
            expectCleared(c.what, "rays depth", *app.mFboRaysDepth, true);
        }
    }
}

TEST(RenderTargets, TexturesHaveTheirFormatsFiltersWrapsAndAttachmentPoints) {
    ShowFolder folder;
    // Default window size; this test checks only formats and attachments.
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();

    struct Expected {
        const char* what;
        Texture2dRef texture;
        GLint internalFormat, minFilter, magFilter, wrap, compareMode;
    };
    // Shorthands for the wrap and compare values that most rows share.
    const GLint edge = GL_CLAMP_TO_EDGE, none = GL_NONE;
    // Single textures, one row each; the wrap value is checked on both S and T.
    std::vector<Expected> expected = {
        {"albedo", app.mGBufferTextures[0], GL_RGBA16, GL_NEAREST, GL_NEAREST, edge, none},
        {"material id", app.mGBufferTextures[1], GL_R8I, GL_NEAREST, GL_NEAREST, edge, none},
        {"packed normal", app.mGBufferTextures[2], GL_RG16F, GL_NEAREST, GL_NEAREST, edge, none},
        {"texture coordinate", app.mGBufferTextures[3], GL_RG32F, GL_NEAREST, GL_NEAREST, GL_REPEAT, none},
        {"G-buffer depth", app.mFboGBuffer->getDepthTexture(), GL_DEPTH_COMPONENT32F, GL_LINEAR, GL_LINEAR,
         edge, none},
        {"SAO depth chain", app.mFboCsz->getColorTexture(), GL_R32F, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST,
         edge, none},
        {"rays depth", app.mFboRaysDepth->getDepthTexture(), GL_DEPTH_COMPONENT32F, GL_LINEAR, GL_LINEAR,
         edge, none},
        {"shadow depth", app.mFboShadowMap->getDepthTexture(), GL_DEPTH_COMPONENT32F, GL_LINEAR, GL_LINEAR,
         edge, GL_COMPARE_REF_TO_TEXTURE},
    };
    // Each element of the bloom, AO, accumulation, scene and rays arrays gets the same expectation
    // as the rest of its array.
    for (const auto& t : app.mBloomTextures)
        expected.push_back({"bloom", t, GL_RGBA16, GL_LINEAR, GL_LINEAR, edge, none});
    for (const auto& t : app.mAoTextures)
        expected.push_back({"AO", t, GL_RG32F, GL_LINEAR, GL_LINEAR, edge, none});
    for (const auto& t : app.mAccumTextures)
        expected.push_back({"accumulation", t, GL_RGBA16, GL_NEAREST, GL_NEAREST, edge, none});
    for (const auto& t : app.mSceneTextures)
        expected.push_back({"scene", t, GL_RGBA16, GL_NEAREST, GL_NEAREST, edge, none});
    for (const auto& t : app.mRaysTextures)
        expected.push_back({"rays", t, GL_RGBA16, GL_LINEAR, GL_LINEAR, edge, none});
    for (const Expected& e : expected) {
        ASSERT_TRUE(e.texture) << e.what;
        const auto s = textureState(*e.texture);
        EXPECT_EQ(s.internalFormat, e.internalFormat) << e.what;
        EXPECT_EQ(s.minFilter, e.minFilter) << e.what;
        EXPECT_EQ(s.magFilter, e.magFilter) << e.what;
        EXPECT_EQ(s.wrapS, e.wrap) << e.what;
        EXPECT_EQ(s.wrapT, e.wrap) << e.what;
        EXPECT_EQ(s.compareMode, e.compareMode) << e.what;
    }
    // The SAO depth chain is mipmapped; its top level must equal the app's limit, which is 5.
    EXPECT_EQ(textureState(*app.mFboCsz->getColorTexture()).maxLevel, app.mSaoMaxMipLevel);
    EXPECT_EQ(app.mSaoMaxMipLevel, 5);

    // Attachment points: the arrays in order from point 0, the scene textures at 5 and 6.
    struct Points {
        const char* what;
        FboRef fbo;
        std::vector<std::pair<GLenum, Texture2dRef>> colour;
        bool depthTexture;
    };
    // Each row lists colour points with their textures; a null texture means the point must be
    // empty, and the last flag says whether a depth texture is attached.
    const Points points[] = {
        {"bloom",
         app.mFboBloom,
         {{GL_COLOR_ATTACHMENT0, app.mBloomTextures[0]},
          {GL_COLOR_ATTACHMENT1, app.mBloomTextures[1]},
          {GL_COLOR_ATTACHMENT2, app.mBloomTextures[2]}},
         false},
        {"G-buffer",
         app.mFboGBuffer,
         {{GL_COLOR_ATTACHMENT0, app.mGBufferTextures[0]},
          {GL_COLOR_ATTACHMENT1, app.mGBufferTextures[1]},
          {GL_COLOR_ATTACHMENT2, app.mGBufferTextures[2]},
          {GL_COLOR_ATTACHMENT3, app.mGBufferTextures[3]}},
         true},
        {"AO",
         app.mFboAo,
         {{GL_COLOR_ATTACHMENT0, app.mAoTextures[0]}, {GL_COLOR_ATTACHMENT1, app.mAoTextures[1]}},
         false},
        {"accumulation",
         app.mFboAccum,
         {{GL_COLOR_ATTACHMENT0, app.mAccumTextures[0]}, {GL_COLOR_ATTACHMENT1, app.mAccumTextures[1]}},
         false},
        {"scene",
         app.mFboScene,
         {{GL_COLOR_ATTACHMENT5, app.mSceneTextures[0]}, {GL_COLOR_ATTACHMENT6, app.mSceneTextures[1]}},
         false},
        {"rays",
         app.mFboRays,
         {{GL_COLOR_ATTACHMENT0, app.mRaysTextures[0]}, {GL_COLOR_ATTACHMENT1, app.mRaysTextures[1]}},
         false},
        {"rays depth", app.mFboRaysDepth, {{GL_COLOR_ATTACHMENT0, nullptr}}, true},
        {"SAO depth", app.mFboCsz, {}, false},
        {"shadow map", app.mFboShadowMap, {}, true},
    };
    for (const Points& p : points) {
        for (const auto& [point, texture] : p.colour) {
            const auto a = attachmentOf(*p.fbo, point);
            // The rays depth target carries no colour texture at point 0.
            if (!texture) {
                EXPECT_EQ(a.type, GL_NONE) << p.what;
                continue;
            }
            EXPECT_EQ(a.type, GL_TEXTURE) << p.what << " point " << point - GL_COLOR_ATTACHMENT0;
            // Compares the attached object's GL name with the texture's id.
            EXPECT_EQ(GLuint(a.name), texture->getId())
                << p.what << " point " << point - GL_COLOR_ATTACHMENT0;
        }
        // No target has a depth renderbuffer; the depth, where there is one, is a texture.
        EXPECT_EQ(attachmentOf(*p.fbo, GL_DEPTH_ATTACHMENT).type, p.depthTexture ? GL_TEXTURE : GL_NONE)
            << p.what;
    }
}

} // namespace
