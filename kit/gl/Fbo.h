#pragma once
// Frame buffers with texture attachments. Defaults: a colour texture (GL_RGBA8) supplied at
// point 0 when nothing is attached there, a depth renderbuffer (GL_DEPTH_COMPONENT24), no depth
// texture. Every colour attachment becomes a draw buffer at creation, in the order of the
// attachment points (fragment output i goes to the i-th attached point). An invalid or incomplete
// format throws FboExceptionInvalidSpecification.
#include <map>
#include <memory>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/Texture.h"

namespace kit::gl {

class Fbo;
using FboRef = std::shared_ptr<Fbo>;

class Fbo {
  public:
    class Format {
      public:
        Format();
        // Attaches an existing texture at GL_COLOR_ATTACHMENTi or GL_DEPTH_ATTACHMENT.
        Format& attachment(GLenum point, const Texture2dRef& texture);
        // A depth texture made by the kit in this format (replaces the depth renderbuffer).
        Format& depthTexture(const Texture::Format& format = Texture::Format());
        Format& depthBuffer(bool on = true) {
            mDepthBuffer = on;
            return *this;
        }
        // No depth renderbuffer and no depth texture.
        Format& disableDepth() {
            mDepthBuffer = false;
            mDepthTexture = false;
            return *this;
        }
        // The default colour texture at point 0 in this format.
        Format& colorTexture(const Texture::Format& format = Texture::Format());
        Format& disableColor() {
            mColorTexture = false;
            return *this;
        }

        const std::map<GLenum, Texture2dRef>& getAttachments() const { return mAttachments; }
        bool hasDepthTexture() const { return mDepthTexture; }
        bool hasDepthBuffer() const { return mDepthBuffer; }
        bool hasColorTexture() const { return mColorTexture; }
        const Texture::Format& getDepthTextureFormat() const { return mDepthTextureFormat; }
        const Texture::Format& getColorTextureFormat() const { return mColorTextureFormat; }

      private:
        std::map<GLenum, Texture2dRef> mAttachments;
        bool mColorTexture = true;
        bool mDepthBuffer = true;
        bool mDepthTexture = false;
        Texture::Format mColorTextureFormat;
        Texture::Format mDepthTextureFormat;
    };

    static FboRef create(int width, int height, const Format& format = Format());
    ~Fbo();
    Fbo(const Fbo&) = delete;
    Fbo& operator=(const Fbo&) = delete;

    GLuint getId() const { return mId; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    glm::ivec2 getSize() const { return {mWidth, mHeight}; }
    float getAspectRatio() const { return float(mWidth) / float(mHeight); }

    // Binds for drawing and reading (GL_FRAMEBUFFER) or only `target`. Mip-mapped attachments are
    // rebuilt from level 0 the next time they are fetched with the getters below.
    void bindFramebuffer(GLenum target = GL_FRAMEBUFFER);
    static void unbindFramebuffer();

    // The texture at a colour point (nullptr when none).
    Texture2dRef getTexture2d(GLenum point);
    // The texture at point 0, else the lowest colour point.
    Texture2dRef getColorTexture();
    Texture2dRef getDepthTexture();
    // Colour points in ascending order.
    const std::map<GLenum, Texture2dRef>& getColorAttachments() const { return mColor; }

  private:
    Fbo() = default;
    Texture2dRef fetch(const Texture2dRef& texture);

    GLuint mId = 0;
    GLuint mDepthRenderbuffer = 0;
    int mWidth = 0;
    int mHeight = 0;
    std::map<GLenum, Texture2dRef> mColor;
    Texture2dRef mDepth;
    bool mNeedsMipmaps = false;
};

} // namespace kit::gl
