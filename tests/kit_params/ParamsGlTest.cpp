// Tweak bars drawn on a live GL context: what they look like, the GL state they leave, and the
// mouse and keyboard events they take.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <SDL.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "kit/log/Log.h"
#include "kit/params/Params.h"
#include "tests/support/GlTestContext.h"

#include <SDL_syswm.h> // after the kit's headers: its X11 macros (Bool, None) clash with their names

using namespace kit::params;

namespace {

// The window size every pixel read assumes: readWindow reads exactly this area, and at() indexes
// rows kWidth pixels wide.
constexpr int kWidth = 640, kHeight = 360;
// In bytes this is about (26, 51, 102), e.g. 0.1 * 255 = 25.5, the colour the screenshot test
// expects outside the bars.
constexpr float kClear[3] = {0.1f, 0.2f, 0.4f};

struct Pixel {
    int r, g, b;
};

// Builds two bars over member variables, then drives them through handleEvent and frame, and
// checks the members and the drawn rectangles. TearDown resets both bars because, declared before
// the variables whose addresses they are given, they would otherwise be destroyed after them.
class ParamsBarsGl : public bltest::GlTest {
  protected:
    void SetUp() override {
        bltest::GlTest::SetUp();
        // Main bar at the window's top left, 320 by 345, grey at alpha 0.4. The Scene bar is given
        // channel values far above 1, which the screenshot test expects drawn clamped to white.
        bar = InterfaceGl::create("Brightloom -3-", "valueswidth=180 resizable=1 refresh=0.1 movable=1",
                                  glm::ivec2(320, 345), glm::vec4(0.3f, 0.3f, 0.3f, 0.4f));
        bar->setPosition(glm::ivec2(0, 0));
        scene = InterfaceGl::create("Scene", "valueswidth=180 resizable=0 refresh=0.1 movable=0",
                                    glm::ivec2(300, 40), glm::vec4(40, 60, 255, 1));
        scene->setPosition(glm::ivec2(330, 310));
        // The trailing true makes a row read-only; MouseEditsEditableRowsOnly checks on "RO flag"
        // that a click leaves such a variable unchanged.
        scene->addParam("Time(ms)", &time, "", true);

        bar->addParam("GlobalTime", &globalTime, "", true);
        // The "f" shortcut toggles fullScreen; the typing tests use it to tell whether a key went
        // to a field or to the shortcuts.
        bar->addParam("Fullscreen", &fullScreen).key("f");
        bar->addParam("Number", &number, "min=3 max=50 step=1 keyIncr=n keyDecr=N");
        bar->addParam("RO flag", &roFlag, "", true);
        bar->addSeparator();
        bar->addParam("KeyFrame #", &status, "group=`Keyframe`", true);
        bar->addParam("StartTime", &startTime, "group=`Keyframe`");
        bar->addButton(
            "Insert Keyframe", [this] { ++inserted; }, "key=ins group=`Keyframe`");
        bar->addParam("Name", &name, "group=`Keyframe`");
        bar->addSeparator();
        // aoMode is an index into the listed names, so 2 starts the row at "SAO".
        bar->addParam("AO", {"None", "HBAO", "SAO"}, &aoMode, "keyDecr=a keyIncr=A group=`Pass`");
        bar->addParam("Cam.Pos", &camPos).group("Camera");
        bar->addParam("Cam.Rot", &camRot).group("Camera");
        bar->addParam("Light.Color.Diff", &diffuse).group("Light");
        // getDrawnRect reports what a draw laid out, so the tests only ask for rectangles after
        // these frames.
        frame();
        frame();
    }
    // Releases the left button off the window at (-10, -10), so a press a failed test left held
    // does not carry into the next test.
    void TearDown() override {
        // Let go of any button still held by a test.
        for (Uint8 b : {SDL_BUTTON_LEFT})
            handleEvent(mouse(SDL_MOUSEBUTTONUP, -10, -10, b));
        bar.reset();
        scene.reset();
    }

