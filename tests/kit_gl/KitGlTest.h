#pragma once
// Fixture and helpers shared by the kit GL tests: every test ends with a clean glGetError.
#include <string>

#include "kit/gl/gl.h"
#include "tests/support/GlTestContext.h"

namespace kitgltest {

class KitGlTest : public bltest::GlTest {
  protected:
    void SetUp() override {
        bltest::GlTest::SetUp();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "GL error left by the test"; }
};

// A vertex stage for full-screen programs: the unit rectangle under the kit's matrices.
inline const char* passThroughVertex() {
    return "uniform mat4 ciModelViewProjection;\n"
           "in vec4 ciPosition;\n"
           "in vec2 ciTexCoord0;\n"
           "out vec2 vUv;\n"
           "void main() { vUv = ciTexCoord0; gl_Position = ciModelViewProjection * ciPosition; }\n";
}

inline kit::gl::GlslProgRef makeProgram(const std::string& fragment,
                                        const std::string& vertex = passThroughVertex()) {
    return kit::gl::GlslProg::create(kit::gl::GlslProg::Format().vertex(vertex).fragment(fragment));
}

// Draws `batch` (a unit rectangle) over the whole of `fbo` the way full-screen passes do.
inline void drawFullScreen(const kit::gl::FboRef& fbo, const kit::gl::BatchRef& batch) {
    namespace gl = kit::gl;
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());
    gl::ScopedMatrices matrices;
    gl::setMatricesWindow(fbo->getSize());
    gl::translate(glm::vec2(fbo->getSize()) * 0.5f);
    gl::scale(glm::vec2(fbo->getSize()));
    batch->draw();
}

inline kit::gl::BatchRef rectBatch(const kit::gl::GlslProgRef& program,
                                   const kit::gl::AttributeMapping& mapping = {}) {
    return kit::gl::Batch::create(kit::gl::VboMesh::create(kit::geom::Rect()), program, mapping);
}

} // namespace kitgltest
