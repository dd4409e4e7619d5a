#include "src/BrightloomEngine.h"
#include "src/Samplers.h"

namespace bl {

namespace {

glm::vec2 pixelSize(const glm::vec2& size) {
    return glm::vec2(1.0f / size.x, 1.0f / size.y);
}

template <size_t N> void samplers(const kit::gl::BatchRef& batch, const std::array<Sampler, N>& table) {
    if (batch)
        setSamplerUnits(*batch->getGlslProg(), table);
}

// Every program's sampler units, from its table.
void setProgramSamplers(const BrightloomEngineApp& app, float globalTime, const glm::vec3& resolution) {
    samplers(app.mDebugBatch, DebugSamplers::table);
    samplers(app.mEmissiveBatch, EmissiveSamplers::table);
    samplers(app.mLightVolumeBatch, LightVolumeSamplers::table);
    samplers(app.mLightShadowBatch, LightShadowSamplers::table);
    samplers(app.mAoCompositeBatch, AoCompositeSamplers::table);
    samplers(app.mHbaoBatch, HbaoSamplers::table);
    samplers(app.mHbaoBlurBatch, SourceSamplers::table);
    samplers(app.mSaoBatch, SaoSamplers::table);
    samplers(app.mSaoBlurBatch, SourceSamplers::table);
    samplers(app.mSaoCszBatch, SaoCszSamplers::table);
    samplers(app.mBloomBlurBatch, SourceSamplers::table);
    samplers(app.mBloomCompositeBatch, BloomCompositeSamplers::table);
    samplers(app.mBloomHighpassBatch, SourceSamplers::table);
    samplers(app.mDofBatch, DofSamplers::table);
    samplers(app.mFogBatch, FogSamplers::table);
    samplers(app.mFxaaBatch, SourceSamplers::table);
    samplers(app.mRayCompositeBatch, RayCompositeSamplers::table);
    samplers(app.mRayOccludeBatch, RayOccludeSamplers::table);
    samplers(app.mRayScatterBatch, SourceSamplers::table);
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
    const glm::vec3 resolution(float(points.x), float(points.y), 1.0f);
    const glm::vec2 windowPixels(kit::app::toPixels(points));

    // Sampler units and the scene or resolution inputs.
    setProgramSamplers(*this, mGlobalTime, resolution);

    // Uniform blocks.
    if (mDebugBatch)
        mDebugBatch->getGlslProg()->uniformBlock("Materials", 1);
    if (mEmissiveBatch)
        mEmissiveBatch->getGlslProg()->uniformBlock("Materials", 1);
    if (mLightVolumeBatch) {
        mLightVolumeBatch->getGlslProg()->uniformBlock("Lights", 0);
        mLightVolumeBatch->getGlslProg()->uniformBlock("Materials", 1);
    }

    // Target sizes, falling back to the window while a target does not exist.
    const glm::vec2 g = mFboGBuffer ? glm::vec2(mFboGBuffer->getSize()) : windowPixels;
    const glm::vec2 a = mFboAccum ? glm::vec2(mFboAccum->getSize()) : windowPixels;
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
    window(mAoCompositeBatch, mOffset, g);
    window(mDofBatch, mOffset, g);
    window(mFogBatch, mOffset, g);
    window(mRayScatterBatch, mOffset * (r / g), r);
    if (mDofBatch)
        mDofBatch->getGlslProg()->uniform("uAspect", getWindowAspectRatio());
    auto resolutionOnly = [&](const kit::gl::BatchRef& batch) {
        if (batch)
            batch->getGlslProg()->uniform("iResolution", resolution);
    };
    for (const auto* batch :
         {&mHbaoBatch, &mHbaoBlurBatch, &mSaoBatch, &mSaoBlurBatch, &mSaoCszBatch, &mRayOccludeBatch})
        resolutionOnly(*batch);
    if (mBloomCompositeBatch) {
        mBloomCompositeBatch->getGlslProg()->uniform("uPixel", pixelSize(a));
        resolutionOnly(mBloomCompositeBatch);
    }
    if (mFxaaBatch) {
        mFxaaBatch->getGlslProg()->uniform("uPixel", pixelSize(a));
        mFxaaBatch->getGlslProg()->uniform("Fade", mCurrentKeyframe.globalFade);
        resolutionOnly(mFxaaBatch);
    }
    if (mRayCompositeBatch) {
        mRayCompositeBatch->getGlslProg()->uniform("uPixel", pixelSize(r));
        resolutionOnly(mRayCompositeBatch);
    }
}

} // namespace bl
