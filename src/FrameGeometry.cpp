/*
 * Draws the frame's geometry into the G-buffer and the shadow map, and derives camera values that
 * later passes read. computeFrameValues aims the camera from the live keyframe and stores the near
 * clip, two projection terms and the inverse projection. drawGeometryPass draws the room, an
 * optional extra model and each shown object by kind, setting colour, material id and texture
 * scale. drawShadowPass draws the same objects from the shadow camera and skips those material
 * uniforms. Both passes walk the objects through forEachShownObject, and character draws also copy
 * the object's model and animation values into members.
 */
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kit/gl/Context.h"
#include "kit/gl/Draw.h"
#include "kit/gl/Scoped.h"
#include "src/BrightloomEngine.h"
#include "src/FullScreenPass.h"

namespace bl {

namespace {

using Kind = SceneObjectKey::Kind;

// Calls draw for each used object that is shown (model above 0), with the object's texture on
// its sampler while it is drawn.
template <class Draw>
void forEachShownObject(const dataGUI& keyframe, const ObjectTextures& textures, Draw&& draw) {
    for (int i = 0; i < dataGUI::kUsedObjectCount; ++i) {
        const SceneObjectKey& o = keyframe.objects[size_t(i)];
        if (o.model <= 0)
            continue;
        // The bind lives only for this iteration, so it is released before the next object is
        // drawn.
        OptionalSamplerBind texture(GBufferSamplers::texture, textures, o.texture);
        draw(o);
    }
}

// The room-mesh batch of a model number (1 to 10), or none.
kit::gl::BatchRef modelBatch(const std::array<kit::gl::BatchRef, kModelCount>& batches, int model) {
    // Model 1 maps to batches[0]. A model of 0, or one above the batch count, gives no batch.
    return model >= 1 && model <= int(batches.size()) ? batches[size_t(model - 1)] : nullptr;
}

glm::mat4 characterTransform(const SceneObjectKey& o) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), o.pos);
    m = m * glm::mat4_cast(o.rot);
    // The scale is stored in hundredths, so a scale of 100 gives unit size.
    return glm::scale(m, o.scale / 100.0f);
}

} // namespace

void BrightloomEngineApp::computeFrameValues() {
    mCamera.lookAt(mCurrentKeyframe.camPos, mCurrentKeyframe.camTarget);
    const float nearClip = mCamera.getNearClip();
    const float farClip = mCamera.getFarClip();
    mNear = nearClip;
    // With near 1 and far 100, this gives (100/99, -100/99), about (1.0101, -1.0101).
    mProjectionParams =
        glm::vec2(farClip / (farClip - nearClip), -(farClip * nearClip) / (farClip - nearClip));
    mProjMatrixInverse = glm::inverse(mCamera.getProjectionMatrix());
}

