/*
 * Draws the lighting stages of a deferred frame, each on its own target. Lights are summed from
 * the G-buffer images and depth into the accumulation target. Emissive trails and bloom go into
 * the bloom target, light shafts form around the last light, and ambient occlusion goes into the
 * AO target. Each method binds its target, viewport, matrices, blend and samplers through scoped
 * objects, so those revert when it returns. Depth read and write toggles, by contrast, persist
 * into whatever draws next. The bloom high-pass reads mAccumTextures[0], so drawLightBuffer must
 * run before drawEmissiveAndBloom.
 */
#include <glm/gtc/matrix_transform.hpp>

#include "kit/gl/Context.h"
#include "kit/gl/Scoped.h"
#include "src/BrightloomEngine.h"
#include "src/FullScreenPass.h"

namespace bl {

void BrightloomEngineApp::drawLightBuffer() {
    kit::gl::ScopedFramebuffer bindTarget(mFboAccum);
    kit::gl::ScopedViewport viewport(glm::ivec2(0), mFboAccum->getSize());
    // Both colour images are cleared to opaque black, then only attachment 0 stays selected for
    // the light volumes.
    kit::gl::drawBuffers({GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1});
    kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), true);
    kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);

    {
        kit::gl::enableDepthRead();
        kit::gl::enableDepthWrite();
        kit::gl::ScopedMatrices matrices;
        kit::gl::setMatrices(mCamera);
        // Culling front faces draws each volume's back faces, so a light still shades pixels while
        // the camera is inside its sphere.
        kit::gl::ScopedFaceCulling cull(true, GL_FRONT);
        kit::gl::ScopedBlend blend(GL_SRC_ALPHA, GL_ONE);
        // The keyframe's object at index 2 supplies the texture and texture scale the light
        // volumes sample.
        const SceneObjectKey& object2 = mCurrentKeyframe.objects[2];
        using S = LightVolumeSamplers;
        SamplerBind albedo(S::albedo, mGBufferTextures[0]);
        SamplerBind material(S::material, mGBufferTextures[1]);
        SamplerBind normal(S::normal, mGBufferTextures[2]);
        SamplerBind texCoord(S::texCoord, mGBufferTextures[3]);
        SamplerBind depth(S::depth, mFboGBuffer->getDepthTexture());
        OptionalSamplerBind objectTexture(S::objectTexture, mObjectTextures, object2.texture);
        if (mLightVolumeBatch) {
            const auto& program = mLightVolumeBatch->getGlslProg();
            program->uniform("uProjMatrixInverse", mProjMatrixInverse);
            program->uniform("uProjectionParams", mProjectionParams);
            program->uniform("scale", object2.texScale);
            program->uniform("uViewMatrix", mCamera.getViewMatrix());
            // One instance per light: the defaults from makeDefaultLights(4) hold 6 lights, so 6
            // volumes are drawn.
            mLightVolumeBatch->drawInstanced(GLsizei(mLights.size()));
        }
    }

    // Depth writes stay off after this block; the shadow term is alpha-blended over the summed
    // lights.
    if (mPassShadows && mLightShadowBatch) {
        kit::gl::disableDepthWrite();
        SamplerBind shadowDepth(LightShadowSamplers::shadowMap, mFboShadowMap->getDepthTexture());
        SamplerBind sceneDepth(LightShadowSamplers::depth, mFboGBuffer->getDepthTexture());
        const auto& program = mLightShadowBatch->getGlslProg();
        program->uniform("uProjMatrixInverse", mProjMatrixInverse);
        program->uniform("uProjectionParams", mProjectionParams);
        // The shadow camera's projection times its view, taking world points into its clip space.
        program->uniform("uProjView", mShadowCamera.getProjectionMatrix() * mShadowCamera.getViewMatrix());
        program->uniform("uViewMatrixInverse", glm::inverse(mCamera.getViewMatrix()));
        kit::gl::ScopedBlendAlpha blend;
        kit::gl::ScopedModelMatrix model;
        const glm::ivec2 window = getWindowSize();
        // The unit rectangle is centred at half the window size and scaled to it; window.x / 2
        // divides integers first, so a 1281-pixel width centres at 640.
        kit::gl::translate(glm::vec3(float(window.x / 2), float(window.y / 2), 0.0f));
        kit::gl::scale(glm::vec3(float(window.x), float(window.y), 1.0f));
        mLightShadowBatch->draw();
    }
}

