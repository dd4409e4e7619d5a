// The G-buffer programs write the renderer's layout, and the normal encoding round-trips.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "tests/shaders_engine/ShaderHarness.h"
#include "tests/support/GlTestContext.h"

namespace {
using namespace shadertest;

// The encoding as the renderer describes it, with the view axis encoded along +x.
glm::vec2 packReference(const glm::vec3& v) {
    // The xy part gives the direction and sqrt(0.5 - 0.5 z) gives the radius: 0 at z = 1 and 1 at
    // z = -1. The result is then mapped from [-1, 1] to [0, 1]. For example, (0, 0, 1) becomes
    // (0.5, 0.5).
    glm::vec2 xy(v.x, v.y);
    float l = glm::length(xy);
    // A normal along the view axis has no xy direction, so +x is used. (0, 0, -1) then packs to
    // (1, 0.5), and +z packs to the centre because its radius is 0 anyway.
    glm::vec2 direction = l > 0.0f ? xy / l : glm::vec2(1.0f, 0.0f);
    return direction * std::sqrt(0.5f - 0.5f * v.z) * 0.5f + 0.5f;
}

// Each channel is checked on its own, so a failure names the channel that differs.
void expectNear(const glm::vec4& got, const glm::vec4& want, float tolerance, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

// resetState runs after the base SetUp, so every case starts with blending, depth test and culling
// off, unit 0 active and the default framebuffer bound.
class EngineGBuffer : public bltest::GlTest {
  protected:
    void SetUp() override {
        bltest::GlTest::SetUp();
        resetState();
    }
};

// `defines` are compiled into the program. `instanced` selects the per-instance matrix attributes
// instead of the ciNormalMatrix uniform, and it also changes the expected normal's sign and the
// triangle's scale.
struct GBufferCase {
    const char* name;
    Defines defines;
    bool instanced;
};

// One triangle whose texture coordinate is (p + 1) / 2 at each pre-transform position p covers
// the target (or, scaled by the instance matrix, part of it); every pixel is checked against the
// four attachments and the depth.
TEST_F(EngineGBuffer, OneTriangleFillsTheFourAttachments) {
    const int kSize = 32;
    const unsigned char texels[16] = {255, 128, 0,   255, 0,   255, 64,  255,
                                      32,  64,  255, 255, 255, 255, 255, 128};
    // Nearest filtering and repeat wrap make every sample exactly one of the four texels, even
    // where the scaled coordinate goes past 1.
    Texture texture(2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texels, GL_NEAREST, GL_REPEAT);
    const glm::vec3 color(0.5f, 0.25f, 1.0f);
    const glm::vec3 normal = glm::normalize(glm::vec3(0.3f, -0.5f, 0.8f));
    const glm::mat3 rotation(glm::rotate(glm::mat4(1.0f), 0.5f, glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f))));
    // The texel expectation below multiplies uv by kTexSize before indexing the 2-texel-wide
    // texture, so the pattern repeats kTexSize times across uv 0..1.
    const float kTexSize = 2.0f;
    const int kMaterial = 3;