    // Only bar->draw() is called, yet the tests read the Scene bar's pixels and rectangles after
    // frame(), so this one call is relied on to draw both bars.
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(kClear[0], kClear[1], kClear[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        bar->draw();
    }
    // Motion events always report the left button held, so every motion in these tests counts as a
    // drag; button events are single clicks.
    static SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
            e.button.clicks = 1;
        }
        return e;
    }
    // Rectangles are (left, top, right, bottom) in window pixels with y growing downward, the same
    // space as the mouse events. A missing control fails the expectation and yields (-1, -1).
    glm::ivec2 centre(const std::string& control) {
        const auto r = bar->getDrawnRect(control);
        EXPECT_TRUE(r.has_value()) << control;
        return r ? glm::ivec2((r->x + r->z) / 2, (r->y + r->w) / 2) : glm::ivec2(-1);
    }
    // Both halves of the click must be taken, and two frames follow before the tests read the
    // bound variables.
    void click(glm::ivec2 p) {
        EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y)));
        EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONUP, p.x, p.y)));
        frame();
        frame();
    }
    // glReadPixels returns the bottom row first; the copy reverses the rows so y counts from the
    // top like the mouse and the rectangles. A pack alignment of 1 keeps rows exactly kWidth * 4
    // bytes apart.
    static std::vector<unsigned char> readWindow() {
        std::vector<unsigned char> px(size_t(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<unsigned char> flipped(px.size()); // top row first
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&px[size_t(kHeight - 1 - y) * kWidth * 4], kWidth * 4,
                        &flipped[size_t(y) * kWidth * 4]);
        return flipped;
    }
    static Pixel at(const std::vector<unsigned char>& img, int x, int y) {
        const unsigned char* p = &img[(size_t(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }

    InterfaceGlRef bar, scene;
    float time = 12.5f, globalTime = 3.25f, startTime = 1.0f;
    bool fullScreen = false, roFlag = false;
    std::string status = "1 / 4", name = "Show";
    int inserted = 0, aoMode = 2, number = 10;
    glm::vec3 camPos{0.0f, 0.5f, 7.0f};
    glm::quat camRot{0.92f, 0.0f, 0.38f, 0.0f};
    kit::Color diffuse{0.8f, 0.6f, 0.2f};
};

// Writes the window to kit_params_bars.png in the working directory and prints its path, then
// samples pixels against expected colours.
TEST_F(ParamsBarsGl, DrawsLegibleBarsAndWritesAScreenshot) {
    const auto img = readWindow();
    const std::string path = (std::filesystem::current_path() / "kit_params_bars.png").string();
    ASSERT_TRUE(stbi_write_png(path.c_str(), kWidth, kHeight, 4, img.data(), kWidth * 4));
    std::printf("screenshot: %s\n", path.c_str());

    // Outside the bars: the clear colour.
    const Pixel outside = at(img, 500, 100);
    EXPECT_NEAR(outside.r, 26, 2);
    EXPECT_NEAR(outside.g, 51, 2);
    EXPECT_NEAR(outside.b, 102, 2);
    // The main bar's background: (76, 76, 76) at alpha 0.4 over the clear colour.
    const auto fullScreenRow = bar->getDrawnRect("Fullscreen");
    ASSERT_TRUE(fullScreenRow);
    const Pixel bg = at(img, int(fullScreenRow->z) - 10, int(fullScreenRow->y + fullScreenRow->w) / 2);
    // Blending (76, 76, 76) at 0.4 over the clear colour: 76 * 0.4 + 26 * 0.6 = 46, 76 * 0.4 + 51
    // * 0.6 = 61, 76 * 0.4 + 102 * 0.6 = 91.6, about 92.
    EXPECT_NEAR(bg.r, 46, 4);
    EXPECT_NEAR(bg.g, 61, 4);
    EXPECT_NEAR(bg.b, 92, 4);
    // The "Scene" bar's channels, far above 255, are drawn clamped: opaque white, dark text.
    const Pixel sceneBg = at(img, 600, 345);
    EXPECT_GE(sceneBg.r, 250);
    EXPECT_GE(sceneBg.g, 250);
    EXPECT_GE(sceneBg.b, 250);
    // A bar too low for a title over two rows shows its title, row label and value on its top line.
    auto darkIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(img, x, y).r < 80;
        return n;
    };
    const auto timeRow = scene->getDrawnRect("Time(ms)");
    ASSERT_TRUE(timeRow);
    // The row starts at 310, the bar's own top, so no separate title line sits above it.
    EXPECT_EQ(timeRow->y, 310.0f);
    EXPECT_LE(timeRow->w, 330.0f);
    EXPECT_GT(darkIn(335, 310, 420, int(timeRow->w)), 40) << "no title and label on the Scene bar";
    EXPECT_GT(darkIn(int(timeRow->x), int(timeRow->y), int(timeRow->z), int(timeRow->w)), 20)
        << "no value on the Scene bar";

    // Labels in the main bar's label column: white text on the grey bar.
    const auto row = bar->getDrawnRect("StartTime");
    ASSERT_TRUE(row);
    int bright = 0;
    // The label column is taken as x 8 to 80 across the row; more than 30 near-white pixels there
    // count as a drawn label.
    for (int y = int(row->y); y < int(row->w); ++y)
        for (int x = 8; x < 80; ++x) {
            const Pixel p = at(img, x, y);
            bright += p.r > 200 && p.g > 200 && p.b > 200;
        }
    EXPECT_GT(bright, 30) << "no label drawn in the row of StartTime";
    for (const char* row : {"GlobalTime", "Number", "KeyFrame #", "Name", "AO", "Cam.Pos", "Cam.Rot"})
        EXPECT_TRUE(bar->getDrawnRect(row).has_value()) << row << " not drawn";
    // The colour row shows its colour in the swatch.
    const auto swatch = bar->getDrawnRect("Light.Color.Diff");
    ASSERT_TRUE(swatch);
    // Six pixels in from the value's left edge, at the row's middle: (0.8, 0.6, 0.2) * 255 gives
    // (204, 153, 51).
    const Pixel sw = at(img, int(swatch->x) + 6, int(swatch->y + swatch->w) / 2);
    EXPECT_NEAR(sw.r, 204, 6);
    EXPECT_NEAR(sw.g, 153, 6);
    EXPECT_NEAR(sw.b, 51, 6);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParamsBarsGl, LeavesTheGlStateAsItFoundIt) {
    struct State {
        GLint drawFb, readFb, program, vao, arrayBuffer, elementBuffer, activeTexture, texture0, texture3;
        GLint viewport[4], scissor[4], polygon[2], blendSrc, blendDst, blendEq, unpackRow, unpackAlign;
        GLboolean blend, depth, cull, scissorTest, depthMask, colorMask[4];
        // operator== compares raw bytes, padding included; query clears the whole struct first so
        // padding bytes start equal.
        bool operator==(const State& o) const { return std::memcmp(this, &o, sizeof(State)) == 0; }
    };
    auto query = [] {
        State s;
        std::memset(&s, 0, sizeof s);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFb);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFb);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
        // The test leaves GL_TEXTURE3 active, so the binding read here is unit 3's; unit 0 is then
        // read, and the active unit is put back so querying does not itself change the state.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture3);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture0);
        glActiveTexture(GLenum(s.activeTexture));
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
        glGetIntegerv(GL_POLYGON_MODE, s.polygon);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDst);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEq);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRow);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlign);
        s.blend = glIsEnabled(GL_BLEND);
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        s.cull = glIsEnabled(GL_CULL_FACE);
        s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
        return s;
    };

    // An off-screen target bound, as a pass would leave it, holding red.
    GLuint fbo = 0, colour = 0, textures[2] = {}, vao = 0, buffers[2] = {};
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // A minimal program, only so a non-zero program is current while the bars draw.
    const char* vs = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fs = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
    const GLuint program = glCreateProgram();
    for (auto [type, src] :
         {std::pair{GLenum(GL_VERTEX_SHADER), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER), fs}}) {
        const GLuint sh = glCreateShader(type);
        glShaderSource(sh, 1, &src, nullptr);
        glCompileShader(sh);
        glAttachShader(program, sh);
        // Deleting each shader after attaching it leaves it alive until the program is deleted.
        glDeleteShader(sh);
    }
    glLinkProgram(program);
    glUseProgram(program);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glGenTextures(2, textures);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    // Each state is set away from its default, so a draw that resets state to defaults instead of
    // putting back what it found shows up as a difference.
    glViewport(10, 20, 100, 50);
    glScissor(1, 2, 3, 4);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_MAX);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_FALSE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const State before = query();
    bar->draw();
    const State after = query();
    // The specific fields below repeat part of the comparison so a failure names what changed.
    EXPECT_TRUE(before == after);
    EXPECT_EQ(after.drawFb, GLint(fbo));
    EXPECT_EQ(after.program, GLint(program));
    EXPECT_EQ(after.texture3, GLint(textures[1]));
    EXPECT_EQ(after.polygon[0], GL_LINE);
    EXPECT_EQ(after.viewport[2], 100);
    EXPECT_EQ(after.unpackRow, 7);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The bars went to the window, not into the bound target.
    unsigned char px[4] = {};
    // Binding GL_FRAMEBUFFER bound fbo for reading too, so this reads the off-screen target, where
    // (8, 8) must still hold the red clear.
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);

    // Puts the context back to its usual defaults and deletes everything this test made, before
    // the fixture's TearDown draws nothing more.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBlendEquation(GL_FUNC_ADD);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteProgram(program);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    glDeleteTextures(2, textures);
    glDeleteTextures(1, &colour);
    glDeleteFramebuffers(1, &fbo);
}

