/*
 * Tests GlslProg from text preprocessing through compiling, linking and setting uniforms, on the
 * live GL context of the KitGlTest fixture, which drains pending GL errors before each test and
 * expects none after. The preprocessing cases call the static preprocess directly. The other tests
 * build programs through Format and check the outcome by asking GL itself: uniform values, info
 * logs and the current program. Unknown-name warnings are gathered per program and only logged
 * when the static reportUnknownUniforms runs, so those tests start a ScopedCapture first, call the
 * report and then compare the captured warning lines.
 */
#include <algorithm>

#include "kit/log/Log.h"
#include "tests/kit_gl/KitGlTest.h"

namespace {
namespace gl = kit::gl;
using kitgltest::KitGlTest;
using kitgltest::makeProgram;

// One preprocess call: the input text, the version used only when the text has none of its own,
// the defines in the order they are emitted, and the exact expected output.
struct PreprocessCase {
    const char* name;
    std::string text;
    int version;
    std::vector<std::pair<std::string, std::string>> defines;
    std::string expected;
};

// Trace of the second case: the version line sits below a comment, so it is moved to the top with
// its own CR LF. Then comes "#define TEX_COORD" ending in a plain LF, then the other lines in
// order with their CR LF untouched. The requested 150 is ignored because the text has a version.
// The indented case shows spaces around '#' still count, and with no defines and the line already
// first the output equals the input. In the last case the moved line gains a "\n" it never had.
TEST(GlslPreprocess, VersionLineFirstThenDefinesThenTheRest) {
    const std::vector<PreprocessCase> cases = {
        {"own 430 kept",
         "#version 430\nvoid main() {}\n",
         330,
         {{"A", ""}, {"B", "5"}},
         "#version 430\n#define A\n#define B 5\nvoid main() {}\n"},
        {"own line moved up from below a comment, CR LF kept",
         "// head\r\n#version 330 core\r\nint x;\r\n",
         150,
         {{"TEX_COORD", ""}},
         "#version 330 core\r\n#define TEX_COORD\n// head\r\nint x;\r\n"},
        {"indented directive", "  #  version 150\nint x;", 330, {}, "  #  version 150\nint x;"},
        {"no line: requested version added",
         "int x;\n",
         330,
         {{"NUM_LIGHTS", "3"}},
         "#version 330\n#define NUM_LIGHTS 3\nint x;\n"},
        {"version only in a comment does not count",
         "// #version 100\nint x;\n",
         330,
         {},
         "#version 330\n// #version 100\nint x;\n"},
        {"last line without newline",
         "int x;\n#version 410",
         330,
         {{"A", "1"}},
         "#version 410\n#define A 1\nint x;\n"},
    };
    // Streaming the case name into the failure message tells which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(gl::GlslProg::preprocess(c.text, c.version, c.defines), c.expected) << c.name;
}

// Adds nothing of its own, so the fixture's GL error checks wrap every test below.
class GlslProgTest : public KitGlTest {};

// The defines reach the compiler right after the text's own version line: an array sized by a
// define compiles under a 4.30 feature (explicit uniform location) and has the define's size.
TEST_F(GlslProgTest, DefinesFollowTheTextsOwnVersionLine) {
    // The #error turns a define that never reached the compiler into a compile exception, rather
    // than a silently wrong array size.
    const std::string fragment = "// lighting\n#version 430\n"
                                 "#ifndef NUM_LIGHTS\n#error NUM_LIGHTS missing\n#endif\n"
                                 "layout(location = 7) uniform float uValues[NUM_LIGHTS];\n"
                                 "out vec4 oColor;\n"
                                 "void main() { oColor = vec4(uValues[NUM_LIGHTS - 1]); }\n";
    auto prog = gl::GlslProg::create(gl::GlslProg::Format()
                                         .vertex(kitgltest::passThroughVertex())
                                         .fragment(fragment)
                                         .define("NUM_LIGHTS", "5"));
    // The pointer is null when the linked program does not report the name, so the ASSERT stops
    // the test before it is dereferenced. A count of 5 shows the define sized the array, and
    // location 7 shows the 4.30 layout was accepted.
    const auto* info = prog->findUniform("uValues");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->count, 5);
    EXPECT_EQ(info->location, 7);
}