    for (const GBufferCase& c :
         {GBufferCase{"room meshes", {{"INVERT_NORMAL", ""}}, false},
          GBufferCase{"instanced fields", {{"TEX_COORD", ""}, {"INSTANCED_MODEL", ""}}, true}}) {
        SCOPED_TRACE(c.name);
        // The four colour attachments are read back by the same indices below, and the last
        // argument adds a depth attachment.
        Target gbuffer(kSize, kSize,
                       {{GL_RGBA16, GL_RGBA, GL_FLOAT},
                        {GL_R8I, GL_RED_INTEGER, GL_BYTE},
                        {GL_RG16F, GL_RG, GL_FLOAT},
                        {GL_RG32F, GL_RG, GL_FLOAT}},
                       true);
        ASSERT_TRUE(gbuffer.complete());
        // Integer attachments are cleared to 0 and depth to 1 whatever colour is passed, so
        // uncovered pixels read material 0 and depth 1.
        gbuffer.clear(glm::vec4(0.0f));

        Program program(engineText(69), engineText(195), c.defines);
        ASSERT_TRUE(program.ok()) << program.log();
        // An identity MVP makes the positions clip coordinates directly; only the instance matrix
        // scales them.
        program.set("ciModelViewProjection", glm::mat4(1.0f));
        program.set("uMaterialId", kMaterial);
        program.set("texSize", kTexSize);
        program.set("color", color);
        program.set("iChannel0", 0);
        texture.bind(0);

        Mesh triangle;
        // The vertices (-1,-1), (3,-1) and (-1,3) form a triangle whose long edge x + y = 2 passes
        // through (1,1), so it covers the whole [-1,1] square. The texture coordinates equal (p +
        // 1) / 2 at each corner, for example (3 + 1) / 2 = 2.
        triangle.attrib(kPosition, 4, {-1, -1, 0.2f, 1, 3, -1, 0.2f, 1, -1, 3, 0.2f, 1});
        triangle.attrib(kTexCoord0, 2, {0, 0, 2, 0, 0, 2});
        triangle.attrib(
            kNormal, 3,
            {normal.x, normal.y, normal.z, normal.x, normal.y, normal.z, normal.x, normal.y, normal.z});
        float scale = 1.0f;
        // The room-mesh case compiles with INVERT_NORMAL, so its expected view normal is the
        // rotated normal negated. The instanced case uses it unnegated.
        glm::vec3 viewNormal = -(rotation * normal);
        if (c.instanced) {
            scale = 0.5f;
            // A scale of 0.5 shrinks the triangle so part of the target stays uncovered. The scale
            // applies to z too, which is why the expected depth depends on it.
            glm::mat4 model = glm::scale(glm::mat4(1.0f), glm::vec3(scale));
            const float* m = &model[0][0];
            const float* r = &rotation[0][0];
            // A mat4 attribute spans four consecutive locations, one column each, and a mat3 spans
            // three; divisor 1 gives every instance the same single matrix here.
            triangle.attrib(program.attrib("vInstanceModelMatrix"), 4, std::vector<float>(m, m + 16), 1, 4);
            triangle.attrib(program.attrib("vInstanceNormalMatrix"), 3, std::vector<float>(r, r + 9), 1, 3);
            viewNormal = rotation * normal;
        } else {
            program.set("ciNormalMatrix", rotation);
        }
        // bind sets the draw buffers and viewport before drawing.
        gbuffer.bind();
        glEnable(GL_DEPTH_TEST); // depth is written only while it is tested
        program.use();
        triangle.draw(GL_TRIANGLES, 3);
        glDisable(GL_DEPTH_TEST);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        auto albedo = gbuffer.readFloat(0);
        auto material = gbuffer.readInt(1);
        auto packed = gbuffer.readFloat(2);
        auto texCoord = gbuffer.readFloat(3);
        auto depth = gbuffer.readDepth();
        const glm::vec2 expectedNormal = packReference(glm::normalize(viewNormal));
        int covered = 0, uncovered = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // glReadPixels returns rows bottom-up, so row y = 0 is the bottom row, matching
                // NDC y = -1.
                size_t i = size_t(y * kSize + x);
                // This maps a pixel centre to NDC. Pixel 0 gives (0.5 / 32) * 2 - 1 = -0.96875.
                glm::vec2 ndc = (glm::vec2(x, y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
                // Dividing by the instance scale recovers the pre-transform position, which the
                // triangle's edges and texture coordinates are defined on.
                glm::vec2 p = ndc / scale;
                // Signed closeness to the triangle's edges: pixels right at an edge are skipped.
                float m = std::min({p.x + 1.0f, p.y + 1.0f, 2.0f - p.x - p.y});
                if (std::abs(m) < 0.15f)
                    continue;
                std::string where = "pixel " + std::to_string(x) + "," + std::to_string(y);
                if (m < 0.0f) {
                    ++uncovered;
                    EXPECT_EQ(material[i].r, 0) << where;
                    EXPECT_EQ(depth[i], 1.0f) << where;
                    continue;
                }
                ++covered;
                glm::vec2 uv = (p + 1.0f) * 0.5f;
                // For example, uv (0.3, 0.8) times 4 floors to (1, 3), and % 2 gives texel (1, 1),
                // which is bytes 12..15.
                glm::ivec2 texel = glm::ivec2(glm::floor(uv * kTexSize * 2.0f)) % 2;
                const unsigned char* t = texels + 4 * (texel.y * 2 + texel.x);
                // Multiplying by (color, 1) scales RGB by the uniform colour and keeps the texel's
                // own alpha.
                glm::vec4 expectedAlbedo =
                    glm::vec4(t[0], t[1], t[2], t[3]) / 255.0f * glm::vec4(color, 1.0f);
                expectNear(albedo[i], expectedAlbedo, 1e-3f, where + " albedo");
                EXPECT_EQ(material[i].r, kMaterial) << where;
                EXPECT_NEAR(packed[i].x, expectedNormal.x, 1e-3f) << where;
                EXPECT_NEAR(packed[i].y, expectedNormal.y, 1e-3f) << where;
                EXPECT_NEAR(texCoord[i].x, uv.x, 1e-4f) << where;
                EXPECT_NEAR(texCoord[i].y, uv.y, 1e-4f) << where;
                // Window depth is 0.5 + 0.5 * clip z. That gives 0.6 for the room mesh and 0.55
                // when the instance matrix halves z to 0.1.
                EXPECT_NEAR(depth[i], 0.5f + 0.5f * 0.2f * scale, 1e-6f) << where;
            }
            if (HasFailure())
                return; // one row of messages is enough
        }
        // The minimum counts stop the case from passing with every pixel skipped. Only the
        // instanced case is required to leave uncovered pixels.
        EXPECT_GT(covered, 50);
        if (c.instanced) {
            EXPECT_GT(uncovered, 20);
        }
    }
}

