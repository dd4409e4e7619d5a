/*
 * Tests the control panel: which rows each object group gets from the keyframes, that two objects
 * of one kind bind to the same keyframe fields, that keys flip switches and step values within
 * their ranges, that key events queued between frames reach their controls, that read-only rows
 * refuse edits, and where the "Scene" bar and the scrolled main bar are drawn at 1920 x 1080. Each
 * test makes its own show folder and app. The `ControlPanel` tests press keys and set values on
 * the parameter bars directly, while the `ControlPanelShow` tests push SDL events and run frames
 * so the app's event loop delivers them.
 */
#include <cctype>
#include <map>

#include "kit/image/Image.h"
#include "src/timeline/DefaultKeyframes.h"
#include "tests/app/AppFixture.h"

namespace {

using bltest::ShowFolder;
using Kind = bl::SceneObjectKey::Kind;

// Counts controls per group name, keyed by the group text as it stands (for example
// "2-Characters"). Controls with no group are counted under the empty string.
std::map<std::string, int> rowsPerGroup(const kit::params::InterfaceGl& bar) {
    std::map<std::string, int> rows;
    for (const auto& c : bar.getControls())
        ++rows[c.group];
    return rows;
}

// A start.xml whose first keyframe is default keyframe 0 changed by `edit`.
void writeStartTimeline(const std::function<void(bl::dataGUI&)>& edit) {
    // The timeline holds two default keyframes, the second starting at 10, and only the first
    // passes through `edit`. `ASSERT_TRUE` inside this void helper returns from the helper only,
    // so the calling test carries on after a failed save.
    bl::DefaultKeyframes defaults = bl::makeDefaultKeyframes();
    std::vector<bl::dataGUI> keyframes = {defaults[0], defaults[1]};
    keyframes[1].startTime = 10.0f;
    edit(keyframes[0]);
    bl::Scene header;
    header.keyframeCount = 2;
    ASSERT_TRUE(bl::saveTimelineFile("start.xml", header, keyframes));
}

TEST(ControlPanel, TheDefaultKeyframesGiveFourObjectGroupsWithTheirRows) {
    ShowFolder folder({"start.xml"});
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    // Object groups are named by the object's index, a dash and its name, so each of the four
    // keyframe objects gets its own group.
    auto rows = rowsPerGroup(*app.mParams);
    EXPECT_EQ(rows["0-Female"], 7);
    EXPECT_EQ(rows["1-Cube Field"], 7);
    EXPECT_EQ(rows["2-Characters"], 9);
    EXPECT_EQ(rows["3-Landscape"], 18);
    // "Keyframe" and "keyframe" are two groups; the four save buttons form the second.
    EXPECT_EQ(rows["keyframe"], 4);
    EXPECT_EQ(rows["Keyframe"], 13);
    const auto* femaleRow = app.mParams->findControl("Female");
    ASSERT_NE(femaleRow, nullptr);
    // The "Female" row writes straight into the live keyframe's object 0 model field, not into a
    // copy.
    EXPECT_EQ(femaleRow->address, &app.mCurrentKeyframe.objects[0].model);
    ASSERT_EQ(app.mParamsScene->getControls().size(), 1u);
    EXPECT_EQ(app.mParamsScene->getControls()[0].label, "Time(ms)");
    EXPECT_TRUE(app.mParamsScene->getControls()[0].readOnly);
}

TEST(ControlPanel, TwoSceneShaderObjectsShareTheKeyframeFieldsAndADuplicateNameLosesOnlyItsFirstRow) {
    ShowFolder folder;
    // Object 1 becomes a second scene-shader object under object 3's name: the group names still
    // differ by index, but the row labels clash.
    writeStartTimeline([](bl::dataGUI& k) {
        k.objects[1].kind = Kind::SceneShader;
        k.objects[1].name = "Landscape"; // the same name as object 3
    });
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    auto rows = rowsPerGroup(*app.mParams);
    EXPECT_EQ(rows["1-Landscape"], 18);
    EXPECT_EQ(rows["3-Landscape"], 17); // its row a, named "Landscape" again, was refused
    const auto* type1 = app.mParams->findControl("1-Type");
    const auto* type3 = app.mParams->findControl("3-Type");
    ASSERT_TRUE(type1 && type3);
    // Both "Type" rows point at the one keyframe field, so an edit through either row shows in the
    // other. Setting "7" through row 1 lands in `mCurrentKeyframe.type`.
    EXPECT_EQ(type1->address, type3->address);
    EXPECT_EQ(type1->address, &app.mCurrentKeyframe.type);
    EXPECT_TRUE(app.mParams->setValueFromText("1-Type", "7"));
    EXPECT_EQ(app.mCurrentKeyframe.type, 7);
}

TEST(ControlPanel, KeysToggleSwitchesAndStepValuesWithinTheirRanges) {
    ShowFolder folder;
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();

    struct Toggle {
        const char* key;
        bool* variable;
    };
    const Toggle toggles[] = {
        {"f", &app.mFullScreen},
        {"s", &app.mSound},
        {"o", &app.mAoView},
        {"d", &app.mDebugView},
        {"h", &app.mHighQuality},
        {"v", &app.mLightVolume},
        {"2", &app.mPassBloom},
        {"5", &app.mPassFog},
        {"7", &app.mPassRays},
        {"8", &app.mPassShadows},
        {"L", &app.mCurrentKeyframe.mainLight},
    };
    // Each key is pressed twice: the first press must flip the switch and the second must flip it
    // back, so the loop leaves every switch as it found it.
    for (const Toggle& t : toggles) {
        const bool before = *t.variable;
        EXPECT_TRUE(kit::params::pressKey(t.key)) << t.key;
        EXPECT_NE(*t.variable, before) << t.key;
        kit::params::pressKey(t.key);
        EXPECT_EQ(*t.variable, before) << t.key;
    }
    // Keys carried by a button and a switch go to the button created first.
    const bool aoBlur = app.mPassAoBlur, color = app.mPassColor, dof = app.mPassDof, fxaa = app.mPassFxaa;
    // The expected 5.01 is one step down and two steps up on `mTime`, each step 0.01. The "4" and
    // "6" presses on the other value cancel out.
    app.mTime = 5.0f;
    kit::params::pressKey("1"); // "time.ms--"
    kit::params::pressKey("3"); // "time.ms++"
    kit::params::pressKey("3");
    kit::params::pressKey("4"); // "stime.s--"
    kit::params::pressKey("6"); // "stime.s++"
    EXPECT_EQ(app.mPassAoBlur, aoBlur);
    EXPECT_EQ(app.mPassColor, color);
    EXPECT_EQ(app.mPassDof, dof);
    EXPECT_EQ(app.mPassFxaa, fxaa);
    EXPECT_FLOAT_EQ(app.mTime, 5.01f);
    // "l" is not "L".
    const bool mainLight = app.mCurrentKeyframe.mainLight;
    kit::params::pressKey("l");
    EXPECT_EQ(app.mCurrentKeyframe.mainLight, mainLight);

    // The cube count starts at 10. Sixty presses are more than the 40 steps up to 50 or the 47
    // steps down to 3, so the two results show the bounds holding.
    EXPECT_EQ(app.mCubeNumber, 10);
    for (int i = 0; i < 60; ++i)
        kit::params::pressKey("n");
    EXPECT_EQ(app.mCubeNumber, 50);
    for (int i = 0; i < 60; ++i)
        kit::params::pressKey("N");
    EXPECT_EQ(app.mCubeNumber, 3);

    // "a" steps the AO mode down and "A" steps it up. The AO row shows the mode's name. Two "A"
    // presses from 1 still end at 2, so the mode stops there.
    EXPECT_EQ(app.mParams->getValueText("AO"), "SAO");
    kit::params::pressKey("a");
    EXPECT_EQ(app.mAoMode, 1);
    EXPECT_EQ(app.mParams->getValueText("AO"), "HBAO");
    kit::params::pressKey("A");
    kit::params::pressKey("A");
    EXPECT_EQ(app.mAoMode, 2);
}

// The show running with the music paused.
class ControlPanelShow : public bltest::RunningShow {};

// Keys typed between two frames, as the window system queues them (press, text, release), each
// reach their control however quick the press.
TEST_F(ControlPanelShow, QuickKeyPressesBetweenFramesReachTheirControls) {
    startPaused();
    // Pushes key-down, text input and key-up in the order the window system sends them. The text
    // is upper case when Shift is held; `toupper` on the keycode works because SDL letter keycodes
    // are their lower-case characters.
    auto queueKey = [](SDL_Keycode sym, Uint16 mod) {
        SDL_Event e{};
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        e.type = SDL_KEYDOWN;
        SDL_PushEvent(&e);
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        const char c = (mod & KMOD_SHIFT) ? char(std::toupper(int(sym))) : char(sym);
        t.text.text[0] = c;
        SDL_PushEvent(&t);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
    };
    struct Toggle {
        SDL_Keycode sym;
        Uint16 mod;
        bool* variable;
    };
    const Toggle toggles[] = {
        {SDLK_o, KMOD_NONE, &app->mAoView},      {SDLK_2, KMOD_NONE, &app->mPassBloom},
        {SDLK_h, KMOD_NONE, &app->mHighQuality}, {SDLK_7, KMOD_NONE, &app->mPassRays},
        {SDLK_v, KMOD_NONE, &app->mLightVolume}, {SDLK_d, KMOD_NONE, &app->mDebugView},
        {SDLK_5, KMOD_NONE, &app->mPassFog},     {SDLK_8, KMOD_NONE, &app->mPassShadows},
    };
    // One queued press and one frame must flip each switch. There is no second press, so these
    // switches stay flipped afterwards.
    for (const Toggle& t : toggles) {
        const bool before = *t.variable;
        queueKey(t.sym, t.mod);
        runner->runFrames(1);
        EXPECT_NE(*t.variable, before) << SDL_GetKeyName(t.sym);
    }
    // Quick presses in one frame each step: down, down, up (Shift+a).
    ASSERT_EQ(app->mAoMode, 2);
    // All three presses arrive in one frame and each counts as its own step: 2 goes down to 1,
    // down to 0, then Shift+a takes it up to 1.
    queueKey(SDLK_a, KMOD_NONE);
    queueKey(SDLK_a, KMOD_NONE);
    queueKey(SDLK_a, KMOD_LSHIFT);
    runner->runFrames(1);
    EXPECT_EQ(app->mAoMode, 1);
}

TEST(ControlPanel, ReadOnlyRowsCannotBeEdited) {
    ShowFolder folder;
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    // Each read-only row refuses the text and reports false. "StartTime" is editable and writes
    // the keyframe's start time.
    for (const char* name : {"GlobalTime", "Frame rate", "KeyFrame #", "Duration"})
        EXPECT_FALSE(app.mParams->setValueFromText(name, "3")) << name;
    EXPECT_FALSE(app.mParamsScene->setValueFromText("Time(ms)", "3"));
    EXPECT_TRUE(app.mParams->setValueFromText("StartTime", "3"));
    EXPECT_FLOAT_EQ(app.mCurrentKeyframe.startTime, 3.0f);
}

// The seek bar's band covers the window from y 918 (at 1920 x 1080) and the "Scene" bar reaches
// under it: the music time must be drawn, and readable, above the band.
TEST_F(ControlPanelShow, TheSceneBarShowsTheMusicTimeAboveTheSeekBand) {
    startPaused(1920, 1080);
    runner->runFrames(2);
    const kit::Image image = app->copyWindowSurface();
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/scene_bar.png", image);

    // Drawn rectangles are x0, y0, x1, y1. A top at 890 or below and a bottom at 918 or above
    // would keep the row on the band, which starts at 0.85 × 1080 = 918.
    const auto row = app->mParamsScene->getDrawnRect("Time(ms)");
    ASSERT_TRUE(row);
    EXPECT_GE(row->y, 890.0f);
    EXPECT_LE(row->w, 918.0f);
    // Dark text on the white bar inside the value's rectangle.
    int dark = 0;
    // Scans the value's rectangle in the RGB copy, three bytes a pixel, row by row. More than 10
    // pixels darker than 80 in every channel means the value's text was drawn.
    for (int y = int(row->y); y < int(row->w); ++y)
        for (int x = int(row->x); x < int(row->z); ++x) {
            const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
            dark += p[0] < 80 && p[1] < 80 && p[2] < 80;
        }
    EXPECT_GT(dark, 10) << "no value drawn";
}

// The main bar is made taller than a 1920 x 1080 window: it ends at the window's bottom, and the
// wheel over it scrolls its last row into view.
TEST_F(ControlPanelShow, TheMainBarScrollsToItsLastRow) {
    startPaused(1920, 1080);
    // A row out of view has no drawn rectangle, so an empty result means "ScaleRoom" is below the
    // bar's visible part.
    EXPECT_FALSE(app->mParams->getDrawnRect("ScaleRoom")) << "the last row starts out of view";
    // Places the mouse at (100, 500), over the main bar, before the wheel notches are queued.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 500;
    SDL_PushEvent(&move);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    // Forty notches down, each with y = -1, to bring the bar's end into view.
    for (int i = 0; i < 40; ++i)
        SDL_PushEvent(&wheel);
    runner->runFrames(2);
    const kit::Image image = app->copyWindowSurface();
    kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/main_bar_scrolled.png", image);

    // The last rows must be drawn, end within the 1080-pixel height, and keep the right edge at or
    // before 320 while scrolled.
    for (const char* row : {"Light.Color.Ambi", "Light.Color.Diff", "Light.Color.Spec", "Number", "ScaleRoom"}) {
        const auto rect = app->mParams->getDrawnRect(row);
        ASSERT_TRUE(rect) << row;
        EXPECT_LE(rect->w, 1080.0f) << row;
        EXPECT_LE(rect->z, 320.0f) << row << ": the bar keeps its width";
    }
}

} // namespace
