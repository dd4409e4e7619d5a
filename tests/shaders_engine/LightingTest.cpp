// The lighting stage: the "Lights"/"Materials" records as the CPU lays them out, the light
// volumes and the screen-space shadow.
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "tests/shaders_engine/ShaderHarness.h"
#include "tests/support/GlTestContext.h"

namespace {
using namespace shadertest;

// Light 0 has zero intensity, which multiplies its whole contribution by 0, and it has zero
// volume. Lights 1 and 2 carry distinct values, so a misplaced field in the uniform layout shows
// up as a mismatch.
std::vector<LightRecord> testLights() {
    std::vector<LightRecord> lights(3);
    lights[0].diffuse = {0.9f, 0, 0, 1};
    lights[0].intensity = 0.0f;
    lights[0].radius = 0.4f;
    lights[0].volume = 0.0f;
    lights[1].position = {0.3f, -0.2f, -4.6f};
    lights[1].diffuse = {1.0f, 0.9f, 0.8f, 1};
    lights[1].specular = {0.6f, 0.7f, 0.8f, 1};
    lights[1].ambient = {0.3f, 0.3f, 0.3f, 1};
    lights[1].intensity = 0.9f;
    lights[1].radius = 0.2f;
    lights[1].volume = 2.0f;
    lights[1].mode = 7;
    lights[2].position = {-1.5f, 1.2f, -5.3f};
    lights[2].diffuse = {0.2f, 0.5f, 1.0f, 1};
    lights[2].intensity = 1.5f;
    lights[2].volume = 0.8f;
    return lights;
}

// Each field is scaled by the record index, so every material reads back differently; material 1
// is the one the lighting volume test's G-buffer names on every pixel.
std::vector<MaterialRecord> testMaterials() {
    std::vector<MaterialRecord> materials(4);
    for (int i = 0; i < 4; ++i) {
        materials[size_t(i)].shininess = 10.0f * float(i + 1);
        materials[size_t(i)].ambient.r = 0.1f * float(i);
        materials[size_t(i)].emissive.g = 0.2f * float(i);
        materials[size_t(i)].specular.b = 0.3f * float(i);
    }
    materials[1].ambient = {0, 0, 0, 1}; // only the attenuated terms remain
    materials[1].emissive = {0, 0, 0, 1};
    materials[1].specular = {0.5f, 0.5f, 0.5f, 1};
    materials[1].shininess = 20.0f;
    return materials;
}

class EngineLighting : public bltest::GlTest {
  protected:
    void SetUp() override {
        bltest::GlTest::SetUp();
        resetState();
    }
};

TEST_F(EngineLighting, BlocksReturnTheBytesOfTheCpuRecords) {
    const std::string text = engineText(196);
    std::string declarations;
    // The structs come first because the std140 blocks declare arrays of them.
    for (const char* head : {"struct Light {", "struct Material {", "layout(std140) uniform Lights {",
                             "layout(std140) uniform Materials {"})
        declarations += extractBlock(text, head) + "\n";
    // Column x selects the record. Row 0 reads position and intensity, row 1 reads radius, volume,
    // mode and specular.g, and row 2 reads a material. min clamps the fourth column to the last of
    // the three lights.
    const std::string fragment = declarations + R"(
out vec4 oColor;
void main() {
    int i = int(gl_FragCoord.x);
    if (gl_FragCoord.y < 1.0) {
        Light l = uLights[min(i, NUM_LIGHTS - 1)];
        oColor = vec4(l.position, l.intensity);
    } else if (gl_FragCoord.y < 2.0) {
        Light l = uLights[min(i, NUM_LIGHTS - 1)];
        oColor = vec4(l.radius, l.volume, float(l.mode), l.specular.g);
    } else {
        Material m = uMaterials[i];
        oColor = vec4(m.shininess, m.ambient.r, m.emissive.g, m.specular.b);
    }
}
)";
    Program program(engineText(66), fragment,
                    {{"TEX_COORD", ""}, {"NUM_LIGHTS", "3"}, {"NUM_MATERIALS", "4"}});
    ASSERT_TRUE(program.ok()) << program.log();
    std::vector<LightRecord> lights = testLights();
    std::vector<MaterialRecord> materials = testMaterials();
    UniformBuffer lightBuffer(lights, 0);
    UniformBuffer materialBuffer(materials, 1);
    // Each block is tied to the binding number given to its buffer.
    program.bindBlock("Lights", 0);
    program.bindBlock("Materials", 1);

