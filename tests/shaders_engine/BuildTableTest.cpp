// Every engine program of the renderer's build table compiles and links with its defines, and
// declares (and uses) the inputs the passes and the uniform set-up hand it.
#include <gtest/gtest.h>

#include "tests/shaders_engine/ShaderHarness.h"
#include "tests/support/GlTestContext.h"

namespace {
using namespace shadertest;

// The TEX_COORD define on its own, shared by most full-screen rows.
const Defines kTexCoord = {{"TEX_COORD", ""}};

// One program to build: a row label, the engine text ids of its vertex and fragment stages, the
// defines injected after the version line, and the names the built program must expose.
struct BuildRow {
    int row;
    int vertex;
    int fragment;
    Defines defines;
    // Expected through hasUniform. A uniform that is declared but never read can be dropped by the
    // GL linker, so listing one here also requires the shader to use it.
    std::vector<std::string> uniforms; // active in the linked program
    // Uniform block names the program must declare, checked with hasBlock.
    std::vector<std::string> blocks;
    // Vertex attribute names, each of which must have a non-negative location.
    std::vector<std::string> attributes;
};

// Built once as a function-local static, so every test reading it shares one table.
const std::vector<BuildRow>& buildTable() {
    static const std::vector<BuildRow> rows = {
        {1, 66, 184, kTexCoord, {"uSampler", "uSamplerAo", "uOffset", "uWindowSize"}, {}, {}},
        {2,
         66,
         185,
         kTexCoord,
         {"uProjectionParams", "uProjMatrixInverse", "uSamplerDepth", "uSamplerNormal"},
         {},
         {}},
        {3, 66, 186, kTexCoord, {"uAxis", "uNear", "uSampler"}, {}, {}},
        {4, 66, 187, {}, {"uProj", "uProjScale", "uSampler"}, {}, {}},
        {5, 66, 188, kTexCoord, {"uAxis", "uSampler"}, {}, {}},
        {6, 66, 189, kTexCoord, {"uNear", "uSamplerDepth"}, {}, {}},
        {7, 66, 190, kTexCoord, {"uAxis", "uSampler"}, {}, {}},
        {8, 66, 191, kTexCoord, {"kAttenuation", "uPixel", "uSamplerBloom", "uSamplerColor"}, {}, {}},
        {9, 66, 192, kTexCoord, {"uSampler"}, {}, {}},
        {10,
         66,
         193,
         {{"TEX_COORD", ""}, {"NUM_MATERIALS", "4"}},
         {"uMode", "uSamplerAlbedo", "uSamplerMaterial", "uSamplerNormal", "uSamplerDepth", "uSamplerAo",
          "uSamplerAccum", "uSamplerRay"},
         {"Materials"},
         {}},
        {11,
         66,
         194,
         {{"TEX_COORD", ""}, {"NUM_MATERIALS", "4"}},
         {"uSamplerAlbedo", "uSamplerMaterial", "uOffset", "uWindowSize"},
         {"Materials"},
         {}},
        {12,
         69,
         195,
         {{"INVERT_NORMAL", ""}},
         {"ciModelViewProjection", "ciNormalMatrix", "uMaterialId", "texSize", "color", "iChannel0"},
         {},
         {"ciPosition", "ciNormal", "ciTexCoord0"}},
        {13,
         69,
         195,
         {{"TEX_COORD", ""}, {"INSTANCED_MODEL", ""}},
         {"ciModelViewProjection", "uMaterialId", "texSize", "color", "iChannel0"},
         {},
         {"ciPosition", "ciNormal", "ciTexCoord0", "vInstanceModelMatrix", "vInstanceNormalMatrix"}},
        {14,
         72,
         196,
         {{"NUM_MATERIALS", "4"}, {"NUM_LIGHTS", "3"}},
         {"ciModelViewProjection", "uProjectionParams", "uProjMatrixInverse", "uViewMatrix", "uSamplerDepth",
          "uSamplerAlbedo", "uSamplerNormal", "uSamplerMaterial", "uOffset", "uWindowSize"},
         {"Lights", "Materials"},
         {"ciPosition"}},
        {15,
         66,
         197,
         {},
         {"uProjectionParams", "uProjMatrixInverse", "uSamplerDepth", "uSampler", "uProjView",
          "uViewMatrixInverse", "uOffset", "uWindowSize"},
         {},
         {}},
        {16, 66, 199, {{"INSTANCED_MODEL", ""}}, {"ciModelViewProjection"}, {}, {"vInstanceModelMatrix"}},
        {32,
         66,
         198,
         kTexCoord,
         {"uAspect", "uFocalDepth", "uNear", "uSamplerColor", "uSamplerDepth", "uOffset", "uWindowSize"},
         {},
         {}},
        {33, 66, 75, kTexCoord, {"uSamplerDepth", "uSamplerColor", "uOffset", "uWindowSize"}, {}, {}},
        {34, 66, 74, kTexCoord, {"uPixel", "uSampler", "Fade", "iResolution"}, {}, {"ciTexCoord0"}},
        {35, 66, 73, kTexCoord, {"uPixel", "uSamplerRay", "uSamplerColor"}, {}, {}},
        {36, 66, 68, kTexCoord, {"uSamplerDepth", "uSamplerLightDepth"}, {}, {}},
        {37, 66, 67, kTexCoord, {"uLightPosition", "uSampler", "uOffset", "uWindowSize"}, {}, {}},
    };
    return rows;
}

// Each test runs against the GL context that bltest::GlTest sets up.
class EngineShaderBuild : public bltest::GlTest {};

// A row that fails to link stops the whole test at the ASSERT, so later rows are not checked until
// it is resolved.
TEST_F(EngineShaderBuild, EveryEngineProgramBuildsAndUsesItsInputs) {
    for (const BuildRow& row : buildTable()) {
        SCOPED_TRACE("program " + std::to_string(row.row) + " (FRAG " + std::to_string(row.vertex) +
                     " + FRAG " + std::to_string(row.fragment) + ")");
        // The same two texts can give different programs: rows 12 and 13 both pair 69 with 195,
        // and INSTANCED_MODEL adds the instance-matrix attributes while ciNormalMatrix is no
        // longer listed.
        Program program(engineText(row.vertex), engineText(row.fragment), row.defines);
        ASSERT_TRUE(program.ok()) << program.log();
        for (const std::string& name : row.uniforms)
            EXPECT_TRUE(program.hasUniform(name)) << "uniform " << name;
        for (const std::string& name : row.blocks)
            EXPECT_TRUE(program.hasBlock(name)) << "block " << name;
        for (const std::string& name : row.attributes)
            EXPECT_GE(program.attrib(name), 0) << "attribute " << name;
    }
    // Checked once after all rows, so any GL error raised while building any of them shows up
    // here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(EngineShaderBuild, EngineTextsCarryNoVersionLine) {
    // Covers every text id used in the build table, vertex and fragment alike.
    for (int id : {66,  67,  68,  69,  72,  73,  74,  75,  184, 185, 186, 187,
                   188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199}) {
        // The builder then puts "#version 330" first, with the defines right after it.
        EXPECT_EQ(engineText(id).find("#version"), std::string::npos) << "FRAG " << id;
    }
}

// Without the count defines the blocks hold one entry each, and the lighting programs still build.
TEST_F(EngineShaderBuild, BlockCountsDefaultToOneWithoutTheirDefines) {
    // Each program here is built without NUM_MATERIALS or NUM_LIGHTS, the defines that row 14 and
    // rows 10 and 11 of the table supply.
    for (auto [vertex, fragment, defines] :
         {std::tuple{72, 196, Defines{}}, std::tuple{66, 193, kTexCoord}, std::tuple{66, 194, kTexCoord}}) {
        Program program(engineText(vertex), engineText(fragment), defines);
        ASSERT_TRUE(program.ok()) << "FRAG " << fragment << ": " << program.log();
        GLuint block = glGetUniformBlockIndex(program.handle(), "Materials");
        ASSERT_NE(block, GL_INVALID_INDEX);
        GLint size = 0;
        glGetActiveUniformBlockiv(program.handle(), block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // 80 bytes is one Material record, the same size the CPU-side record has, so the array
        // defaults to a single entry.
        EXPECT_EQ(size, 80) << "FRAG " << fragment;
    }
}

// The "Lights" and "Materials" records are declared identically in every text that reads them.
TEST_F(EngineShaderBuild, RecordDeclarationsAreTheSameInEveryText) {
    // Text 196 serves as the reference for all four declarations, so each must be present in it,
    // which the ASSERT below enforces.
    const std::string reference = engineText(196);
    for (const std::string head : {"struct Light {", "struct Material {", "layout(std140) uniform Lights {",
                                   "layout(std140) uniform Materials {"}) {
        std::string expected = extractBlock(reference, head);
        ASSERT_FALSE(expected.empty()) << head;
        for (int id : {72, 193, 194}) {
            std::string found = extractBlock(engineText(id), head);
            // A text without a given declaration is skipped; only texts that declare it must match
            // the reference word for word.
            if (!found.empty()) {
                EXPECT_EQ(found, expected) << "FRAG " << id << " " << head;
            }
        }
    }
}

} // namespace
