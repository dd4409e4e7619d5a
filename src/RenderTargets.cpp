#include "kit/gl/Context.h"
#include "kit/gl/Scoped.h"
#include "src/BrightloomEngine.h"

namespace bl {

namespace {

using kit::gl::Fbo;
using kit::gl::FboRef;
using kit::gl::Texture2d;
using kit::gl::Texture2dRef;
using TexFormat = kit::gl::Texture2d::Format;

TexFormat textureFormat(GLint internalFormat, GLenum filter, GLenum dataType,
                        GLenum wrap = GL_CLAMP_TO_EDGE) {
    return TexFormat()
        .internalFormat(internalFormat)
        .minFilter(filter)
        .magFilter(filter)
        .wrap(wrap)
        .dataType(dataType);
}

TexFormat depthFormat() {
    return textureFormat(GL_DEPTH_COMPONENT32F, GL_LINEAR, GL_FLOAT);
}

// A new target is cleared once, colour to opaque black, with the previous binding and viewport
// restored afterwards.
FboRef clearedTarget(const FboRef& fbo) {
    kit::gl::ScopedFramebuffer bind(fbo);
    kit::gl::ScopedViewport viewport(glm::ivec2(0), fbo->getSize());
    kit::gl::clear(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), true);
    return fbo;
}

// A target of as many colour textures as the array holds, all of one size and format, attached
// in order from `first` on, with no depth buffer.
template <size_t N>
FboRef colorTarget(std::array<Texture2dRef, N>& textures, glm::ivec2 size, const TexFormat& eachTexture,
                   GLenum first = GL_COLOR_ATTACHMENT0) {
    Fbo::Format format;
    format.depthBuffer(false);
    for (size_t i = 0; i < N; ++i) {
        textures[i] = Texture2d::create(size.x, size.y, eachTexture);
        format.attachment(first + GLenum(i), textures[i]);
    }
    return clearedTarget(Fbo::create(size.x, size.y, format));
}

// The G-buffer: albedo, material id, normal and texture coordinates, with a depth texture.
FboRef gBufferTarget(std::array<Texture2dRef, 4>& textures, glm::ivec2 size) {
    textures[0] = Texture2d::create(size.x, size.y, textureFormat(GL_RGBA16, GL_NEAREST, GL_FLOAT));
    textures[1] = Texture2d::create(size.x, size.y, textureFormat(GL_R8I, GL_NEAREST, GL_BYTE));
    textures[2] = Texture2d::create(size.x, size.y, textureFormat(GL_RG16F, GL_NEAREST, GL_BYTE));
    textures[3] = Texture2d::create(size.x, size.y, textureFormat(GL_RG32F, GL_NEAREST, GL_BYTE, GL_REPEAT));
    Fbo::Format format;
    format.depthBuffer(false).depthTexture(depthFormat());
    for (int i = 0; i < 4; ++i)
        format.attachment(GL_COLOR_ATTACHMENT0 + GLenum(i), textures[size_t(i)]);
    return clearedTarget(Fbo::create(size.x, size.y, format));
}

// SAO's camera-space depth, with its mipmap levels.
FboRef cameraSpaceZTarget(glm::ivec2 size, int maxMipLevel) {
    Fbo::Format format;
    format.depthBuffer(false).colorTexture(TexFormat()
                                               .internalFormat(GL_R32F)
                                               .minFilter(GL_NEAREST_MIPMAP_NEAREST)
                                               .magFilter(GL_NEAREST)
                                               .enableMipmapping(true)
                                               .maxMipmapLevel(maxMipLevel)
                                               .wrap(GL_CLAMP_TO_EDGE)
                                               .dataType(GL_FLOAT));
    return clearedTarget(Fbo::create(size.x, size.y, format));
}

// The light-shaft pass's depth, without colour.
FboRef lightDepthTarget(glm::ivec2 size) {
    Fbo::Format format;
    format.disableColor().depthBuffer(false).depthTexture(depthFormat());
    return clearedTarget(Fbo::create(size.x, size.y, format));
}

// A square depth texture.
FboRef shadowMapTarget(int side) {
    Fbo::Format format;
    format.depthBuffer(false).depthTexture(depthFormat());
    return clearedTarget(Fbo::create(side, side, format));
}

} // namespace

void BrightloomEngineApp::resize() {
    const glm::ivec2 windowPixels = kit::app::toPixels(getWindowSize());
    // A minimised window has nothing to render into: keep the targets as they are.
    if (windowPixels.x <= 0 || windowPixels.y <= 0)
        return;

    mCamera.setAspectRatio(getWindowAspectRatio());
    mCamera.setFov(aoMode() != AoMode::None ? 70.0f : 60.0f);

    glm::ivec2 base = windowPixels;
    if (!mHighQuality)
        base /= 2;
    mOffset = glm::vec2(0.0f);
    const glm::ivec2 half = base / 2;

    mFboBloom = colorTarget(mBloomTextures, half, textureFormat(GL_RGBA16, GL_LINEAR, GL_FLOAT));

    // G-buffer
    const glm::ivec2 padded(int(float(base.x) + 2.0f * mOffset.x), int(float(base.y) + 2.0f * mOffset.y));
    mFboGBuffer = gBufferTarget(mGBufferTextures, padded);

    // Ambient occlusion
    if (aoMode() != AoMode::None) {
        const glm::ivec2 halfPadded = mFboGBuffer->getSize() / 2;
        mFboAo = colorTarget(mAoTextures, halfPadded, textureFormat(GL_RG32F, GL_LINEAR, GL_FLOAT));
        if (aoMode() == AoMode::Sao) {
            mFboCsz = cameraSpaceZTarget(mFboGBuffer->getSize(), mSaoMaxMipLevel);
        }
    }

    mFboAccum = colorTarget(mAccumTextures, base, textureFormat(GL_RGBA16, GL_NEAREST, GL_FLOAT));
    // The scene shaders' two textures sit at attachments 5 and 6.
    mFboScene = colorTarget(mSceneTextures, base, textureFormat(GL_RGBA16, GL_NEAREST, GL_BYTE),
                            GL_COLOR_ATTACHMENT5);

    // Light shafts
    if (mPassRays) {
        mFboRays = colorTarget(mRaysTextures, half, textureFormat(GL_RGBA16, GL_LINEAR, GL_FLOAT));
        const glm::ivec2 halfPadded = mFboGBuffer->getSize() / 2;
        mFboRaysDepth = lightDepthTarget(halfPadded);
    }

    // Shadow map
    mFboShadowMap = shadowMapTarget(int(float(mHighQuality ? 4096 : 1024) * getWindowContentScale()));
    mFboShadowMap->getDepthTexture()->setCompareMode(GL_COMPARE_REF_TO_TEXTURE);

    mShadowCamera.setPerspective(120.0f, mFboShadowMap->getAspectRatio(), mCamera.getNearClip(),
                                 mCamera.getFarClip());
    mShadowCamera.lookAt(glm::vec3(0.0f, 7.0f, 0.0f), glm::vec3(0.0f));

    if (mUniformsOnResize)
        setUniforms();
}

} // namespace bl
