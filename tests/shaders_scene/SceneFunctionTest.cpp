// Functions inside the scene texts, read back at chosen points: each text is built with its own
// main renamed and a probe main that writes one function's value, and the value is compared with
// the formula the scene is made of, computed here.
#include <cmath>
#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "tests/shaders_engine/ShaderHarness.h"
#include "tests/support/GlTestContext.h"

namespace {
using namespace shadertest;

constexpr int kForest = 78, kRedValley = 82, kMagma = 87;

// The scene text `id` with `probe` as its entry point.
std::unique_ptr<Program> probeProgram(int id, const std::string& probe) {
    std::string text = engineText(id);
    const size_t at = text.find("void main()");
    if (at == std::string::npos)
        return nullptr;
    text.replace(at, 11, "void sceneMain()");
    text += "\nuniform vec3 uProbeA;\nuniform vec3 uProbeB;\nuniform float uProbeC;\n" + probe;
    return std::make_unique<Program>(engineText(66), text, Defines{{"TEX_COORD", ""}});
}

// Draws the probe into one float pixel and reads it back.
glm::vec4 readProbe(const Program& program) {
    Target target(1, 1, {{GL_RGBA32F, GL_RGBA, GL_FLOAT}}, false);
    target.clear(glm::vec4(-7.0f));
    drawFullScreen(program);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return target.readFloat(0)[0];
}

// Lattice hash of the terrain scenes, in single precision like the texts.
double hash1(float n) {
    auto fract = [](float x) { return x - std::floor(x); };
    return double(fract(n * 17.0f * fract(n * 0.3183099f)));
}

// 3-D value noise in -1..1 with its gradient: quintic weights over the eight lattice values.
glm::dvec4 noised(const glm::dvec3& x) {
    const glm::dvec3 p = glm::floor(x), w = x - p;
    const glm::dvec3 u = w * w * w * (w * (w * 6.0 - 15.0) + 10.0);
    const glm::dvec3 du = 30.0 * w * w * (w * (w - 2.0) + 1.0);
    const float n = float(p.x) + 317.0f * float(p.y) + 157.0f * float(p.z);
    double value = 0;
    glm::dvec3 grad(0.0);
    for (int c = 0; c < 8; ++c) {
        const glm::ivec3 corner(c & 1, (c >> 1) & 1, (c >> 2) & 1);
        const double h = hash1(n + float(corner.x + 317 * corner.y + 157 * corner.z));
        glm::dvec3 weight, slope;
        for (int i = 0; i < 3; ++i) {
            weight[i] = corner[i] ? u[i] : 1.0 - u[i];
            slope[i] = corner[i] ? du[i] : -du[i];
        }
        value += h * weight.x * weight.y * weight.z;
        grad += h * glm::dvec3(slope.x * weight.y * weight.z, weight.x * slope.y * weight.z,
                               weight.x * weight.y * slope.z);
    }
    return {-1.0 + 2.0 * value, 2.0 * grad};
}

// The 7-octave fBm with derivatives: lacunarity 1.92, gain 0.5, octave matrix m3; the gradient
// of every octave is carried back through the inverse matrices.
glm::dvec4 fbmd8(glm::dvec3 x) {
    const glm::dmat3 m3(0.0, 0.8, 0.6, -0.8, 0.36, -0.48, -0.6, -0.48, 0.64);
    const glm::dmat3 m3i = glm::inverse(m3);
    double a = 0, b = 0.5;
    glm::dvec3 d(0.0);
    glm::dmat3 m(1.0);
    for (int i = 0; i < 7; ++i) {
        const glm::dvec4 n = noised(x);
        a += b * n.x;
        d += b * (m * glm::dvec3(n.y, n.z, n.w));
        b *= 0.5;
        x = 1.92 * (m3 * x);
        m = 1.92 * m3i * m;
    }
    return {a, d};
}

class SceneFunction : public bltest::GlTest {
  protected:
    void SetUp() override {
        bltest::GlTest::SetUp();
        resetState();
    }
};

TEST_F(SceneFunction, TerrainFbmSumsTheDerivativesOfAllSevenOctaves) {
    const glm::dvec3 points[] = {{0.37, -0.21, 0.53}, {-0.44, 0.12, 0.08}, {0.05, 0.61, -0.29}};
    for (int id : {kForest, kRedValley}) {
        SCOPED_TRACE("FRAG " + std::to_string(id));
        auto program = probeProgram(id, "void main() { m3i = inverse(m3); oColor = fbmd_8(uProbeA); }");
        ASSERT_TRUE(program && program->ok()) << (program ? program->log() : "no main");
        for (const glm::dvec3& p : points) {
            program->set("uProbeA", glm::vec3(p));
            const glm::vec4 got = readProbe(*program);
            const glm::dvec4 want = fbmd8(glm::dvec3(glm::vec3(p)));
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], want[k], 0.02 * std::max(1.0, std::abs(want[k])))
                    << "component " << k << " at " << p.x << "," << p.y << "," << p.z;
        }
    }
}

