/*
 * Renders small scenes into Fbos with the kit::gl helpers and reads single pixels back. It checks
 * colours, instancing, texture formats and wrap modes, the matrices given to programs, 2D overlay
 * shapes and the window copy. Each test binds its target through Scoped guards, which undo their
 * state at scope end, then draws and compares pixels with expectColor. Under setMatricesWindow
 * with its default, window row 0 is the top, while readPixel counts GL rows from the bottom. So
 * window row y of an H-row target is read at GL row H - 1 - y.
 */
#include <cstring>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "tests/kit_gl/KitGlTest.h"

namespace {
namespace gl = kit::gl;
using kitgltest::drawFullScreen;
using kitgltest::KitGlTest;
using kitgltest::makeProgram;
using kitgltest::rectBatch;

class DrawTest : public KitGlTest {};

// Compares all four channels and names the failing one; the default of 1/255 allows one step of
// 8-bit rounding.
void expectColor(const glm::vec4& got, const glm::vec4& want, float tolerance = 1.0f / 255.0f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

TEST_F(DrawTest, StockColourBatchFillsTheTargetWithTheCurrentColour) {
    auto fbo = gl::Fbo::create(64, 32);
    auto batch = rectBatch(gl::getStockShader(gl::ShaderDef().color()));
    {
        gl::ScopedFramebuffer bind(fbo);
        gl::ScopedViewport viewport(fbo->getSize());
        gl::clear(glm::vec4(0, 0, 0, 1));
    }
    {
        gl::ScopedColor colour(0.2f, 0.4f, 0.6f, 1.0f);
        drawFullScreen(fbo, batch);
    }
    for (glm::ivec2 p : {glm::ivec2(0, 0), glm::ivec2(63, 31), glm::ivec2(32, 16), glm::ivec2(0, 31)})
        expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, p.x, p.y), {0.2f, 0.4f, 0.6f, 1.0f});
    EXPECT_EQ(gl::getCurrentColor(), glm::vec4(1.0f)); // ScopedColor restored the default white
    // After drawFullScreen and the guards, no program, vertex array or draw framebuffer may stay
    // bound.
    GLint program = -1, vao = -1, framebuffer = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(vao, 0);
    EXPECT_EQ(framebuffer, 0);
}

// The per-instance record of the instanced fields: a mat4 at 0 and a mat3 at 64, 100 bytes.
struct InstanceRecord {
    glm::mat4 model;
    glm::mat3 normal;
};
// The layout below strides by 100 bytes and reads the mat3 from byte 64, so the struct must be 16
// plus 9 floats with no padding.
static_assert(sizeof(InstanceRecord) == 100, "100-byte instance record");

TEST_F(DrawTest, InstancedDrawPlacesEachInstanceByItsPerInstanceMatrices) {
    const char* vertex = "uniform mat4 ciModelViewProjection;\n"
                         "in vec4 ciPosition;\n"
                         "in mat4 vInstanceModelMatrix;\n"
                         "in mat3 vInstanceNormalMatrix;\n"
                         "out vec3 vColor;\n"
                         "void main() {\n"
                         "  vColor = vInstanceNormalMatrix * vec3(0.0, 0.0, 1.0);\n"
                         "  gl_Position = ciModelViewProjection * vInstanceModelMatrix * ciPosition;\n"
                         "}\n";
    const char* fragment = "in vec3 vColor;\nout vec4 oColor;\nvoid main() { oColor = vec4(vColor, 1.0); }\n";
    // makeProgram takes the fragment source first and the vertex source second.
    auto prog = makeProgram(fragment, vertex);

    // Three 8x8 squares at pixel centres, each coloured by the third column of its mat3.
    const glm::vec2 centres[3] = {{8, 8}, {32, 40}, {56, 20}};
    const glm::vec3 colours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<InstanceRecord> records(3);
    for (int i = 0; i < 3; ++i) {
        // Scaling the ±0.5 rectangle by 8 and moving it to the centre gives an 8 by 8 square;
        // instance 0 covers 4 to 12 on both axes.
        records[i].model =
            glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(centres[i], 0)), glm::vec3(8, 8, 1));
        // A zero mat3 with only its third column set, so the shader's product with (0, 0, 1) is
        // exactly the instance colour.
        records[i].normal = glm::mat3(0.0f);
        records[i].normal[2] = colours[i];
    }
    auto vbo = gl::Vbo::create(GL_ARRAY_BUFFER, records.size() * sizeof(InstanceRecord), records.data(),
                               GL_DYNAMIC_DRAW);
    kit::geom::BufferLayout layout;
    // Both attributes step through the records 100 bytes at a time: the mat4 as 16 floats from
    // byte 0, the mat3 as 9 floats from byte 64. The one rectangle is shared by all three
    // instances.
    layout.append(kit::geom::Attrib::CUSTOM_0, 16, sizeof(InstanceRecord), 0, 1);
    layout.append(kit::geom::Attrib::CUSTOM_1, 9, sizeof(InstanceRecord), 64, 1);
    auto mesh = gl::VboMesh::create(kit::geom::Rect());
    mesh->appendVbo(layout, vbo);
    auto batch = gl::Batch::create(mesh, prog,
                                   {{kit::geom::Attrib::CUSTOM_0, "vInstanceModelMatrix"},
                                    {kit::geom::Attrib::CUSTOM_1, "vInstanceNormalMatrix"}});

    auto fbo = gl::Fbo::create(64, 64);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());
    gl::ScopedMatrices matrices;
    gl::setMatricesWindow(fbo->getSize(), false); // origin bottom left: pixel rows as GL counts them
    gl::clear();
    batch->drawInstanced(3);
    for (int i = 0; i < 3; ++i)
        expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, int(centres[i].x), int(centres[i].y)),
                    glm::vec4(colours[i], 1));
    // Pixel (32, 8) lies between the squares: instance 0 ends at x 12, instance 1 covers y 36 to
    // 44 and instance 2 covers x 52 to 60.
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 32, 8), {0, 0, 0, 1});
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 14, 8), {0, 0, 0, 1}); // just outside instance 0
}

