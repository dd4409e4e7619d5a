#include <cstring>

#include "kit/log/Log.h"
#include "kit/resources/Resources.h"
#include "tests/app/AppFixture.h"
#include "tests/app/GlQuery.h"
#include "tests/app/ReplacedShaderTexts.h"

namespace {

using bltest::blockSize;
using bltest::ShowFolder;

// Reads the "Lights" and "Materials" blocks as the lighting shaders declare them and writes each
// record's five 16-byte words, bit for bit, into one texel each: row 0 the lights, row 1 the
// materials.
const char* kBlockReaderVert = R"(
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char* kBlockReaderFrag = R"(
struct Light {
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
    vec3 position;
    float intensity;
    float radius;
    float volume;
    uint mode;
    uint pad1;
};
struct Material {
    vec4 ambient;
    vec4 diffuse;
    vec4 emissive;
    vec4 specular;
    float shininess;
    uint pad0;
    uint pad1;
    uint pad2;
};
layout(std140) uniform Lights {
    Light uLights[NUM_LIGHTS];
};
layout(std140) uniform Materials {
    Material uMaterials[NUM_MATERIALS];
};
out uvec4 oWord;

uvec4 lightWord(Light l, int w) {
    if (w == 0) return floatBitsToUint(l.ambient);
    if (w == 1) return floatBitsToUint(l.diffuse);
    if (w == 2) return floatBitsToUint(l.specular);
    if (w == 3) return uvec4(floatBitsToUint(l.position), floatBitsToUint(l.intensity));
    return uvec4(floatBitsToUint(l.radius), floatBitsToUint(l.volume), l.mode, l.pad1);
}
uvec4 materialWord(Material m, int w) {
    if (w == 0) return floatBitsToUint(m.ambient);
    if (w == 1) return floatBitsToUint(m.diffuse);
    if (w == 2) return floatBitsToUint(m.emissive);
    if (w == 3) return floatBitsToUint(m.specular);
    return uvec4(floatBitsToUint(m.shininess), m.pad0, m.pad1, m.pad2);
}
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    int record = p.x / 5;
    int word = p.x - record * 5;
    oWord = uvec4(0xdeadbeefu);
    if (p.y == 0 && record < NUM_LIGHTS) oWord = lightWord(uLights[record], word);
    if (p.y == 1 && record < NUM_MATERIALS) oWord = materialWord(uMaterials[record], word);
}
)";

// What the shaders see in the two blocks bound at points 0 and 1, as raw 32-bit words.
struct BlockWords {
    std::vector<uint32_t> lights, materials;
};

BlockWords readBlocks(size_t numLights, size_t numMaterials) {
    auto program = kit::gl::GlslProg::create(kit::gl::GlslProg::Format()
                                                 .version(330)
                                                 .vertex(kBlockReaderVert)
                                                 .fragment(kBlockReaderFrag)
                                                 .define("NUM_LIGHTS", std::to_string(numLights))
                                                 .define("NUM_MATERIALS", std::to_string(numMaterials)));
    program->uniformBlock("Lights", 0);
    program->uniformBlock("Materials", 1);
    const int width = int(5 * std::max(numLights, numMaterials));
    auto texture = kit::gl::Texture2d::create(width, 2,
                                              kit::gl::Texture2d::Format()
                                                  .internalFormat(GL_RGBA32UI)
                                                  .dataType(GL_UNSIGNED_INT)
                                                  .minFilter(GL_NEAREST)
                                                  .magFilter(GL_NEAREST));
    kit::gl::Fbo::Format format;
    format.depthBuffer(false).attachment(GL_COLOR_ATTACHMENT0, texture);
    auto fbo = kit::gl::Fbo::create(width, 2, format);

    std::vector<uint32_t> texels(size_t(width) * 2 * 4);
    {
        kit::gl::ScopedFramebuffer bind(fbo);
        kit::gl::ScopedViewport viewport(glm::ivec2(width, 2));
        kit::gl::ScopedGlslProg use(program);
        GLint previousVao = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glDisable(GL_DEPTH_TEST);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(GLuint(previousVao));
        glDeleteVertexArrays(1, &vao);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, width, 2, GL_RGBA_INTEGER, GL_UNSIGNED_INT, texels.data());
    }
    BlockWords words;
    words.lights.assign(texels.begin(), texels.begin() + std::ptrdiff_t(numLights * 20));
    words.materials.assign(texels.begin() + width * 4,
                           texels.begin() + width * 4 + std::ptrdiff_t(numMaterials * 20));
    return words;
}

template <class Record> std::vector<uint32_t> wordsOf(const std::vector<Record>& records) {
    std::vector<uint32_t> words(records.size() * sizeof(Record) / 4);
    std::memcpy(words.data(), records.data(), words.size() * 4);
    return words;
}

