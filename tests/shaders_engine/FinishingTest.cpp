// The full-screen stages (ambient occlusion, bloom, light shafts, fog, depth of field, emissive,
// debug view, final pass) over constant inputs, where each has a closed-form result.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "tests/shaders_engine/ShaderHarness.h"
#include "tests/support/GlTestContext.h"

namespace {
using namespace shadertest;

// Picks the texture format constantTexture builds: float depth for Depth, signed 8-bit integer red
// for Id, and linearly filtered RGBA float for Color.
enum class Kind { Color, Depth, Id };

// One constant texture input: the sampler uniform it feeds, its texture unit, and its value, of
// which Depth and Id inputs use only x. Mipmapped inputs get a mip chain built from the same
// constant.
struct Input {
    const char* sampler;
    GLuint unit;
    Kind kind;
    glm::vec4 value;
    bool mipmapped = false;
};

// NaN fails every comparison, so the check loop tests for it with isnan and skips that channel.
const float kAny = std::numeric_limits<float>::quiet_NaN(); // a channel the case does not check

// One stage under test. outputSize is the side of the square target and inputSize the side of each
// input texture. The target is cleared to the clear colour before drawing, which is also the value
// the light-shaft occlusion case expects where the light is in front.
struct FullScreenCase {
    const char* name;
    int fragment;
    Defines defines;
    std::vector<Input> inputs;
    std::function<void(const Program&)> uniforms;
    glm::vec4 expected;
    int outputSize = 16;
    int inputSize = 16;
    glm::vec4 clear = glm::vec4(0.25f, 0.5f, 0.75f, 1.0f);
};

const Defines kTexCoord = {{"TEX_COORD", ""}};
const float kNear = 0.01f, kFar = 4000.0f;

glm::mat4 projection() {
    return glm::perspective(glm::radians(60.0f), 1.0f, kNear, kFar);
}
// The depth-linearising pair far/(far-near) and -far*near/(far-near), about 1.0000025 and
// -0.0100000025 with these planes.
glm::vec2 projectionParams() {
    return {kFar / (kFar - kNear), -kFar * kNear / (kFar - kNear)};
}
// Projects a point on the view axis and maps its NDC z from [-1, 1] to [0, 1]. At distance 5 this
// gives about 0.998, which is why the far wall sits so close to 1.
float windowDepth(float distance) {
    glm::vec4 clip = projection() * glm::vec4(0, 0, -distance, 1);
    return clip.z / clip.w * 0.5f + 0.5f;
}

// The bright pass on the host side: 0.733 times the sum of RGB through smoothstep(0.05, 0.6), then
// squared. For (0.2, 0.1, 0.1) the sum 0.4 gives 0.293, smoothstep about 0.414 and a factor of
// about 0.171. A dark 0.02 grey gives 0.044, which is below 0.05 and so goes to 0.
glm::vec4 brightPass(glm::vec4 c) {
    float bright = glm::smoothstep(0.05f, 0.6f, 0.733f * (c.r + c.g + c.b));
    return glm::vec4(glm::vec3(c) * bright * bright, c.a);
}

// Fog colour blends by depth and is scaled by clamp(d^200 * 0.033). At d = 0.99 that factor is
// about 0.134 * 0.033 = 0.0044, and at d = 1 nothing is added, so empty sky stays unfogged.
glm::vec4 fogged(glm::vec4 c, float d) {
    glm::vec3 fog = glm::mix(glm::vec3(1.0f, 0.95f, 1.0f), glm::vec3(0.0f, 0.8f, 0.95f), d) *
                    glm::clamp(std::pow(d, 200.0f) * 0.033f, 0.0f, 1.0f);
    return glm::vec4(glm::vec3(c) + (d < 1.0f ? fog : glm::vec3(0.0f)), c.a);
}

// The centre weight plus twice each of five side weights, about 0.5036. An even image through the
// blur then comes out times 1.7 * 0.5036, about 0.856.
const float kBloomWeights =
    0.086826196862124602f + 2.0f * (0.079358891804948081f + 0.060594058578763078f + 0.038650411513543079f +
                                    0.020595286319257878f + 0.009167927656011385f);

std::vector<FullScreenCase> cases() {
    // focus is the window depth at which kNear / (1 - depth), the camera distance the SAO depth
    // case checks, equals 7. That matches uFocalDepth in the depth-of-field case.
    const float wall = windowDepth(5.0f);
    const float focus = 1.0f - kNear / 7.0f;
    // Returns a uniform setter for stages that read uOffset and uWindowSize, so those cases share
    // one line.
    auto window = [](float size) {
        return [size](const Program& p) {
            p.set("uOffset", glm::vec2(0.0f));
            p.set("uWindowSize", glm::vec2(size));
        };
    };
    // Each entry gives the stage's name, fragment text, defines, constant inputs, uniform setter
    // and expected colour, followed optionally by the output size, input size and clear colour.
    // For example, the AO composite expects 0.6 - (1 - 0.8) = 0.4 red, and the SAO depth case
    // expects 0.01 / (1 - 0.99) = 1 on every channel.
    return {
        {"AO composite takes 1 - visibility from every channel",
         184,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {0.6f, 0.5f, 0.4f, 0.3f}},
          {"uSamplerAo", 1, Kind::Color, {0.8f, 0.5f, 0, 1}}},
         window(16),
         {0.4f, 0.3f, 0.2f, 1.0f}},
        {"HBAO on an open wall is fully visible",
         185,
         kTexCoord,
         {{"uSamplerDepth", 0, Kind::Depth, glm::vec4(wall)},
          {"uSamplerNormal", 1, Kind::Color, {0.5f, 0.5f, 0, 1}}},
         [](const Program& p) {
             // A normal of (0.5, 0.5) faces the camera, so an even wall finds no horizon. Red is
             // therefore 1, and green carries the wall's own depth as the key the blur reads.
             p.set("uProjMatrixInverse", glm::inverse(projection()));
             p.set("uProjectionParams", projectionParams());
         },
         {1.0f, wall, 0.0f, 1.0f}},
        {"HBAO blur keeps an even image and its depth key",
         186,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {0.7f, 0.9f, 0.3f, 0.2f}}},
         [](const Program& p) {
             // An even image gives every tap the same value, so red and green come back unchanged
             // while blue is written as 0 and alpha as 1.
             p.set("uAxis", glm::vec2(1, 0));
             p.set("uNear", kNear);
         },
         {0.7f, 0.9f, 0.0f, 1.0f}},
        {"SAO camera-space depth",
         189,
         kTexCoord,
         {{"uSamplerDepth", 0, Kind::Depth, glm::vec4(0.99f)}},
         [](const Program& p) { p.set("uNear", kNear); },
         glm::vec4(kNear / (1.0f - 0.99f))},
        {"SAO on an open wall is unoccluded",
         187,
         {},
         {{"uSampler", 0, Kind::Color, glm::vec4(2.0f), true}},
         [](const Program& p) {
             // k is cot 30 degrees, about 1.732, the [0][0] and [1][1] entries of the 60-degree
             // square projection. uProj packs -2 / (32k) for the 32-texel input of this case and
             // 1/k for the centred offset.
             float k = 1.0f / std::tan(glm::radians(30.0f));
             p.set("uProj", glm::vec4(-2.0f / (32.0f * k), -2.0f / (32.0f * k), 1.0f / k, 1.0f / k));
             // The input's constant 2.0 is the camera-space distance on every mip level, and green
             // comes back as that distance.
             p.set("uProjScale", 200.0f);
         },
         {1.0f, 2.0f, 0.0f, 1.0f},
         16,
         32},
        {"SAO blur copies the centre where the key is 1",
         188,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {0.3f, 1.0f, 0.6f, 0.2f}}},
         [](const Program& p) { p.set("uAxis", glm::ivec2(1, 0)); },
         {0.3f, 1.0f, 0.0f, 1.0f}},
        {"SAO blur keeps an even image",
         188,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {0.3f, 5.0f, 0.6f, 0.2f}}},
         [](const Program& p) { p.set("uAxis", glm::ivec2(0, 1)); },
         {0.3f, 5.0f, 0.0f, 1.0f}},
        {"bright-pass drops a dark pixel",
         192,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {0.02f, 0.02f, 0.02f, 0.7f}}},
         [](const Program&) {},
         {0.0f, 0.0f, 0.0f, 0.7f}},
        {"bright-pass keeps a bright pixel",
         192,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {1, 1, 1, 0.3f}}},
         [](const Program&) {},
         {1.0f, 1.0f, 1.0f, 0.3f}},
        {"bright-pass fades in above the threshold",
         192,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {0.2f, 0.1f, 0.1f, 1}}},
         [](const Program&) {},
         brightPass({0.2f, 0.1f, 0.1f, 1})},
        {"bloom blur scales an even image by its weights",
         190,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {0.5f, 0.4f, 0.2f, 1}}},
         [](const Program& p) { p.set("uAxis", glm::vec2(0, 1)); },
         glm::vec4(0.5f, 0.4f, 0.2f, 1) * 1.7f * kBloomWeights},
        {"bloom composite",
         191,
         kTexCoord,
         {{"uSamplerColor", 0, Kind::Color, {0.4f, 0.2f, 0.1f, 1}},
          {"uSamplerBloom", 1, Kind::Color, {0.2f, 0.6f, 0, 1}}},
         [](const Program& p) {
             // Red traces as 0.4 + 0.45 * (1.5 * 0.2 - 0.4) = 0.355, then times 1.7 gives 0.6035:
             // the colour is mixed 0.45 of the way towards the bloom scaled by kAttenuation, then
             // lifted by 1.7.
             p.set("kAttenuation", 1.5f);
             p.set("uPixel", glm::vec2(1.0f / 16.0f));
         },
         (glm::vec4(0.4f, 0.2f, 0.1f, 1) +
          0.45f * (glm::vec4(0.3f, 0.9f, 0, 1.5f) - glm::vec4(0.4f, 0.2f, 0.1f, 1))) *
             1.7f},
        {"light-shaft occlusion blackens where the scene hides the light",
         68,
         kTexCoord,
         {{"uSamplerDepth", 0, Kind::Depth, glm::vec4(0.5f)},
          {"uSamplerLightDepth", 1, Kind::Depth, glm::vec4(0.8f)}},
         [](const Program&) {},
         {0.0f, 0.0f, 0.0f, 1.0f}},
        {"light-shaft occlusion keeps the light image where it is in front",
         68,
         kTexCoord,
         {{"uSamplerDepth", 0, Kind::Depth, glm::vec4(0.9f)},
          {"uSamplerLightDepth", 1, Kind::Depth, glm::vec4(0.8f)}},
         [](const Program&) {},
         {0.25f, 0.5f, 0.75f, 1.0f}},
        {"light-shaft scattering of an even image",
         67,
         kTexCoord,
         {{"uSampler", 0, Kind::Color, {0.2f, 0.4f, 0.6f, 1}}},
         [window](const Program& p) {
             // An even image sampled along the ray towards the light still sums to the same
             // colour, scaled by 1.13.
             window(16)(p);
             p.set("uLightPosition", glm::vec2(0.3f, 0.7f));
         },
         glm::vec4(0.2f, 0.4f, 0.6f, 1) * 1.13f},
        {"light-shaft composite adds the rays",
         73,
         kTexCoord,
         {{"uSamplerColor", 0, Kind::Color, {0.1f, 0.2f, 0.3f, 0.4f}},
          {"uSamplerRay", 1, Kind::Color, {0.2f, 0.1f, 0, 0.9f}}},
         [](const Program& p) { p.set("uPixel", glm::vec2(1.0f / 16.0f)); },
         {0.3f, 0.3f, 0.3f, 0.4f}},
        {"fog adds nothing where the scene is empty",
         75,
         kTexCoord,
         {{"uSamplerDepth", 0, Kind::Depth, glm::vec4(1.0f)},
          {"uSamplerColor", 1, Kind::Color, {0.3f, 0.2f, 0.1f, 0.6f}}},
         window(16),
         {0.3f, 0.2f, 0.1f, 0.6f}},
        {"fog thickens towards the far plane",
         75,
         kTexCoord,
         {{"uSamplerDepth", 0, Kind::Depth, glm::vec4(0.99f)},
          {"uSamplerColor", 1, Kind::Color, {0.3f, 0.2f, 0.1f, 0.6f}}},
         window(16),
         fogged({0.3f, 0.2f, 0.1f, 0.6f}, 0.99f)},
        {"depth of field leaves a pixel in focus as it is",
         198,
         kTexCoord,
         {{"uSamplerDepth", 0, Kind::Depth, glm::vec4(focus)},
          {"uSamplerColor", 1, Kind::Color, {0.3f, 0.6f, 0.9f, 0.5f}}},
         [window](const Program& p) {
             // The depth input maps to distance 7, the focal depth, so colour is kept and alpha is
             // written as 1.
             window(16)(p);
             p.set("uAspect", 16.0f / 9.0f);
             p.set("uNear", kNear);
             p.set("uFocalDepth", 7.0f);
         },
         {0.3f, 0.6f, 0.9f, 1.0f}},
        {"emissive is the albedo times the material's emitted colour",
         194,
         {{"TEX_COORD", ""}, {"NUM_MATERIALS", "4"}},
         {{"uSamplerAlbedo", 0, Kind::Color, {0.5f, 0.6f, 0.7f, 0.9f}},
          {"uSamplerMaterial", 1, Kind::Id, glm::vec4(2)}},
         window(16),
         {0.5f, 0.3f, 0.175f, 0.4f}},
        {"emissive of an id past the materials reads the last one",
         194,
         {{"TEX_COORD", ""}, {"NUM_MATERIALS", "4"}},
         {{"uSamplerAlbedo", 0, Kind::Color, {0.5f, 0.6f, 0.7f, 0.9f}},
          {"uSamplerMaterial", 1, Kind::Id, glm::vec4(9)}},
         window(16),
         {0.1f, 0.12f, 0.14f, 0.5f}},
        {"AO view shows the visibility in grey",
         193,
         {{"TEX_COORD", ""}, {"NUM_MATERIALS", "4"}},
         {{"uSamplerAo", 4, Kind::Color, {0.35f, 0.9f, 0.1f, 0.2f}}},
         [](const Program& p) { p.set("uMode", 11); },
         {0.35f, 0.35f, 0.35f, 1.0f}},
    };
}

