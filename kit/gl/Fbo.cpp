/*
 * Builds frame buffers from a Format and hands out their textures. create checks the size and
 * attachment points against driver limits, adds the default colour and depth textures the Format
 * asks for, attaches everything while SavedFramebuffers keeps the caller's bindings, and throws
 * FboExceptionInvalidSpecification on any invalid or incomplete setup. Binding for drawing marks
 * the attachments stale, and the texture getters regenerate their mipmaps once through fetch.
 */
#include "kit/gl/Fbo.h"

#include <string>
#include <vector>

namespace kit::gl {

namespace {

const char* statusName(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED:
        return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
        return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
    default:
        return "unknown status";
    }
}

// Depth formats that also hold stencil; a depth texture in one of these is attached at
// GL_DEPTH_STENCIL_ATTACHMENT, any other at GL_DEPTH_ATTACHMENT.
bool isDepthStencil(GLint f) {
    return f == GL_DEPTH_STENCIL || f == GL_DEPTH24_STENCIL8 || f == GL_DEPTH32F_STENCIL8;
}

// Reads the draw and read frame buffer bindings when made and rebinds both when destroyed, so
// create leaves the caller's bindings as they were, even when it throws.
class SavedFramebuffers {
  public:
    SavedFramebuffers() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mRead);
    }
    ~SavedFramebuffers() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(mDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(mRead));
    }
    SavedFramebuffers(const SavedFramebuffers&) = delete;
    SavedFramebuffers& operator=(const SavedFramebuffers&) = delete;

  private:
    GLint mDraw = 0, mRead = 0;
};

[[noreturn]] void invalid(const std::string& why) {
    throw FboExceptionInvalidSpecification("Invalid frame buffer format: " + why);
}

} // namespace

Fbo::Format::Format() {
    mColorTextureFormat.internalFormat(GL_RGBA8);
    mDepthTextureFormat.internalFormat(GL_DEPTH_COMPONENT24);
}

Fbo::Format& Fbo::Format::attachment(GLenum point, const Texture2dRef& texture) {
    mAttachments[point] = texture;
    return *this;
}

Fbo::Format& Fbo::Format::depthTexture(const Texture::Format& format) {
    mDepthTexture = true;
    mDepthBuffer = false;
    mDepthTextureFormat = format;
    if (format.getInternalFormat() == -1)
        mDepthTextureFormat.internalFormat(GL_DEPTH_COMPONENT24);
    return *this;
}

Fbo::Format& Fbo::Format::colorTexture(const Texture::Format& format) {
    mColorTexture = true;
    mColorTextureFormat = format;
    if (format.getInternalFormat() == -1)
        mColorTextureFormat.internalFormat(GL_RGBA8);
    return *this;
}