// Works on mFboBloom's attachments: trails in 0, the horizontal blur in 1, the bloom image in 2.
void BrightloomEngineApp::drawEmissiveAndBloom() {
    FullScreenPass pass(mFboBloom);
    kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
    {
        // The trails keep 55 % of what they held: the target is never cleared.
        kit::gl::ScopedBlendAlpha blend;
        // Drawing black at alpha 0.45 keeps 0.55 of each value: a trail at 1.0 falls to 0.55, then
        // about 0.30 a frame later, before new emission is added.
        kit::gl::ScopedColor fade(0.0f, 0.0f, 0.0f, 0.45f);
        pass.draw(mColorRectBatch);
    }
    {
        // Emission from the albedo and material images is added onto the faded trails.
        kit::gl::ScopedBlendAdditive blend;
        SamplerBind albedo(EmissiveSamplers::albedo, mGBufferTextures[0]);
        SamplerBind material(EmissiveSamplers::material, mGBufferTextures[1]);
        pass.draw(mEmissiveBatch);
    }
    // Without bloom, attachment 2 is left as it was, and the bloom composite reads
    // mBloomTextures[0], the trails, instead.
    if (!mPassBloom)
        return;
    kit::gl::drawBuffer(GL_COLOR_ATTACHMENT2);
    {
        // The high-pass of the lit scene goes to attachment 2, and the trails are then added on
        // top.
        SamplerBind lit(SourceSamplers::source, mAccumTextures[0]);
        pass.draw(mPostBatches[post::BloomHighpass]);
    }
    {
        kit::gl::ScopedBlendAdditive blend;
        SamplerBind trails(StockTextureSamplers::image, mBloomTextures[0]);
        pass.draw(mTextureRectBatch);
    }
    // Separable blur: horizontal from image 2 into 1, then vertical from 1 back into 2, so no
    // image is read while written and the result ends where the composite reads it. A null blur
    // batch leaves the unblurred sum.
    if (const auto& blur = mPostBatches[post::BloomBlur]) {
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT1);
        blur->getGlslProg()->uniform("uAxis", glm::vec2(1.0f, 0.0f));
        {
            SamplerBind source(SourceSamplers::source, mBloomTextures[2]);
            pass.draw(blur);
        }
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT2);
        blur->getGlslProg()->uniform("uAxis", glm::vec2(0.0f, 1.0f));
        SamplerBind source(SourceSamplers::source, mBloomTextures[1]);
        pass.draw(blur);
    }
}

// Draws the last light's sphere twice, as depth into mFboRaysDepth and as colour into mFboRays
// attachment 0. It then occludes that image by scene depth and scatters it into attachment 1
// toward the light's screen position.
void BrightloomEngineApp::drawLightShafts() {
    const Light& light = mLights.back();
    {
        kit::gl::ScopedFramebuffer bindTarget(mFboRaysDepth);
        kit::gl::ScopedViewport viewport(glm::ivec2(0), mFboRaysDepth->getSize());
        kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), true);
        kit::gl::enableDepthRead();
        kit::gl::enableDepthWrite();
        // GL clamps clear depth to [0, 1], so 1000 clears to the far plane just as 1.0 would,
        // while 0.0 clears to the near plane.
        kit::gl::clearDepth(mRaysFlag ? 0.0f : 1000.0f);
        kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), true);
        // The geometry and shadow passes of the next frame clear their depth with this value:
        // back to the far plane.
        kit::gl::clearDepth(1.0f);
        kit::gl::ScopedMatrices matrices;
        kit::gl::setMatrices(mCamera);
        kit::gl::translate(light.position);
        kit::gl::scale(glm::vec3(light.radius));
        if (mColorSphereBatch)
            mColorSphereBatch->draw();
    }
    kit::gl::ScopedFramebuffer bindTarget(mFboRays);
    kit::gl::ScopedViewport viewport(glm::ivec2(0), mFboRays->getSize());
    // The scattering pass below leaves attachment 1 selected: select the light image before clearing it.
    kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
    kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), false);
    kit::gl::enableDepthRead();
    // Depth is tested but not written, so the coloured sphere leaves the target's depth unchanged.
    kit::gl::disableDepthWrite();
    {
        kit::gl::ScopedMatrices matrices;
        kit::gl::setMatrices(mCamera);
        kit::gl::ScopedColor colour(light.diffuse);
        kit::gl::ScopedModelMatrix model;
        kit::gl::translate(light.position);
        kit::gl::scale(glm::vec3(light.radius));
        if (mColorSphereBatch)
            mColorSphereBatch->draw();
    }
    // The pass rebinds mFboRays with window matrices and turns depth read and write off for the
    // full-screen draws.
    FullScreenPass pass(mFboRays);
    {
        SamplerBind sceneDepth(RayOccludeSamplers::depth, mFboGBuffer->getDepthTexture());
        SamplerBind lightDepth(RayOccludeSamplers::lightDepth, mFboRaysDepth->getDepthTexture());
        // Still drawing into attachment 0, over the sphere image.
        pass.draw(mPostBatches[post::RayOcclude]);
    }
    kit::gl::drawBuffer(GL_COLOR_ATTACHMENT1);
    // Projected to clip space and divided by w for NDC; mapping [-1, 1] to [0, 1] gives texture
    // coordinates, e.g. NDC (0.2, -0.6) becomes (0.6, 0.2).
    glm::vec4 c = mCamera.getProjectionMatrix() * mCamera.getViewMatrix() * glm::vec4(light.position, 1.0f);
    c /= c.w;
    const auto& scatter = mPostBatches[post::RayScatter];
    if (scatter)
        scatter->getGlslProg()->uniform("uLightPosition", glm::vec2(c.x, c.y) * 0.5f + glm::vec2(0.5f));
    // The scatter reads attachment 0's occluded image while writing attachment 1.
    SamplerBind image(SourceSamplers::source, mRaysTextures[0]);
    pass.draw(scatter);
}