// Each test starts from reset state with a Materials buffer of four records. It is built with
// index 1, the same index the closed-form test passes to bindBlock.
class EngineFullScreen : public bltest::GlTest {
  protected:
    void SetUp() override {
        bltest::GlTest::SetUp();
        resetState();
        // The "Materials" block of the emissive and debug stages.
        std::vector<MaterialRecord> materials(4);
        // Albedo (0.5, 0.6, 0.7) times this emissive gives the (0.5, 0.3, 0.175) the id-2 emissive
        // case expects.
        materials[2].emissive = {1.0f, 0.5f, 0.25f, 0.8f};
        // An id of 9 lies past the four records and reads this last one: 0.5, 0.6 and 0.7 times
        // 0.2 give 0.1, 0.12 and 0.14.
        materials[3].emissive = {0.2f, 0.2f, 0.2f, 1.0f};
        mMaterials = std::make_unique<UniformBuffer>(materials, 1);
    }
    // Kept for the fixture's lifetime so the block stays valid through every draw of a test.
    std::unique_ptr<UniformBuffer> mMaterials;
};

// Fills size * size texels with one value. Id values are cast to int8, so they must fit in
// -128..127. A mipmapped input gets levels up to 5 with nearest-mipmap sampling, so coarser reads
// see the same constant.
std::unique_ptr<Texture> constantTexture(const Input& input, int size) {
    const size_t n = size_t(size * size);
    std::unique_ptr<Texture> t;
    if (input.kind == Kind::Depth) {
        std::vector<float> data(n, input.value.x);
        t = std::make_unique<Texture>(size, size, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT,
                                      data.data());
    } else if (input.kind == Kind::Id) {
        std::vector<int8_t> data(n, int8_t(input.value.x));
        t = std::make_unique<Texture>(size, size, GL_R8I, GL_RED_INTEGER, GL_BYTE, data.data());
    } else {
        std::vector<glm::vec4> data(n, input.value);
        t = std::make_unique<Texture>(size, size, GL_RGBA32F, GL_RGBA, GL_FLOAT, data.data(), GL_LINEAR);
    }
    if (input.mipmapped) {
        t->parameter(GL_TEXTURE_MAX_LEVEL, 5);
        t->parameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        t->generateMipmap();
    }
    return t;
}

