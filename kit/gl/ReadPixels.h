#pragma once
// Reading pixels back to the CPU (tests, screenshots).
#include <cstdint>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/Fbo.h"
#include "kit/gl/Texture.h"
#include "kit/image/Image.h"

namespace kit::gl {

// Level `level` of a texture as RGBA floats, rows bottom to top (GL order). Missing channels read
// as 0 (alpha 1); depth textures give the depth in every channel.
std::vector<glm::vec4> readTexture(const TextureBase& texture, int width, int height, int level = 0);
inline std::vector<glm::vec4> readTexture(const Texture2d& texture, int level = 0) {
    return readTexture(texture, texture.getWidth() >> level, texture.getHeight() >> level, level);
}
// An integer texture (GL_R8I ...) as RGBA ints, rows bottom to top.
std::vector<glm::ivec4> readTextureInt(const Texture2d& texture);

// One pixel of a colour attachment of a frame buffer, as floats (x, y from the bottom left).
glm::vec4 readPixel(const Fbo& fbo, GLenum attachment, int x, int y);

// The default frame buffer's back buffer as 8-bit RGB, top row first.
Image copyWindowSurface(int width, int height);

} // namespace kit::gl