TEST_F(ParamsBarsGl, ClicksOnABarAreTakenAndButtonsPressOnRelease) {
    const glm::ivec2 button = centre("Insert Keyframe");
    EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONDOWN, button.x, button.y)));
    EXPECT_EQ(inserted, 0);
    EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONUP, button.x, button.y)));
    EXPECT_EQ(inserted, 1);
    frame();

    // Pressed, then let go elsewhere: no press, and the release still belongs to the bar.
    EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONDOWN, button.x, button.y)));
    // While the press that began on the bar is held, motion and release elsewhere still go to the
    // bar, but the button does not fire.
    EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEMOTION, 600, 100)));
    EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONUP, 600, 100)));
    EXPECT_EQ(inserted, 1);
    frame();

    // Outside the bars, and a drag begun outside that crosses a bar: the application's.
    EXPECT_FALSE(handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 600, 100)));
    EXPECT_FALSE(handleEvent(mouse(SDL_MOUSEMOTION, button.x, button.y)));
    EXPECT_FALSE(handleEvent(mouse(SDL_MOUSEBUTTONUP, button.x, button.y)));
    EXPECT_EQ(inserted, 1);
}

TEST_F(ParamsBarsGl, TheMainBarMovesByItsTitleAndTheSceneBarStays) {
    // Each step is followed by a frame. The Scene drag at (450, 316) must still be taken, even
    // though that bar, movable=0, must not move.
    auto drag = [&](glm::ivec2 from, glm::ivec2 by) {
        EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONDOWN, from.x, from.y)));
        frame();
        EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEMOTION, from.x + by.x, from.y + by.y)));
        frame();
        EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONUP, from.x + by.x, from.y + by.y)));
        frame();
    };
    const glm::vec4 mainBefore = *bar->getDrawnRect("GlobalTime");
    const glm::vec4 sceneBefore = *scene->getDrawnRect("Time(ms)");
    drag(glm::ivec2(200, 6), glm::ivec2(30, 20));
    drag(glm::ivec2(450, 316), glm::ivec2(-100, -50));
    // Dragging the title at (200, 6) by (30, 20) shifts both corners of every row rectangle by the
    // same amount.
    EXPECT_EQ(*bar->getDrawnRect("GlobalTime"), mainBefore + glm::vec4(30, 20, 30, 20));
    EXPECT_EQ(*scene->getDrawnRect("Time(ms)"), sceneBefore);

    // The wheel scrolls a bar under the mouse and is the application's elsewhere.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    // Wheel events carry no position here, so a motion event first places the mouse over the main
    // bar or, at (600, 100), outside it.
    handleEvent(mouse(SDL_MOUSEMOTION, 100, 200));
    EXPECT_TRUE(handleEvent(wheel));
    handleEvent(mouse(SDL_MOUSEMOTION, 600, 100));
    EXPECT_FALSE(handleEvent(wheel));
}

