/*
 * Tests framebuffers, textures and buffers: a G-buffer style target with several attachments, the
 * default colour attachment, specifications that must be refused, mipmap regeneration, std140
 * uniform buffers and buffer calls that must not disturb other bindings. Results are checked by
 * drawing the unit rectangle over the target with drawFullScreen, then reading texels or pixels
 * back. Where raw GL bindings are set up first, the test checks they are unchanged after the kit
 * calls.
 */
#include <cstddef>
#include <cstring>

#include "tests/kit_gl/KitGlTest.h"

namespace {
namespace gl = kit::gl;
using kitgltest::drawFullScreen;
using kitgltest::KitGlTest;
using kitgltest::makeProgram;
using kitgltest::rectBatch;

class TargetTest : public KitGlTest {};

// A square texture with the given formats and nearest filtering. Most tests here use the default
// size of 4 by 4.
gl::Texture2dRef texture(GLint internalFormat, GLenum dataType, int size = 4) {
    return gl::Texture2d::create(size, size,
                                 gl::Texture::Format()
                                     .internalFormat(internalFormat)
                                     .dataType(dataType)
                                     .minFilter(GL_NEAREST)
                                     .magFilter(GL_NEAREST));
}

// The G-buffer's shape: four colour attachments of different kinds plus a depth texture; every
// attachment is a draw buffer from creation, so one draw writes all four.
TEST_F(TargetTest, SeveralAttachmentsWithDepthTextureAreCompleteAndAllDrawBuffers) {
    gl::Fbo::Format format;
    // Mixes a 16-bit normalised, a signed integer, a half-float and a float format, so each output
    // type goes through its own read path.
    format.attachment(GL_COLOR_ATTACHMENT0, texture(GL_RGBA16, GL_FLOAT))
        .attachment(GL_COLOR_ATTACHMENT1, texture(GL_R8I, GL_BYTE))
        .attachment(GL_COLOR_ATTACHMENT2, texture(GL_RG16F, GL_BYTE))
        .attachment(GL_COLOR_ATTACHMENT3, texture(GL_RG32F, GL_BYTE))
        .depthBuffer(false)
        .depthTexture(gl::Texture::Format().internalFormat(GL_DEPTH_COMPONENT32F).dataType(GL_FLOAT));
    auto fbo = gl::Fbo::create(4, 4, format);
    ASSERT_TRUE(fbo->getDepthTexture());
    EXPECT_EQ(fbo->getDepthTexture()->getInternalFormat(), GL_DEPTH_COMPONENT32F);
    // Exactly four colour attachments; point 0 is taken, so no default colour texture is added.
    EXPECT_EQ(fbo->getColorAttachments().size(), 4u);

    auto batch =
        rectBatch(makeProgram("layout(location = 0) out vec4 oAlbedo;\n"
                              "layout(location = 1) out ivec4 oMaterial;\n"
                              "layout(location = 2) out vec4 oNormal;\n"
                              "layout(location = 3) out vec2 oTexCoord;\n"
                              "void main() { oAlbedo = vec4(0.25, 0.5, 0.75, 1.0);\n"
                              "  oMaterial = ivec4(3, 0, 0, 255); oNormal = vec4(0.125, 0.875, 0.0, 1.0);\n"
                              "  oTexCoord = vec2(2.5, -1.5); gl_FragDepth = 0.375; }\n"));
    {
        gl::ScopedFramebuffer bind(fbo);
        gl::ScopedViewport viewport(fbo->getSize());
        gl::clear(glm::vec4(0, 0, 0, 1));
        gl::enableDepthRead();
        gl::enableDepthWrite();
        // Draw-buffer state belongs to the bound framebuffer, so it is read inside the binding
        // scope.
        for (GLenum i = 0; i < 4; ++i) {
            GLint buffer = 0;
            glGetIntegerv(GL_DRAW_BUFFER0 + i, &buffer);
            EXPECT_EQ(GLenum(buffer), GL_COLOR_ATTACHMENT0 + i);
        }
    }
    drawFullScreen(fbo, batch);
    gl::disableDepthRead();
    // Texels are laid out row by row in a 4 by 4 grid: index 5 is 1, 1, index 10 is 2, 2 and index
    // 15 is 3, 3. The rectangle covers the whole target, so every texel holds the outputs. The
    // 1e-4 tolerance covers 16-bit rounding of 0.5.
    const glm::vec4 albedo = gl::readTexture(*fbo->getTexture2d(GL_COLOR_ATTACHMENT0))[0];
    EXPECT_NEAR(albedo.g, 0.5f, 1e-4f);
    EXPECT_EQ(gl::readTextureInt(*fbo->getTexture2d(GL_COLOR_ATTACHMENT1))[5].r, 3);
    const glm::vec4 normal = gl::readTexture(*fbo->getTexture2d(GL_COLOR_ATTACHMENT2))[5];
    EXPECT_FLOAT_EQ(normal.r, 0.125f);
    EXPECT_FLOAT_EQ(normal.g, 0.875f);
    EXPECT_FLOAT_EQ(gl::readTexture(*fbo->getTexture2d(GL_COLOR_ATTACHMENT3))[15].g, -1.5f);
    EXPECT_NEAR(gl::readTexture(*fbo->getDepthTexture())[10].r, 0.375f, 1e-6f);
}

TEST_F(TargetTest, DefaultColourTextureFillsPointZeroOnlyWhenColourIsOnAndPointZeroIsFree) {
    gl::Fbo::Format scene;
    // Colour attachments sit only at points 5 and 6, and colour is on by default, so an RGBA8
    // texture is added at point 0, for three attachments in all.
    scene.attachment(GL_COLOR_ATTACHMENT0 + 5, texture(GL_RGBA16, GL_BYTE))
        .attachment(GL_COLOR_ATTACHMENT0 + 6, texture(GL_RGBA16, GL_BYTE))
        .depthBuffer(false);
    auto fbo = gl::Fbo::create(4, 4, scene);
    ASSERT_TRUE(fbo->getTexture2d(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(fbo->getTexture2d(GL_COLOR_ATTACHMENT0)->getInternalFormat(), GL_RGBA8);
    EXPECT_EQ(fbo->getColorAttachments().size(), 3u);
    EXPECT_FALSE(fbo->getDepthTexture());

    auto depthOnly =
        gl::Fbo::create(4, 4,
                        gl::Fbo::Format().disableColor().depthBuffer(false).depthTexture(
                            gl::Texture::Format().internalFormat(GL_DEPTH_COMPONENT32F).dataType(GL_FLOAT)));
    // With colour disabled no default texture is added, and the depth texture is the only
    // attachment.
    EXPECT_TRUE(depthOnly->getColorAttachments().empty());
    EXPECT_FALSE(depthOnly->getColorTexture());
    EXPECT_TRUE(depthOnly->getDepthTexture());
}

TEST_F(TargetTest, InvalidOrIncompleteSpecificationsThrowAndLeaveTheBindingAlone) {
    auto depth = texture(GL_DEPTH_COMPONENT32F, GL_FLOAT);
    struct Case {
        const char* name;
        int width, height;
        gl::Fbo::Format format;
    };
    // These cases are a depth texture at a colour point, no attachment at all, a zero width and a
    // null texture at a colour point.
    const Case cases[] = {
        {"depth texture at a colour point", 4, 4, gl::Fbo::Format().attachment(GL_COLOR_ATTACHMENT0, depth)},
        {"nothing attached", 4, 4, gl::Fbo::Format().disableColor().disableDepth()},
        {"zero size", 0, 4, gl::Fbo::Format()},
        {"empty texture", 4, 4, gl::Fbo::Format().attachment(GL_COLOR_ATTACHMENT1, nullptr)},
    };
    auto outer = gl::Fbo::create(2, 2);
    // Binds a valid framebuffer around the cases. Each failed creation must throw the
    // specification exception and leave the draw binding on it.
    gl::ScopedFramebuffer bind(outer);
    for (const Case& c : cases) {
        EXPECT_THROW(gl::Fbo::create(c.width, c.height, c.format), gl::FboExceptionInvalidSpecification)
            << c.name;
        GLint current = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &current);
        EXPECT_EQ(GLuint(current), outer->getId()) << c.name;
    }
}

// A mip-mapped colour texture is rebuilt from level 0 when fetched after drawing.
TEST_F(TargetTest, MipmappedAttachmentIsRegeneratedWhenFetchedAfterDrawing) {
    // A 16 by 16 texture with mip levels up to 5. Level 2 is 4 by 4 and level 4 is 1 by 1.
    auto fbo = gl::Fbo::create(
        16, 16,
        gl::Fbo::Format().depthBuffer(false).colorTexture(gl::Texture::Format()
                                                              .internalFormat(GL_R32F)
                                                              .dataType(GL_FLOAT)
                                                              .minFilter(GL_NEAREST_MIPMAP_NEAREST)
                                                              .magFilter(GL_NEAREST)
                                                              .enableMipmapping()
                                                              .maxMipmapLevel(5)));
    // A uniform clear makes every mip level equal the cleared value. The second value shows the
    // levels are rebuilt again after the second clear rather than kept from the first.
    for (float value : {0.25f, 0.75f}) {
        {
            gl::ScopedFramebuffer bind(fbo);
            gl::ScopedViewport viewport(fbo->getSize());
            gl::clear(glm::vec4(value, 0, 0, 1), false);
        }
        auto tex = fbo->getColorTexture();
        EXPECT_FLOAT_EQ(gl::readTexture(*tex, 2)[0].r, value);
        EXPECT_FLOAT_EQ(gl::readTexture(*tex, 4)[0].r, value);
    }
}

// The record of the "Lights" block as a std140 array element: 80 bytes.
struct Light {
    // The three vec4 fields sit at 0, 16 and 32, and position at 48 takes 12 bytes. Intensity
    // fills the last 4 bytes of that 16-byte slot at 60, as std140 places a float after a vec3.
    // Then come radius at 64, volume at 68, mode at 72 and pad1 at 76, ending at 80, a multiple of
    // 16.
    glm::vec4 ambient{0, 0, 0, 1}, diffuse{1}, specular{1};
    glm::vec3 position{0};
    float intensity = 1;
    float radius = 1, volume = 10;
    uint32_t mode = 0, pad1 = 0;
};
static_assert(sizeof(Light) == 80 && offsetof(Light, position) == 48 && offsetof(Light, intensity) == 60 &&
                  offsetof(Light, volume) == 68,
              "std140 layout");

TEST_F(TargetTest, UniformBufferRoundTripsStd140RecordsAndMappedWrites) {
    std::vector<Light> lights(3);
    lights[2].position = {1.5f, -2.0f, 3.25f};
    lights[2].intensity = 0.5f;
    lights[2].volume = 20.0f;
    lights[2].diffuse = {0.7f, 0.8f, 0.95f, 1.0f};
    // Uploads three records. Only record 2 differs from the defaults, and record 1's mode of 0
    // reaches the alpha of o1.
    auto ubo = gl::Ubo::create(lights.size() * sizeof(Light), lights.data(), GL_DYNAMIC_DRAW);
    // The buffer goes to binding point 3, and uniformBlock below points the program's Lights block
    // at the same point.
    ubo->bindBufferBase(3);
    auto prog =
        makeProgram("struct Light { vec4 ambient; vec4 diffuse; vec4 specular; vec3 position;\n"
                    "  float intensity; float radius; float volume; uint mode; uint pad1; };\n"
                    "layout(std140) uniform Lights { Light uLights[3]; };\n"
                    "layout(location = 0) out vec4 o0;\nlayout(location = 1) out vec4 o1;\n"
                    "void main() { o0 = vec4(uLights[2].position, uLights[2].intensity);\n"
                    "  o1 = vec4(uLights[2].volume, uLights[2].diffuse.gb, float(uLights[1].mode)); }\n");
    prog->uniformBlock("Lights", 3);
    auto batch = rectBatch(prog);
    gl::Texture::Format f32 = gl::Texture::Format().internalFormat(GL_RGBA32F).dataType(GL_FLOAT);
    auto fbo = gl::Fbo::create(1, 1,
                               gl::Fbo::Format()
                                   .attachment(GL_COLOR_ATTACHMENT0, gl::Texture2d::create(1, 1, f32))
                                   .attachment(GL_COLOR_ATTACHMENT1, gl::Texture2d::create(1, 1, f32)));
    drawFullScreen(fbo, batch);
    EXPECT_EQ(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 0, 0), glm::vec4(1.5f, -2.0f, 3.25f, 0.5f));
    // Volume 20, diffuse green and blue 0.8 and 0.95, and record 1's mode of 0 cast to float.
    EXPECT_EQ(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT1, 0, 0), glm::vec4(20.0f, 0.8f, 0.95f, 0.0f));