    // The target is 4 by 3 to match the columns and rows above, and -1 clearing makes any pixel
    // left unwritten fail the comparison.
    Target target(4, 3, {{GL_RGBA32F, GL_RGBA, GL_FLOAT}}, false);
    target.clear(glm::vec4(-1.0f));
    drawFullScreen(program);
    auto out = target.readFloat(0);
    // Pixels are row-major, so light i appears at index i in row 0 and at 4 + i in row 1, and
    // material i at 8 + i in row 2.
    for (size_t i = 0; i < lights.size(); ++i) {
        EXPECT_EQ(out[i], glm::vec4(lights[i].position, lights[i].intensity)) << "light " << i;
        EXPECT_EQ(out[4 + i],
                  glm::vec4(lights[i].radius, lights[i].volume, float(lights[i].mode), lights[i].specular.g))
            << "light " << i;
    }
    for (size_t i = 0; i < materials.size(); ++i)
        EXPECT_EQ(out[8 + i], glm::vec4(materials[i].shininess, materials[i].ambient.r,
                                        materials[i].emissive.g, materials[i].specular.b))
            << "material " << i;

    // The lighting program itself sees the same layout.
    Program lighting(engineText(72), text, {{"NUM_MATERIALS", "4"}, {"NUM_LIGHTS", "3"}});
    ASSERT_TRUE(lighting.ok()) << lighting.log();
    // 240 = 3 * 80 and 320 = 4 * 80, so each std140 record takes 80 bytes, which the CPU record
    // layout must match.
    for (auto [block, size] : {std::pair{"Lights", 240}, std::pair{"Materials", 320}}) {
        GLint bytes = 0;
        glGetActiveUniformBlockiv(lighting.handle(), glGetUniformBlockIndex(lighting.handle(), block),
                                  GL_UNIFORM_BLOCK_DATA_SIZE, &bytes);
        EXPECT_EQ(bytes, size) << block;
    }
}

// The reference of one light's contribution at a view-space point, from the lighting rules.
glm::vec4 referenceLight(const LightRecord& light, const MaterialRecord& material, const glm::mat4& view,
                         const glm::vec3& P, const glm::vec3& N, const glm::vec4& albedo) {
    // The light's position is moved into view space; L becomes the unit vector from P towards it
    // and d the distance.
    glm::vec3 L = glm::vec3(view * glm::vec4(light.position, 1.0f)) - P;
    float d = glm::length(L);
    L /= d;
    // The eye is at the view-space origin, so V points from P to the eye and H is the half vector
    // of L and V.
    glm::vec3 V = glm::normalize(-P);
    glm::vec3 H = glm::normalize(L + V);
    float NdotL = std::max(0.0f, glm::dot(N, L));
    float Ks = std::pow(std::max(0.0f, glm::dot(H, N)), material.shininess);
    // Ambient and emissive are left unattenuated; only the diffuse and specular terms are scaled
    // by att below.
    glm::vec4 Ia = light.ambient * material.ambient;
    glm::vec4 Id = NdotL * albedo * light.diffuse;
    glm::vec4 Ie = material.emissive;
    glm::vec4 Is = Ks * light.specular * material.specular;
    // att is 1 at d = 0 and falls to 0 as d reaches the volume, because the inner denominator goes
    // to 0. For d = 1 and volume 2: x = (1 / 0.75) / 2 + 1 = 1.667, so att = 0.36.
    float x = (d / (1.0f - (d / light.volume) * (d / light.volume))) / light.volume + 1.0f;
    float att = 1.0f / (x * x);
    // dir is the unit view ray through P, and q, the unit vector from the light towards P, makes
    // dot(q, q) - b * b equal to 1 - b². s is then smoothstepped between 0.005 and 1.
    glm::vec3 dir = P / glm::length(P);
    glm::vec3 q = -L;
    float b = glm::dot(dir, q);
    float s = 1.0f / std::sqrt(glm::dot(q, q) - b * b);
    s = glm::smoothstep(0.005f, 1.0f, s * (std::atan((s + b) * s) - std::atan(b * s)));
    glm::vec4 out = (Ia + att * (Id + Is) + Ie) * light.intensity;
    // The colour keeps 93% of the summed terms and adds a tint of the light's diffuse scaled by s.
    // Alpha is 1 for each light in reach, so the summed alpha counts the lights.
    glm::vec3 rgb = glm::vec3(out) * ((1.0f - 0.07f) + 2.5f * glm::vec3(light.diffuse) * s * 0.07f);
    return glm::vec4(rgb, 1.0f);
}

