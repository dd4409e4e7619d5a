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

// One of the accumulation target's two colour images. The light buffer leaves the lit scene in
// the first; from there the post steps take turns on the two.
struct AccumImage {
    size_t index;
    static AccumImage lit() { return {0}; }
    AccumImage other() const { return {1 - index}; }
};

// The post steps, drawn full screen on the accumulation target. Each takes the image it reads
// and returns the one it wrote.
class PostSteps {
  public:
    explicit PostSteps(BrightloomEngineApp& app) : app(app), pass(app.mFboAccum) {}

    // The lit scene with its ambient occlusion applied, or copied as it is when AO is off.
    AccumImage ambientOcclusion(AccumImage lit);
    AccumImage fog(AccumImage source);
    AccumImage depthOfField(AccumImage source);
    // The keyframe's secondary scene, into the scene target (not a step on the images).
    void secondaryScene();
    AccumImage scene(AccumImage source);
    AccumImage lightShafts(AccumImage source);
    AccumImage bloom(AccumImage source);
    // The AO buffer through the debug view, in place of the composite.
    AccumImage aoView(AccumImage source);
    // Outlines of the light volumes over the image last written.
    void lightVolumes();

  private:
    // Selects the image the step writes, then draws it from the source's texture.
    template <class Draw> AccumImage step(AccumImage source, Draw&& draw) {
        const AccumImage target = source.other();
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0 + GLenum(target.index));
        draw(app.mAccumTextures[source.index]);
        return target;
    }
    // The scene shader of a type with the keyframe's inputs; nothing where it did not build.
    void drawSceneShader(int type);

    BrightloomEngineApp& app;
    FullScreenPass pass;
};

// The steps between the light buffer and the composite: AO, fog, depth of field, scene shader.
AccumImage drawPostChain(BrightloomEngineApp& app) {
    PostSteps steps(app);
    AccumImage image = steps.ambientOcclusion(AccumImage::lit());
    if (app.mPassFog)
        image = steps.fog(image);
    if (app.mPassDof)
        image = steps.depthOfField(image);
    if (app.mPassColor) {
        steps.secondaryScene();
        image = steps.scene(image);
    }
    return image;
}

// The final composite: light shafts and bloom over the image, or the AO view instead.
AccumImage drawFinalComposite(BrightloomEngineApp& app, AccumImage image) {
    PostSteps steps(app);
    if (app.mAoView)
        return steps.aoView(image);
    if (app.mPassRays && app.mRaysTextures[1])
        image = steps.lightShafts(image);
    image = steps.bloom(image);
    if (app.mLightVolume)
        steps.lightVolumes();
    return image;
}

void drawOutput(BrightloomEngineApp& app);

} // namespace