kit::Image twoRowImage() {
    // Top row red, bottom row blue, 2 x 2 RGB.
    kit::Image image;
    image.width = 2;
    image.height = 2;
    image.channels = 3;
    // Rows are stored top row first at three bytes per pixel: six bytes of red, then six of blue.
    image.pixels = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    return image;
}

TEST_F(DrawTest, ImagesAppearUprightAndTargetCopiesAreNotFlipped) {
    auto texture = gl::Texture2d::create(twoRowImage());
    auto first = gl::Fbo::create(8, 8);
    {
        gl::ScopedFramebuffer bind(first);
        gl::ScopedViewport viewport(first->getSize());
        gl::ScopedMatrices matrices;
        gl::setMatricesWindow(first->getSize());
        gl::draw(texture, kit::Rectf(0, 0, 8, 8));
    }
    // Window row 0 (top) is GL row 7.
    expectColor(gl::readPixel(*first, GL_COLOR_ATTACHMENT0, 4, 7), {1, 0, 0, 1});
    expectColor(gl::readPixel(*first, GL_COLOR_ATTACHMENT0, 4, 0), {0, 0, 1, 1});

    // Copy the target through the unit rectangle and the stock texture shader, as full-screen
    // passes do.
    auto second = gl::Fbo::create(8, 8);
    auto copy = rectBatch(gl::getStockShader(gl::ShaderDef().texture(GL_TEXTURE_2D)));
    {
        gl::ScopedTextureBind bind(first->getColorTexture(), 0);
        drawFullScreen(second, copy);
    }
    // Red stays on GL row 7 and blue on row 0, so copying a target's colour texture this way adds
    // no vertical flip.
    expectColor(gl::readPixel(*second, GL_COLOR_ATTACHMENT0, 4, 7), {1, 0, 0, 1});
    expectColor(gl::readPixel(*second, GL_COLOR_ATTACHMENT0, 4, 0), {0, 0, 1, 1});
}