TEST_F(ParamsBarsGl, MouseEditsEditableRowsOnly) {
    const glm::ivec2 box = centre("Fullscreen"), ro = centre("RO flag");
    // Six pixels into the value part is the checkbox; the same click on the read-only row must
    // leave roFlag false.
    click(glm::ivec2(bar->getDrawnRect("Fullscreen")->x + 6, box.y));
    EXPECT_TRUE(fullScreen);
    click(glm::ivec2(bar->getDrawnRect("RO flag")->x + 6, ro.y));
    EXPECT_FALSE(roFlag);

    // Dragging the direction's arrow turns it and keeps its length.
    const auto arrow = bar->getDrawnRect("Cam.Pos");
    ASSERT_TRUE(arrow);
    const glm::ivec2 p(int(arrow->x) + 8, (int(arrow->y) + int(arrow->w)) / 2);
    EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y)));
    frame();
    EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEMOTION, p.x + 20, p.y)));
    frame();
    EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONUP, p.x + 20, p.y)));
    frame();
    EXPECT_GT(camPos.x, 0.5f);
    // The start is (0, 0.5, 7), of length sqrt(0.25 + 49), about 7.018; dragging 20 pixels right
    // must raise x while keeping that length within 1e-4.
    EXPECT_NEAR(glm::length(camPos), std::sqrt(0.25f + 49.0f), 1e-4f);
}

