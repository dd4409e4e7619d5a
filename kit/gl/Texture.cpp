/*
 * Creates and configures OpenGL 2D textures. Both create overloads end in allocate, which uploads
 * level 0 and applies the Format's filters, wraps, compare state and mip-map levels. The image
 * overload first flips the rows, and the empty-storage overload derives the pixel format and data
 * type from the internal format. TextureBase owns the GL name for its lifetime, and its setters
 * work through ScopedBinding, so they leave the caller's binding on the active unit as it was.
 */
#include "kit/gl/Texture.h"

#include <cstring>
#include <vector>

namespace kit::gl {

namespace {

// Binds a texture while alive and rebinds the target's previous texture, on the active unit only,
// when destroyed. Copying is deleted so the restore runs once.
class ScopedBinding {
  public:
    ScopedBinding(GLenum target, GLuint id) : mTarget(target) {
        glGetIntegerv(textureBindingQuery(target), &mPrev);
        glBindTexture(target, id);
    }
    ~ScopedBinding() { glBindTexture(mTarget, GLuint(mPrev)); }
    ScopedBinding(const ScopedBinding&) = delete;
    ScopedBinding& operator=(const ScopedBinding&) = delete;

  private:
    GLenum mTarget;
    GLint mPrev = 0;
};

bool isDepthFormat(GLint f) {
    return f == GL_DEPTH_COMPONENT || f == GL_DEPTH_COMPONENT16 || f == GL_DEPTH_COMPONENT24 ||
           f == GL_DEPTH_COMPONENT32 || f == GL_DEPTH_COMPONENT32F;
}
bool isDepthStencilFormat(GLint f) {
    return f == GL_DEPTH_STENCIL || f == GL_DEPTH24_STENCIL8 || f == GL_DEPTH32F_STENCIL8;
}

// The pixel format that matches an internal format (for allocations with or without data).
GLenum pixelFormatFor(GLint f) {
    // Depth and depth-stencil formats are checked before the switch. Anything not listed, GL_RGBA8
    // and GL_SRGB8_ALPHA8 included, falls to GL_RGBA.
    if (isDepthFormat(f))
        return GL_DEPTH_COMPONENT;
    if (isDepthStencilFormat(f))
        return GL_DEPTH_STENCIL;
    switch (f) {
    // Integer internal formats need the _INTEGER pixel formats, even for an allocation without
    // data.
    case GL_R8I:
    case GL_R8UI:
    case GL_R16I:
    case GL_R16UI:
    case GL_R32I:
    case GL_R32UI:
        return GL_RED_INTEGER;
    case GL_RG8I:
    case GL_RG8UI:
    case GL_RG16I:
    case GL_RG16UI:
    case GL_RG32I:
    case GL_RG32UI:
        return GL_RG_INTEGER;
    case GL_RGB8I:
    case GL_RGB8UI:
    case GL_RGB16I:
    case GL_RGB16UI:
    case GL_RGB32I:
    case GL_RGB32UI:
        return GL_RGB_INTEGER;
    case GL_RGBA8I:
    case GL_RGBA8UI:
    case GL_RGBA16I:
    case GL_RGBA16UI:
    case GL_RGBA32I:
    case GL_RGBA32UI:
        return GL_RGBA_INTEGER;
    case GL_RED:
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F:
    case GL_R8_SNORM:
    case GL_R16_SNORM:
        return GL_RED;
    case GL_RG:
    case GL_RG8:
    case GL_RG16:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RG8_SNORM:
    case GL_RG16_SNORM:
        return GL_RG;
    case GL_RGB:
    case GL_RGB8:
    case GL_RGB16:
    case GL_RGB16F:
    case GL_RGB32F:
    case GL_SRGB8:
    case GL_R11F_G11F_B10F:
    case GL_RGB9_E5:
    case GL_RGB8_SNORM:
    case GL_RGB16_SNORM:
        return GL_RGB;
    default:
        return GL_RGBA;
    }
}

} // namespace

// Every target not listed, GL_TEXTURE_2D included, maps to GL_TEXTURE_BINDING_2D.
GLenum textureBindingQuery(GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D:
        return GL_TEXTURE_BINDING_1D;
    case GL_TEXTURE_3D:
        return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_2D_ARRAY:
        return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_RECTANGLE:
        return GL_TEXTURE_BINDING_RECTANGLE;
    default:
        return GL_TEXTURE_BINDING_2D;
    }
}

// Generates the name at once, so a GL context must be current; storage only exists after allocate.
TextureBase::TextureBase(GLenum target) : mTarget(target) {
    glGenTextures(1, &mId);
}

TextureBase::~TextureBase() {
    if (mId)
        glDeleteTextures(1, &mId);
}

// Shared path for the one-value setters; the previous binding is back when the call returns.
void TextureBase::setParameter(GLenum name, GLint value) {
    ScopedBinding bind(mTarget, mId);
    glTexParameteri(mTarget, name, value);
}