TEST_F(EngineFullScreen, ConstantInputsGiveTheClosedFormResult) {
    for (const FullScreenCase& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + " (FRAG " + std::to_string(c.fragment) + ")");
        Program program(engineText(66), engineText(c.fragment), c.defines);
        ASSERT_TRUE(program.ok()) << program.log();
        // Holds every input texture until after the read-back, so none is released while the draw
        // still samples it.
        std::vector<std::unique_ptr<Texture>> textures;
        for (const Input& input : c.inputs) {
            textures.push_back(constantTexture(input, c.inputSize));
            textures.back()->bind(input.unit);
            program.set(input.sampler, int(input.unit));
        }
        // Bound for every case; only the emissive and debug stages declare the block.
        program.bindBlock("Materials", 1);
        c.uniforms(program);
        Target target(c.outputSize, c.outputSize, {{GL_RGBA32F, GL_RGBA, GL_FLOAT}}, false);
        target.clear(c.clear);
        drawFullScreen(program);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        auto out = target.readFloat(0);
        // Checks the first texel, the middle one and the last. For 16 x 16 the middle index is 128
        // + 8 = 136, row 8, column 8. The tolerance is 1e-4 times the larger of 1 and the expected
        // magnitude.
        for (size_t i : {size_t(0), out.size() / 2 + size_t(c.outputSize / 2), out.size() - 1}) {
            for (int ch = 0; ch < 4; ++ch) {
                if (std::isnan(c.expected[ch]))
                    continue;
                EXPECT_NEAR(out[i][ch], c.expected[ch], 1e-4f * std::max(1.0f, std::abs(c.expected[ch])))
                    << "pixel " << i << " channel " << ch;
            }
        }
    }
}

