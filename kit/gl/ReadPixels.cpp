/*
 * Copies GPU pixels into CPU memory: whole texture levels as float or integer RGBA, one pixel of a
 * frame buffer attachment, and the window's back buffer flipped to top row first. Each read sets
 * pack alignment to 1 with PackAlignment and binds its source through the scoped guards; the read
 * buffer is saved and put back by hand. Zero or negative sizes return an empty result before any
 * GL call.
 */
#include "kit/gl/ReadPixels.h"

#include <cstring>

#include "kit/gl/Scoped.h"

namespace kit::gl {

namespace {

// Depth formats are read through GL_DEPTH_COMPONENT and copied into all four channels; any other
// format is read as GL_RGBA.
bool isDepth(GLint f) {
    return f == GL_DEPTH_COMPONENT || f == GL_DEPTH_COMPONENT16 || f == GL_DEPTH_COMPONENT24 ||
           f == GL_DEPTH_COMPONENT32 || f == GL_DEPTH_COMPONENT32F;
}

// With alignment 1, GL writes rows with no padding, which matches the tightly sized buffers here.
// For example, a 5-pixel RGB row is 15 bytes, and alignment 4 would pad it to 16. The previous
// value comes back when the guard ends.
class PackAlignment {
  public:
    PackAlignment() {
        glGetIntegerv(GL_PACK_ALIGNMENT, &mPrev);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~PackAlignment() { glPixelStorei(GL_PACK_ALIGNMENT, mPrev); }
    PackAlignment(const PackAlignment&) = delete;
    PackAlignment& operator=(const PackAlignment&) = delete;

  private:
    GLint mPrev = 4;
};

} // namespace

std::vector<glm::vec4> readTexture(const TextureBase& texture, int width, int height, int level) {
    // The whole level is written into this buffer, so width and height must match the level's real
    // size.
    std::vector<glm::vec4> out(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0));
    if (out.empty())
        return out;
    PackAlignment align;
    // glGetTexImage reads the texture bound on the active unit, hence the bind on unit 0.
    ScopedTextureBind bind(texture.getTarget(), texture.getId(), 0);
    if (isDepth(texture.getInternalFormat())) {
        std::vector<float> depth(out.size());
        glGetTexImage(texture.getTarget(), level, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = glm::vec4(depth[i]);
    } else {
        glGetTexImage(texture.getTarget(), level, GL_RGBA, GL_FLOAT, out.data());
    }
    return out;
}

std::vector<glm::ivec4> readTextureInt(const Texture2d& texture) {
    std::vector<glm::ivec4> out(size_t(texture.getWidth()) * size_t(texture.getHeight()));
    if (out.empty())
        return out;
    PackAlignment align;
    ScopedTextureBind bind(texture.getTarget(), texture.getId(), 0);
    glGetTexImage(texture.getTarget(), 0, GL_RGBA_INTEGER, GL_INT, out.data());
    return out;
}

glm::vec4 readPixel(const Fbo& fbo, GLenum attachment, int x, int y) {
    ScopedFramebuffer bind(fbo.getId(), GL_READ_FRAMEBUFFER);
    GLint prevReadBuffer = 0;
    // ScopedFramebuffer restores only the bindings, so the read buffer is saved here.
    glGetIntegerv(GL_READ_BUFFER, &prevReadBuffer);
    glReadBuffer(attachment);
    PackAlignment align;
    glm::vec4 px(0.0f);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, &px[0]);
    glReadBuffer(GLenum(prevReadBuffer));
    return px;
}

Image copyWindowSurface(int width, int height) {
    Image image;
    image.width = width > 0 ? width : 0;
    image.height = height > 0 ? height : 0;
    image.channels = 3;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 3);
    if (image.pixels.empty())
        return image;
    ScopedFramebuffer bind(GLuint(0), GL_READ_FRAMEBUFFER);
    GLint prevReadBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &prevReadBuffer);
    glReadBuffer(GL_BACK);
    PackAlignment align;
    std::vector<uint8_t> bottomUp(image.pixels.size());
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glReadBuffer(GLenum(prevReadBuffer));
    // GL returns the bottom row first, so image row y takes GL row height-1-y. With a height of 4,
    // image row 0 comes from GL row 3.
    const size_t row = size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.pixels.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row,
                    row);
    return image;
}

} // namespace kit::gl