void TextureBase::setWrap(GLenum s, GLenum t) {
    ScopedBinding bind(mTarget, mId);
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_S, GLint(s));
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_T, GLint(t));
}
void TextureBase::setWrapS(GLenum s) {
    setParameter(GL_TEXTURE_WRAP_S, GLint(s));
}
void TextureBase::setWrapT(GLenum t) {
    setParameter(GL_TEXTURE_WRAP_T, GLint(t));
}
void TextureBase::setMinFilter(GLenum f) {
    setParameter(GL_TEXTURE_MIN_FILTER, GLint(f));
}
void TextureBase::setMagFilter(GLenum f) {
    setParameter(GL_TEXTURE_MAG_FILTER, GLint(f));
}
void TextureBase::setCompareMode(GLenum mode) {
    setParameter(GL_TEXTURE_COMPARE_MODE, GLint(mode));
}
void TextureBase::setCompareFunc(GLenum func) {
    setParameter(GL_TEXTURE_COMPARE_FUNC, GLint(func));
}

// Does nothing unless allocate ran with mip-mapping, because otherwise GL_TEXTURE_MAX_LEVEL is 0.
void TextureBase::generateMipmaps() {
    if (!mMipmapping)
        return;
    ScopedBinding bind(mTarget, mId);
    glGenerateMipmap(mTarget);
}

void TextureBase::bind(GLuint unit) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(mTarget, mId);
}

// The caller must set mInternalFormat first. Every parameter below is set while the ScopedBinding
// holds the texture.
void Texture2d::allocate(int width, int height, const Format& format, GLenum pixelFormat, GLenum dataType,
                         const void* data) {
    mWidth = width;
    mHeight = height;
    mMipmapping = format.hasMipmapping();
    ScopedBinding bind(GL_TEXTURE_2D, mId);
    // Image rows have no padding, so alignment drops to 1 for the upload. For example, a 5-pixel
    // RGB row is 15 bytes, which alignment 4 would read as 16. The old value is restored right
    // after.
    GLint prevAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, mInternalFormat, width, height, 0, pixelFormat, dataType, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlignment);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(format.getMinFilter()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(format.getMagFilter()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(format.getWrapS()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(format.getWrapT()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GLint(format.getCompareMode()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GLint(format.getCompareFunc()));
    // With mip-mapping, levels up to getMaxMipmapLevel are built now. Max level 0 otherwise leaves
    // level 0 as the only level sampled, even with a mip-map min filter.
    if (mMipmapping) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, format.getMaxMipmapLevel());
        glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
}

Texture2dRef Texture2d::create(const Image& image, const Format& format) {
    // Indexed by channel count; entry 0 is unreachable because channels is checked first.
    static const GLint internalByChannels[5] = {0, GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
    static const GLenum pixelByChannels[5] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
    if (image.channels < 1 || image.channels > 4)
        throw TextureDataExc("Unsupported color model for gl::Texture construction.");
    const size_t rowBytes = size_t(image.width) * size_t(image.channels);
    // A 4 x 3 RGB image must hold exactly 4 * 3 * 3 = 36 bytes.
    if (image.width < 0 || image.height < 0 || image.pixels.size() != rowBytes * size_t(image.height))
        throw TextureDataExc("Image pixel data does not match its size (" + std::to_string(image.width) +
                             " x " + std::to_string(image.height) + " x " + std::to_string(image.channels) +
                             ").");
    // Bottom row first, so the image's top row lies at t = 1.
    std::vector<uint8_t> flipped(image.pixels.size());
    // Copy row y takes source row height - 1 - y. For height 3, copy rows 0, 1, 2 come from source
    // rows 2, 1, 0, matching GL's bottom-up rows.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(flipped.data() + size_t(y) * rowBytes,
                    image.pixels.data() + size_t(image.height - 1 - y) * rowBytes, rowBytes);

    Texture2dRef tex(new Texture2d());
    // The pixel format always follows the channel count, even when format names its own internal
    // format.
    tex->mInternalFormat =
        format.getInternalFormat() == -1 ? internalByChannels[image.channels] : format.getInternalFormat();
    // An empty image passes null rather than a pointer into an empty vector.
    tex->allocate(image.width, image.height, format, pixelByChannels[image.channels], GL_UNSIGNED_BYTE,
                  flipped.empty() ? nullptr : flipped.data());
    // Without the swizzle, grey would sample as (r, 0, 0, 1). With it, grey reads (r, r, r, 1) and
    // grey + alpha reads (r, r, r, g). It needs its own bind because allocate's binding has ended.
    if (image.channels <= 2) {
        // Grey (and grey + alpha) read as grey in every colour channel.
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, image.channels == 2 ? GL_GREEN : GL_ONE};
        ScopedBinding bind(GL_TEXTURE_2D, tex->mId);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    return tex;
}

Texture2dRef Texture2d::create(int width, int height, const Format& format) {
    Texture2dRef tex(new Texture2d());
    tex->mInternalFormat = format.getInternalFormat() == -1 ? GL_RGBA8 : format.getInternalFormat();
    GLenum dataType = format.getDataType();
    // GL_DEPTH_STENCIL uploads need the packed GL_UNSIGNED_INT_24_8 type.
    if (dataType == 0)
        dataType = isDepthFormat(tex->mInternalFormat)          ? GL_FLOAT
                   : isDepthStencilFormat(tex->mInternalFormat) ? GL_UNSIGNED_INT_24_8
                                                                : GL_UNSIGNED_BYTE;
    tex->allocate(width, height, format, pixelFormatFor(tex->mInternalFormat), dataType, nullptr);
    return tex;
}

} // namespace kit::gl