TEST_F(DrawTest, TextureFromImageChoosesTheFormatFromTheChannels) {
    struct Case {
        int channels;
        GLint internalFormat;
        glm::vec4 expected; // for bytes 200, 100, 50, 25
    };
    // One channel reads as grey with alpha 1, and two channels as grey plus alpha, so the first
    // byte repeats across red, green and blue. Three and four channels keep their bytes as red,
    // green, blue and alpha.
    const Case cases[] = {
        {1, GL_R8, {200 / 255.f, 200 / 255.f, 200 / 255.f, 1}},
        {2, GL_RG8, {200 / 255.f, 200 / 255.f, 200 / 255.f, 100 / 255.f}},
        {3, GL_RGB8, {200 / 255.f, 100 / 255.f, 50 / 255.f, 1}},
        {4, GL_RGBA8, {200 / 255.f, 100 / 255.f, 50 / 255.f, 25 / 255.f}},
    };
    auto prog = makeProgram("uniform sampler2D uTex0;\nout vec4 oColor;\n"
                            "void main() { oColor = texture(uTex0, vec2(0.5)); }\n");
    auto batch = rectBatch(prog);
    for (const Case& c : cases) {
        kit::Image image;
        image.width = image.height = 1;
        image.channels = c.channels;
        const uint8_t bytes[4] = {200, 100, 50, 25};
        // Only the first channels bytes are used, so the one-channel image holds just 200.
        image.pixels.assign(bytes, bytes + c.channels);
        auto texture = gl::Texture2d::create(image);
        EXPECT_EQ(texture->getInternalFormat(), c.internalFormat) << c.channels;
        GLint wrapS = 0, minFilter = 0;
        {
            gl::ScopedTextureBind bind(texture, 0);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        }
        // A texture made from an image defaults to clamping at the edge and linear minification.
        EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(minFilter, GL_LINEAR);
        auto fbo = gl::Fbo::create(1, 1);
        // Bound again for the draw, because the query scope above has released it.
        gl::ScopedTextureBind bind(texture, 0);
        drawFullScreen(fbo, batch);
        expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 0, 0), c.expected);
    }
}

TEST_F(DrawTest, UnsupportedColourModelThrowsTheTextureException) {
    // Counts of 0 and 5 lie outside 1 to 4 and must throw TextureDataExc with exactly this
    // message.
    for (int channels : {0, 5}) {
        kit::Image image;
        image.width = image.height = 1;
        image.channels = channels;
        image.pixels.assign(size_t(channels), 0);
        try {
            gl::Texture2d::create(image);
            FAIL() << channels << " channels accepted";
        } catch (const gl::TextureDataExc& e) {
            EXPECT_STREQ(e.what(), "Unsupported color model for gl::Texture construction.");
        }
    }
    kit::Image shortData = twoRowImage();
    // A 2 × 2 RGB image needs 12 bytes, so 11 must also throw.
    shortData.pixels.pop_back();
    EXPECT_THROW(gl::Texture2d::create(shortData), gl::TextureDataExc);
}

// setWrap changes how a coordinate beyond 1 samples: repeat, clamp to the edge, or the border
// colour (transparent black, as nothing sets it).
TEST_F(DrawTest, SetWrapSelectsHowCoordinatesOutsideTheTextureSample) {
    kit::Image image;
    image.width = 2;
    image.height = 1;
    image.channels = 4;
    image.pixels = {255, 0, 0, 255, 0, 0, 255, 255}; // red, blue
    auto texture =
        gl::Texture2d::create(image, gl::Texture::Format().minFilter(GL_NEAREST).magFilter(GL_NEAREST));
    auto batch = rectBatch(makeProgram("uniform sampler2D uTex0;\nout vec4 oColor;\n"
                                       "void main() { oColor = texture(uTex0, vec2(1.25, 0.5)); }\n"));
    // The shader samples u = 1.25. Repeat wraps it to 0.25, the red texel; clamp holds it at the
    // right edge, the blue texel; border gives transparent black.
    const std::pair<GLenum, glm::vec4> cases[] = {
        {GL_REPEAT, {1, 0, 0, 1}}, {GL_CLAMP_TO_EDGE, {0, 0, 1, 1}}, {GL_CLAMP_TO_BORDER, {0, 0, 0, 0}}};
    auto fbo = gl::Fbo::create(1, 1);
    for (const auto& [wrap, expected] : cases) {
        // The same texture changes mode between draws, so each case checks that the new mode takes
        // effect.
        texture->setWrap(wrap, wrap);
        gl::ScopedTextureBind bind(texture, 0);
        drawFullScreen(fbo, batch);
        expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 0, 0), expected);
    }
}