// The cloud slab is one model in both terrain scenes: over a short stretch of cloud (where the two
// scenes' fogs are nil) they light and composite it alike.
TEST_F(SceneFunction, BothTerrainScenesShadeTheCloudSlabAlike) {
    // A start inside the slab where the cloud is dense: density 2 n + shape - 1.3, shape 1 at y 10.
    glm::vec3 ro(0.0f, 10.0f, 0.0f);
    double best = -1.0;
    for (float x = 0.0f; x < 4000.0f; x += 37.0f) {
        const glm::dvec3 q = glm::dvec3(x, 10.0, 0.0) * 0.003 * glm::dvec3(0.6) - glm::dvec3(0.1, 1.9, 0.8);
        const double density = 2.0 * fbmd8(q).x - 0.3;
        if (density > best) {
            best = density;
            ro.x = x;
        }
    }
    ASSERT_GT(best, 0.05) << "no dense cloud found";
    const glm::vec3 rd = glm::normalize(glm::vec3(1.0f, 0.01f, 0.3f));
    auto program =
        probeProgram(kForest, "void main() { sunDir = vec3(0.624695, 0.468521, -0.624695);"
                              " m3i = inverse(m3); oColor = renderClouds(uProbeA, uProbeB, uProbeC); }");
    auto valley = probeProgram(kRedValley, "void main() { T = iGlobalTime; m3i = inverse(m3);"
                                           " oColor = renderClouds(uProbeA, uProbeB, uProbeC); }");
    ASSERT_TRUE(program && program->ok()) << program->log();
    ASSERT_TRUE(valley && valley->ok()) << valley->log();
    glm::vec4 got[2];
    int i = 0;
    for (Program* p : {program.get(), valley.get()}) {
        p->set("iGlobalTime", 0.0f);
        p->set("iCloudParam", 0.0f);
        p->set("uProbeA", ro);
        p->set("uProbeB", rd);
        p->set("uProbeC", 2.0f);
        got[i++] = readProbe(*p);
    }
    EXPECT_GT(got[0].a, 0.05f) << "the stretch holds no cloud";
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[1][k], got[0][k], 1e-3f + 0.01f * got[0][k]) << "component " << k;
}

// Magma's frame values as its main sets them, for a still sea (no waves) at time 0.
const char* const kMagmaFrame = "T = 0.0; waveSize = 0.0; waveHeight = 0.0; waveSpeed = 0.0;"
                                " lightDir = normalize(posLight);";

// With no waves the sea is the plane y = 0 and the shore (lifted by a high channel 4) lies far
// away: sphere tracing a grazing ray closes in on the plane by a constant factor per step, so the
// distance where it stops tells the surface epsilon (0.05).
TEST_F(SceneFunction, MagmaCountsAHitAtItsSurfaceEpsilon) {
    auto program = probeProgram(kMagma, std::string("void main() { ") + kMagmaFrame +
                                            " oColor = vec4(castRay(uProbeA, uProbeB)); }");
    ASSERT_TRUE(program && program->ok()) << program->log();
    const float high[4] = {1000.0f, 1000.0f, 1000.0f, 1.0f};
    Texture shore(1, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, high);
    shore.bind(4);
    program->set("iChannel4", 4);
    program->set("posLight", glm::vec3(0, 1, 0));
    const glm::vec3 ro(0.0f, 1.0f, 0.0f), rd = glm::normalize(glm::vec3(1.0f, -0.1f, 0.0f));
    program->set("uProbeA", ro);
    program->set("uProbeB", rd);
    double t = 0;
    for (int i = 0; i < 128; ++i) {
        const double d = ro.y + t * rd.y;
        if (d < 0.05)
            break;
        t += d;
    }
    EXPECT_NEAR(readProbe(*program).x, t, 1e-3);
}

// The bump of a normal is its strength times the texture's slope: 30 on the sea.
TEST_F(SceneFunction, MagmaBumpsTheNormalByTheFullStrength) {
    auto program = probeProgram(kMagma, "void main() { oColor = vec4(bumpXZ(vec3(0.0, 1.0, 0.0), uProbeA.xy,"
                                        " 0.1, uProbeC), 0.0); }");
    ASSERT_TRUE(program && program->ok()) << program->log();
    // A grey ramp rising by 1 per unit of u between the texel centres (u 0.25 to 0.75).
    const float ramp[8] = {0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 1};
    Texture detail(2, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, ramp, GL_LINEAR);
    detail.bind(1);
    program->set("iChannel1", 1);
    program->set("uProbeA", glm::vec3(0.3f, 0.5f, 0.0f));
    for (float strength : {30.0f, 0.1f}) {
        program->set("uProbeC", strength);
        const glm::vec3 want = glm::normalize(glm::vec3(-strength, 1.0f, 0.0f));
        const glm::vec4 got = readProbe(*program);
        EXPECT_NEAR(got.x, want.x, 0.01f) << strength;
        EXPECT_NEAR(got.y, want.y, 0.01f) << strength;
        EXPECT_NEAR(got.z, 0.0f, 1e-4f) << strength;
    }
}

// Ground lit by the sky alone (the light straight below, so no diffuse, sun or specular): the
// albedo times 75 % of the sky along the normal. Straight up the sky is its upper gradient colour.
TEST_F(SceneFunction, MagmaGroundTakesThreeQuartersOfTheSkyAsAmbient) {
    auto program = probeProgram(kMagma, std::string("void main() { ") + kMagmaFrame +
                                            " oColor = vec4(groundColor(vec3(0.0), vec3(0.0, -1.0, 0.0),"
                                            " vec3(0.0, 1.0, 0.0)), 0.0); }");
    ASSERT_TRUE(program && program->ok()) << program->log();
    const float white[4] = {1, 1, 1, 1};
    Texture albedo(1, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, white);
    albedo.bind(1);
    albedo.bind(4);
    program->set("iChannel1", 1);
    program->set("iChannel4", 4);
    program->set("posLight", glm::vec3(0, -1, 0));
    const glm::vec3 ground(0.5f, 0.6f, 0.7f);
    program->set("colora", ground);
    program->set("colorb", glm::vec3(1.0f));
    program->set("scale", glm::vec3(0.0f));
    const glm::vec3 want = ground * 0.75f * glm::vec3(0.55f, 0.6f, 0.7f);
    const glm::vec4 got = readProbe(*program);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-4f) << "component " << k;
}

} // namespace