TEST_F(ParamsBarsGl, TypingIntoAFieldIsTakenAndFiresNoShortcut) {
    const auto field = bar->getDrawnRect("Name");
    ASSERT_TRUE(field);
    // Clicking near the right end of the Name field opens it for typing; "Showf!" then shows the
    // typed text was appended after "Show".
    click(glm::ivec2(int(field->z) - 4, (int(field->y) + int(field->w)) / 2));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "f!");
    EXPECT_TRUE(handleEvent(text));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_f;
    key.key.keysym.scancode = SDL_SCANCODE_F;
    EXPECT_TRUE(handleEvent(key));
    frame();
    EXPECT_EQ(name, "Showf!");
    EXPECT_FALSE(fullScreen);

    // Clicking elsewhere ends the typing; the key is a shortcut again.
    EXPECT_FALSE(handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 600, 100)));
    EXPECT_FALSE(handleEvent(mouse(SDL_MOUSEBUTTONUP, 600, 100)));
    frame();
    frame();
    // The earlier f is released first, so the next down is a fresh press rather than a second down
    // of a held key.
    key.type = SDL_KEYUP;
    handleEvent(key);
    key.type = SDL_KEYDOWN;
    EXPECT_TRUE(handleEvent(key));
    EXPECT_TRUE(fullScreen);
}

