/*
 * Starts the application in a fresh show folder and checks the GPU objects it built against fixed
 * expectations. These cover the thirteen object textures, the vertex counts and shared meshes and
 * programs of the sphere and model batches, the instance buffers' size and identity contents, and
 * the per-instance attribute layout of the instanced batches. The helpers read state back from the
 * driver and restore the bindings they change, so each query leaves the application's GL state as
 * it was.
 */
#include <cstring>

#include "kit/resources/Resources.h"
#include "tests/app/AppFixture.h"
#include "tests/app/GlQuery.h"

namespace {

using bltest::ShowFolder;
using bltest::textureState;
using kit::gl::BatchRef;

enum class Stored { Png, Jpeg };

// Tells the format from the resource's leading bytes, not its label; anything that is not PNG
// fails an expectation but still counts as JPEG.
Stored storedAs(const kit::DataSource& source) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G'}, jpeg[] = {0xFF, 0xD8, 0xFF};
    if (source.size() >= 4 && std::memcmp(source.data(), png, 4) == 0)
        return Stored::Png;
    EXPECT_TRUE(source.size() >= 3 && std::memcmp(source.data(), jpeg, 3) == 0) << "neither PNG nor JPEG";
    return Stored::Jpeg;
}

// The buffer's bytes, read back from the driver.
std::vector<uint8_t> bufferBytes(const kit::gl::BufferObj& buffer) {
    std::vector<uint8_t> bytes(buffer.getSize());
    // The previous array-buffer binding is saved and put back, so the read-back does not change
    // what the application has bound.
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.getId());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    return bytes;
}

struct AttribState {
    // divisor and stride start at -1, so a query that writes nothing shows up as a mismatch and
    // not as a match.
    GLint enabled = 0, divisor = -1, stride = -1, buffer = 0;
    size_t offset = 0;
};