// Without a version line the text gets the requested one (330 by default): "#version 330" rejects
// a 4.30 layout qualifier, proving which version the driver saw.
TEST_F(GlslProgTest, TextWithoutVersionLineGetsTheRequestedVersion) {
    const std::string fragment = "layout(location = 7) uniform float u;\nout vec4 oColor;\n"
                                 "void main() { oColor = vec4(u); }\n";
    // The same text passes below at version 430, so this failure depends on the version alone.
    EXPECT_THROW(makeProgram(fragment), gl::GlslProgCompileExc);
    EXPECT_NO_THROW(gl::GlslProg::create(
        gl::GlslProg::Format().version(430).vertex(kitgltest::passThroughVertex()).fragment(fragment)));
}

// Compiles text straight through the driver, bypassing GlslProg, and returns its info log. The
// buffer starts zero-filled, so a driver that writes nothing gives an empty string, and GL cuts
// longer logs at 4095 characters. The shader is deleted before returning, so no GL object is left
// behind.
std::string driverCompileLog(GLenum stage, const std::string& text) {
    GLuint s = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    char log[4096] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    return log;
}

TEST_F(GlslProgTest, CompileFailureThrowsCompileExcWithTheDriversLog) {
    const std::string broken = "out vec4 oColor;\nvoid main() { oColor = vec4(1.0) +; }\n";
    try {
        makeProgram(broken);
        FAIL() << "no exception";
    } catch (const gl::GlslProgCompileExc& e) {
        // The reference log comes from the same preprocessed text with version 330 and no defines,
        // the same version makeProgram's programs get by default, so the driver reports the same
        // error the exception should carry.
        const std::string log =
            driverCompileLog(GL_FRAGMENT_SHADER, gl::GlslProg::preprocess(broken, 330, {}));
        // An empty log would be found in any message, so the containment check below would prove
        // nothing without this.
        ASSERT_FALSE(log.empty());
        EXPECT_NE(std::string(e.what()).find(log), std::string::npos) << e.what();
    }
}