// The kit hands every program the matrices it declares from the stacks in force at the draw.
TEST_F(DrawTest, ProgramsReceiveTheKitMatricesTheyDeclare) {
    // The vertex shader ignores the matrices and doubles the ±0.5 rectangle to fill clip space, so
    // the one pixel is always covered.
    const char* vertex = "uniform mat4 ciModelViewProjection;\nin vec4 ciPosition;\n"
                         "void main() { gl_Position = vec4(ciPosition.xy * 2.0, 0.0, 1.0); }\n";
    // o0 sums three differences that are zero when the uniforms agree with each other; o1 applies
    // the normal matrix to (1, 2, 3); o2 is the full transform of p.
    const char* fragment =
        "uniform mat4 ciModelMatrix; uniform mat4 ciViewMatrix; uniform mat4 ciProjectionMatrix;\n"
        "uniform mat4 ciModelView; uniform mat4 ciModelViewProjection; uniform mat3 ciNormalMatrix;\n"
        "uniform mat4 ciViewMatrixInverse; uniform mat4 ciModelMatrixInverse;\n"
        "uniform mat4 ciViewProjection;\n"
        "layout(location = 0) out vec4 o0;\nlayout(location = 1) out vec4 o1;\n"
        "layout(location = 2) out vec4 o2;\n"
        "void main() {\n"
        "  vec4 p = vec4(1.0, 2.0, 3.0, 1.0);\n"
        "  o0 = ciModelViewProjection * p - ciProjectionMatrix * ciModelView * p;\n"
        "  o0 += ciViewProjection * ciModelMatrix * p - ciProjectionMatrix * ciViewMatrix * ciModelMatrix * "
        "p;\n"
        "  o0 += ciModelMatrixInverse * (ciViewMatrixInverse * (ciModelView * p)) - p;\n"
        "  o1 = vec4(ciNormalMatrix * vec3(1.0, 2.0, 3.0), 1.0);\n"
        "  o2 = ciModelViewProjection * p;\n"
        "}\n";
    auto batch = rectBatch(makeProgram(fragment, vertex));
    // Float attachments keep the negative values and values above 1 that the outputs can hold.
    gl::Texture::Format f32 = gl::Texture::Format().internalFormat(GL_RGBA32F).dataType(GL_FLOAT);
    auto fbo = gl::Fbo::create(1, 1,
                               gl::Fbo::Format()
                                   .attachment(GL_COLOR_ATTACHMENT0, gl::Texture2d::create(1, 1, f32))
                                   .attachment(GL_COLOR_ATTACHMENT1, gl::Texture2d::create(1, 1, f32))
                                   .attachment(GL_COLOR_ATTACHMENT2, gl::Texture2d::create(1, 1, f32)));
    kit::CameraPersp camera(640, 360, 60.0f, 0.1f, 100.0f);
    camera.lookAt({1, 2, 7}, {0, 1, 0});
    gl::ScopedMatrices matrices;
    // The camera sets view and projection; translate, rotate and scale then build the model matrix
    // used at the draw.
    gl::setMatrices(camera);
    gl::translate(1, -2, 0.5f);
    gl::rotate(0.7f, glm::vec3(0, 1, 0));
    gl::scale(2.0f, 0.5f, 1.5f);
    {
        gl::ScopedFramebuffer bind(fbo);
        gl::ScopedViewport viewport(fbo->getSize());
        batch->draw();
    }
    const glm::vec4 p(1, 2, 3, 1);
    // Still inside ScopedMatrices, so these read the same stacks the draw used.
    const glm::mat4 model = gl::getModelMatrix();
    EXPECT_EQ(gl::getViewMatrix(), camera.getViewMatrix());
    EXPECT_EQ(gl::getProjectionMatrix(), camera.getProjectionMatrix());
    // The expected normal matrix is the inverse transpose of the upper 3 by 3 of view times model.
    const glm::vec3 normal =
        glm::inverseTranspose(glm::mat3(camera.getViewMatrix() * model)) * glm::vec3(1, 2, 3);
    const glm::vec4 clip = camera.getProjectionMatrix() * camera.getViewMatrix() * model * p;
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 0, 0), glm::vec4(0), 1e-3f);
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT1, 0, 0), glm::vec4(normal, 1), 1e-3f);
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT2, 0, 0), clip, 1e-3f);
}