// All lights drawn in one instanced draw over a G-buffer that holds a wall facing the camera:
// each pixel within a light's reach gets that light's contribution (falling to 0 at the reach),
// pixels beyond every reach get nothing, and the inert light 0 adds nothing anywhere.
TEST_F(EngineLighting, LightVolumesAddEachLightWithinItsReachOnly) {
    const int kSize = 64;
    const float kNear = 0.1f, kFar = 100.0f, kWall = 5.0f;
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 1.0f, kNear, kFar);
    // Looking straight down -z with +y up, the view matrix is only a translation by (-1, -0.5,
    // -2).
    const glm::mat4 view = glm::lookAt(glm::vec3(1, 0.5f, 2), glm::vec3(1, 0.5f, -3), glm::vec3(0, 1, 0));
    const glm::mat4 viewInverse = glm::inverse(view);

    std::vector<LightRecord> lights = testLights();
    for (LightRecord& l : lights) // the test positions are given in view space
        l.position = glm::vec3(viewInverse * glm::vec4(l.position, 1.0f));
    // Light 0 sits at the centre of the wall, so its zero intensity is what keeps the wall dark
    // there.
    lights[0].position =
        glm::vec3(viewInverse * glm::vec4(0, 0, -kWall, 1)); // would light the wall if it could
    std::vector<MaterialRecord> materials = testMaterials();
    UniformBuffer lightBuffer(lights, 0);
    UniformBuffer materialBuffer(materials, 1);

    // This is the window depth of the wall plane at view z = -5; every pixel of the G-buffer gets
    // this depth.
    glm::vec4 clip = proj * glm::vec4(0, 0, -kWall, 1);
    const float wallDepth = clip.z / clip.w * 0.5f + 0.5f;
    const glm::vec4 albedo(0.8f, 0.6f, 0.4f, 1.0f);
    const size_t n = size_t(kSize * kSize);
    std::vector<glm::vec4> albedoData(n, albedo);
    // Material id 1 everywhere makes materials[1] the only material used.
    std::vector<int8_t> materialData(n, 1);
    // (0.5, 0.5) is what packReference gives for +z.
    std::vector<glm::vec2> normalData(n, glm::vec2(0.5f)); // facing the camera
    std::vector<float> depthData(n, wallDepth);
    Texture albedoTex(kSize, kSize, GL_RGBA32F, GL_RGBA, GL_FLOAT, albedoData.data());
    Texture materialTex(kSize, kSize, GL_R8I, GL_RED_INTEGER, GL_BYTE, materialData.data());
    Texture normalTex(kSize, kSize, GL_RG16F, GL_RG, GL_FLOAT, normalData.data());
    Texture depthTex(kSize, kSize, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, depthData.data());
    albedoTex.bind(0);
    materialTex.bind(1);
    normalTex.bind(2);
    depthTex.bind(4);

    Program program(engineText(72), engineText(196), {{"NUM_MATERIALS", "4"}, {"NUM_LIGHTS", "3"}});
    ASSERT_TRUE(program.ok()) << program.log();
    program.bindBlock("Lights", 0);
    program.bindBlock("Materials", 1);
    program.set("uSamplerAlbedo", 0);
    program.set("uSamplerMaterial", 1);
    program.set("uSamplerNormal", 2);
    program.set("uSamplerDepth", 4);
    program.set("uOffset", glm::vec2(0.0f));
    program.set("uWindowSize", glm::vec2(float(kSize)));
    program.set("ciModelViewProjection", proj * view);
    program.set("uProjMatrixInverse", glm::inverse(proj));
    // This is the same (A, B) pair used below to turn a window depth d back into distance as B /
    // (d - A).
    program.set("uProjectionParams", glm::vec2(kFar / (kFar - kNear), -kFar * kNear / (kFar - kNear)));
    program.set("uViewMatrix", view);

    // The cube with corners at +-1, as triangles.
    std::vector<float> cube;
    // Each face is split into the triangles (0,1,2) and (0,2,3), which gives the 36 vertices
    // drawn.
    const int faces[6][4][3] = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
                                {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
                                {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
                                {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
                                {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 0, 2, 3})
            cube.insert(cube.end(), {float(f[k][0]), float(f[k][1]), float(f[k][2]), 1.0f});
    Mesh mesh;
    mesh.attrib(kPosition, 4, cube);

    Target accum(kSize, kSize, {{GL_RGBA32F, GL_RGBA, GL_FLOAT}}, false);
    accum.clear(glm::vec4(0.0f));
    glEnable(GL_BLEND);
    // Each light's instance is added on top of the others, weighted by its alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_CULL_FACE);
    // Culling front faces draws the back faces of each convex volume, so a pixel inside its
    // projection is shaded once, even when the camera is inside the volume.
    glCullFace(GL_FRONT);
    program.use();
    // One instance is drawn per light.
    mesh.draw(GL_TRIANGLES, 36, int(lights.size()));
    // This turns blending and culling back off and binds the default framebuffer; readFloat binds
    // its own read framebuffer.
    resetState();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    auto out = accum.readFloat(0);

    const glm::mat4 projInverse = glm::inverse(proj);
    // With the pair above this gives 5, the distance from the camera to the wall.
    const float linear = (-kFar * kNear / (kFar - kNear)) / (wallDepth - kFar / (kFar - kNear));
    int lit = 0, dark = 0, nearReach = 0;
    float peak = 0.0f, edge = 0.0f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            glm::vec2 uv = (glm::vec2(x, y) + 0.5f) / float(kSize);
            // For a perspective matrix, the inverse applied to (ndc, 0, 1) has xyz equal to (x /
            // P00, y / P11, -1). Scaling by the distance therefore puts P on the wall plane z =
            // -5.
            glm::vec3 P = glm::vec3(projInverse * glm::vec4(uv * 2.0f - 1.0f, 0.0f, 1.0f)) * linear;
            glm::vec4 expected(0.0f);
            bool ambiguous = false;
            float reach1 = 0.0f;
            for (size_t l = 1; l < lights.size(); ++l) {
                float d = glm::length(glm::vec3(view * glm::vec4(lights[l].position, 1.0f)) - P);
                // Pixels within 1e-3 of any light's reach are skipped, since in or out there can
                // go either way.
                ambiguous |= std::abs(d - lights[l].volume) < 1e-3f;
                if (d < lights[l].volume)
                    expected += referenceLight(lights[l], materials[1], view, P, glm::vec3(0, 0, 1), albedo);
                if (l == 1)
                    reach1 = d / lights[l].volume;
            }
            if (ambiguous)
                continue;
            const glm::vec4& got = out[size_t(y * kSize + x)];
            std::string where = "pixel " + std::to_string(x) + "," + std::to_string(y);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], expected[c], 1e-3f * std::max(1.0f, std::abs(expected[c])))
                    << where << " channel " << c;
            (expected.a > 0.0f ? lit : dark)++;
            // Summed alpha equal to 1 with light 1 in reach means only light 1 lights the pixel;
            // peak and edge are gathered from those pixels alone.
            if (expected.a == 1.0f && reach1 < 1.0f) {
                peak = std::max(peak, got.r);
                if (reach1 > 0.97f) {
                    edge = std::max(edge, got.r);
                    ++nearReach;
                }
            }
        }
        if (HasFailure())
            return; // one row of messages is enough
    }
    EXPECT_GT(lit, 500);
    EXPECT_GT(dark, 500);
    EXPECT_GT(nearReach, 5);
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(edge, 0.01f * peak); // the contribution has fallen to nearly nothing at the reach
}

