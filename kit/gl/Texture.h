#pragma once
// 2D textures. The default format: linear filters, no mip-maps, wrap clamp-to-edge, internal
// format chosen from the image's channels (1 GL_R8 shown as grey, 2 GL_RG8 shown as grey + alpha,
// 3 GL_RGB8, 4 GL_RGBA8). Images are stored with their top row at t = 1 (texture coordinates
// have their origin at the bottom left).
#include <memory>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/Exception.h"
#include "kit/image/Image.h"

namespace kit::gl {

// The glGet name of a texture target's binding (GL_TEXTURE_BINDING_2D for GL_TEXTURE_2D ...).
GLenum textureBindingQuery(GLenum target);

class TextureBase {
  public:
    class Format {
      public:
        Format& target(GLenum t) {
            mTarget = t;
            return *this;
        }
        // -1: chosen from the data (image channels), or GL_RGBA8 for an empty texture.
        Format& internalFormat(GLint f) {
            mInternalFormat = f;
            return *this;
        }
        Format& dataType(GLenum t) {
            mDataType = t;
            return *this;
        }
        Format& minFilter(GLenum f) {
            mMinFilter = f;
            return *this;
        }
        Format& magFilter(GLenum f) {
            mMagFilter = f;
            return *this;
        }
        Format& wrap(GLenum w) {
            mWrapS = mWrapT = w;
            return *this;
        }
        Format& wrapS(GLenum w) {
            mWrapS = w;
            return *this;
        }
        Format& wrapT(GLenum w) {
            mWrapT = w;
            return *this;
        }
        Format& enableMipmapping(bool on = true) {
            mMipmapping = on;
            return *this;
        }
        Format& maxMipmapLevel(int level) {
            mMaxMipmapLevel = level;
            return *this;
        }
        // GL_COMPARE_REF_TO_TEXTURE makes the texture a shadow-sampler target.
        Format& setCompareMode(GLenum mode) {
            mCompareMode = mode;
            return *this;
        }
        Format& setCompareFunc(GLenum func) {
            mCompareFunc = func;
            return *this;
        }

        GLenum getTarget() const { return mTarget; }
        GLint getInternalFormat() const { return mInternalFormat; }
        GLenum getDataType() const { return mDataType; }
        GLenum getMinFilter() const { return mMinFilter; }
        GLenum getMagFilter() const { return mMagFilter; }
        GLenum getWrapS() const { return mWrapS; }
        GLenum getWrapT() const { return mWrapT; }
        bool hasMipmapping() const { return mMipmapping; }
        int getMaxMipmapLevel() const { return mMaxMipmapLevel; }
        GLenum getCompareMode() const { return mCompareMode; }
        GLenum getCompareFunc() const { return mCompareFunc; }

      private:
        GLenum mTarget = GL_TEXTURE_2D;
        GLint mInternalFormat = -1;
        GLenum mDataType = 0; // 0: GL_UNSIGNED_BYTE, or GL_FLOAT for depth formats
        GLenum mMinFilter = GL_LINEAR;
        GLenum mMagFilter = GL_LINEAR;
        GLenum mWrapS = GL_CLAMP_TO_EDGE;
        GLenum mWrapT = GL_CLAMP_TO_EDGE;
        bool mMipmapping = false;
        int mMaxMipmapLevel = 1000;
        GLenum mCompareMode = GL_NONE;
        GLenum mCompareFunc = GL_LEQUAL;
    };

    virtual ~TextureBase();
    TextureBase(const TextureBase&) = delete;
    TextureBase& operator=(const TextureBase&) = delete;

    GLuint getId() const { return mId; }
    GLenum getTarget() const { return mTarget; }
    GLint getInternalFormat() const { return mInternalFormat; }
    bool hasMipmapping() const { return mMipmapping; }

    // Parameter changes bind the texture on the active unit and restore the previous binding.
    void setWrap(GLenum s, GLenum t);
    void setWrapS(GLenum s);
    void setWrapT(GLenum t);
    void setMinFilter(GLenum f);
    void setMagFilter(GLenum f);
    void setCompareMode(GLenum mode);
    void setCompareFunc(GLenum func);
    // Rebuilds levels 1.. from level 0 (mip-mapped textures only).
    void generateMipmaps();

    // Plain bind on `unit` (leaves GL_TEXTURE0 + unit active); ScopedTextureBind restores instead.
    void bind(GLuint unit = 0) const;

  protected:
    TextureBase(GLenum target);
    void setParameter(GLenum name, GLint value);

    GLuint mId = 0;
    GLenum mTarget;
    GLint mInternalFormat = 0;
    bool mMipmapping = false;
};
using TextureBaseRef = std::shared_ptr<TextureBase>;

class Texture2d;
using Texture2dRef = std::shared_ptr<Texture2d>;
using TextureRef = Texture2dRef;

class Texture2d : public TextureBase {
  public:
    // From an 8-bit image; throws TextureDataExc "Unsupported color model for gl::Texture
    // construction." for a channel count other than 1 to 4.
    static Texture2dRef create(const Image& image, const Format& format = Format());
    // Storage without data, internal format from the format (GL_RGBA8 when unset).
    static Texture2dRef create(int width, int height, const Format& format = Format());

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    glm::ivec2 getSize() const { return {mWidth, mHeight}; }

  private:
    Texture2d() : TextureBase(GL_TEXTURE_2D) {}
    void allocate(int width, int height, const Format& format, GLenum pixelFormat, GLenum dataType,
                  const void* data);
    int mWidth = 0;
    int mHeight = 0;
};

// Texture::Format is the spelling the callers use for the format.
using Texture = Texture2d;

} // namespace kit::gl