// Meshes without colours read the current colour as ciColor; meshes with colours their own.
TEST_F(DrawTest, OverlayShapesUseTheCurrentColourOrTheirVertexColours) {
    // On this 100 by 50 target, window row y is GL row 49 - y.
    auto fbo = gl::Fbo::create(100, 50);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());
    gl::ScopedMatrices matrices;
    gl::setMatricesWindow(fbo->getSize());
    gl::clear();
    gl::ScopedColor colour;
    gl::color(0.0f, 1.0f, 0.0f, 1.0f);
    gl::drawSolidRect(kit::Rectf(0, 0, 50, 10)); // window rows 0..9 = GL rows 40..49
    gl::color(1.0f, 0.0f, 0.0f, 1.0f);
    // A thin 10 by 10 cube at (75, 5) spans window x 70 to 80 and rows 0 to 10, so GL (75, 45)
    // reads red.
    gl::drawCube(glm::vec3(75, 5, 0), glm::vec3(10, 10, 0.1f));
    // The rect covers window rows 30 to 49, which are GL rows 0 to 19; the checks below find white
    // along its top and blue along its bottom.
    gl::drawColoredRect(kit::Rectf(0, 30, 100, 50), {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1});
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 25, 45), {0, 1, 0, 1});
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 75, 45), {1, 0, 0, 1});
    // GL row 30 is window row 19, below the cube and above the coloured rect, so it keeps the
    // clear colour.
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 75, 30), {0, 0, 0, 1});
    // The centre of GL row 0 lies half a row of 20 from the blue edge, so about 2.5% white mixes
    // in, which 0.03 allows.
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 50, 0), {0, 0, 1, 1}, 0.03f);
    const glm::vec4 upper = gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 50, 19);
    // The top row lies half a row from the white edge, so red is near 0.975.
    EXPECT_GT(upper.r, 0.9f);
    gl::color(1.0f, 1.0f, 0.0f, 1.0f);
    // Edges on half-pixel coordinates run through pixel centres, so each side fills whole pixels.
    gl::drawStrokedRect(kit::Rectf(60.5f, 20.5f, 90.5f, 25.5f));
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 75, 29), {1, 1, 0, 1}); // top edge, window row 20
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 75, 27), {0, 0, 0, 1}); // inside stays empty
    gl::color(0.0f, 1.0f, 1.0f, 1.0f);
    gl::drawLine(glm::vec2(10.0f, 15.5f), glm::vec2(40.0f, 15.5f)); // window row 15 = GL row 34
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 25, 34), {0, 1, 1, 1});
    // The row below stays black, so the line is one pixel thick.
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 25, 33), {0, 0, 0, 1});
}

TEST_F(DrawTest, WindowSurfaceCopyIsRgbTopRowFirst) {
    glm::ivec2 size = window()->sizeInPixels();
    gl::ScopedFramebuffer bind(GLuint(0));
    gl::ScopedViewport viewport(size);
    gl::ScopedMatrices matrices;
    gl::setMatricesWindow(size);
    gl::clear(glm::vec4(0, 0, 1, 1));
    gl::ScopedColor colour(1, 0, 0, 1);
    gl::drawSolidRect(kit::Rectf(0, 0, float(size.x), 1)); // the top row
    // copyWindowSurface must return 3 bytes per pixel with the top row first, unlike the
    // bottom-first rows of glReadPixels.
    kit::Image image = gl::copyWindowSurface(size.x, size.y);
    ASSERT_EQ(image.channels, 3);
    ASSERT_EQ(image.pixels.size(), size_t(size.x * size.y * 3));
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[2], 0);
    // Row 1 starts 3 × width bytes in and must be blue.
    const size_t secondRow = size_t(size.x) * 3;
    EXPECT_EQ(image.pixels[secondRow], 0);
    EXPECT_EQ(image.pixels[secondRow + 2], 255);
}

} // namespace

namespace {
// gl::draw(mesh) uses the kit program bound in GL, else the stock colour shader.
TEST_F(DrawTest, DrawMeshUsesTheBoundKitProgramOrTheColourShader) {
    auto fbo = gl::Fbo::create(4, 4);
    // Size 2 puts the cube's faces at ±1, the edges of clip space.
    auto mesh = gl::VboMesh::create(kit::geom::Cube().size(2, 2, 2));
    auto magenta = makeProgram("out vec4 oColor; void main() { oColor = vec4(1.0, 0.0, 1.0, 1.0); }\n");
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());
    gl::ScopedColor colour(0, 0, 1, 1);
    gl::draw(mesh); // identity matrices: the cube covers the whole view
    // With no kit program bound, the stock colour shader draws the current colour, blue.
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 1, 1), {0, 0, 1, 1});
    {
        gl::ScopedGlslProg program(magenta);
        gl::draw(mesh);
    }
    // While ScopedGlslProg held the magenta program, draw used it instead.
    expectColor(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 1, 1), {1, 0, 1, 1});
}
} // namespace