    // Rewrite only the positions through a write mapping; the rest of the buffer stays.
    auto* bytes = static_cast<uint8_t*>(ubo->mapWriteOnly());
    ASSERT_NE(bytes, nullptr);
    const glm::vec3 moved(4.0f, 5.0f, 6.0f);
    // The offset is 2 × 80 + 48 = 208 bytes, and the 12-byte write ends at 220, where intensity
    // starts. Intensity therefore keeps 0.5.
    std::memcpy(bytes + 2 * sizeof(Light) + offsetof(Light, position), &moved, sizeof moved);
    // GL's unmap reports false when the buffer's contents were lost while mapped.
    EXPECT_TRUE(ubo->unmap());
    drawFullScreen(fbo, batch);
    EXPECT_EQ(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT0, 0, 0), glm::vec4(4.0f, 5.0f, 6.0f, 0.5f));
    EXPECT_EQ(gl::readPixel(*fbo, GL_COLOR_ATTACHMENT1, 0, 0).r, 20.0f);
}

// Buffer uploads and mappings leave the array and element bindings (and so the vertex array of
// whoever drives the GL directly) untouched.
TEST_F(TargetTest, BufferOperationsLeaveOtherBindingsAlone) {
    GLuint vao = 0, buffers[2] = {};
    glGenVertexArrays(1, &vao);
    glGenBuffers(2, buffers);
    glBindVertexArray(vao);
    // The element buffer binding is part of the bound vertex array's state, so a kit call that
    // bound its own element buffer while vao is bound would replace this one.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    const uint32_t indices[3] = {0, 1, 2};
    auto ibo = gl::Vbo::create(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    // Writes indices[2], the value 2, over element 1 at byte offset 4, so the mapped read sees 2
    // there.
    ibo->bufferSubData(4, 4, &indices[2]);
    void* mapped = ibo->map(GL_READ_ONLY);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(static_cast<const uint32_t*>(mapped)[1], 2u);
    ibo->unmap();
    auto vbo = gl::Vbo::create(GL_ARRAY_BUFFER, 64, nullptr, GL_DYNAMIC_DRAW);
    // Specifying the data again at 128 bytes must update the size the Vbo reports.
    vbo->bufferData(128, nullptr, GL_STREAM_DRAW);
    EXPECT_EQ(vbo->getSize(), 128u);
    GLint element = 0, array = 0, boundVao = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVao);
    EXPECT_EQ(GLuint(element), buffers[0]);
    EXPECT_EQ(GLuint(array), buffers[1]);
    EXPECT_EQ(GLuint(boundVao), vao);
    // Unbinds the test's objects before deleting them, so the fixture and later tests start with
    // nothing bound.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
}

} // namespace
