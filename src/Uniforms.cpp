/*
 * Pushes each frame's shader inputs into every program that has a batch: sampler units from each
 * program's table, uniform block bindings, and the offset, window size, resolution and pixel-step
 * uniforms. A null batch is skipped at every step, so programs that are not built yet are left
 * alone. Each render target's size falls back to the window in pixels while that target does not
 * exist, and the ray target falls back to half the window.
 */
#include "src/BrightloomEngine.h"
#include "src/Samplers.h"

namespace bl {

namespace {

// The size of one texel in texture coordinates. For example, 1920x1080 gives about (0.000521,
// 0.000926).
glm::vec2 pixelSize(const glm::vec2& size) {
    return glm::vec2(1.0f / size.x, 1.0f / size.y);
}

void samplers(const kit::gl::BatchRef& batch, SamplerTable table) {
    if (batch)
        setSamplerUnits(*batch->getGlslProg(), table);
}

// Every program's sampler units, from its table.
void setProgramSamplers(const BrightloomEngineApp& app, float globalTime, const glm::vec3& resolution) {
    samplers(app.mDebugBatch, DebugSamplers::table);
    samplers(app.mEmissiveBatch, EmissiveSamplers::table);
    samplers(app.mLightVolumeBatch, LightVolumeSamplers::table);
    samplers(app.mLightShadowBatch, LightShadowSamplers::table);
    // Post programs come from the kPostPrograms table, and each row's slot indexes mPostBatches.
    for (const PostProgram& row : kPostPrograms)
        samplers(app.mPostBatches[row.slot], row.samplers);
    // Scene shaders also receive the show time and resolution, and null entries in the list are
    // skipped.
    for (const auto& sceneBatch : app.mSceneShaders) {
        if (!sceneBatch)
            continue;
        const auto& program = sceneBatch->getGlslProg();
        program->uniform("iGlobalTime", globalTime);
        program->uniform("iResolution", resolution);
        setSamplerUnits(*program, SceneSamplers::table);
    }
}

} // namespace

void BrightloomEngineApp::setUniforms() {
    const glm::ivec2 points = getWindowSize();
    // iResolution is built from the window size in points, while the target sizes below are in
    // pixels. The two differ on a display that scales points to pixels.
    const glm::vec3 resolution(float(points.x), float(points.y), 1.0f);
    const glm::vec2 windowPixels(kit::app::toPixels(points));

    // Sampler units and the scene or resolution inputs.
    setProgramSamplers(*this, mGlobalTime, resolution);

    // Uniform blocks.
    auto block = [](const kit::gl::BatchRef& batch, const UniformBlock& block) {
        if (batch)
            batch->getGlslProg()->uniformBlock(block.name, block.binding);
    };
    block(mDebugBatch, UniformBlocks::materials);
    block(mEmissiveBatch, UniformBlocks::materials);
    block(mLightVolumeBatch, UniformBlocks::lights);
    block(mLightVolumeBatch, UniformBlocks::materials);

    // Target sizes, falling back to the window while a target does not exist.
    const glm::vec2 g = mFboGBuffer ? glm::vec2(mFboGBuffer->getSize()) : windowPixels;
    const glm::vec2 a = mFboAccum ? glm::vec2(mFboAccum->getSize()) : windowPixels;
    // The ray target's fallback halves the window in points with integer division before
    // converting to pixels. For example, 1281x721 becomes 640x360.
    const glm::vec2 r = mFboRays ? glm::vec2(mFboRays->getSize()) : glm::vec2(kit::app::toPixels(points / 2));

    auto window = [&](const kit::gl::BatchRef& batch, const glm::vec2& offset, const glm::vec2& size) {
        if (!batch)
            return;
        batch->getGlslProg()->uniform("uOffset", offset);
        batch->getGlslProg()->uniform("uWindowSize", size);
        batch->getGlslProg()->uniform("iResolution", resolution);
    };
    window(mEmissiveBatch, mOffset, g);
    window(mLightVolumeBatch, mOffset, g);
    window(mLightShadowBatch, mOffset, g);
    window(mPostBatches[post::AoComposite], mOffset, g);
    window(mPostBatches[post::Dof], mOffset, g);
    window(mPostBatches[post::Fog], mOffset, g);
    // The offset is given in g-buffer pixels, so it is rescaled into the smaller ray target. For
    // example, with g at 1920x1080 and r at 960x540, the offset is halved.
    window(mPostBatches[post::RayScatter], mOffset * (r / g), r);
    if (const auto& dof = mPostBatches[post::Dof])
        dof->getGlslProg()->uniform("uAspect", getWindowAspectRatio());
    auto resolutionOnly = [&](const kit::gl::BatchRef& batch) {
        if (batch)
            batch->getGlslProg()->uniform("iResolution", resolution);
    };
    for (post::Program slot :
         {post::Hbao, post::HbaoBlur, post::Sao, post::SaoBlur, post::SaoCsz, post::RayOcclude})
        resolutionOnly(mPostBatches[slot]);
    if (const auto& bloomComposite = mPostBatches[post::BloomComposite]) {
        // Bloom steps one texel of the accumulation target, not of the g-buffer.
        bloomComposite->getGlslProg()->uniform("uPixel", pixelSize(a));
        resolutionOnly(bloomComposite);
    }
    if (const auto& fxaa = mPostBatches[post::Fxaa]) {
        fxaa->getGlslProg()->uniform("uPixel", pixelSize(a));
        fxaa->getGlslProg()->uniform("Fade", mCurrentKeyframe.globalFade);
        resolutionOnly(fxaa);
    }
    if (const auto& rayComposite = mPostBatches[post::RayComposite]) {
        // The ray composite steps in ray-target texels.
        rayComposite->getGlslProg()->uniform("uPixel", pixelSize(r));
        resolutionOnly(rayComposite);
    }
}

} // namespace bl