// The encoding of the G-buffer text, decoded by every text that unpacks normals, returns the
// normal; the view axis (both ways) included.
TEST_F(EngineGBuffer, PackThenUnpackReturnsTheNormal) {
    const std::vector<glm::vec3> normals = {
        {0, 0, 1},
        {0, 0, -1},
        {1, 0, 0},
        {0, 1, 0},
        {-1, 0, 0},
        {0.3f, -0.5f, 0.8f},
        {-0.7f, 0.2f, -0.4f},
        {0.001f, 0, 1},
        {0.05f, 0.02f, -1},
        {1, 1, 1},
        {-0.2f, -0.9f, 0.1f},
        {0.6f, 0.6f, -0.5f},
        {0, -0.003f, 1},
        {-1, -1, -0.01f},
    };
    const int count = int(normals.size());
    const std::string pack = extractBlock(engineText(195), "vec2 pack(vec3 v)");
    ASSERT_FALSE(pack.empty());

    for (int id : {196, 193, 185}) {
        SCOPED_TRACE("unpackNormal of FRAG " + std::to_string(id));
        const std::string unpack = extractBlock(engineText(id), "vec3 unpackNormal(vec2 e)");
        ASSERT_FALSE(unpack.empty());
        const std::string fragment = pack + "\n" + unpack + R"(
uniform vec3 uNormals[NUM_NORMALS];
layout(location = 0) out vec4 oRoundTrip;
layout(location = 1) out vec4 oPacked;
void main() {
    vec3 n = normalize(uNormals[int(gl_FragCoord.x)]);
    vec2 e = pack(n);
    oPacked = vec4(e, 0.0, 1.0);
    oRoundTrip = vec4(unpackNormal(e), 1.0);
}
)";
        Program program(engineText(66), fragment,
                        {{"TEX_COORD", ""}, {"NUM_NORMALS", std::to_string(count)}});
        ASSERT_TRUE(program.ok()) << program.log();
        program.set("uNormals", normals);
        Target target(count, 1, {{GL_RGBA32F, GL_RGBA, GL_FLOAT}, {GL_RGBA32F, GL_RGBA, GL_FLOAT}}, false);
        target.clear(glm::vec4(0.0f));
        drawFullScreen(program);
        auto roundTrip = target.readFloat(0);
        auto packed = target.readFloat(1);
        for (int i = 0; i < count; ++i) {
            glm::vec3 n = glm::normalize(normals[size_t(i)]);
            std::string what = "normal " + std::to_string(i);
            EXPECT_NEAR(roundTrip[size_t(i)].x, n.x, 1e-3f) << what;
            EXPECT_NEAR(roundTrip[size_t(i)].y, n.y, 1e-3f) << what;
            EXPECT_NEAR(roundTrip[size_t(i)].z, n.z, 1e-3f) << what;
            if (n.x != 0.0f || n.y != 0.0f) {
                glm::vec2 e = packReference(n);
                EXPECT_NEAR(packed[size_t(i)].x, e.x, 1e-5f) << what;
                EXPECT_NEAR(packed[size_t(i)].y, e.y, 1e-5f) << what;
            }
            EXPECT_GE(packed[size_t(i)].x, 0.0f) << what;
            EXPECT_LE(packed[size_t(i)].x, 1.0f) << what;
        }
        EXPECT_EQ(packed[0], glm::vec4(0.5f, 0.5f, 0.0f, 1.0f)); // +z: the centre of the encoding
    }
}

} // namespace
