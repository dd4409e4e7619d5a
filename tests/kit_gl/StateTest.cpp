/*
 * Checks the kit's scoped state guards, batch draws, matrix stacks, depth clears and mesh
 * creation, always reading the results back from GL itself with glGet* and glIsEnabled. The guard
 * test is a table: each case sets state with raw calls, reads it, then opens a guard and
 * overwrites state with raw calls inside its scope. After the guard's scope ends, a second reading
 * must equal the first. Because of those raw calls, a guard must put back what it found when it
 * was made, not just undo its own change. The test then resets what the cases leave behind.
 */
#include <functional>

#include "tests/kit_gl/KitGlTest.h"

namespace {
namespace gl = kit::gl;
using kitgltest::KitGlTest;

class StateTest : public KitGlTest {};

// count must be at least the number of values the query writes, 4 for the viewport and 2 for the
// polygon mode. A smaller vector would be written past its end.
std::vector<GLint> ints(GLenum name, int count = 1) {
    std::vector<GLint> v(size_t(count), 0);
    glGetIntegerv(name, v.data());
    return v;
}
GLint enabled(GLenum cap) {
    // Turns a GLboolean into 0 or 1 so it fits in a GLint vector with the other values.
    return glIsEnabled(cap) ? 1 : 0;
}

// Each guard: the state before it, then the guard while something else calls GL directly inside
// its scope; afterwards the state read from GL must be what it was before the guard.
struct GuardCase {
    const char* name;
    // Sets the baseline with raw GL calls before anything is read.
    std::function<void()> before;
    // Makes the guard in its own block and overwrites state with raw calls while the guard lives,
    // so the guard's destructor runs before this returns.
    std::function<void()> guardAndMeddle;
    // Returns the values the case compares before and after.
    std::function<std::vector<GLint>()> read;
};

TEST_F(StateTest, ScopedGuardsRestoreRealGlStateAfterDirectCallsInBetween) {
    // Made outside the table and captured by reference, so they outlive every lambda that uses
    // them.
    auto a = gl::Fbo::create(4, 4), b = gl::Fbo::create(4, 4), c = gl::Fbo::create(4, 4);
    auto t1 = gl::Texture2d::create(2, 2), t2 = gl::Texture2d::create(2, 2);
    auto prog = kitgltest::makeProgram("out vec4 oColor; void main() { oColor = vec4(1.0); }\n");
    auto other = kitgltest::makeProgram("out vec4 oColor; void main() { oColor = vec4(0.5); }\n");
    const std::vector<GuardCase> cases = {
        {"viewport", [] { glViewport(1, 2, 3, 4); },
         [] {
             gl::ScopedViewport v(10, 10, 20, 20);
             // The guard set 10, 10, 20, 20 and the raw call moves on to 5, 5, 5, 5, yet
             // afterwards the viewport must be 1, 2, 3, 4 again.
             glViewport(5, 5, 5, 5);
         },
         [] { return ints(GL_VIEWPORT, 4); }},
        {"framebuffer", [&] { glBindFramebuffer(GL_FRAMEBUFFER, a->getId()); },
         [&] {
             gl::ScopedFramebuffer f(b);
             glBindFramebuffer(GL_FRAMEBUFFER, c->getId());
         },
         [] {
             // Binding GL_FRAMEBUFFER sets both the draw and the read target, so both bindings are
             // compared.
             auto d = ints(GL_DRAW_FRAMEBUFFER_BINDING);
             d.push_back(ints(GL_READ_FRAMEBUFFER_BINDING)[0]);
             return d;
         }},
        {"blend",
         [] {
             glEnable(GL_BLEND);
             glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         },
         [] {
             gl::ScopedBlendAdditive blend;
             // Changes the factors and then disables blending, so the restore must bring back the
             // enable flag and all four factors.
             glBlendFunc(GL_DST_COLOR, GL_ZERO);
             glDisable(GL_BLEND);
         },
         [] {
             return std::vector<GLint>{enabled(GL_BLEND), ints(GL_BLEND_SRC_RGB)[0],
                                       ints(GL_BLEND_DST_RGB)[0], ints(GL_BLEND_SRC_ALPHA)[0],
                                       ints(GL_BLEND_DST_ALPHA)[0]};
         }},
        {"blend off",
         [] {
             glDisable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ZERO);
         },
         [] {
             gl::ScopedBlendAlpha blend;
             // Here the baseline has blending off, and it must end off with ONE and ZERO even
             // though it was switched on inside.
             glEnable(GL_BLEND);
         },
         [] {
             return std::vector<GLint>{enabled(GL_BLEND), ints(GL_BLEND_SRC_RGB)[0],
                                       ints(GL_BLEND_DST_RGB)[0]};
         }},
        {"face culling",
         [] {
             glEnable(GL_CULL_FACE);
             glCullFace(GL_FRONT);
         },
         [] {
             // The guard turns culling off, and the raw calls turn it back on with BACK.
             // Afterwards it must be on with FRONT.
             gl::ScopedFaceCulling cull(false);
             glEnable(GL_CULL_FACE);
             glCullFace(GL_BACK);
         },
         [] {
             return std::vector<GLint>{enabled(GL_CULL_FACE), ints(GL_CULL_FACE_MODE)[0]};
         }},
        {"texture bind",
         [&] {
             glActiveTexture(GL_TEXTURE2);
             glBindTexture(GL_TEXTURE_2D, t1->getId());
             glActiveTexture(GL_TEXTURE0);
         },
         [&] {
             // The guard binds t2 on unit 2, and the raw calls then move to unit 5 and unbind
             // there. The restore must give back both the active unit, GL_TEXTURE0, and t1 on unit
             // 2.
             gl::ScopedTextureBind bind(t2, 2);
             glActiveTexture(GL_TEXTURE5);
             glBindTexture(GL_TEXTURE_2D, 0); // the character walk unbinds 2D textures like this
         },
         [] {
             auto active = ints(GL_ACTIVE_TEXTURE);
             glActiveTexture(GL_TEXTURE2);
             active.push_back(ints(GL_TEXTURE_BINDING_2D)[0]);
             // Reading unit 2 means switching to it, so the active unit is switched back, or the
             // read itself would change what the next read compares.
             glActiveTexture(GLenum(active[0]));
             return active;
         }},
        {"polygon mode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); },
         [] {
             gl::ScopedPolygonMode lines(GL_LINE);
             glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
         },
         [] { return ints(GL_POLYGON_MODE, 2); }},
        {"program", [&] { glUseProgram(other->getHandle()); },
         [&] {
             // The guard makes prog current, and the raw call clears it. Afterwards other must be
             // current again.
             gl::ScopedGlslProg p(prog);
             glUseProgram(0);
         },
         [] { return ints(GL_CURRENT_PROGRAM); }},
        {"depth",
         [] {
             glDisable(GL_DEPTH_TEST);
             glDepthMask(GL_TRUE);
         },
         [] {
             // The guard enables depth testing with writes on, then writes are turned off with a
             // raw call. Afterwards the test must be off and the mask on again, as in the
             // baseline.
             gl::ScopedDepth depth(true);
             glDepthMask(GL_FALSE);
         },
         [] {
             GLboolean mask = GL_FALSE;
             glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
             return std::vector<GLint>{enabled(GL_DEPTH_TEST), mask};
         }},
    };
    // Cases run in order on one context, so each before step sets every value its own read covers.
    for (const GuardCase& g : cases) {
        g.before();
        const std::vector<GLint> expected = g.read();
        g.guardAndMeddle();
        EXPECT_EQ(g.read(), expected) << g.name;
    }
    // Puts back the bindings and flags the cases leave set, including the t1 binding on unit 2.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// The guards change the state while they live.
TEST_F(StateTest, ScopedGuardsApplyTheirStateWhileAlive) {
    auto fbo = gl::Fbo::create(4, 4);
    // The guards live until the end of the test and are destroyed in reverse order.
    gl::ScopedFramebuffer f(fbo);
    gl::ScopedViewport v(1, 2, 3, 4);
    gl::ScopedBlend blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::ScopedFaceCulling cull(true, GL_FRONT);
    gl::ScopedPolygonMode lines(GL_LINE);
    EXPECT_EQ(ints(GL_DRAW_FRAMEBUFFER_BINDING)[0], GLint(fbo->getId()));
    EXPECT_EQ(ints(GL_VIEWPORT, 4), (std::vector<GLint>{1, 2, 3, 4}));
    EXPECT_EQ(enabled(GL_BLEND), 1);
    EXPECT_EQ(ints(GL_BLEND_DST_RGB)[0], GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(enabled(GL_CULL_FACE), 1);
    EXPECT_EQ(ints(GL_CULL_FACE_MODE)[0], GL_FRONT);
    EXPECT_EQ(ints(GL_POLYGON_MODE, 2)[0], GL_LINE);
}

// Raw element draws between kit draws (the character walk) must not be broken by the kit, and the
// kit's draws must survive them: a batch restores the caller's vertex array and program.
TEST_F(StateTest, BatchDrawRestoresTheCallersVertexArrayAndProgram) {
    GLuint userVao = 0;
    glGenVertexArrays(1, &userVao);
    auto prog = kitgltest::makeProgram("out vec4 oColor; void main() { oColor = vec4(1.0); }\n");
    auto batch = kitgltest::rectBatch(gl::getStockShader(gl::ShaderDef().color()));
    auto fbo = gl::Fbo::create(4, 4);
    glBindVertexArray(userVao);
    glUseProgram(prog->getHandle());
    kitgltest::drawFullScreen(fbo, batch);
    // A kit draw between raw GL use must give back the vertex array and program that were bound
    // before it.
    EXPECT_EQ(ints(GL_VERTEX_ARRAY_BINDING)[0], GLint(userVao));
    EXPECT_EQ(ints(GL_CURRENT_PROGRAM)[0], GLint(prog->getHandle()));
    glBindVertexArray(0);
    glUseProgram(0);
    // Direct unbinding and attribute switches in between do not reach the batch's own array.
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    {
        // The stock colour shader takes its colour from the kit's current colour, so a green pixel
        // proves the batch drew with its attributes intact.
        gl::ScopedColor colour(0, 1, 0, 1);
        kitgltest::drawFullScreen(fbo, batch);
    }
    EXPECT_EQ(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 2, 2), glm::vec4(0, 1, 0, 1));
    glDeleteVertexArrays(1, &userVao);
}

TEST_F(StateTest, MatrixStacksPushPopAndWindowMatrices) {
    gl::pushMatrices();
    gl::setMatricesWindow(200, 100);
    // The window matrices map the top-left corner, 0, 0, to the clip-space corner -1, 1.
    const glm::vec4 topLeft = gl::getModelViewProjection() * glm::vec4(0, 0, 0, 1);
    EXPECT_FLOAT_EQ(topLeft.x, -1.0f);
    EXPECT_FLOAT_EQ(topLeft.y, 1.0f);
    gl::pushModelMatrix();
    gl::translate(100, 50);
    gl::scale(glm::vec2(200, 100));
    // After translate 100, 50 and scale 200, 100, point 0.5, 0.5 lands on 200, 100 in window
    // units, which is the bottom right of a 200 by 100 window and gives clip 1, -1.
    const glm::vec4 corner = gl::getModelViewProjection() * glm::vec4(0.5f, 0.5f, 0, 1);
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, -1.0f); // (0.5, 0.5) of the unit rectangle is the bottom right
    gl::popModelMatrix();
    EXPECT_EQ(gl::getModelMatrix(), glm::mat4(1.0f));
    gl::rotate(glm::angleAxis(0.5f, glm::vec3(0, 0, 1)));
    gl::multModelMatrix(glm::mat4(2.0f));
    EXPECT_NE(gl::getModelMatrix(), glm::mat4(1.0f));
    // Undoes the window projection as well as the rotate and multiply, bringing back the identity
    // matrices saved by pushMatrices.
    gl::popMatrices();
    EXPECT_EQ(gl::getProjectionMatrix(), glm::mat4(1.0f));
    EXPECT_EQ(gl::getModelMatrix(), glm::mat4(1.0f));
    gl::popMatrices(); // one pop too many keeps the base entry
    EXPECT_EQ(gl::getViewMatrix(), glm::mat4(1.0f));
}