// The final pass: black bands below 18 % and from 80 % of the height, the graded picture between,
// and all of it black at "Fade" 0.
TEST_F(EngineFullScreen, FinalPassLetterboxesGradesAndFades) {
    // 360 rows make the band edges land on whole rows at pixel centres.
    const int kWidth = 64, kHeight = 360;
    Program program(engineText(66), engineText(74), kTexCoord);
    ASSERT_TRUE(program.ok()) << program.log();
    const glm::vec4 grey(0.5f, 0.5f, 0.5f, 0.3f);
    std::vector<glm::vec4> image(size_t(kWidth * kHeight), grey);
    Texture accum(kWidth, kHeight, GL_RGBA32F, GL_RGBA, GL_FLOAT, image.data(), GL_LINEAR);
    accum.bind(0);
    program.set("uSampler", 0);
    program.set("uPixel", glm::vec2(1.0f / kWidth, 1.0f / kHeight));
    program.set("iResolution", glm::vec3(kWidth, kHeight, 1.0f));

    for (float fade : {1.0f, 0.4f, 0.0f}) {
        SCOPED_TRACE("Fade " + std::to_string(fade));
        program.set("Fade", fade);
        Target target(kWidth, kHeight, {{GL_RGBA32F, GL_RGBA, GL_FLOAT}}, false);
        target.clear(glm::vec4(0.7f));
        drawFullScreen(program);
        auto out = target.readFloat(0);
        // An even image has no edge: the filter keeps it, and the green lift of the blend is
        // rejected as out of range, so only the grade changes it.
        const glm::vec4 graded =
            glm::vec4(0.5f * 0.48f, 0.5f * 0.7f, 0.5f * 0.68f, 1.0f) * glm::vec4(glm::vec3(fade), 1);
        for (int y = 0; y < kHeight; ++y) {
            // Tests each row's centre: row 64 gives 64.5 / 360 = 0.179 < 0.18 and is black, row 65
            // gives 0.182 and is picture, and row 288 gives 0.8014 >= 0.8 and is black again.
            bool band = (y + 0.5f) / kHeight < 0.18f || (y + 0.5f) / kHeight >= 0.80f;
            const glm::vec4 want = band ? glm::vec4(0, 0, 0, 1) : graded;
            for (int x : {0, kWidth / 2, kWidth - 1})
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(out[size_t(y * kWidth + x)][ch], want[ch], 1e-5f)
                        << "row " << y << " channel " << ch;
        }
        EXPECT_EQ(out[size_t(64 * kWidth)], glm::vec4(0, 0, 0, 1));  // last black row below the picture
        EXPECT_EQ(out[size_t(65 * kWidth)], graded);                 // first picture row
        EXPECT_EQ(out[size_t(288 * kWidth)], glm::vec4(0, 0, 0, 1)); // first black row above it
    }
}

} // namespace