// Slow frames (a script, or a typist at one frame per second): every press and release between
// two frames reaches the widgets in order, and a double-click is timed by when the clicks
// happened, not by the frames that read them.
TEST_F(ParamsBarsGl, PressesBetweenTwoFramesAreAllSeenHoweverSlowTheFrames) {
    const auto box = bar->getDrawnRect("Fullscreen");
    ASSERT_TRUE(box);
    const glm::ivec2 boxAt(int(box->x) + 6, int(box->y + box->w) / 2);
    auto clicks = [&](glm::ivec2 p, int n) {
        for (int i = 0; i < n; ++i) {
            handleEvent(mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y));
            handleEvent(mouse(SDL_MOUSEBUTTONUP, p.x, p.y));
        }
    };
    // Two clicks before one frame must toggle twice, back to false, rather than being merged into
    // one.
    clicks(boxAt, 2);
    frame();
    EXPECT_FALSE(fullScreen) << "two clicks in one frame toggle twice";
    clicks(boxAt, 1);
    frame();
    EXPECT_TRUE(fullScreen);

    // A double-click on a number opens it for typing; the value and Return come in the same frame.
    auto key = [&](SDL_Keycode sym) {
        SDL_Event k{};
        k.key.keysym.sym = sym;
        k.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        k.type = SDL_KEYDOWN;
        const bool taken = handleEvent(k);
        k.type = SDL_KEYUP;
        handleEvent(k);
        return taken;
    };
    auto type = [&](const char* text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
        return handleEvent(t);
    };
    const glm::ivec2 numberAt = centre("Number");
    clicks(numberAt, 2);
    // The expected 42 shows that one Backspace leaves the opened field empty before "42" is typed.
    EXPECT_TRUE(key(SDLK_BACKSPACE));
    EXPECT_TRUE(type("42"));
    EXPECT_TRUE(key(SDLK_RETURN)) << "Return belongs to the field";
    // Pressed after Return in the same frame, f already works as the shortcut again, turning
    // fullScreen from true back to false.
    key(SDLK_f);
    frame();
    EXPECT_EQ(number, 42);
    EXPECT_FALSE(fullScreen) << "the field let go: f is a shortcut again";

    // A drag on a number, pressed, moved and let go inside one frame, moves it.
    handleEvent(mouse(SDL_MOUSEBUTTONDOWN, numberAt.x, numberAt.y));
    handleEvent(mouse(SDL_MOUSEMOTION, numberAt.x + 60, numberAt.y));
    handleEvent(mouse(SDL_MOUSEBUTTONUP, numberAt.x + 60, numberAt.y));
    frame();
    EXPECT_GT(number, 42);

    // Two clicks 150 ms apart by the window system's clock, read in two frames of half a second
    // each, are a double-click; 900 ms apart they are two clicks.
    auto serverPress = [&](glm::ivec2 p, uint32_t ms) {
        SDL_SysWMmsg msg{};
        msg.subsystem = SDL_SYSWM_X11;
        msg.msg.x11.event.type = ButtonPress;
        msg.msg.x11.event.xbutton.button = Button1;
        msg.msg.x11.event.xbutton.time = ms;
        SDL_Event wm{};
        wm.type = SDL_SYSWMEVENT;
        wm.syswm.msg = &msg;
        handleEvent(wm);
        clicks(p, 1);
    };
    auto slowFrame = [&] {
        SDL_Delay(500);
        frame();
    };
    // Each round resets number to 10. With 150 ms between stamps the second click opens the field
    // and "7" plus Return give 7; at 900 ms no field opens and the value stays 10, though each
    // click lands in its own half-second frame.
    for (const auto& [gapMs, typed] : {std::pair<uint32_t, bool>{150, true}, {900, false}}) {
        number = 10;
        slowFrame();
        serverPress(numberAt, 100000);
        slowFrame();
        serverPress(numberAt, 100000 + gapMs);
        type("7");
        key(SDLK_RETURN);
        slowFrame();
        EXPECT_EQ(number, typed ? 7 : 10) << gapMs << " ms apart";
        handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 600, 100)); // ends any typing
        handleEvent(mouse(SDL_MOUSEBUTTONUP, 600, 100));
    }
}

