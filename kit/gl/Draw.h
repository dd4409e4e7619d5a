#pragma once
// Immediate drawing under the kit's matrices. Shapes without a program of their own use the
// stock colour shader with the current colour.
#include <glm/glm.hpp>

#include "kit/geom/Rectf.h"
#include "kit/gl/Texture.h"
#include "kit/gl/VboMesh.h"

namespace kit::gl {

// Draws a mesh with the program bound in GL when it is a kit program (ScopedGlslProg), else with
// the stock colour shader.
void draw(const VboMeshRef& mesh);
// A textured quad over `dest` with the stock texture shader: t = 1 at the y1 edge, so under window
// matrices with the origin at the top left the texture appears upright.
void draw(const Texture2dRef& texture, const Rectf& dest);

// A box of `size` centred at `center`.
void drawCube(const glm::vec3& center, const glm::vec3& size);
// A filled rectangle in the z = 0 plane with texture coordinates given at its upper-left (x1, y1)
// and lower-right (x2, y2) corners.
void drawSolidRect(const Rectf& rect, const glm::vec2& upperLeftTexCoord = glm::vec2(0, 1),
                   const glm::vec2& lowerRightTexCoord = glm::vec2(1, 0));
// A filled rectangle with one colour per corner (upper left, upper right, lower right, lower left).
void drawColoredRect(const Rectf& rect, const glm::vec4& upperLeft, const glm::vec4& upperRight,
                     const glm::vec4& lowerRight, const glm::vec4& lowerLeft);
void drawStrokedRect(const Rectf& rect);
void drawLine(const glm::vec3& a, const glm::vec3& b);
void drawLine(const glm::vec2& a, const glm::vec2& b);

} // namespace kit::gl