namespace {

// HBAO over a step between two walls facing the camera: the farther wall is occluded next to
// the step by the nearer one; the nearer wall, and the farther wall away from the step, are not.
TEST_F(EngineFullScreen, HbaoOccludesTheFartherSideOfAStep) {
    const int kWidth = 256, kHeight = 16;
    // Aspect 2 matches the 256 x 16 target.
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 2.0f, kNear, kFar);
    auto depthAt = [&](float distance) {
        glm::vec4 clip = proj * glm::vec4(0, 0, -distance, 1);
        return clip.z / clip.w * 0.5f + 0.5f;
    };
    std::vector<float> depth(size_t(kWidth * kHeight));
    for (int i = 0; i < kWidth * kHeight; ++i)
        depth[size_t(i)] = (i % kWidth) < kWidth / 2 ? depthAt(5.0f) : depthAt(4.8f);
    // A camera-facing normal, the same encoding as in the open-wall case.
    std::vector<glm::vec2> normal(depth.size(), glm::vec2(0.5f));
    Texture depthTex(kWidth, kHeight, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    Texture normalTex(kWidth, kHeight, GL_RG16F, GL_RG, GL_FLOAT, normal.data());
    depthTex.bind(0);
    normalTex.bind(1);

    Program program(engineText(66), engineText(185), kTexCoord);
    ASSERT_TRUE(program.ok()) << program.log();
    program.set("uSamplerDepth", 0);
    program.set("uSamplerNormal", 1);
    program.set("uProjMatrixInverse", glm::inverse(proj));
    program.set("uProjectionParams", projectionParams());
    Target target(kWidth, kHeight, {{GL_RG32F, GL_RG, GL_FLOAT}}, false);
    target.clear(glm::vec4(0.0f));
    drawFullScreen(program);
    auto out = target.readFloat(0);
    // Reads red, the visibility, along the middle row.
    auto visibility = [&](int x) { return out[size_t(kHeight / 2 * kWidth + x)].r; };

    // Column 126 lies just left of the step, where the nearer wall rises beside it. Column 129 is
    // on the nearer wall, which nothing rises above.
    EXPECT_LT(visibility(kWidth / 2 - 2), 0.9f);          // farther wall, next to the step
    EXPECT_NEAR(visibility(kWidth / 2 + 1), 1.0f, 1e-5f); // nearer wall, next to the step
    EXPECT_NEAR(visibility(kWidth / 4), 1.0f, 1e-5f);     // farther wall, away from the step
    EXPECT_NEAR(visibility(3 * kWidth / 4), 1.0f, 1e-5f); // nearer wall, away from the step
    // Green holds the window depth of the farther wall at column 10, unchanged by occlusion.
    EXPECT_FLOAT_EQ(out[size_t(kHeight / 2 * kWidth + 10)].g, depthAt(5.0f)); // the blur's depth key
}

} // namespace

