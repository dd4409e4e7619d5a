#include "src/BrightloomEngine.h"

namespace bl {

namespace {

glm::vec2 pixelSize(const glm::vec2& size) {
    return glm::vec2(1.0f / size.x, 1.0f / size.y);
}

// Sets sampler units on a batch's program, in the order given.
void samplers(const kit::gl::BatchRef& batch, std::initializer_list<std::pair<const char*, int>> units) {
    if (!batch)
        return;
    for (auto& [name, unit] : units)
        batch->getGlslProg()->uniform(name, unit);
}

} // namespace

void BrightloomEngineApp::setUniforms() {
    const glm::ivec2 points = getWindowSize();
    const glm::vec3 resolution(float(points.x), float(points.y), 1.0f);
    const glm::vec2 windowPixels(kit::app::toPixels(points));

    // Sampler units and the scene or resolution inputs.
    samplers(mDebugBatch, {{"uSamplerAlbedo", 0},
                           {"uSamplerMaterial", 1},
                           {"uSamplerNormal", 2},
                           {"uSamplerDepth", 3},
                           {"uSamplerAo", 4},
                           {"uSamplerAccum", 5},
                           {"uSamplerRay", 6}});
    samplers(mEmissiveBatch, {{"uSamplerAlbedo", 0}, {"uSamplerMaterial", 1}});
    samplers(mLightVolumeBatch, {{"uSamplerAlbedo", 0},
                                 {"uSamplerMaterial", 1},
                                 {"uSamplerNormal", 2},
                                 {"uSamplerDepth", 4},
                                 {"iChannel5", 5},
                                 {"iChannel6", 6},
                                 {"iChannel7", 7},
                                 {"iChannel8", 8},
                                 {"iChannel9", 9}});
    samplers(mLightShadowBatch, {{"uSampler", 0}, {"uSamplerDepth", 1}});
    samplers(mAoCompositeBatch, {{"uSampler", 0}, {"uSamplerAo", 1}});
    samplers(mHbaoBatch, {{"uSamplerDepth", 0}, {"uSamplerNormal", 1}});
    samplers(mHbaoBlurBatch, {{"uSampler", 0}});
    samplers(mSaoBatch, {{"uSampler", 0}});
    samplers(mSaoBlurBatch, {{"uSampler", 0}});
    samplers(mSaoCszBatch, {{"uSamplerDepth", 0}});
    samplers(mBloomBlurBatch, {{"uSampler", 0}});
    samplers(mBloomCompositeBatch, {{"uSamplerColor", 0}, {"uSamplerBloom", 1}});
    samplers(mBloomHighpassBatch, {{"uSampler", 0}});
    samplers(mDofBatch, {{"uSamplerDepth", 0}, {"uSamplerColor", 1}});
    samplers(mFogBatch, {{"uSamplerDepth", 0}, {"uSamplerColor", 1}, {"uSamplerColor2", 2}});
    samplers(mFxaaBatch, {{"uSampler", 0}});
    samplers(mRayCompositeBatch, {{"uSamplerColor", 0}, {"uSamplerRay", 1}});
    samplers(mRayOccludeBatch, {{"uSamplerDepth", 0}, {"uSamplerLightDepth", 1}});
    samplers(mRayScatterBatch, {{"uSampler", 0}});
    for (const auto& sceneBatch : mSceneShaders) {
        if (!sceneBatch)
            continue;
        const auto& program = sceneBatch->getGlslProg();
        program->uniform("iGlobalTime", mGlobalTime);
        program->uniform("iResolution", resolution);
        static const char* const kChannels[] = {"iChannel0", "iChannel1", "iChannel2", "iChannel3",
                                                "iChannel4", "iChannel5", "iChannel6", "iChannel7"};
        for (int unit = 0; unit < 8; ++unit)
            program->uniform(kChannels[unit], unit);
    }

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