TEST(Programs, TheBlocksHoldTheAppRecordsAndTheirSizesFollowTheCounts) {
    ShowFolder folder;
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    ASSERT_EQ(app.mLights.size(), 3u);
    ASSERT_EQ(app.mMaterials.size(), 4u);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    EXPECT_EQ(GLuint(bound), app.mLightsUbo->getId());
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &bound);
    EXPECT_EQ(GLuint(bound), app.mMaterialsUbo->getId());

    // A keyframe light unlike the construction values; unpaused frames carry it, whole, to the
    // lights buffer.
    app.mSound = false; // the live keyframe stays as edited
    app.mPause = false;
    bl::dataGUI& k = app.mCurrentKeyframe;
    k.lightPos = glm::vec3(1.5f, 2.25f, -3.5f);
    k.lightIntens = 0.75f;
    k.lightRadius = 0.3f;
    k.lightVolume = 12.0f;
    k.lightColorDiff = decltype(k.lightColorDiff)(0.25f, 0.5f, 0.125f);
    ASSERT_EQ(runner->runFrames(2), 2);
    const bl::Light& last = app.mLights.back();
    ASSERT_EQ(last.position, k.lightPos);
    ASSERT_EQ(last.diffuse, glm::vec4(0.25f, 0.5f, 0.125f, 1.0f));

    const BlockWords gpu = readBlocks(app.mLights.size(), app.mMaterials.size());
    EXPECT_EQ(gpu.lights, wordsOf(app.mLights));
    EXPECT_EQ(gpu.materials, wordsOf(app.mMaterials));
    // The std140 places the shaders rely on: a light's intensity at byte 60, a material's
    // shininess at byte 64.
    float intensity = 0, shininess = 0;
    std::memcpy(&intensity, &gpu.lights[2 * 20 + 15], 4);
    std::memcpy(&shininess, &gpu.materials[0 * 20 + 16], 4);
    EXPECT_EQ(intensity, 0.75f);
    EXPECT_EQ(shininess, 200.0f);

    // The programs' block sizes are those of the arrays at build time: 80 bytes per record.
    struct Block {
        const char* what;
        const kit::gl::BatchRef& batch;
        const char* block;
        GLint size;
    };
    const Block blocks[] = {
        {"light volume", app.mLightVolumeBatch, "Lights", 3 * 80},
        {"light volume", app.mLightVolumeBatch, "Materials", 4 * 80},
        {"debug", app.mDebugBatch, "Materials", 4 * 80},
        {"emissive", app.mEmissiveBatch, "Materials", 4 * 80},
    };
    for (const Block& b : blocks)
        EXPECT_EQ(blockSize(*b.batch->getGlslProg(), b.block), b.size) << b.what << " " << b.block;

    // Five lights when the programs are built: NUM_LIGHTS is 5. (The buffer keeps its three
    // records, so no frame runs after this.)
    app.mNumLights = 3;
    app.mLights = bl::makeDefaultLights(app.mNumLights);
    ASSERT_EQ(app.mLights.size(), 5u);
    app.createBatches();
    EXPECT_EQ(blockSize(*app.mLightVolumeBatch->getGlslProg(), "Lights"), 5 * 80);
    EXPECT_EQ(blockSize(*app.mLightVolumeBatch->getGlslProg(), "Materials"), 4 * 80);
}

// A program that does not build stops the start-up at once: said once, as an error and the last
// word, in one line naming the program, with the driver's log; nothing after it is built.
TEST(Programs, AFailedBuildStopsTheStartUpAtOnce) {
    struct Case {
        const char* name;
        int id; // the FRAG text replaced
        const char* text;
        const char* says;
    };
    // Program 7 (bloom blur, FRAG 190) and program 9 (bloom high-pass, FRAG 192).
    const Case cases[] = {
        {"compile", 190, "out vec4 oColor;\nvoid main() { oColor = vec4(1.0) +; }\n",
         "cannot start: FRAGMENT: shader failed to compile (assets/pass_through.vert + "
         "assets/bloom/blur.frag): "},
        {"link", 192, "out vec4 oColor;\nvoid notMain() { oColor = vec4(1.0); }\n",
         "cannot start: shader program failed to link (assets/pass_through.vert + "
         "assets/bloom/highpass.frag): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowFolder folder;
        bltest::ReplacedShaderTexts texts({{c.id, c.text}});
        ASSERT_GT(texts.size(), 50u);
        kit::log::ScopedCapture capture;
        auto runner =
            kit::app::TestRunner::create<bl::BrightloomEngineApp>(bl::prepareSettings, bltest::smallWindow());
        auto& app = runner->as<bl::BrightloomEngineApp>();

        EXPECT_TRUE(app.isQuitRequested());
        EXPECT_EQ(app.getExitCode(), 1);
        ASSERT_FALSE(capture.entries().empty());
        const kit::log::Entry& last = capture.entries().back();
        EXPECT_EQ(last.meta.level, kit::log::Level::Error);
        EXPECT_EQ(last.text.rfind(c.says, 0), 0u) << last.text;
        EXPECT_NE(last.text.find("error", std::strlen(c.says)), std::string::npos)
            << last.text; // the driver's log
        EXPECT_EQ(last.text.find('\n'), std::string::npos) << last.text;
        int errors = 0;
        for (const auto& e : capture.entries())
            errors += e.meta.level >= kit::log::Level::Warning;
        EXPECT_EQ(errors, 1);
        // Stopped there: no later program, render target or timeline.
        EXPECT_FALSE(app.mPostBatches[bl::post::Fxaa]);
        EXPECT_FALSE(app.mFboGBuffer);
        EXPECT_TRUE(app.mKeyframes.empty());
        runner->setup();
        EXPECT_EQ(runner->runFrames(1), 0);
        EXPECT_EQ(capture.entries().back().text, last.text);
    }
}

} // namespace