void BrightloomEngineApp::drawGeometryPass() {
    const float t = mGlobalTime;
    kit::gl::ScopedFramebuffer bindTarget(mFboGBuffer);
    // All four colour attachments of the G-buffer are written in one pass.
    kit::gl::drawBuffers(
        {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3});
    kit::gl::ScopedMatrices matrices;
    kit::gl::ScopedViewport viewport(glm::ivec2(0), mFboGBuffer->getSize());
    kit::gl::setMatrices(mCamera);
    kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), true);
    kit::gl::enableDepthRead();
    kit::gl::enableDepthWrite();

    if (mRoomBatch) {
        // Front faces are culled, so only the room's back faces are drawn.
        kit::gl::ScopedFaceCulling cull(true, GL_FRONT);
        kit::gl::ScopedModelMatrix model;
        kit::gl::scale(mCurrentKeyframe.scaleRoom);
        mRoomBatch->getGlslProg()->uniform("uMaterialId", 1);
        mRoomBatch->draw();
    }

    if (mShowExtraModel && mModelBatches[0]) {
        kit::gl::ScopedFaceCulling cull(true, GL_BACK);
        kit::gl::ScopedModelMatrix model;
        // The extra model moves with time; at t = 60 it sits at (9, 0, -8).
        kit::gl::translate(glm::vec3(9.0f, t / 10.0f - 6.0f, t / 5.0f - 20.0f));
        kit::gl::scale(glm::vec3(0.04f));
        if (!mExtraModelStill)
            kit::gl::rotate(t / 5.0f + 12.0f, glm::vec3(0.0f, 1.0f, 0.0f));
        mModelBatches[0]->getGlslProg()->uniform("uMaterialId", 0);
        mModelBatches[0]->draw();
    }

    forEachShownObject(mCurrentKeyframe, mObjectTextures, [&](const SceneObjectKey& o) {
        switch (o.kind) {
        case Kind::CubeField:
            if (mFieldBatch) {
                const auto& program = mFieldBatch->getGlslProg();
                program->uniform("color", glm::vec3(o.color.r, o.color.g, o.color.b));
                setSamplerUnit(*program, GBufferSamplers::texture);
                program->uniform("uMaterialId", 0);
                program->uniform("texSize", o.texScale);
                // One instanced draw covers mVisibleInstances cubes.
                mFieldBatch->drawInstanced(mVisibleInstances);
            }
            break;
        case Kind::RoomMesh:
            if (const kit::gl::BatchRef batch = modelBatch(mModelBatches, o.model)) {
                kit::gl::ScopedFaceCulling cull(true, GL_BACK);
                kit::gl::ScopedModelMatrix model;
                // Rotation is applied before translation here, so the object's position is itself
                // rotated by o.rot. characterTransform does the reverse, translating first.
                kit::gl::multModelMatrix(glm::mat4_cast(o.rot) * glm::translate(glm::mat4(1.0f), o.pos) *
                                         glm::scale(glm::mat4(1.0f), o.scale));
                batch->getGlslProg()->uniform("color", glm::vec3(o.color.r, o.color.g, o.color.b));
                setSamplerUnit(*batch->getGlslProg(), GBufferSamplers::texture);
                batch->getGlslProg()->uniform("uMaterialId", 0);
                batch->getGlslProg()->uniform("texSize", o.texScale);
                batch->draw();
            }
            break;
        case Kind::Character: {
            // These members end up holding the values of the last shown character.
            mCharacterModel = o.model;
            mAnimSpeed = o.animSpeed;
            mAnimOffset = o.animOffset;
            kit::gl::ScopedMatrices characterMatrices;
            kit::gl::setMatrices(mCamera);
            kit::gl::multModelMatrix(characterTransform(o));
            kit::gl::ScopedColor colour(glm::vec4(o.color.r, o.color.g, o.color.b, 1.0f));
            // Culling is turned off for characters.
            kit::gl::ScopedFaceCulling noCulling(false);
            drawCharacter(o.model, false);
            break;
        }
        case Kind::SpinningCube:
            drawSpinningCube(t, false);
            break;
        default:
            break;
        }
    });
}

void BrightloomEngineApp::drawSpinningCube(float t, bool shadowPass) {
    // The cube is drawn with depth on, then leaves depth testing and writes off for the rest of
    // the pass.
    kit::gl::ScopedMatrices matrices;
    // In the shadow pass, the caller's shadow-camera matrices are kept.
    if (!shadowPass)
        kit::gl::setMatrices(mCamera);
    kit::gl::enableDepthRead();
    kit::gl::enableDepthWrite();
    if (mCubeProgram) {
        kit::gl::ScopedModelMatrix model;
        kit::gl::rotate(0.5f * t, glm::vec3(0.0f, 1.0f, 0.0f));
        kit::gl::ScopedGlslProg program(mCubeProgram);
        mCubeProgram->uniform("uMaterialId", 0);
        mCubeProgram->uniform("color", glm::vec3(1.0f));
        mCubeProgram->uniform("texSize", 1.0f);
        kit::gl::draw(mCubeMesh);
    }
    kit::gl::disableDepthRead();
    kit::gl::disableDepthWrite();
}

void BrightloomEngineApp::drawShadowPass() {
    kit::gl::ScopedFramebuffer bindTarget(mFboShadowMap);
    kit::gl::ScopedViewport viewport(glm::ivec2(0), mFboShadowMap->getSize());
    kit::gl::ScopedMatrices matrices;
    kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), true);
    kit::gl::enableDepthRead();
    kit::gl::enableDepthWrite();
    kit::gl::setMatrices(mShadowCamera);

    forEachShownObject(mCurrentKeyframe, mObjectTextures, [&](const SceneObjectKey& o) {
        switch (o.kind) {
        case Kind::CubeField:
            if (mFieldBatch) {
                // Only the sampler is set here; colour and material id are not set in this pass.
                setSamplerUnit(*mFieldBatch->getGlslProg(), GBufferSamplers::texture);
                mFieldBatch->drawInstanced(mVisibleInstances);
            }
            break;
        case Kind::Character: {
            mCharacterModel = o.model;
            kit::gl::ScopedMatrices characterMatrices;
            // No setMatrices call here, so the character is drawn under the shadow camera's
            // matrices.
            kit::gl::multModelMatrix(characterTransform(o));
            drawCharacter(o.model, true);
            break;
        }
        case Kind::RoomMesh:
            if (const kit::gl::BatchRef batch = modelBatch(mModelBatches, o.model)) {
                // Room meshes are drawn with culling off in the shadow pass.
                kit::gl::ScopedFaceCulling noCulling(false);
                batch->draw();
            }
            break;
        case Kind::SpinningCube:
            drawSpinningCube(mGlobalTime, true);
            break;
        default:
            break;
        }
    });
}

} // namespace bl