void BrightloomEngineApp::draw() {
    // A show that has said its last word (a track without music) draws nothing more.
    if (isQuitRequested())
        return;
    computeFrameValues();
    drawGeometryPass();
    if (mPassShadows)
        drawShadowPass();
    drawLightBuffer();
    drawEmissiveAndBloom();
    if (mPassRays && mCurrentKeyframe.mainLight && mFboRays && mFboRaysDepth)
        drawLightShafts();
    drawAmbientOcclusion();
    const AccumImage graded = drawPostChain(*this);
    prepareNextFrameScene();
    const AccumImage finished = drawFinalComposite(*this, graded);

    // The output's viewport, matrices and texture stay in force to the end of the frame.
    const glm::ivec2 windowPixels = kit::app::toPixels(getWindowSize());
    kit::gl::ScopedViewport viewport(glm::ivec2(0), windowPixels);
    kit::gl::ScopedMatrices matrices;
    SamplerBind image(mPassFxaa ? SourceSamplers::source : StockTextureSamplers::image,
                      mAccumTextures[finished.index]);
    drawOutput(*this);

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

namespace {

AccumImage PostSteps::ambientOcclusion(AccumImage lit) {
    return step(lit, [&](const kit::gl::Texture2dRef& source) {
        if (app.aoMode() != AoMode::None) {
            SamplerBind image(AoCompositeSamplers::image, source);
            SamplerBind ao(AoCompositeSamplers::ao, app.mAoTextures[0]);
            pass.draw(app.mPostBatches[post::AoComposite]);
        } else {
            SamplerBind image(StockTextureSamplers::image, source);
            pass.draw(app.mTextureRectBatch);
        }
    });
}

AccumImage PostSteps::fog(AccumImage source) {
    return step(source, [&](const kit::gl::Texture2dRef& colour) {
        SamplerBind depth(FogSamplers::depth, app.mFboGBuffer->getDepthTexture());
        SamplerBind image(FogSamplers::colour, colour);
        pass.draw(app.mPostBatches[post::Fog]);
    });
}

AccumImage PostSteps::depthOfField(AccumImage source) {
    return step(source, [&](const kit::gl::Texture2dRef& colour) {
        const auto& dof = app.mPostBatches[post::Dof];
        if (dof) {
            const auto& program = dof->getGlslProg();
            program->uniform("uFocalDepth", glm::length(app.mCamera.getEyePoint()));
            program->uniform("uNear", app.mNear);
        }
        SamplerBind depth(DofSamplers::depth, app.mFboGBuffer->getDepthTexture());
        SamplerBind image(DofSamplers::colour, colour);
        pass.draw(dof);
    });
}

void PostSteps::secondaryScene() {
    const dataGUI& k = app.mCurrentKeyframe;
    // The secondary scene reads its previous output from the second scene texture and writes the
    // first; the two swap each frame so no texture is read while written.
    std::swap(app.mSceneTextures[0], app.mSceneTextures[1]);
    kit::gl::ScopedFramebuffer scene(app.mFboScene);
    kit::gl::drawBuffer(attachmentPointOf(*app.mFboScene, app.mSceneTextures[0]));
    SamplerBind previous(SceneSamplers::image, app.mSceneTextures[1]);
    OptionalSamplerBind bump(SceneSamplers::bump, app.mObjectTextures, k.bump);
    drawSceneShader(k.type2);
}

void PostSteps::drawSceneShader(int type) {
    const auto& batch = app.mSceneShaders[size_t(sceneIndex(type))];
    if (batch)
        setSceneInputs(*batch->getGlslProg(), app.mCurrentKeyframe, app.mProjectionParams);
    pass.draw(batch);
}

AccumImage PostSteps::scene(AccumImage source) {
    return step(source, [&](const kit::gl::Texture2dRef& colour) {
        const dataGUI& k = app.mCurrentKeyframe;
        int cloudTexture = int(k.cloudParam);
        if (cloudTexture < 0 || cloudTexture > int(kImageCount))
            cloudTexture = 0;
        SamplerBind image(SceneSamplers::image, colour);
        OptionalSamplerBind texture(SceneSamplers::texture, app.mObjectTextures, k.texture);
        SamplerBind depth(SceneSamplers::depth, app.mFboGBuffer->getDepthTexture());
        OptionalSamplerBind bump(SceneSamplers::bump, app.mObjectTextures, k.bump);
        SamplerBind secondary(SceneSamplers::secondary, app.mSceneTextures[0]);
        OptionalSamplerBind cloud(SceneSamplers::cloud, app.mObjectTextures, cloudTexture);
        drawSceneShader(k.type);
    });
}

AccumImage PostSteps::lightShafts(AccumImage source) {
    return step(source, [&](const kit::gl::Texture2dRef& colour) {
        SamplerBind image(RayCompositeSamplers::colour, colour);
        SamplerBind rays(RayCompositeSamplers::ray, app.mRaysTextures[1]);
        pass.draw(app.mPostBatches[post::RayComposite]);
    });
}

AccumImage PostSteps::bloom(AccumImage source) {
    return step(source, [&](const kit::gl::Texture2dRef& colour) {
        SamplerBind image(BloomCompositeSamplers::colour, colour);
        SamplerBind bloom(BloomCompositeSamplers::bloom,
                          app.mPassBloom ? app.mBloomTextures[2] : app.mBloomTextures[0]);
        const auto& composite = app.mPostBatches[post::BloomComposite];
        if (composite)
            composite->getGlslProg()->uniform("kAttenuation", app.mCurrentKeyframe.bloomAttenuation);
        pass.draw(composite);
    });
}

AccumImage PostSteps::aoView(AccumImage source) {
    return step(source, [&](const kit::gl::Texture2dRef&) {
        SamplerBind ao(DebugSamplers::ao, app.mAoTextures[0]);
        if (app.mDebugBatch)
            app.mDebugBatch->getGlslProg()->uniform("uMode", 11);
        pass.draw(app.mDebugBatch);
    });
}

void PostSteps::lightVolumes() {
    if (!app.mColorSphereBatch)
        return;
    kit::gl::ScopedBlendAlpha blend;
    kit::gl::ScopedPolygonMode lines(GL_LINE);
    kit::gl::ScopedMatrices matrices;
    kit::gl::setMatrices(app.mCamera);
    for (const Light& light : app.mLights) {
        kit::gl::ScopedColor colour(glm::vec4(glm::vec3(light.diffuse), light.diffuse.a * 0.08f));
        kit::gl::ScopedModelMatrix model;
        kit::gl::translate(light.position);
        kit::gl::scale(glm::vec3(light.volume));
        app.mColorSphereBatch->draw();
    }
}

// Called with the window's viewport, the pushed matrices and the finished image bound.
void drawOutput(BrightloomEngineApp& app) {
    const glm::ivec2 windowPixels = kit::app::toPixels(app.getWindowSize());
    kit::gl::setMatricesWindow(windowPixels, true);
    kit::gl::translate(glm::vec3(glm::vec2(kit::app::toPixels(app.getWindowSize() / 2)), 0.0f));
    kit::gl::scale(glm::vec3(float(windowPixels.x), float(windowPixels.y), 1.0f));
    kit::gl::disableDepthRead();
    kit::gl::disableDepthWrite();
    const auto& batch = app.mPassFxaa ? app.mPostBatches[post::Fxaa] : app.mTextureRectBatch;
    if (batch)
        batch->draw();
}

} // namespace

} // namespace bl