// Alphas are the expected output for each half of the target, with RGB always 0.
struct ShadowCase {
    const char* name;
    float wall;      // distance of the wall in front of the camera
    float leftMap;   // shadow-map depth over the left half
    float rightMap;  // and over the right half
    float leftAlpha; // expected darkening
    float rightAlpha;
};

// The shadow camera sits where the main camera is, so each pixel compares its own depth with
// the shadow map at its own place; all 16 taps lit give alpha 0, none lit alpha 0.5.
TEST_F(EngineLighting, ShadowStageDarkensWhereNoTapIsLit) {
    const int kSize = 64;
    const float kNear = 0.01f, kFar = 4000.0f;
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 1.0f, kNear, kFar);
    Program program(engineText(66), engineText(197), {});
    ASSERT_TRUE(program.ok()) << program.log();
    program.set("uSampler", 0);
    program.set("uSamplerDepth", 1);
    program.set("uOffset", glm::vec2(0.0f));
    program.set("uWindowSize", glm::vec2(float(kSize)));
    program.set("uProjMatrixInverse", glm::inverse(proj));
    program.set("uProjectionParams", glm::vec2(kFar / (kFar - kNear), -kFar * kNear / (kFar - kNear)));
    // An identity inverse view together with uProjView = proj places the shadow camera exactly at
    // the main camera.
    program.set("uProjView", proj);
    program.set("uViewMatrixInverse", glm::mat4(1.0f));

    for (const ShadowCase& c :
         {ShadowCase{"nothing in front of the wall", 20.0f, 1.0f, 1.0f, 0.0f, 0.0f},
          ShadowCase{"an occluder everywhere", 20.0f, 0.5f, 0.5f, 0.5f, 0.5f},
          ShadowCase{"an occluder over the right half", 20.0f, 1.0f, 0.5f, 0.0f, 0.5f},
          ShadowCase{"wall within a unit of the shadow eye", 0.5f, 0.1f, 0.1f, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.name);
        glm::vec4 clip = proj * glm::vec4(0, 0, -c.wall, 1);
        std::vector<float> depth(size_t(kSize * kSize), clip.z / clip.w * 0.5f + 0.5f);
        std::vector<float> map(size_t(kSize * kSize));
        for (int i = 0; i < kSize * kSize; ++i)
            map[size_t(i)] = (i % kSize) < kSize / 2 ? c.leftMap : c.rightMap;
        Texture depthTex(kSize, kSize, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        // Linear filtering with compare mode set makes each lookup a depth comparison against the
        // map rather than a raw read.
        Texture shadowMap(kSize, kSize, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, map.data(),
                          GL_LINEAR);
        shadowMap.parameter(GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        shadowMap.bind(0);
        depthTex.bind(1);

        Target target(kSize, kSize, {{GL_RGBA32F, GL_RGBA, GL_FLOAT}}, false);
        // Clearing to 1 makes any pixel the program leaves unwritten fail the exact comparison.
        target.clear(glm::vec4(1.0f));
        drawFullScreen(program);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        auto out = target.readFloat(0);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // This skips columns 30 to 33, whose centres lie within 2 pixels of the border.
                if (std::abs(x + 0.5f - kSize / 2.0f) < 2.0f)
                    continue; // taps straddle the border between the halves
                const glm::vec4& got = out[size_t(y * kSize + x)];
                float want = x < kSize / 2 ? c.leftAlpha : c.rightAlpha;
                // An exact comparison that stops at the first differing pixel, so a whole frame of
                // failures isn't printed.
                ASSERT_EQ(got, glm::vec4(0, 0, 0, want)) << "pixel " << x << "," << y;
            }
        }
    }
}

} // namespace