TEST_F(ParamsBarsGl, RowsShowTheVariableAfterTheRefreshInterval) {
    double t = 10.0;
    // The bars read time from this clock until setClock({}) at the end. The Scene bar refreshes
    // every 0.1 s, so the value shown changes only once 0.11 s have passed since 10.0, not after
    // 0.05 s.
    setClock([&] { return t; });
    frame();
    EXPECT_EQ(scene->getValueText("Time(ms)"), "12.5");
    time = 20.0f;
    t += 0.05;
    frame();
    EXPECT_EQ(scene->getValueText("Time(ms)"), "12.5");
    t += 0.06;
    frame();
    EXPECT_EQ(scene->getValueText("Time(ms)"), "20");
    setClock({});
}

// A bar taller than the window ends at the window's bottom, so that its scroll range reaches its
// last row, at the window's size and after the window was made smaller.
TEST_F(ParamsBarsGl, EveryRowOfABarTallerThanTheWindowScrollsIntoView) {
    // Sixty extra rows and a height of 1200 make the bar much taller than the 360-pixel window.
    std::vector<float> extra(60, 1.0f);
    for (size_t i = 0; i < extra.size(); ++i)
        bar->addParam("Row " + std::to_string(i), &extra[i], "");
    bar->define("size='320 1200'");
    frame();
    const glm::vec4 firstBefore = *bar->getDrawnRect("GlobalTime");
    EXPECT_FALSE(bar->getDrawnRect("Row 59")) << "the last row starts out of view";

    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // Its destructor puts the window back to 640 by 360 even when an ASSERT leaves the test early.
    struct RestoreSize {
        SDL_Window* window;
        ~RestoreSize() { SDL_SetWindowSize(window, kWidth, kHeight); }
    } restore{window};
    for (const int height : {kHeight, 200}) {
        SDL_SetWindowSize(window, kWidth, height);
        // Puts the mouse over the bar so the wheel events go to it.
        handleEvent(mouse(SDL_MOUSEMOTION, 100, 100));
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -1;
        for (int i = 0; i < 60; ++i) {
            EXPECT_TRUE(handleEvent(wheel));
            frame();
        }
        const auto last = bar->getDrawnRect("Row 59");
        ASSERT_TRUE(last) << "window height " << height;
        // After sixty steps down, the last row must be drawn and end within the window's height,
        // both at 360 and at 200.
        EXPECT_LE(last->w, float(height)) << "window height " << height;
        // Scrolled back up: the bar kept its place and its width.
        wheel.wheel.y = 1;
        for (int i = 0; i < 60; ++i) {
            handleEvent(wheel);
            frame();
        }
        // Sixty steps back up must return the first row to exactly its first rectangle.
        EXPECT_EQ(*bar->getDrawnRect("GlobalTime"), firstBefore) << "window height " << height;
    }
}

