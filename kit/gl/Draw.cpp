/*
 * Draws meshes, textured quads, cubes, rectangles and lines under the current context's matrices.
 * Quads, rectangles and lines go through drawImmediate, which streams their vertices into one
 * vertex array and buffer kept in the Context, binds the chosen kit program, feeds it matrices and
 * colour through setDefaultShaderVars, then puts back the program, vertex array and array buffer
 * it found. Meshes use the kit program bound in GL, else the stock colour shader; the cube reuses
 * a Batch kept in the Context.
 */
#include "kit/gl/Draw.h"

#include <cstddef>
#include <vector>

#include "kit/gl/Batch.h"
#include "kit/gl/Context.h"
#include "kit/gl/Scoped.h"

namespace kit::gl {

namespace {

// One interleaved vertex of the immediate array; the attribute pointers take their offsets from
// offsetof and their stride from sizeof, so they follow this layout.
struct ImmVertex {
    glm::vec3 position;
    glm::vec2 texCoord;
    glm::vec4 color;
};

// Draws a few vertices through the context's immediate vertex array. Kit programs take
// ciPosition, ciTexCoord0 and ciColor at locations 0, 1 and 3, so any of them can draw it; without
// per-vertex colours ciColor reads the current colour.
void drawImmediate(GLenum primitive, const std::vector<ImmVertex>& vertices, bool vertexColors,
                   const GlslProg& program) {
    Context* c = context();
    GLint prevVao = 0, prevArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &prevArray);
    // First call in a context: makes the vertex array and buffer and records the layout in the
    // vertex array; location 3 gets its pointer here but is enabled or disabled per draw.
    if (!c->immVao) {
        glGenVertexArrays(1, &c->immVao);
        glGenBuffers(1, &c->immVbo);
        glBindVertexArray(c->immVao);
        glBindBuffer(GL_ARRAY_BUFFER, c->immVbo);
        const GLsizei stride = sizeof(ImmVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(ImmVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(ImmVertex, texCoord)));
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(ImmVertex, color)));
    }
    glBindVertexArray(c->immVao);
    glBindBuffer(GL_ARRAY_BUFFER, c->immVbo);
    // The whole vertex list is uploaded again on each call. GL_ARRAY_BUFFER is not vertex array
    // state, which is why its earlier binding is read and restored apart from the vertex array's.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(ImmVertex)), vertices.data(),
                 GL_STREAM_DRAW);
    // With location 3 disabled, ciColor reads the constant attribute value that
    // setDefaultShaderVars sets to the current colour, so the zeroed colours in the vertices go
    // unused.
    if (vertexColors)
        glEnableVertexAttribArray(3);
    else
        glDisableVertexAttribArray(3);

    GLint prevProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prevProgram);
    glUseProgram(program.getHandle());
    setDefaultShaderVars(program);
    glDrawArrays(primitive, 0, GLsizei(vertices.size()));
    glUseProgram(GLuint(prevProgram));
    glBindVertexArray(GLuint(prevVao));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(prevArray));
}

// Corners in the order (x1,y1), (x2,y1), (x2,y2), (x1,y2), which makes a quad under
// GL_TRIANGLE_FAN and its outline under GL_LINE_LOOP; colours are left zero.
std::vector<ImmVertex> rectVertices(const Rectf& r, const glm::vec2& uvUL, const glm::vec2& uvLR) {
    return {{{r.x1, r.y1, 0}, {uvUL.x, uvUL.y}, {}},
            {{r.x2, r.y1, 0}, {uvLR.x, uvUL.y}, {}},
            {{r.x2, r.y2, 0}, {uvLR.x, uvLR.y}, {}},
            {{r.x1, r.y2, 0}, {uvUL.x, uvLR.y}, {}}};
}

const GlslProg& colorShader() {
    return *getStockShader(ShaderDef().color());
}

} // namespace

void draw(const VboMeshRef& mesh) {
    if (!mesh)
        return;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // Only programs the kit made in this GL context are found; any other program, or none, falls
    // back to the stock colour shader.
    const GlslProg* program = GlslProg::findByHandle(GLuint(current));
    if (!program)
        program = &colorShader();
    // A vertex array is built for this mesh and program on every call and deleted after the draw.
    const GLuint vao = buildVertexArray(*mesh, *program, {});
    drawVertexArray(*mesh, *program, vao, 1);
    glDeleteVertexArrays(1, &vao);
}

void draw(const Texture2dRef& texture, const Rectf& dest) {
    if (!texture)
        return;
    ScopedTextureBind bind(texture, 0);
    drawImmediate(GL_TRIANGLE_FAN, rectVertices(dest, {0, 1}, {1, 0}), false,
                  *getStockShader(ShaderDef().texture(GL_TEXTURE_2D)));
}

void drawCube(const glm::vec3& center, const glm::vec3& size) {
    Context* c = context();
    if (!c->immCube)
        c->immCube = Batch::create(VboMesh::create(geom::Cube()), getStockShader(ShaderDef().color()));
    // The model matrix pushed, translated and scaled as translate() and scale() would, without
    // looking the context up for each step (the overlay draws a thousand cubes a frame).
    std::vector<glm::mat4>& model = c->modelStack;
    // Translation then scale are multiplied on the right, so each cube vertex is first scaled by
    // size and then moved to center; this pushed copy is popped after the draw.
    model.push_back(model.back());
    model.back() *= glm::translate(glm::mat4(1.0f), center);
    model.back() *= glm::scale(glm::mat4(1.0f), size);
    c->immCube->draw();
    model.pop_back();
}

void drawSolidRect(const Rectf& rect, const glm::vec2& upperLeftTexCoord,
                   const glm::vec2& lowerRightTexCoord) {
    drawImmediate(GL_TRIANGLE_FAN, rectVertices(rect, upperLeftTexCoord, lowerRightTexCoord), false,
                  colorShader());
}

void drawColoredRect(const Rectf& rect, const glm::vec4& upperLeft, const glm::vec4& upperRight,
                     const glm::vec4& lowerRight, const glm::vec4& lowerLeft) {
    std::vector<ImmVertex> v = rectVertices(rect, {0, 1}, {1, 0});
    v[0].color = upperLeft;
    v[1].color = upperRight;
    v[2].color = lowerRight;
    v[3].color = lowerLeft;
    drawImmediate(GL_TRIANGLE_FAN, v, true, colorShader());
}

void drawStrokedRect(const Rectf& rect) {
    drawImmediate(GL_LINE_LOOP, rectVertices(rect, {0, 1}, {1, 0}), false, colorShader());
}

void drawLine(const glm::vec3& a, const glm::vec3& b) {
    drawImmediate(GL_LINES, {{a, {0, 0}, {}}, {b, {1, 1}, {}}}, false, colorShader());
}

void drawLine(const glm::vec2& a, const glm::vec2& b) {
    drawLine(glm::vec3(a, 0), glm::vec3(b, 0));
}

} // namespace kit::gl