namespace {

// A floor (y = -1) meeting a back wall (z = -4) in front of the camera: both occlusion stages
// darken the crease between them and leave the open floor and the open wall alone.
struct Corner {
    static constexpr int kSize = 256;
    glm::mat4 proj = glm::perspective(glm::radians(60.0f), 1.0f, kNear, kFar);
    std::vector<float> depth, distance; // window depth; distance along the view axis
    std::vector<glm::vec2> normal;      // view-space normal as the G-buffer packs it
    float creaseV = 0;                  // the crease's texture coordinate up the picture

    // For each pixel, unprojects the far-plane point at the pixel centre to get a view ray. It
    // hits the floor only when the ray points down, hits the wall at -4 / ray.z, and keeps
    // whichever hit is nearer, storing its depth, its distance and its packed normal.
    Corner() {
        const glm::mat4 inverse = glm::inverse(proj);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                glm::vec4 far =
                    inverse * glm::vec4((x + 0.5f) / kSize * 2 - 1, (y + 0.5f) / kSize * 2 - 1, 1, 1);
                const glm::vec3 ray = glm::normalize(glm::vec3(far) / far.w);
                const float toFloor = ray.y < 0 ? -1.0f / ray.y : 1e9f, toWall = -4.0f / ray.z;
                const bool floor = toFloor < toWall;
                const glm::vec3 p = ray * (floor ? toFloor : toWall);
                const glm::vec3 n = floor ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
                glm::vec4 clip = proj * glm::vec4(p, 1);
                depth.push_back(clip.z / clip.w * 0.5f + 0.5f);
                distance.push_back(-p.z);
                const glm::vec2 dir = glm::normalize(glm::vec2(n));
                // Packs the normal's direction in xy scaled by sqrt(0.5 - 0.5 n.z) into [0, 1].
                // The floor normal (0, 1, 0) becomes (0.5, about 0.854).
                normal.push_back(dir * std::sqrt(0.5f - 0.5f * n.z) * 0.5f + 0.5f);
            }
        glm::vec4 crease = proj * glm::vec4(0, -1, -4, 1);
        // With cot 30 degrees about 1.732, the crease projects to y = -1.732 / 4, about -0.433, so
        // creaseV is about 0.283, row 72 of 256.
        creaseV = crease.y / crease.w * 0.5f + 0.5f;
    }
};