// A rotation row's ball draws the rotation a quaternion of any length stands for: no axis reaches
// past its circle.
TEST_F(ParamsBarsGl, TheRotationBallDrawsItsAxesInsideItsCircle) {
    double t = 100.0;
    setClock([&] { return t; });
    // (w, x, y, z): one of the show's own values, and a quarter turn about z three times too long.
    for (const glm::quat q : {glm::quat(1.0f, 2.0f, 1.0f, 1.0f), glm::quat(2.1213f, 0.0f, 0.0f, 2.1213f)}) {
        camRot = q;
        // Each round moves the clock a full second past the 0.1 s refresh, so the row shows the
        // new camRot.
        t += 1.0;
        frame();
        const auto row = bar->getDrawnRect("Cam.Rot");
        ASSERT_TRUE(row);
        const float size = row->w - row->y; // the ball is the row's square at the left of its value
        const glm::vec2 centre(row->x + size / 2.0f, row->y + size / 2.0f);
        const auto img = readWindow();
        int axisPixels = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Pixel centres are measured from the ball's centre; only the ring from 2 pixels
                // outside the ball's circle out to twice the row height is searched, and any
                // strongly red, green or blue pixel there counts.
                const float d = glm::length(glm::vec2(float(x) + 0.5f, float(y) + 0.5f) - centre);
                if (d < size / 2.0f + 2.0f || d > 2.0f * size)
                    continue;
                const Pixel p = at(img, x, y);
                // An axis's colour over the bar, as far as its depth fades it.
                const bool red = p.r > p.g + 60 && p.r > p.b + 50;
                const bool green = p.g > p.r + 50 && p.g > p.b + 40;
                const bool blue = p.b > p.r + 90 && p.b > p.g + 60;
                axisPixels += red || green || blue;
            }
        EXPECT_EQ(axisPixels, 0) << "quaternion " << q.x << " " << q.y << " " << q.z << " " << q.w;
    }
    setClock({});
}

// Ctrl+click opens a number for typing, as a double-click does; Return ends the typing.
TEST_F(ParamsBarsGl, CtrlClickOpensANumberForTyping) {
    auto key = [](Uint32 type, SDL_Keycode sym, Uint16 mod) {
        SDL_Event k{};
        k.type = type;
        k.key.keysym.sym = sym;
        k.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        k.key.keysym.mod = mod;
        return handleEvent(k);
    };
    // Ctrl is held through the whole click and released before the frame that reads it.
    key(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL);
    const glm::ivec2 at = centre("Number");
    handleEvent(mouse(SDL_MOUSEBUTTONDOWN, at.x, at.y));
    handleEvent(mouse(SDL_MOUSEBUTTONUP, at.x, at.y));
    key(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE);
    frame();
    // Backspace being taken shows that the field was opened for typing.
    EXPECT_TRUE(key(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_NONE));
    key(SDL_KEYUP, SDLK_BACKSPACE, KMOD_NONE);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "33");
    EXPECT_TRUE(handleEvent(text));
    EXPECT_TRUE(key(SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE));
    key(SDL_KEYUP, SDLK_RETURN, KMOD_NONE);
    frame();
    EXPECT_EQ(number, 33);
}

// The main bar resizes from its lower right corner, and not past the window's bottom.
TEST_F(ParamsBarsGl, TheMainBarResizesFromItsCornerWithinTheWindow) {
    auto drag = [&](glm::ivec2 from, glm::ivec2 to) {
        EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEBUTTONDOWN, from.x, from.y)));
        frame();
        EXPECT_TRUE(handleEvent(mouse(SDL_MOUSEMOTION, to.x, to.y)));
        frame();
        handleEvent(mouse(SDL_MOUSEBUTTONUP, to.x, to.y));
        frame();
    };
    ASSERT_TRUE(bar->getDrawnRect("Light.Color.Diff"));
    // The press at (317, 342) is on the lower right corner of the 320 by 345 main bar. Raising it
    // by 100 pixels hides the last row but keeps the first.
    drag(glm::ivec2(317, 342), glm::ivec2(317, 242));
    EXPECT_FALSE(bar->getDrawnRect("Light.Color.Diff")) << "the bar became lower";
    EXPECT_TRUE(bar->getDrawnRect("GlobalTime"));
    // Dragging far below the window must stop the bar at the window's bottom, so the last row ends
    // within 360 pixels.
    drag(glm::ivec2(317, 242), glm::ivec2(317, 700));
    const auto last = bar->getDrawnRect("Light.Color.Diff");
    ASSERT_TRUE(last) << "the bar became higher";
    EXPECT_LE(last->w, float(kHeight));
}

} // namespace