// In SAO mode, camera-space Z is first derived from scene depth into mFboCsz. The AO target is
// then cleared and filled by HBAO or SAO, each optionally blurred, leaving the result in
// mAoTextures[0].
void BrightloomEngineApp::drawAmbientOcclusion() {
    if (aoMode() == AoMode::Sao && mFboCsz) {
        FullScreenPass pass(mFboCsz);
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
        kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), false);
        kit::gl::enableDepthRead();
        SamplerBind depth(SaoCszSamplers::depth, mFboGBuffer->getDepthTexture());
        if (mPostBatches[post::SaoCsz])
            mPostBatches[post::SaoCsz]->getGlslProg()->uniform("uNear", mNear);
        pass.draw(mPostBatches[post::SaoCsz]);
        kit::gl::disableDepthRead();
    }

    kit::gl::ScopedFramebuffer bindTarget(mFboAo);
    kit::gl::ScopedViewport viewport(glm::ivec2(0), mFboAo->getSize());
    // Cleared before the None check, so with AO off the target holds a cleared image.
    kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), false);
    if (aoMode() == AoMode::None)
        return;
    FullScreenPass pass(mFboAo);
    kit::gl::enableDepthRead();
    // Premultiplied-alpha over blending.
    kit::gl::ScopedBlend blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (aoMode() == AoMode::Hbao) {
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
        const auto& hbao = mPostBatches[post::Hbao];
        if (hbao) {
            hbao->getGlslProg()->uniform("uProjMatrixInverse", mProjMatrixInverse);
            hbao->getGlslProg()->uniform("uProjectionParams", mProjectionParams);
        }
        {
            SamplerBind depth(HbaoSamplers::depth, mFboGBuffer->getDepthTexture());
            SamplerBind normal(HbaoSamplers::normal, mGBufferTextures[2]);
            pass.draw(hbao);
        }
        // Horizontal from image 0 into 1, vertical from 1 back into 0, so the blurred result sits
        // in mAoTextures[0].
        if (mPassAoBlur && mPostBatches[post::HbaoBlur]) {
            const auto& program = mPostBatches[post::HbaoBlur]->getGlslProg();
            program->uniform("uNear", mNear);
            kit::gl::drawBuffer(GL_COLOR_ATTACHMENT1);
            program->uniform("uAxis", glm::vec2(1.0f, 0.0f));
            {
                SamplerBind source(SourceSamplers::source, mAoTextures[0]);
                pass.draw(mPostBatches[post::HbaoBlur]);
            }
            kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
            program->uniform("uAxis", glm::vec2(0.0f, 1.0f));
            SamplerBind source(SourceSamplers::source, mAoTextures[1]);
            pass.draw(mPostBatches[post::HbaoBlur]);
        }
    } else if (aoMode() == AoMode::Sao && mFboCsz) {
        kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
        const glm::mat4 p = mCamera.getProjectionMatrix();
        const float w = float(mFboAccum->getWidth());
        const float h = float(mFboAccum->getHeight());
        const auto& sao = mPostBatches[post::Sao];
        if (sao) {
            // For a symmetric projection p[0][2] and p[1][2] are zero, giving (-2/(w·p[0][0]),
            // -2/(h·p[1][1]), 1/p[0][0], 1/p[1][1]); with w = 1280 and p[0][0] = 1 the first term
            // is -0.0015625.
            sao->getGlslProg()->uniform("uProj",
                                        glm::vec4(-2.0f / (w * p[0][0]), -2.0f / (h * p[1][1]),
                                                  (1.0f - p[0][2]) / p[0][0], (1.0f + p[1][2]) / p[1][1]));
            sao->getGlslProg()->uniform("uProjScale", h);
        }
        {
            SamplerBind depth(SaoSamplers::cameraSpaceZ, mFboCsz->getColorTexture());
            pass.draw(sao);
        }
        if (mPassAoBlur && mPostBatches[post::SaoBlur]) {
            const auto& program = mPostBatches[post::SaoBlur]->getGlslProg();
            kit::gl::drawBuffer(GL_COLOR_ATTACHMENT1);
            program->uniform("uAxis", glm::ivec2(1, 0));
            {
                SamplerBind source(SourceSamplers::source, mAoTextures[0]);
                pass.draw(mPostBatches[post::SaoBlur]);
            }
            kit::gl::drawBuffer(GL_COLOR_ATTACHMENT0);
            program->uniform("uAxis", glm::ivec2(0, 1));
            SamplerBind source(SourceSamplers::source, mAoTextures[1]);
            pass.draw(mPostBatches[post::SaoBlur]);
        }
    }
    kit::gl::disableDepthRead();
}

} // namespace bl
