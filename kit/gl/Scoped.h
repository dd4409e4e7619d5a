#pragma once
// Scoped state guards. Each queries the real GL state it changes when it begins and puts that
// state back when it ends, so GL calls made behind the kit's back in between are harmless.
#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/Fbo.h"
#include "kit/gl/GlslProg.h"
#include "kit/gl/Texture.h"

namespace kit::gl {

#define KIT_GL_NO_COPY(T)                                                                                    \
    T(const T&) = delete;                                                                                    \
    T& operator=(const T&) = delete

// Binds a frame buffer for drawing and reading (or only `target`); restores both bindings.
class ScopedFramebuffer {
  public:
    explicit ScopedFramebuffer(const FboRef& fbo, GLenum target = GL_FRAMEBUFFER);
    explicit ScopedFramebuffer(GLuint id, GLenum target = GL_FRAMEBUFFER);
    ~ScopedFramebuffer();
    KIT_GL_NO_COPY(ScopedFramebuffer);

  private:
    void begin(GLuint id, GLenum target);
    GLint mDraw = 0, mRead = 0;
};

class ScopedViewport {
  public:
    ScopedViewport(int x, int y, int width, int height);
    ScopedViewport(const glm::ivec2& origin, const glm::ivec2& size);
    explicit ScopedViewport(const glm::ivec2& size);
    ~ScopedViewport();
    KIT_GL_NO_COPY(ScopedViewport);

  private:
    GLint mPrev[4] = {};
};

// Pushes the model, view and projection matrices; pops them at the end.
class ScopedMatrices {
  public:
    ScopedMatrices();
    ~ScopedMatrices();
    KIT_GL_NO_COPY(ScopedMatrices);
};

class ScopedModelMatrix {
  public:
    ScopedModelMatrix();
    ~ScopedModelMatrix();
    KIT_GL_NO_COPY(ScopedModelMatrix);
};

// Binds a texture on `unit`; restores that unit's binding of the texture's target and the
// active unit. A null texture leaves everything as it is.
class ScopedTextureBind {
  public:
    ScopedTextureBind(const TextureBaseRef& texture, GLuint unit = 0);
    ScopedTextureBind(GLenum target, GLuint id, GLuint unit = 0);
    ~ScopedTextureBind();
    KIT_GL_NO_COPY(ScopedTextureBind);

  private:
    void begin(GLenum target, GLuint id, GLuint unit);
    bool mActive = false;
    GLenum mTarget = GL_TEXTURE_2D;
    GLuint mUnit = 0;
    GLint mPrevTexture = 0, mPrevActive = GL_TEXTURE0;
};

// Blending on or off, or on with the given factors; restores the switch and all four factors.
class ScopedBlend {
  public:
    explicit ScopedBlend(bool enable);
    ScopedBlend(GLenum sfactor, GLenum dfactor);
    ScopedBlend(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    ~ScopedBlend();
    KIT_GL_NO_COPY(ScopedBlend);

  private:
    void save();
    GLboolean mEnabled = GL_FALSE;
    GLint mSrcRGB = 0, mDstRGB = 0, mSrcAlpha = 0, mDstAlpha = 0;
};

// GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA.
class ScopedBlendAlpha : public ScopedBlend {
  public:
    ScopedBlendAlpha() : ScopedBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) {}
};
// GL_SRC_ALPHA, GL_ONE.
class ScopedBlendAdditive : public ScopedBlend {
  public:
    ScopedBlendAdditive() : ScopedBlend(GL_SRC_ALPHA, GL_ONE) {}
};

class ScopedFaceCulling {
  public:
    explicit ScopedFaceCulling(bool enable, GLenum face = GL_BACK);
    ~ScopedFaceCulling();
    KIT_GL_NO_COPY(ScopedFaceCulling);

  private:
    GLboolean mEnabled = GL_FALSE;
    GLint mFace = GL_BACK;
};

// glPolygonMode(GL_FRONT_AND_BACK, mode).
class ScopedPolygonMode {
  public:
    explicit ScopedPolygonMode(GLenum mode);
    ~ScopedPolygonMode();
    KIT_GL_NO_COPY(ScopedPolygonMode);

  private:
    GLint mPrev[2] = {GL_FILL, GL_FILL};
};

// Sets the kit's current colour (or only saves it); restores it at the end.
class ScopedColor {
  public:
    ScopedColor();
    explicit ScopedColor(const glm::vec4& color);
    ScopedColor(float r, float g, float b, float a = 1.0f);
    ~ScopedColor();
    KIT_GL_NO_COPY(ScopedColor);

  private:
    glm::vec4 mPrev;
};

class ScopedGlslProg {
  public:
    explicit ScopedGlslProg(const GlslProgRef& program);
    explicit ScopedGlslProg(const GlslProg& program);
    ~ScopedGlslProg();
    KIT_GL_NO_COPY(ScopedGlslProg);

  private:
    GLint mPrev = 0;
};

// Depth testing and depth writes together.
class ScopedDepth {
  public:
    explicit ScopedDepth(bool enable);
    ~ScopedDepth();
    KIT_GL_NO_COPY(ScopedDepth);

  private:
    GLboolean mTest = GL_FALSE, mWrite = GL_TRUE;
};

#undef KIT_GL_NO_COPY

} // namespace kit::gl