FboRef Fbo::create(int width, int height, const Format& format) {
    GLint maxSize = 0, maxRenderbuffer = 0, maxColor = 0, maxDrawBuffers = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxColor);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
    // Both sides must lie in 1..GL_MAX_TEXTURE_SIZE; with a maximum of 16384, 0 x 600 and 20000 x
    // 600 both throw.
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize)
        invalid("size " + std::to_string(width) + " x " + std::to_string(height) + " (maximum " +
                std::to_string(maxSize) + ")");

    FboRef fbo(new Fbo());
    fbo->mWidth = width;
    fbo->mHeight = height;
    // Colour points must lie below GL_COLOR_ATTACHMENT0 + GL_MAX_COLOR_ATTACHMENTS; a depth or
    // depth-stencil point fills the single depth slot, and when both are given the one later in
    // key order wins.
    for (const auto& [point, texture] : format.getAttachments()) {
        if (!texture)
            invalid("empty texture at attachment point " + std::to_string(point));
        if (point >= GL_COLOR_ATTACHMENT0 && point < GL_COLOR_ATTACHMENT0 + GLenum(maxColor))
            fbo->mColor[point] = texture;
        else if (point == GL_DEPTH_ATTACHMENT || point == GL_DEPTH_STENCIL_ATTACHMENT)
            fbo->mDepth = texture;
        else
            invalid("unsupported attachment point " + std::to_string(point));
    }
    // Each colour texture becomes a draw buffer below, so there may not be more of them than
    // GL_MAX_DRAW_BUFFERS.
    if (GLint(fbo->mColor.size()) > maxDrawBuffers)
        invalid(std::to_string(fbo->mColor.size()) + " colour attachments (maximum " +
                std::to_string(maxDrawBuffers) + " draw buffers)");
    // The default colour texture fills point 0 only when the caller attached nothing there; a
    // caller's depth texture likewise takes the place of the default one.
    if (format.hasColorTexture() && !fbo->mColor.count(GL_COLOR_ATTACHMENT0))
        fbo->mColor[GL_COLOR_ATTACHMENT0] = Texture2d::create(width, height, format.getColorTextureFormat());
    if (!fbo->mDepth && format.hasDepthTexture())
        fbo->mDepth = Texture2d::create(width, height, format.getDepthTextureFormat());

    // From here on GL_FRAMEBUFFER is rebound. If anything throws, fbo's destructor deletes the
    // frame buffer and renderbuffer already made.
    SavedFramebuffers saved;
    glGenFramebuffers(1, &fbo->mId);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo->mId);
    std::vector<GLenum> drawBuffers;
    for (const auto& [point, texture] : fbo->mColor) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, texture->getId(), 0);
        drawBuffers.push_back(point);
        // Mipmaps are wanted from the start when any colour texture has mipmapping, so the first
        // fetch builds them.
        fbo->mNeedsMipmaps = fbo->mNeedsMipmaps || texture->hasMipmapping();
    }
    if (fbo->mDepth) {
        // The point follows the depth texture's internal format, whichever depth point the caller
        // gave in the Format.
        const GLenum point = isDepthStencil(fbo->mDepth->getInternalFormat()) ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                              : GL_DEPTH_ATTACHMENT;
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, fbo->mDepth->getId(), 0);
    } else if (format.hasDepthBuffer()) {
        if (width > maxRenderbuffer || height > maxRenderbuffer)
            invalid("depth buffer larger than " + std::to_string(maxRenderbuffer));
        GLint prevRenderbuffer = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &prevRenderbuffer);
        glGenRenderbuffers(1, &fbo->mDepthRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, fbo->mDepthRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(prevRenderbuffer));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  fbo->mDepthRenderbuffer);
    }
    // Without colour attachments the draw and read buffers become GL_NONE, so a depth-only frame
    // buffer is not reported incomplete for lack of one. Otherwise draw buffer i is the i-th
    // colour point in ascending order, and reads come from the lowest.
    if (drawBuffers.empty()) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    } else {
        glDrawBuffers(GLsizei(drawBuffers.size()), drawBuffers.data());
        glReadBuffer(drawBuffers.front());
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw FboExceptionInvalidSpecification(std::string("Frame buffer incomplete: ") + statusName(status));
    return fbo;
}

// Only the frame buffer object and the depth renderbuffer are deleted here; the textures are
// shared pointers and live on wherever else they are held.
Fbo::~Fbo() {
    if (mId)
        glDeleteFramebuffers(1, &mId);
    if (mDepthRenderbuffer)
        glDeleteRenderbuffers(1, &mDepthRenderbuffer);
}

// Any binding that can draw marks the attachments stale; binding only GL_READ_FRAMEBUFFER does
// not.
void Fbo::bindFramebuffer(GLenum target) {
    glBindFramebuffer(target, mId);
    if (target != GL_READ_FRAMEBUFFER)
        mNeedsMipmaps = true;
}

void Fbo::unbindFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// When stale, regenerates the mipmaps of every colour texture and the depth texture, clears the
// flag, then returns `texture` unchanged; a null texture returns null and leaves the flag set.
Texture2dRef Fbo::fetch(const Texture2dRef& texture) {
    if (mNeedsMipmaps && texture) {
        mNeedsMipmaps = false;
        for (auto& [point, t] : mColor)
            t->generateMipmaps();
        if (mDepth)
            mDepth->generateMipmaps();
    }
    return texture;
}

Texture2dRef Fbo::getTexture2d(GLenum point) {
    if (point == GL_DEPTH_ATTACHMENT || point == GL_DEPTH_STENCIL_ATTACHMENT)
        return getDepthTexture();
    auto it = mColor.find(point);
    return fetch(it == mColor.end() ? nullptr : it->second);
}

Texture2dRef Fbo::getColorTexture() {
    return fetch(mColor.empty() ? nullptr : mColor.begin()->second);
}

Texture2dRef Fbo::getDepthTexture() {
    return fetch(mDepth);
}

} // namespace kit::gl
