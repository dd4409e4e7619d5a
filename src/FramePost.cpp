#include <algorithm>

#include "kit/gl/Context.h"
#include "kit/gl/Scoped.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "src/CubeField.h"
#include "src/FullScreenPass.h"
#include "src/ShowClock.h"

namespace bl {

namespace {

using Kind = SceneObjectKey::Kind;

GLenum attachment(int index) {
    return GL_COLOR_ATTACHMENT0 + GLenum(index);
}

void setSceneInputs(const kit::gl::GlslProg& p, const dataGUI& k, const glm::vec2& projectionParams) {
    p.uniform("uProjectionParams", projectionParams);
    p.uniform("posCamera", k.camPos);
    p.uniform("targetCamera", k.camTarget);
    p.uniform("BOX_SIZE", k.cubeSize);
    p.uniform("BOX_EDGE", k.cubeEdge);
    p.uniform("iCloudParam", k.cloudParam);
    p.uniform("iAmp", k.amp);
    p.uniform("iAmp2", k.amp2);
    p.uniform("iCubeRot", k.cubeRot);
    p.uniform("iTree", k.tree);
    p.uniform("scale", k.texScale);
    p.uniform("offset", k.texOffset);
    p.uniform("colora", glm::vec3(k.lightColorAmbi.r, k.lightColorAmbi.g, k.lightColorAmbi.b));
    p.uniform("colorb", glm::vec3(k.lightColorDiff.r, k.lightColorDiff.g, k.lightColorDiff.b));
    p.uniform("colorc", glm::vec3(k.lightColorSpec.r, k.lightColorSpec.g, k.lightColorSpec.b));
    p.uniform("posLight", k.lightPos);
    p.uniform("iCubePos", k.cubePos);
}

GLenum attachmentPointOf(const kit::gl::Fbo& fbo, const kit::gl::Texture2dRef& texture) {
    for (const auto& [point, attached] : fbo.getColorAttachments())
        if (attached == texture)
            return point;
    return GL_COLOR_ATTACHMENT5;
}

int sceneIndex(int type) {
    return std::clamp(type, 0, int(kSceneShaderCount) - 1);
}

} // namespace

void BrightloomEngineApp::draw() {
    computeFrameValues();
    drawGeometryPass();
    if (mPassShadows)
        drawShadowPass();
    drawLightBuffer();
    drawEmissiveAndBloom();
    if (mPassRays && mCurrentKeyframe.mainLight && mFboRays && mFboRaysDepth)
        drawLightShafts();
    drawAmbientOcclusion();
    const int current = drawPostChain();
    prepareNextFrameScene();
    const int finished = drawFinalComposite(current);

    // The output's viewport, matrices and texture stay in force to the end of the frame.
    const glm::ivec2 windowPixels = kit::app::toPixels(getWindowSize());
    kit::gl::ScopedViewport viewport(glm::ivec2(0), windowPixels);
    kit::gl::ScopedMatrices matrices;
    SamplerBind image(mPassFxaa ? SourceSamplers::source : StockTextureSamplers::image,
                      mAccumTextures[size_t(finished)]);
    drawOutput(finished);

    readShowClock();
    drawOverlay();
    // The scene shaders' time uniform takes the show time the next frame plays.
    setUniforms();
}

void BrightloomEngineApp::prepareNextFrameScene() {
    copyKeyframeLight();
    for (int i = 0; i < dataGUI::kUsedObjectCount; ++i) {
        const SceneObjectKey& o = mCurrentKeyframe.objects[size_t(i)];
        if (o.kind == Kind::CubeField && o.model > 0)
            updateInstanceTransforms(mGlobalTime, i);
    }
}

void BrightloomEngineApp::readShowClock() {
    // The length is read before the position: argument order would leave it to the compiler.
    const int lengthMs = FSOUND_Stream_GetLengthMs(mStream);
    const int positionMs = FSOUND_Stream_GetTime(mStream);
    const ShowClockReading clock = advanceShowClock(lengthMs, positionMs, mNextScene, mTrackAdvances);
    mStreamLengthMs = clock.streamLengthMs;
    mStreamProgress = clock.streamProgress;
    mTime = clock.time;
    clock.applyTrackRequest(mNextScene, mTrackAdvances);
}

int BrightloomEngineApp::drawPostChain() {
    FullScreenPass pass(mFboAccum);
    int current = 1;
    kit::gl::drawBuffer(attachment(1));
    if (aoMode() != AoMode::None) {
        SamplerBind lit(AoCompositeSamplers::image, mAccumTextures[0]);
        SamplerBind ao(AoCompositeSamplers::ao, mAoTextures[0]);
        pass.draw(mAoCompositeBatch);
    } else {
        SamplerBind lit(StockTextureSamplers::image, mAccumTextures[0]);
        pass.draw(mTextureRectBatch);
    }
    auto freeIndex = [&] { return 1 - current; };

    if (mPassFog) {
        kit::gl::drawBuffer(attachment(freeIndex()));
        SamplerBind depth(FogSamplers::depth, mFboGBuffer->getDepthTexture());
        SamplerBind colour(FogSamplers::colour, mAccumTextures[size_t(current)]);
        pass.draw(mFogBatch);
        current = freeIndex();
    }
    if (mPassDof) {
        kit::gl::drawBuffer(attachment(freeIndex()));
        if (mDofBatch) {
            mDofBatch->getGlslProg()->uniform("uFocalDepth", glm::length(mCamera.getEyePoint()));
            mDofBatch->getGlslProg()->uniform("uNear", mNear);
        }
        SamplerBind depth(DofSamplers::depth, mFboGBuffer->getDepthTexture());
        SamplerBind colour(DofSamplers::colour, mAccumTextures[size_t(current)]);
        pass.draw(mDofBatch);
        current = freeIndex();
    }
    if (mPassColor) {
        const dataGUI& k = mCurrentKeyframe;
        {
            // The secondary scene reads its previous output from the second scene texture and
            // writes the first; the two swap each frame so no texture is read while written.
            std::swap(mSceneTextures[0], mSceneTextures[1]);
            kit::gl::ScopedFramebuffer scene(mFboScene);
            kit::gl::drawBuffer(attachmentPointOf(*mFboScene, mSceneTextures[0]));
            SamplerBind previous(SceneSamplers::image, mSceneTextures[1]);
            OptionalSamplerBind bump(SceneSamplers::bump, mObjectTextures, k.bump);
            const auto& batch = mSceneShaders[size_t(sceneIndex(k.type2))];
            if (batch)
                setSceneInputs(*batch->getGlslProg(), k, mProjectionParams);
            pass.draw(batch);
        }
        kit::gl::drawBuffer(attachment(freeIndex()));
        int cloudTexture = int(k.cloudParam);
        if (cloudTexture < 0 || cloudTexture > int(kImageCount))
            cloudTexture = 0;
        SamplerBind image(SceneSamplers::image, mAccumTextures[size_t(current)]);
        OptionalSamplerBind texture(SceneSamplers::texture, mObjectTextures, k.texture);
        SamplerBind depth(SceneSamplers::depth, mFboGBuffer->getDepthTexture());
        OptionalSamplerBind bump(SceneSamplers::bump, mObjectTextures, k.bump);
        SamplerBind secondary(SceneSamplers::secondary, mSceneTextures[0]);
        OptionalSamplerBind cloud(SceneSamplers::cloud, mObjectTextures, cloudTexture);
        const auto& batch = mSceneShaders[size_t(sceneIndex(k.type))];
        if (batch)
            setSceneInputs(*batch->getGlslProg(), k, mProjectionParams);
        pass.draw(batch);
        current = freeIndex();
    }
    return current;
}

void BrightloomEngineApp::copyKeyframeLight() {
    const dataGUI& k = mCurrentKeyframe;
    Light& light = mLights.back();
    light.setPosition(k.lightPos);
    light.setRadius(k.lightRadius);
    light.setIntensity(k.lightIntens);
    light.setVolume(k.lightVolume);
    light.setAmbient(glm::vec4(k.lightColorAmbi.r, k.lightColorAmbi.g, k.lightColorAmbi.b, 1.0f));
    light.setDiffuse(glm::vec4(k.lightColorDiff.r, k.lightColorDiff.g, k.lightColorDiff.b, 1.0f));
    light.setSpecular(glm::vec4(k.lightColorSpec.r, k.lightColorSpec.g, k.lightColorSpec.b, 1.0f));
}

void BrightloomEngineApp::updateInstanceTransforms(float t, int objectIndex) {
    const SceneObjectKey& o = mCurrentKeyframe.objects[size_t(objectIndex)];
    CubeFieldObject field;
    field.model = o.model;
    field.pos = o.pos;
    field.rot = o.rot;
    field.scale = o.scale;
    auto* records = static_cast<InstanceMatrices*>(mInstanceVbo->map(GL_WRITE_ONLY));
    if (!records)
        return;
    mVisibleInstances =
        computeCubeField(field, t, mInstanceCount, mCamera.getViewMatrix(), records, mInstanceCount);
    mInstanceVbo->unmap();
}

int BrightloomEngineApp::drawFinalComposite(int current) {
    FullScreenPass pass(mFboAccum);
    auto freeIndex = [&] { return 1 - current; };
    kit::gl::drawBuffer(attachment(freeIndex()));
    if (mAoView) {
        SamplerBind ao(DebugSamplers::ao, mAoTextures[0]);
        if (mDebugBatch)
            mDebugBatch->getGlslProg()->uniform("uMode", 11);
        pass.draw(mDebugBatch);
        return freeIndex();
    }
    if (mPassRays && mRaysTextures[1]) {
        SamplerBind image(RayCompositeSamplers::colour, mAccumTextures[size_t(current)]);
        SamplerBind rays(RayCompositeSamplers::ray, mRaysTextures[1]);
        pass.draw(mRayCompositeBatch);
        current = freeIndex();
        kit::gl::drawBuffer(attachment(freeIndex()));
    }
    {
        SamplerBind image(BloomCompositeSamplers::colour, mAccumTextures[size_t(current)]);
        SamplerBind bloom(BloomCompositeSamplers::bloom, mPassBloom ? mBloomTextures[2] : mBloomTextures[0]);
        if (mBloomCompositeBatch)
            mBloomCompositeBatch->getGlslProg()->uniform("kAttenuation", mCurrentKeyframe.bloomAttenuation);
        pass.draw(mBloomCompositeBatch);
    }
    if (mLightVolume && mColorSphereBatch) {
        kit::gl::ScopedBlendAlpha blend;
        kit::gl::ScopedPolygonMode lines(GL_LINE);
        kit::gl::ScopedMatrices matrices;
        kit::gl::setMatrices(mCamera);
        for (const Light& light : mLights) {
            kit::gl::ScopedColor colour(glm::vec4(glm::vec3(light.diffuse), light.diffuse.a * 0.08f));
            kit::gl::ScopedModelMatrix model;
            kit::gl::translate(light.position);
            kit::gl::scale(glm::vec3(light.volume));
            mColorSphereBatch->draw();
        }
    }
    return freeIndex();
}

void BrightloomEngineApp::drawOutput(int /*finished*/) {
    // Called with the window's viewport, the pushed matrices and the finished image on unit 0.
    const glm::ivec2 windowPixels = kit::app::toPixels(getWindowSize());
    kit::gl::setMatricesWindow(windowPixels, true);
    kit::gl::translate(glm::vec3(glm::vec2(kit::app::toPixels(getWindowSize() / 2)), 0.0f));
    kit::gl::scale(glm::vec3(float(windowPixels.x), float(windowPixels.y), 1.0f));
    kit::gl::disableDepthRead();
    kit::gl::disableDepthWrite();
    const auto& batch = mPassFxaa ? mFxaaBatch : mTextureRectBatch;
    if (batch)
        batch->draw();
}

} // namespace bl