TEST_F(GlslProgTest, ABuildErrorNamesTheProgramsLabel) {
    const std::string broken = "out vec4 oColor;\nvoid main() { oColor = vec4(1.0) +; }\n";
    try {
        gl::GlslProg::create(gl::GlslProg::Format()
                                 .vertex(kitgltest::passThroughVertex())
                                 .fragment(broken)
                                 .label("pass_through.vert + broken.frag"));
        FAIL() << "no exception";
    } catch (const gl::GlslProgCompileExc& e) {
        // The message has to name the failing stage and also the Format's label, in parentheses.
        EXPECT_NE(std::string(e.what()).find("FRAGMENT"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("(pass_through.vert + broken.frag)"), std::string::npos)
            << e.what();
    }
}

// Each stage compiles on its own, and the vec3 versus float clash only shows when linking. That
// makes the error the link kind, and a compile exception fails the test explicitly rather than
// passing by accident.
TEST_F(GlslProgTest, LinkFailureThrowsLinkExcWithTheDriversLog) {
    // Both stages compile, but declare one uniform with two types.
    const std::string vertex = "uniform vec3 uClash;\nin vec4 ciPosition;\n"
                               "void main() { gl_Position = ciPosition + vec4(uClash, 0.0); }\n";
    const std::string fragment =
        "uniform float uClash;\nout vec4 oColor;\nvoid main() { oColor = vec4(uClash); }\n";
    try {
        makeProgram(fragment, vertex);
        FAIL() << "no exception";
    } catch (const gl::GlslProgCompileExc&) {
        FAIL() << "reported as a compile error";
    } catch (const gl::GlslProgLinkExc& e) {
        EXPECT_NE(std::string(e.what()).find("uClash"), std::string::npos) << e.what();
        // Binding to a kit::Exception reference only compiles if the link exception derives from
        // it, and the STREQ checks the message reads the same through that base.
        const kit::Exception& family = e; // the kit's exception family
        EXPECT_STREQ(family.what(), e.what());
    }
}

// Reads a float uniform's stored value by program handle, so it does not depend on which program
// is current. It starts at -1 so a read that never happened stands out.
float uniformValue(const gl::GlslProg& prog, const char* name) {
    float v = -1.0f;
    glGetUniformfv(prog.getHandle(), glGetUniformLocation(prog.getHandle(), name), &v);
    return v;
}

size_t countStartingWith(const kit::log::ScopedCapture& capture, const std::string& prefix) {
    return size_t(
        std::count_if(capture.entries().begin(), capture.entries().end(), [&](const kit::log::Entry& e) {
            // rfind with position 0 only tries a match at the start, so this is a starts-with
            // test, limited to warning-level entries.
            return e.text.rfind(prefix, 0) == 0 && e.meta.level == kit::log::Level::Warning;
        }));
}

// Both uValue and uTex feed the output, so both stay active after linking. "Lights", "uMissing"
// and the other names the tests set are not declared here.
const char* kValueFragment = "uniform float uValue;\nuniform sampler2D uTex;\nout vec4 oColor;\n"
                             "void main() { oColor = vec4(uValue) + texture(uTex, vec2(0.5)); }\n";

// The label becomes the "in program <label>" tail of each unknown-uniform warning.
kit::gl::GlslProgRef labelledProgram(const std::string& label, const std::string& fragment) {
    return kit::gl::GlslProg::create(
        kit::gl::GlslProg::Format().vertex(kitgltest::passThroughVertex()).fragment(fragment).label(label));
}

// Keeps only warning-level texts, in the order they were captured.
std::vector<std::string> warnings(const kit::log::ScopedCapture& capture) {
    std::vector<std::string> texts;
    for (const auto& e : capture.entries())
        if (e.meta.level == kit::log::Level::Warning)
            texts.push_back(e.text);
    return texts;
}

// Unknown names change nothing; each program's new ones are logged together, in one line, when the
// frame's warnings are reported, and each name once per program.
TEST_F(GlslProgTest, UnknownUniformsChangeNothingAndAreLoggedInOneLinePerProgram) {
    // Two labels, so each program's unknown names end up on separate lines.
    auto prog = labelledProgram("first", kValueFragment);
    auto other = labelledProgram("second", kValueFragment);
    // Set before the capture starts, and checked at the end to show none of the unknown-name calls
    // below changed it.
    prog->uniform("uValue", 0.25f);
    kit::log::ScopedCapture capture;
    // Float, vec3, int and block calls on the same name count as one mention. The line keeps the
    // order of first use, so this program's line reads "uMissing", "Lights", "uOther".
    prog->uniform("uMissing", 1.0f);
    prog->uniform("uMissing", glm::vec3(1.0f));
    prog->uniform("uMissing", 2);
    other->uniform("uMissing", 1.0f);
    // "Lights" is not a block in kValueFragment, so the block setter feeds the same unknown-name
    // list as the uniform setters.
    prog->uniformBlock("Lights", 0);
    prog->uniformBlock("uMissing", 0);
    prog->uniform("uOther", glm::mat4(1.0f));
    // Nothing is logged while the setters run; the names wait for the report.
    EXPECT_TRUE(capture.entries().empty());
    kit::gl::GlslProg::reportUnknownUniforms();
    EXPECT_EQ(warnings(capture), (std::vector<std::string>{
                                     "Unknown uniform: \"uMissing\", \"Lights\", \"uOther\" in program first",
                                     "Unknown uniform: \"uMissing\" in program second"}));
    // Names already logged stay quiet; a new one gets a line of its own, and so do the names a
    // program gathered before it goes.
    prog->uniform("uMissing", 1.0f);
    other->uniform("uMissing", 1.0f);
    kit::gl::GlslProg::reportUnknownUniforms();
    // Both names were reported already, so this report adds nothing and the count stays at the two
    // earlier lines.
    EXPECT_EQ(capture.entries().size(), 2u);
    prog->uniform("uLater", 1.0f);
    prog->uniform("uMissing", 1.0f);
    // Only uLater is new for "first", so its line names it alone and leaves out the repeated
    // uMissing.
    kit::gl::GlslProg::reportUnknownUniforms();
    other->uniform("uGone", 1.0f);
    other.reset();
    // "second" is destroyed after gathering uGone but before the report, and its line is still
    // logged under its label.
    kit::gl::GlslProg::reportUnknownUniforms();
    EXPECT_EQ(warnings(capture), (std::vector<std::string>{
                                     "Unknown uniform: \"uMissing\", \"Lights\", \"uOther\" in program first",
                                     "Unknown uniform: \"uMissing\" in program second",
                                     "Unknown uniform: \"uLater\" in program first",
                                     "Unknown uniform: \"uGone\" in program second"}));
    EXPECT_FLOAT_EQ(uniformValue(*prog, "uValue"), 0.25f);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // A current program of 0 shows that setting uniforms on an unbound program left no program
    // bound.
    EXPECT_EQ(current, 0);
}

// Two programs built from the same texts lack the same names: the one line is said once.
TEST_F(GlslProgTest, TwoProgramsOfTheSameTextsSayTheirUnknownNamesOnce) {
    auto first = labelledProgram("same", kValueFragment);
    auto second = labelledProgram("same", kValueFragment);
    auto third = labelledProgram("other", kValueFragment);
    kit::log::ScopedCapture capture;
    for (auto* prog : {&first, &second, &third})
        (*prog)->uniform("uMissing", 1.0f);
    second->uniform("uAlso", 1.0f);
    kit::gl::GlslProg::reportUnknownUniforms();
    // "first" and "second" share a label and a name list, so their identical line is logged once.
    // Because of uAlso, the second program's line differs and is logged too, and "other" gets its
    // own line.
    EXPECT_EQ(warnings(capture), (std::vector<std::string>{"Unknown uniform: \"uMissing\" in program same",
                                                           "Unknown uniform: \"uMissing\", \"uAlso\" in program same",
                                                           "Unknown uniform: \"uMissing\" in program other"}));
}

// Many names the program lacks, and the blocks and uniforms it has, stay apart however many
// there are: each lacking name is logged once, the declared ones keep working.
TEST_F(GlslProgTest, ManyUnknownNamesEachLoggedOnceAndLeaveTheDeclaredOnesWorking) {
    // The block is read in main, so it stays active and has a binding to query.
    auto prog = makeProgram("layout(std140) uniform Lights { vec4 uLight; };\nuniform float uValue;\n"
                            "uniform sampler2D uTex;\nout vec4 oColor;\n"
                            "void main() { oColor = vec4(uValue) + texture(uTex, vec2(0.5)) + uLight; }\n");
    kit::log::ScopedCapture capture;
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += (i ? ", \"uMissing" : "Unknown uniform: \"uMissing") + std::to_string(i) + "\"";
    // Each of the three rounds sets all 100 unknown names and then reports. Only round 0 logs; the
    // later rounds repeat names already said. The known names are set each round, so the last
    // round's values remain: 0.5 + 2 = 2.5, unit 2, binding 2.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i)
            prog->uniform("uMissing" + std::to_string(i), float(i));
        prog->uniform("uValue", 0.5f + float(round));
        prog->uniform("uTex", round);
        prog->uniformBlock("Lights", GLuint(round));
        kit::gl::GlslProg::reportUnknownUniforms();
    }
    EXPECT_EQ(warnings(capture), std::vector<std::string>{expected});
    // A single entry of any level also rules out extra info or error lines.
    EXPECT_EQ(capture.entries().size(), 1u);
    EXPECT_FLOAT_EQ(uniformValue(*prog, "uValue"), 2.5f);
    GLint unit = -1;
    glGetUniformiv(prog->getHandle(), glGetUniformLocation(prog->getHandle(), "uTex"), &unit);
    EXPECT_EQ(unit, 2);
    GLint binding = -1;
    glGetActiveUniformBlockiv(prog->getHandle(), glGetUniformBlockIndex(prog->getHandle(), "Lights"),
                              GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 2);
}