// A vertex attribute of a batch's vertex array, as the driver holds it.
AttribState attribState(const kit::gl::Batch& batch, GLint location) {
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(batch.getVao());
    AttribState s;
    const GLuint l = GLuint(location);
    glGetVertexAttribiv(l, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.enabled);
    glGetVertexAttribiv(l, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &s.divisor);
    glGetVertexAttribiv(l, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &s.stride);
    glGetVertexAttribiv(l, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &s.buffer);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(l, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // With a buffer bound to the attribute, the pointer the driver reports is a byte offset into
    // that buffer, so it is compared as a number.
    s.offset = reinterpret_cast<size_t>(pointer);
    glBindVertexArray(GLuint(previous));
    return s;
}

TEST(Batches, TexturesMeshesInstanceBuffersAndBatchesAreBuiltAsListed) {
    ShowFolder folder;
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();

    // The thirteen object textures: entry i is IMAGE 200 + i, all requested under one PNG label.
    struct Texture {
        Stored stored;
        GLint width, height, internalFormat, wrap;
    };
    const GLint repeat = GL_REPEAT, border = GL_CLAMP_TO_BORDER;
    const Texture textures[13] = {
        {Stored::Png, 1024, 512, GL_RGB8, repeat},   {Stored::Jpeg, 1024, 1024, GL_RGB8, repeat},
        {Stored::Png, 1200, 630, GL_RGB8, repeat},   {Stored::Png, 1600, 1200, GL_RGB8, repeat},
        {Stored::Jpeg, 1024, 1024, GL_RGB8, repeat}, {Stored::Jpeg, 225, 225, GL_RGB8, repeat},
        {Stored::Png, 1024, 600, GL_RGBA8, border},  {Stored::Png, 797, 306, GL_RGBA8, border},
        {Stored::Png, 782, 306, GL_RGBA8, border},   {Stored::Png, 590, 354, GL_RGBA8, border},
        {Stored::Png, 410, 166, GL_RGBA8, border},   {Stored::Png, 907, 350, GL_RGBA8, border},
        {Stored::Png, 1600, 1400, GL_RGBA8, border},
    };
    for (int i = 0; i < 13; ++i) {
        const Texture& t = textures[i];
        // Every entry is looked up under the same label with ID 200 + i; for example, i = 1 loads
        // IMAGE 201, which must hold JPEG bytes.
        EXPECT_EQ(storedAs(*kit::app::loadResource("texture/earth.png", 200 + i, "IMAGE")), t.stored) << i;
        ASSERT_TRUE(app.mObjectTextures[size_t(i)]) << i;
        const auto s = textureState(*app.mObjectTextures[size_t(i)]);
        EXPECT_EQ(glm::ivec2(s.width, s.height), glm::ivec2(t.width, t.height)) << i;
        EXPECT_EQ(s.internalFormat, t.internalFormat) << i;
        EXPECT_EQ(s.wrapS, t.wrap) << i;
        EXPECT_EQ(s.wrapT, t.wrap) << i;
        EXPECT_EQ(s.minFilter, GL_LINEAR) << i;
        EXPECT_EQ(s.magFilter, GL_LINEAR) << i;
    }
    // Slots 13 and 14 exist in the texture array but must stay empty.
    EXPECT_FALSE(app.mObjectTextures[13]);
    EXPECT_FALSE(app.mObjectTextures[14]);

    // Spheres: (s/2 + 1) x (s + 1) vertices for s subdivisions.
    const std::pair<const char*, const BatchRef*> spheres[] = {
        {"room sphere", &app.mRoomBatch},          {"field sphere", &app.mFieldBatch},
        {"extra field", &app.mExtraFieldBatch},    {"extra field shadow", &app.mExtraFieldShadowBatch},
        {"colour sphere", &app.mColorSphereBatch}, {"zero sphere", &app.mZeroSphereBatch},
    };
    // By the formula above, 153 = 9 x 17 means 16 subdivisions, 91 = 7 x 13 means 12, and 2145 =
    // 33 x 65 means 64.
    const size_t sphereVertices[] = {153, 91, 2145, 2145, 91, 91};
    for (size_t i = 0; i < std::size(spheres); ++i) {
        ASSERT_TRUE(*spheres[i].second) << spheres[i].first;
        EXPECT_EQ((*spheres[i].second)->getVboMesh()->getNumVertices(), sphereVertices[i])
            << spheres[i].first;
    }
    // The shadow batch draws the extra field's mesh object itself, while the colour sphere has its
    // own mesh even though its vertex count equals the field's.
    EXPECT_EQ(app.mExtraFieldBatch->getVboMesh(), app.mExtraFieldShadowBatch->getVboMesh());
    EXPECT_NE(app.mColorSphereBatch->getVboMesh(), app.mFieldBatch->getVboMesh());

    // Model meshes 0 to 4 from MESH 301 to 305, with their batches; 5 to 9 empty.
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(bool(app.mRoomMeshes[i]), i < 5) << i;
        EXPECT_EQ(bool(app.mModelBatches[i]), i < 5) << i;
        // This guard keeps a missing mesh or batch from being dereferenced after the presence
        // expectations above have already failed.
        if (i < 5 && app.mRoomMeshes[i] && app.mModelBatches[i]) {
            EXPECT_GT(app.mRoomMeshes[i]->getNumTriangles(), 0u) << i;
            EXPECT_EQ(app.mModelBatches[i]->getVboMesh()->getNumVertices(),
                      app.mRoomMeshes[i]->getNumVertices())
                << i;
            // Every model batch draws with the room sphere's program.
            EXPECT_EQ(app.mModelBatches[i]->getGlslProg(), app.mRoomBatch->getGlslProg()) << i;
        }
    }
    // Shared programs.
    EXPECT_EQ(app.mFieldBatch->getGlslProg(), app.mExtraFieldBatch->getGlslProg());
    EXPECT_EQ(app.mZeroSphereBatch->getGlslProg(), app.mColorRectBatch->getGlslProg());
    EXPECT_EQ(app.mZeroSphereBatch->getGlslProg(), app.mColorSphereBatch->getGlslProg());
    EXPECT_NE(app.mRoomBatch->getGlslProg(), app.mFieldBatch->getGlslProg());

    // Instance buffers: default records (identity matrices) until the cube field first writes.
    struct Instances {
        const char* what;
        const kit::gl::VboRef& vbo;
        size_t records;
    };
    const Instances instances[] = {{"field", app.mInstanceVbo, 5000},
                                   {"extra field", app.mExtraInstanceVbo, 1}};
    const bl::InstanceMatrices identity;
    for (const Instances& in : instances) {
        ASSERT_TRUE(in.vbo) << in.what;
        // 100 bytes per record: four model-matrix columns of 16 bytes (0 to 63) and three
        // normal-matrix columns of 12 bytes (64 to 99).
        EXPECT_EQ(in.vbo->getSize(), in.records * 100) << in.what;
        EXPECT_EQ(in.vbo->getTarget(), GLenum(GL_ARRAY_BUFFER)) << in.what;
        EXPECT_EQ(in.vbo->getUsage(), GLenum(GL_DYNAMIC_DRAW)) << in.what;
        const auto bytes = bufferBytes(*in.vbo);
        ASSERT_EQ(bytes.size(), in.records * 100) << in.what;
        size_t different = 0;
        for (size_t r = 0; r < in.records; ++r)
            different += std::memcmp(bytes.data() + r * 100, &identity, 100) != 0;
        EXPECT_EQ(different, 0u) << in.what;
    }

    // The instanced batches read the records per instance: model matrix in four columns at
    // offsets 0 to 48, normal matrix in three at 64 to 88, stride 100, divisor 1.
    struct Instanced {
        const char* what;
        const BatchRef& batch;
        const kit::gl::VboRef& vbo;
    };
    const Instanced instanced[] = {{"field", app.mFieldBatch, app.mInstanceVbo},
                                   {"extra field", app.mExtraFieldBatch, app.mExtraInstanceVbo},
                                   {"extra field shadow", app.mExtraFieldShadowBatch, app.mExtraInstanceVbo}};
    for (const Instanced& in : instanced) {
        const auto& program = *in.batch->getGlslProg();
        // A matrix attribute takes one location per column, so column c sits at model + c, 16 * c
        // bytes into the record.
        const GLint model = program.getAttribLocation("vInstanceModelMatrix");
        ASSERT_GE(model, 0) << in.what;
        std::vector<std::pair<GLint, size_t>> columns;
        for (int c = 0; c < 4; ++c)
            columns.push_back({model + c, size_t(16 * c)});
        const GLint normal = program.getAttribLocation("vInstanceNormalMatrix");
        // The normal-matrix columns are checked only where the program has that attribute, at
        // offsets 64, 76 and 88; the field program must have it, as the last check requires.
        if (normal >= 0)
            for (int c = 0; c < 3; ++c)
                columns.push_back({normal + c, size_t(64 + 12 * c)});
        for (const auto& [location, offset] : columns) {
            const AttribState s = attribState(*in.batch, location);
            EXPECT_TRUE(s.enabled) << in.what << " " << location;
            EXPECT_EQ(s.divisor, 1) << in.what << " " << location;
            EXPECT_EQ(s.stride, 100) << in.what << " " << location;
            EXPECT_EQ(s.offset, offset) << in.what << " " << location;
            // The shadow batch must read the extra field's instance buffer, not one of its own.
            EXPECT_EQ(GLuint(s.buffer), in.vbo->getId()) << in.what << " " << location;
        }
    }
    EXPECT_GE(app.mFieldBatch->getGlslProg()->getAttribLocation("vInstanceNormalMatrix"), 0);
}

} // namespace