// Visibility (red) of an occlusion picture: the lowest along the crease and the means of the
// open floor (the bottom eighth) and the open wall (the top quarter), over the middle half.
struct Visibility {
    float crease = 1, floor = 0, wall = 0;
};
// Rows count from the bottom of the picture, so the bottom eighth is open floor and the top
// quarter open wall. The crease takes the minimum over the five rows within 2 of the crease row,
// and only the middle half of the columns is read.
Visibility visibility(const std::vector<glm::vec4>& out, int size, float creaseV) {
    Visibility v;
    const int creaseRow = int(creaseV * size);
    int floorCount = 0, wallCount = 0;
    for (int y = 0; y < size; ++y)
        for (int x = size / 4; x < size * 3 / 4; ++x) {
            const float r = out[size_t(y * size + x)].r;
            if (std::abs(y - creaseRow) <= 2)
                v.crease = std::min(v.crease, r);
            if (y < size / 8)
                v.floor += r, ++floorCount;
            if (y >= size * 3 / 4)
                v.wall += r, ++wallCount;
        }
    // For a size of 8 or more both counts are non-zero, so the means are defined.
    v.floor /= float(floorCount);
    v.wall /= float(wallCount);
    return v;
}

TEST_F(EngineFullScreen, BothOcclusionStagesDarkenTheCreaseOfAFloorAndAWall) {
    const Corner corner;
    const int n = Corner::kSize;
    Texture depth(n, n, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, corner.depth.data());
    Texture normal(n, n, GL_RG16F, GL_RG, GL_FLOAT, corner.normal.data());
    std::vector<glm::vec4> csz;
    for (float d : corner.distance)
        csz.push_back(glm::vec4(d));
    Texture distance(n, n, GL_RGBA32F, GL_RGBA, GL_FLOAT, csz.data());
    // Levels up to 5 with nearest-mipmap sampling let the stage read coarser copies of the
    // distances.
    distance.parameter(GL_TEXTURE_MAX_LEVEL, 5);
    distance.parameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    distance.generateMipmap();

    // Horizon-based, at the picture's size.
    Program hbao(engineText(66), engineText(185), kTexCoord);
    ASSERT_TRUE(hbao.ok()) << hbao.log();
    depth.bind(0);
    normal.bind(1);
    hbao.set("uSamplerDepth", 0);
    hbao.set("uSamplerNormal", 1);
    hbao.set("uProjMatrixInverse", glm::inverse(corner.proj));
    hbao.set("uProjectionParams", projectionParams());
    Target hbaoTarget(n, n, {{GL_RG32F, GL_RG, GL_FLOAT}}, false);
    hbaoTarget.clear(glm::vec4(0.0f));
    drawFullScreen(hbao);
    const Visibility h = visibility(hbaoTarget.readFloat(0), n, corner.creaseV);

    // Scalable, at half the size, from the distances and the projection of the full size.
    Program sao(engineText(66), engineText(187), {});
    ASSERT_TRUE(sao.ok()) << sao.log();
    distance.bind(0);
    sao.set("uSampler", 0);
    const glm::mat4& p = corner.proj;
    // Builds uProj from the full-size projection. For this symmetric matrix p[0][2] and p[1][2]
    // are 0, giving -2 / (256 * 1.732), about -0.0045, and 1 / 1.732, about 0.577, for both axes.
    sao.set("uProj", glm::vec4(-2.0f / (n * p[0][0]), -2.0f / (n * p[1][1]), (1.0f - p[0][2]) / p[0][0],
                               (1.0f + p[1][2]) / p[1][1]));
    sao.set("uProjScale", float(n));
    Target saoTarget(n / 2, n / 2, {{GL_RG32F, GL_RG, GL_FLOAT}}, false);
    saoTarget.clear(glm::vec4(0.0f));
    drawFullScreen(sao);
    // Reads the half-size picture with the same creaseV, a fraction of the height, so the crease
    // row becomes int(0.283 * 128), row 36.
    const Visibility s = visibility(saoTarget.readFloat(0), n / 2, corner.creaseV);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Both stages must darken the crease below 0.9 while keeping the open floor and the open wall
    // above 0.98.
    for (const auto& [name, v] : {std::pair{"HBAO", h}, std::pair{"SAO", s}}) {
        SCOPED_TRACE(name);
        EXPECT_LT(v.crease, 0.9f);
        EXPECT_GT(v.floor, 0.98f);
        EXPECT_GT(v.wall, 0.98f);
    }
}

} // namespace
