/*
 * Drives a recording app through kit::app::runApp and kit::app::TestRunner, then checks the order
 * of its hooks, its exit code, its logged error and its window. RecordingApp appends each hook it
 * receives to gCalls. It takes its quit and failure choices from the g-prefixed globals, which the
 * tests reset before a launch because they share them. The parameterised launch test compares the
 * whole call list with a table. The other tests check the title taken from the class name, a quit
 * asked for by the settings function, frame-rate pacing, and the events and frame counts of a
 * TestRunner.
 */
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "kit/app/App.h"
#include "kit/app/TestRunner.h"
#include "kit/log/Log.h"

namespace {

using kit::app::AppBase;

// Every hook of RecordingApp appends its name here, so a test can compare the exact order of
// construction, setup, update, draw and events.
std::vector<std::string> gCalls;
bool gQuitInConstructor = false;
int gQuitCode = 0;
bool gThrowInSetup = false;
// update asks to quit once getElapsedFrames() + 1 reaches this, so a value of N runs N frames.
// With 2, the first update sees 0 elapsed and goes on, and the second sees 1 and quits, giving
// update, draw, update, draw.
int gQuitAfterFrames = 3;
// Filled in setup from the SDL window title, to check the title the app registered.
std::string gTitle;

class RecordingApp : public AppBase {
  public:
    RecordingApp() {
        gCalls.push_back("construct");
        // Both requests come before setup, and the launch cases expect setup still to run with no
        // frame after it.
        if (gQuitInConstructor) {
            quit(gQuitCode);
            quit(); // a later plain request keeps the failure
        }
        gCalls.push_back("construct-end");
    }
    void setup() override {
        gCalls.push_back("setup");
        gTitle = SDL_GetWindowTitle(getWindow().sdlWindow());
        if (gThrowInSetup)
            throw std::runtime_error("cannot decode start.ogg");
    }
    void update() override {
        gCalls.push_back("update");
        // Counts frames elapsed before this one, so the frame where this holds is the last. Its
        // draw still runs, since the expected lists end in draw.
        if (getElapsedFrames() + 1 >= uint32_t(gQuitAfterFrames))
            quit();
    }
    void draw() override { gCalls.push_back("draw"); }
    void mouseDown(kit::app::MouseEvent e) override {
        gCalls.push_back("mouseDown " + std::to_string(e.getX()) + "," + std::to_string(e.getY()));
    }
    void keyDown(kit::app::KeyEvent e) override { gCalls.push_back(std::string("keyDown ") + e.getChar()); }
};

// Launch overrides that keep the test window hidden, windowed and 320 by 180, the size
// WindowReportsSizeAspectAndAppPath expects.
kit::app::LaunchOverrides hiddenWindow() {
    kit::app::LaunchOverrides o;
    o.hidden = true;
    o.forceWindowed = true;
    o.windowSize = {320, 180};
    return o;
}

// One row of the launch table: what the constructor and setup do, and the exit code and full call
// list the run must produce.
struct LaunchCase {
    const char* name;
    bool quitInConstructor;
    int quitCode;
    bool throwInSetup;
    int expectedExit;
    std::vector<std::string> expectedCalls;
};

// Lets gtest name a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << c.name;
}

class AppLaunchTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(AppLaunchTest, RunsSetUpStepsInOrderAndEndsAsRequested) {
    const LaunchCase& c = GetParam();
    gCalls.clear();
    gTitle.clear();
    gQuitInConstructor = c.quitInConstructor;
    gQuitCode = c.quitCode;
    gThrowInSetup = c.throwInSetup;
    gQuitAfterFrames = 2;
    // Collects the log entries raised during the run so the setup-failure case can check them.
    kit::log::ScopedCapture capture;
    int exitCode = kit::app::runApp<RecordingApp>(
        kit::app::RendererGl(), [](kit::app::Settings* s) { s->setWindowSize(1920, 1080); }, hiddenWindow());
    EXPECT_EQ(exitCode, c.expectedExit);
    EXPECT_EQ(gCalls, c.expectedCalls);
    if (c.throwInSetup) {
        // Said once, in the exception's own words: no C++ type name.
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0].meta.level, kit::log::Level::Error);
        EXPECT_EQ(capture.entries()[0].text, "stopped by an error in setup: cannot decode start.ogg");
    }
    // Checked for every case, including the throwing one, because setup reads the title before it
    // throws.
    EXPECT_EQ(gTitle, "RecordingApp");
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, AppLaunchTest,
                         ::testing::Values(LaunchCase{"runsFramesUntilQuit",
                                                      false,
                                                      0,
                                                      false,
                                                      0,
                                                      {"construct", "construct-end", "setup", "update",
                                                       "draw", "update", "draw"}},
                                           LaunchCase{"quitDuringSetUpStillRunsSetupButNoFrame",
                                                      true,
                                                      0,
                                                      false,
                                                      0,
                                                      {"construct", "construct-end", "setup"}},
                                           LaunchCase{"quitWithAFailureCodeEndsWithThatCode",
                                                      true,
                                                      3,
                                                      false,
                                                      3,
                                                      {"construct", "construct-end", "setup"}},
                                           LaunchCase{"exceptionLeavingSetupIsLoggedAndFails",
                                                      false,
                                                      0,
                                                      true,
                                                      1,
                                                      {"construct", "construct-end", "setup"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// unqualifiedName strips only the namespace prefix of the outermost name; qualifiers inside
// template arguments stay, as the Show case shows.
TEST(AppSettings, TheRegisteredTitleIsTheClassNameWithoutItsNamespaces) {
    const std::pair<const char*, const char*> cases[] = {
        {"bl::BrightloomEngineApp", "BrightloomEngineApp"},
        {"(anonymous namespace)::RecordingApp", "RecordingApp"},
        {"a::b::Show<x::Y, std::map<int, z::W> >", "Show<x::Y, std::map<int, z::W> >"},
        {"PlainApp", "PlainApp"},
    };
    for (const auto& [demangled, title] : cases)
        EXPECT_EQ(kit::app::detail::unqualifiedName(demangled), title) << demangled;
    std::string registered;
    kit::app::runApp<RecordingApp>(
        kit::app::RendererGl(),
        [&](kit::app::Settings* s) {
            // The title is already set when the settings function runs, and setShouldQuit then
            // ends the launch before any app is built.
            registered = s->getTitle();
            s->setShouldQuit(true);
        },
        hiddenWindow());
    EXPECT_EQ(registered, "RecordingApp");
}

TEST(AppSettings, QuitRequestedBySettingsCreatesNoApplication) {
    gCalls.clear();
    int exitCode = kit::app::runApp<RecordingApp>(
        kit::app::RendererGl(), [](kit::app::Settings* s) { s->setShouldQuit(true); }, hiddenWindow());
    // A quit from the settings function is a normal end: exit code 0 and no construct entry, so
    // the constructor never ran.
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(gCalls.empty());
}

TEST(AppSettings, AnEnabledFrameRateHoldsTheLoopToItsPeriod) {
    gCalls.clear();
    gQuitInConstructor = false;
    gThrowInSetup = false;
    gQuitAfterFrames = 5;
    // The clock also covers window creation and setup, so only a lower bound is checked: 4 × 0.05
    // s less 5 ms of slack, 0.195 s.
    const auto start = std::chrono::steady_clock::now();
    const int exitCode = kit::app::runApp<RecordingApp>(
        kit::app::RendererGl(), [](kit::app::Settings* s) { s->setFrameRate(20.0f); }, hiddenWindow());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "draw"), 5);
    // Five frames at 20 a second: four whole periods between the first and the last.
    EXPECT_GE(seconds, 4 * 0.05 - 0.005);
}

TEST(AppRunner, DispatchesInjectedEventsAndCountsFrames) {
    gCalls.clear();
    gQuitInConstructor = false;
    gThrowInSetup = false;
    // High enough that update never quits, which leaves the runner to decide how many frames run.
    gQuitAfterFrames = 1000;
    auto runner = kit::app::TestRunner::create<RecordingApp>(nullptr, hiddenWindow());
    runner->setup();
    // runFrames returns how many frames it actually ran, and the app counts the same three.
    EXPECT_EQ(runner->runFrames(3), 3);
    EXPECT_EQ(runner->app().getElapsedFrames(), 3u);
    // Coordinates beyond the 320 by 180 window still reach mouseDown unchanged.
    runner->mouseDown(350, 1000);
    // With left shift the key l arrives as the character L. Space arrives as a blank, so the last
    // record is keyDown followed by two spaces.
    runner->keyDown(SDLK_l, KMOD_LSHIFT);
    runner->keyDown(SDLK_SPACE);
    ASSERT_GE(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[gCalls.size() - 3], "mouseDown 350,1000");
    EXPECT_EQ(gCalls[gCalls.size() - 2], "keyDown L");
    EXPECT_EQ(gCalls[gCalls.size() - 1], "keyDown  ");
    // After a quit request runFrames runs nothing and reports 0 of the 5 asked for.
    runner->app().quit();
    EXPECT_EQ(runner->runFrames(5), 0);
}

TEST(AppRunner, WindowReportsSizeAspectAndAppPath) {
    gQuitAfterFrames = 1000;
    auto runner = kit::app::TestRunner::create<RecordingApp>(nullptr, hiddenWindow());
    EXPECT_EQ(runner->app().getWindowSize(), glm::ivec2(320, 180));
    EXPECT_FLOAT_EQ(runner->app().getWindowAspectRatio(), 320.0f / 180.0f);
    // toPixels leaves this size as it is, so points and pixels coincide here.
    EXPECT_EQ(kit::app::toPixels(glm::ivec2(320, 180)), glm::ivec2(320, 180));
    EXPECT_FALSE(kit::app::getAppPath().empty());
    runner->app().hideCursor();
    EXPECT_TRUE(runner->app().isCursorHidden());
}

} // namespace