TEST_F(StateTest, ClearDepthValueIsClampedAndDepthClearsEvenWithWritesOff) {
    auto fbo = gl::Fbo::create(2, 2,
                               gl::Fbo::Format().depthBuffer(false).depthTexture(
                                   gl::Texture::Format().internalFormat(GL_DEPTH_COMPONENT32F)));
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());
    gl::disableDepthWrite();
    // Depth writes are off, yet the clear must still write 0.25. The mask read below shows writes
    // are off again afterwards.
    gl::clearDepth(0.25f);
    gl::clear();
    EXPECT_FLOAT_EQ(gl::readTexture(*fbo->getDepthTexture())[0].r, 0.25f);
    gl::clearDepth(1000.0f);
    gl::clear();
    // A requested depth of 1000 reads back as 1.0, the top of the depth range.
    EXPECT_FLOAT_EQ(gl::readTexture(*fbo->getDepthTexture())[0].r, 1.0f);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    // Writes are turned back on for whatever runs next.
    gl::enableDepthWrite();
}

TEST_F(StateTest, GeometrySourcesGiveTheirVertexCountsOnTheGpu) {
    // Expected vertex counts for each subdivision. Spheres always carry normals and texture
    // coordinates but no colours.
    for (auto [subdivisions, vertices] : {std::pair{12, 91}, {16, 153}, {64, 2145}}) {
        auto mesh = gl::VboMesh::create(kit::geom::Sphere().radius(2.0f).subdivisions(subdivisions));
        EXPECT_EQ(mesh->getNumVertices(), size_t(vertices));
        EXPECT_TRUE(mesh->hasAttrib(kit::geom::Attrib::NORMAL));
        EXPECT_TRUE(mesh->hasAttrib(kit::geom::Attrib::TEX_COORD_0));
        EXPECT_FALSE(mesh->hasAttrib(kit::geom::Attrib::COLOR));
    }
    kit::TriMesh tri;
    tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.indices = {0, 1, 2};
    // Only positions and indices are filled in, so the mesh has three indices and no normal
    // attribute.
    auto mesh = gl::VboMesh::create(tri);
    EXPECT_EQ(mesh->getNumIndices(), 3u);
    EXPECT_FALSE(mesh->hasAttrib(kit::geom::Attrib::NORMAL));
}

} // namespace