// An int and a vec2 sent to a float uniform are both refused. The name warns only once, and the
// earlier 0.25 survives.
TEST_F(GlslProgTest, TypeMismatchChangesNothingAndWarnsOnce) {
    auto prog = makeProgram(kValueFragment);
    prog->uniform("uValue", 0.25f);
    kit::log::ScopedCapture capture;
    prog->uniform("uValue", 3);
    prog->uniform("uValue", glm::vec2(3.0f));
    prog->uniform("uTex", 2); // an int is right for a sampler
    // Both mismatched calls share this prefix, and the count of 1 shows the second stayed quiet.
    EXPECT_EQ(countStartingWith(capture, "Uniform type mismatch for \"uValue\""), 1u);
    EXPECT_EQ(capture.entries().size(), 1u);
    EXPECT_FLOAT_EQ(uniformValue(*prog, "uValue"), 0.25f);
    GLint unit = -1;
    glGetUniformiv(prog->getHandle(), glGetUniformLocation(prog->getHandle(), "uTex"), &unit);
    EXPECT_EQ(unit, 2);
}

TEST_F(GlslProgTest, EveryUniformTypeReachesTheProgramWithoutDisturbingTheBoundProgram) {
    auto prog = makeProgram(
        "uniform int uI; uniform float uF; uniform vec2 uV2; uniform vec3 uV3; uniform vec4 uV4;\n"
        "uniform ivec2 uIv2; uniform mat3 uM3; uniform mat4 uM4;\nout vec4 oColor;\n"
        "void main() { oColor = vec4(float(uI) + uF + uV2.x + uV3.x + uV4.x + float(uIv2.x)\n"
        " + uM3[0][1] + uM4[1][0]); }\n");
    auto bound = makeProgram("out vec4 oColor; void main() { oColor = vec4(1.0); }\n");
    // Another program is bound for the whole test, so the setters must reach prog without leaving
    // it current.
    gl::ScopedGlslProg scope(bound);
    kit::log::ScopedCapture capture;
    glm::mat4 m4(1.0f);
    m4[1][0] = 7.0f; // column 1, row 0
    glm::mat3 m3(1.0f);
    m3[0][1] = 5.0f;
    prog->uniform("uI", 3);
    prog->uniform("uF", 1.5f);
    prog->uniform("uV2", glm::vec2(1, 2));
    prog->uniform("uV3", glm::vec3(1, 2, 3));
    prog->uniform("uV4", glm::vec4(1, 2, 3, 4));
    prog->uniform("uIv2", glm::ivec2(4, 5));
    prog->uniform("uM3", m3);
    prog->uniform("uM4", m4, true); // transposed: row 1, column 0 of the stored matrix
    EXPECT_TRUE(capture.entries().empty());
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // The scoped program is still current after all eight setters.
    EXPECT_EQ(GLuint(current), bound->getHandle());
    const GLuint h = prog->getHandle();
    GLint iv[2] = {};
    glGetUniformiv(h, glGetUniformLocation(h, "uIv2"), iv);
    EXPECT_EQ(iv[1], 5);
    float f[16] = {};
    glGetUniformfv(h, glGetUniformLocation(h, "uV4"), f);
    EXPECT_EQ(f[3], 4.0f);
    // m3 is column-major, so the flat index 1 is column 0, row 1, where 5 was stored.
    glGetUniformfv(h, glGetUniformLocation(h, "uM3"), f);
    EXPECT_EQ(f[1], 5.0f);
    glGetUniformfv(h, glGetUniformLocation(h, "uM4"), f);
    EXPECT_EQ(f[1], 7.0f); // column 0, row 1 after the transpose
    // Flat index 4 is column 1, row 0. It held 7 before the transpose and now holds the original
    // column 0, row 1 value, which is 0.
    EXPECT_EQ(f[4], 0.0f);
}

} // namespace
