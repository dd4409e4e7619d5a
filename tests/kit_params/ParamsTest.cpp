// Tweak-bar behaviour without GL: building, definitions, keys, editing rules, refresh.
#include <SDL.h>
#include <gtest/gtest.h>

#include "kit/log/Log.h"
#include "kit/params/Params.h"
#include "kit/params/Placement.h"

using namespace kit::params;

namespace {

class ParamsBars : public ::testing::Test {
  protected:
    void SetUp() override {
        // Console output is turned off so the many refused definitions below print nothing;
        // ScopedCapture still collects the messages the tests check.
        kit::log::setConsoleEnabled(false);
        // Colour components in 0..1 are scaled by 255 and truncated, so 0.3 becomes 76 (from 76.5)
        // and the 0.4 alpha becomes 102, as the first test checks.
        bar = InterfaceGl::create("Test", "valueswidth=180 refresh=0.1", glm::ivec2(320, 600),
                                  glm::vec4(0.3f, 0.3f, 0.3f, 0.4f));
    }
    void TearDown() override {
        // Releasing the bar takes its controls out of global key handling, as the key-conflict
        // test shows with a second bar, so a later test's keys cannot reach this test's variables.
        bar.reset();
        // The refresh test installs a clock lambda that holds a reference to its local t;
        // resetting it here keeps later tests from calling into that test's dead stack frame.
        setClock({});
        kit::log::setConsoleEnabled(true);
    }
    // Looks up a control by name. A missing name is recorded as a test failure, and the helper
    // returns a static default Control instead of dereferencing null, so the test goes on.
    const Control& control(const std::string& name) {
        const Control* c = bar->findControl(name);
        EXPECT_NE(c, nullptr) << name;
        static const Control none;
        return c ? *c : none;
    }
    // Sends a key-down through the free handleEvent, which matches it against every live bar's
    // controls; the result says whether some control consumed the key.
    static bool keyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return handleEvent(e);
    }
    InterfaceGlRef bar;
};

TEST_F(ParamsBars, CreateScalesTheColourBy255AndAppliesTheBarOptions) {
    auto scene = InterfaceGl::create("Scene", "valueswidth=180 resizable=0 refresh=0.1 movable=0",
                                     glm::ivec2(1280, 40), glm::vec4(40, 60, 255, 1));
    scene->setPosition(glm::ivec2(320, 890));
    // Each component is multiplied by 255: 40*255=10200, 60*255=15300, 255*255=65025, and the
    // alpha 1*255=255. Values above 1 are not clamped.
    EXPECT_EQ(scene->getColor(), glm::ivec4(10200, 15300, 65025, 255));
    EXPECT_EQ(scene->getSize(), glm::ivec2(1280, 40));
    EXPECT_EQ(scene->getPosition(), glm::ivec2(320, 890));
    EXPECT_EQ(scene->getValuesWidth(), 180);
    EXPECT_DOUBLE_EQ(scene->getRefreshInterval(), 0.1);
    EXPECT_FALSE(scene->isResizable());
    EXPECT_FALSE(scene->isMovable());
    EXPECT_EQ(scene->getTitle(), "Scene");

    EXPECT_EQ(bar->getColor(), glm::ivec4(76, 76, 76, 102));
    EXPECT_TRUE(bar->isResizable());
    EXPECT_TRUE(bar->isMovable());
}

TEST_F(ParamsBars, BarDefinitionsSetOptionsAndRefuseBadValuesWithAMessage) {
    // Each case is parsed on its own. Option names are case-insensitive (RESIZABLE, Movable),
    // values may be quoted with '...' or `...`, and warns means the definition logged a message.
    const struct {
        const char* definition;
        bool warns;
    } cases[] = {
        {"RESIZABLE=false Movable=0", false},
        {"size='400 300' position='5 6'", false},
        {"color='1 2 3' alpha=200", false},
        {"label=`Renamed`", false},
        {"valueswidth=0", true},
        {"valueswidth=wide", true},
        {"refresh=-1", true},
        {"size='0 10'", true},
        {"movable=maybe", true},
        {"fontsize=3", true},
    };
    for (const auto& c : cases) {
        kit::log::ScopedCapture log;
        bar->define(c.definition);
        // A fresh capture for each case keeps one case's warnings from counting for the next.
        EXPECT_EQ(!log.entries().empty(), c.warns) << c.definition;
    }
    EXPECT_FALSE(bar->isResizable());
    EXPECT_FALSE(bar->isMovable());
    // The refused size '0 10' left the earlier '400 300' in place.
    EXPECT_EQ(bar->getSize(), glm::ivec2(400, 300));
    EXPECT_EQ(bar->getPosition(), glm::ivec2(5, 6));
    EXPECT_EQ(bar->getColor(), glm::ivec4(1, 2, 3, 200));
    EXPECT_EQ(bar->getTitle(), "Renamed");
    // After "valueswidth=0", "wide" and "refresh=-1" were refused, the fixture's 180 and 0.1 still
    // stand.
    EXPECT_EQ(bar->getValuesWidth(), 180); // bad values left it
    EXPECT_DOUBLE_EQ(bar->getRefreshInterval(), 0.1);
}

TEST_F(ParamsBars, ControlDefinitionsSetLabelGroupKeysRangeAndReadOnly) {
    int model = 1, number = 10;
    glm::vec3 pos(0.0f);
    float f = 0.0f;
    // "label =" with a space before the equals sign is accepted, as the label "Pos" on the next
    // control shows.
    bar->addParam("Female", &model, "label =`Female` group=`0-Female`");
    bar->addParam("0-Pos", &pos, "label =`Pos` group=`0-Female`");
    bar->addParam("Number", &number, "min=3 max=50 step=1 keyIncr=n keyDecr=N group=`Cube`");
    // A bare "readonly" sets the flag. KEY fills keyIncrText, as "key" does, and option names here
    // are case-insensitive.
    bar->addParam("F", &f, "readonly KEY=x Min=-1.5 MAX=2.5 step=0.25");

    const Control& p = control("0-Pos");
    EXPECT_EQ(p.label, "Pos");
    EXPECT_EQ(p.group, "0-Female");
    EXPECT_EQ(p.type, ParamType::Vec3);
    EXPECT_EQ(p.address, &pos);

    const Control& n = control("Number");
    EXPECT_EQ(n.label, "Number"); // the name when no label is given
    EXPECT_EQ(n.group, "Cube");
    EXPECT_EQ(n.keyIncrText, "n");
    EXPECT_EQ(n.keyDecrText, "N");
    EXPECT_EQ(n.keyIncr, (KeyShortcut{'n', ModNone}));
    EXPECT_EQ(n.keyDecr, (KeyShortcut{'N', ModNone}));
    EXPECT_EQ(n.min, 3.0);
    EXPECT_EQ(n.max, 50.0);
    EXPECT_EQ(n.step, 1.0);
    EXPECT_FALSE(n.readOnly);

    const Control& fc = control("F");
    EXPECT_TRUE(fc.readOnly);
    EXPECT_EQ(fc.keyIncrText, "x");
    EXPECT_EQ(fc.min, -1.5);
    EXPECT_EQ(fc.max, 2.5);
    EXPECT_EQ(fc.step, 0.25);
    // Groups are listed once each, in the order first named. "F" has no group and adds none.
    EXPECT_EQ(bar->getGroups(), (std::vector<std::string>{"0-Female", "Cube"}));

    kit::log::ScopedCapture log;
    // "enter" is not an accepted key name, "precision" is not accepted here, and "low" is no
    // number. Each refusal logs a message naming it, and the control keeps its earlier key and
    // min.
    bar->define("Number", "keyIncr=enter precision=2 min=low");
    EXPECT_TRUE(log.contains("enter"));
    EXPECT_TRUE(log.contains("precision"));
    EXPECT_TRUE(log.contains("min"));
    EXPECT_EQ(control("Number").keyIncrText, "n"); // unchanged by the refused values
    EXPECT_EQ(control("Number").min, 3.0);
}

TEST_F(ParamsBars, OptionsObjectSetsKeyAndGroupOfTheControlJustAdded) {
    bool aoView = false, debug = false;
    float fade = 1.0f;
    bar->addParam("AO view", &aoView).key("o").group("Draw");
    bar->addParam("Debug view", &debug).key("d").group("Draw").label("Debug");
    bar->addParam("Global Fade", &fade, true)
        .group("Pass")
        .min(0.0f)
        .max(1.0f)
        .step(0.5f)
        .keyIncr("u")
        .keyDecr("U");
    EXPECT_EQ(control("AO view").keyIncrText, "o");
    EXPECT_EQ(control("AO view").group, "Draw");
    EXPECT_EQ(control("Debug view").label, "Debug");
    EXPECT_TRUE(control("Global Fade").readOnly);
    EXPECT_EQ(control("Global Fade").step, 0.5);
    EXPECT_EQ(control("Global Fade").keyDecrText, "U");
    EXPECT_EQ(bar->getGroups(), (std::vector<std::string>{"Draw", "Pass"}));

    // A refused add hands back options that touch nothing.
    bool other = false;
    kit::log::ScopedCapture log;
    // "AO view" already exists, so this add is refused. The key and group chained after it change
    // neither the existing row's key and group nor its address.
    bar->addParam("AO view", &other).key("z").group("Elsewhere");
    EXPECT_EQ(control("AO view").keyIncrText, "o");
    EXPECT_EQ(control("AO view").group, "Draw");
    EXPECT_EQ(control("AO view").address, &aoView);
}

TEST_F(ParamsBars, ADuplicateNameIsRefusedWithAMessageAndTheBuildGoesOn) {
    int a = 1, b = 2, c = 3;
    bar->addParam("Female", &a, "label =`Female` group=`0-Female`");
    kit::log::ScopedCapture log;
    // The message holds the fixed text "Exists already" and the clashing name.
    bar->addParam("Female", &b, "label =`Female` group=`3-Female`");
    EXPECT_TRUE(log.contains("Exists already"));
    EXPECT_TRUE(log.contains("Female"));
    ASSERT_EQ(bar->getControls().size(), 1u);
    EXPECT_EQ(bar->getControls()[0].address, &a);
    EXPECT_EQ(bar->getGroups(), (std::vector<std::string>{"0-Female"})); // the refused row named no group

    bar->addParam("3-Pos", &c, "label =`Pos` group=`3-Female`");
    ASSERT_EQ(bar->getControls().size(), 2u);
    EXPECT_EQ(bar->getControls()[1].name, "3-Pos");
    EXPECT_EQ(bar->getControls()[1].group, "3-Female");

    // Buttons and named separators share the names; unnamed separators never clash.
    bar->addButton("3-Pos", [] {});
    bar->addSeparator();
    bar->addSeparator();
    EXPECT_EQ(bar->getControls().size(), 4u);
}

TEST_F(ParamsBars, GroupsAreCaseSensitiveAndStandWhereFirstNamed) {
    bool pause = false;
    for (const char* name : {"Insert Keyframe", "Next Keyframe"})
        bar->addButton(
            name, [] {}, "group=`Keyframe`");
    for (const char* name : {"Save Keyframe", "Save Timeline"})
        bar->addButton(
            name, [] {}, "group=`keyframe`");
    // "Pause" joins the existing "Keyframe" group instead of adding a new one.
    bar->addParam("Pause", &pause, "key=space group=`Keyframe`");
    EXPECT_EQ(bar->getGroups(), (std::vector<std::string>{"Keyframe", "keyframe"}));
    std::vector<std::string> upper, lower;
    for (const Control& c : bar->getControls())
        (c.group == "Keyframe" ? upper : lower).push_back(c.name);
    EXPECT_EQ(upper, (std::vector<std::string>{"Insert Keyframe", "Next Keyframe", "Pause"}));
    EXPECT_EQ(lower, (std::vector<std::string>{"Save Keyframe", "Save Timeline"}));
}

TEST_F(ParamsBars, NumberStartsAtItsValueAndStepsWithinItsRangeUnderItsKeys) {
    int number = 10, neighbour = 7;
    // Empty definition: no keys and no range, so the key presses below must leave neighbour at 7.
    bar->addParam("Other", &neighbour, "");
    bar->addParam("Number", &number, "min=3 max=50 step=1 keyIncr=n keyDecr=N group=`Cube`");
    EXPECT_EQ(bar->getValueText("Number"), "10");
    EXPECT_TRUE(keyDown(SDLK_n));
    EXPECT_EQ(number, 11);
    EXPECT_EQ(bar->getValueText("Number"), "11");
    // pressKey takes the key as text. Sixty presses from 11 would reach 71, but max=50 stops the
    // value at 50.
    for (int i = 0; i < 60; ++i)
        pressKey("n");
    EXPECT_EQ(number, 50);
    // Shift+n is 'N', the keyDecr key: 50 becomes 49.
    EXPECT_TRUE(keyDown(SDLK_n, KMOD_LSHIFT));
    EXPECT_EQ(number, 49);
    for (int i = 0; i < 60; ++i)
        handleKey(SDLK_n, KMOD_RSHIFT);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(neighbour, 7);
}

TEST_F(ParamsBars, EnumerationShowsItsNameAndStepsWithinItsRange) {
    int aoMode = 2;
    // The value is an index into the name list. keyDecr=a lowers it and keyIncr=A raises it.
    bar->addParam("AO", {"None", "HBAO", "SAO"}, &aoMode, "keyDecr=a keyIncr=A group=`Pass`");
    EXPECT_EQ(bar->getValueText("AO"), "SAO");
    EXPECT_TRUE(keyDown(SDLK_a));
    EXPECT_EQ(aoMode, 1);
    EXPECT_EQ(bar->getValueText("AO"), "HBAO");
    EXPECT_TRUE(keyDown(SDLK_a, KMOD_LSHIFT));
    EXPECT_EQ(bar->getValueText("AO"), "SAO");
    // The index is already at the last name (2), so the press is consumed but the value stays 2.
    EXPECT_TRUE(pressKey("A"));
    EXPECT_EQ(aoMode, 2);
    for (int i = 0; i < 5; ++i)
        pressKey("a");
    EXPECT_EQ(aoMode, 0);
    EXPECT_EQ(bar->getValueText("AO"), "None");
    EXPECT_TRUE(bar->setValueFromText("AO", "HBAO"));
    EXPECT_EQ(aoMode, 1);
    // A number is taken as an index and clamped to the last one: 7 becomes 2. A text that is
    // neither a name nor a number is refused.
    EXPECT_TRUE(bar->setValueFromText("AO", "7"));
    EXPECT_EQ(aoMode, 2);
    EXPECT_FALSE(bar->setValueFromText("AO", "GTAO"));
}

TEST_F(ParamsBars, BoolKeysToggleTheirVariableWithTheirCase) {
    struct Row {
        const char* name;
        const char* key;
        SDL_Keycode sym;
        Uint16 mod;
        bool value = false;
    } rows[] = {
        {"Fullscreen", "f", SDLK_f, KMOD_NONE},    {"Sound", "s", SDLK_s, KMOD_NONE},
        {"Pause", "space", SDLK_SPACE, KMOD_NONE}, {"Shadows", "8", SDLK_8, KMOD_NONE},
        {"Main Light", "L", SDLK_l, KMOD_LSHIFT},
    };
    // Every row's key is set through the plain "key=" option; the key text keeps its case.
    for (Row& r : rows)
        bar->addParam(r.name, &r.value, std::string("key=") + r.key);
    for (Row& r : rows) {
        EXPECT_TRUE(keyDown(r.sym, r.mod)) << r.name;
        EXPECT_TRUE(r.value) << r.name;
        // A second press of the same key toggles the value back, so each row ends false.
        EXPECT_TRUE(keyDown(r.sym, r.mod)) << r.name;
        EXPECT_FALSE(r.value) << r.name;
    }
    bool& mainLight = rows[4].value;
    EXPECT_FALSE(keyDown(SDLK_l)); // plain l is not "L"
    EXPECT_FALSE(mainLight);
    EXPECT_TRUE(keyDown(SDLK_l, KMOD_CAPS)); // Caps Lock makes it L
    EXPECT_TRUE(mainLight);
    EXPECT_FALSE(keyDown(SDLK_f, KMOD_LCTRL)); // Ctrl+f is another shortcut
    EXPECT_FALSE(rows[0].value);
    // No control carries '!', so the event is not consumed.
    EXPECT_FALSE(keyDown(SDLK_1, KMOD_LSHIFT)); // Shift+1 is '!'
    EXPECT_FALSE(keyDown(SDLK_q));              // no control has it: not consumed
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.keysym.sym = SDLK_f;
    // Only key-down events act. A key-up is not consumed and does not toggle.
    EXPECT_FALSE(handleEvent(up));
    EXPECT_FALSE(rows[0].value);
}

TEST_F(ParamsBars, ButtonKeysCallTheCallable) {
    int inserted = 0, removed = 0, shot = 0, quit = 0, fromPad = 0;
    // Key names seen here: ins, delete, F12, escape, and digits such as 6.
    bar->addButton(
        "Insert Keyframe", [&] { ++inserted; }, "key=ins group=`Keyframe`");
    bar->addButton(
        "Remove Keyframe", [&] { ++removed; }, "key=delete group=`Keyframe`");
    bar->addButton(
        "stime.s++", [&] { ++fromPad; }, "key=6 group=`Keyframe`");
    bar->addButton(
        "Screen shot", [&] { ++shot; }, "key=F12");
    bar->addButton(
        "Quit", [&] { ++quit; }, "key=escape");
    EXPECT_TRUE(keyDown(SDLK_INSERT));
    EXPECT_TRUE(keyDown(SDLK_DELETE));
    EXPECT_TRUE(keyDown(SDLK_DELETE));
    EXPECT_TRUE(keyDown(SDLK_F12));
    EXPECT_TRUE(keyDown(SDLK_ESCAPE));
    EXPECT_TRUE(keyDown(SDLK_6));
    EXPECT_TRUE(keyDown(SDLK_KP_6, KMOD_NUM)); // the pad's 6 with Num Lock
    EXPECT_FALSE(keyDown(SDLK_KP_6));          // without it the pad key is an arrow
    EXPECT_TRUE(keyDown(SDLK_KP_0));           // ... and its 0 is Insert
    // Insert counts 2: the INSERT key and keypad 0 without Num Lock. fromPad counts 2: SDLK_6 and
    // keypad 6 with Num Lock.
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(shot, 1);
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(fromPad, 2);
    // pressButton calls a button by name. Names must match whole, so "Insert" finds nothing and
    // gives false.
    EXPECT_TRUE(bar->pressButton("Quit"));
    EXPECT_EQ(quit, 2);
    EXPECT_FALSE(bar->pressButton("Insert"));
}

TEST_F(ParamsBars, AKeyCarriedTwiceGoesToTheControlCreatedFirstOverAllBars) {
    auto second = InterfaceGl::create("Second", "", glm::ivec2(100, 100), glm::vec4(0, 0, 0, 1));
    bool nextScene = false, aoBlur = false, first = false, later = false;
    int shots = 0, hundredthDown = 0;
    // "return" is held by this row and by "Screen shot" below; "1" by "time.ms--" and "AO blur".
    // Each time the row created earlier wins the key.
    bar->addParam("Next Scene", &nextScene, "key=return group=`Keyframe`");
    bar->addButton(
        "time.ms--", [&] { ++hundredthDown; }, "key=1 group=`Keyframe`");
    bar->addButton(
        "Screen shot", [&] { ++shots; }, "key=return");
    bar->addParam("AO blur", &aoBlur).key("1").group("Pass");
    second->addParam("First", &first, "key=z");
    bar->addParam("Later", &later, "key=z");

    EXPECT_TRUE(keyDown(SDLK_RETURN));
    EXPECT_TRUE(nextScene);
    EXPECT_EQ(shots, 0);
    EXPECT_TRUE(keyDown(SDLK_1));
    EXPECT_EQ(hundredthDown, 1);
    EXPECT_FALSE(aoBlur);
    EXPECT_TRUE(pressKey("z"));
    EXPECT_TRUE(first); // created before "Later" although on the bar made second
    EXPECT_FALSE(later);

    // When the first holder goes away, the key passes to the next.
    second.reset();
    EXPECT_TRUE(pressKey("z"));
    EXPECT_TRUE(later);
}

TEST_F(ParamsBars, ReadOnlyRowsCannotBeEdited) {
    float globalTime = 1.5f, duration = 2.0f, startTime = 0.0f;
    std::string status = "1/2";
    int count = 4;
    bool flag = false, taker = false;
    // The fourth argument true makes the row read-only, like the readonly option on the next two
    // rows.
    bar->addParam("GlobalTime", &globalTime, "", true);
    bar->addParam("Duration", &duration, "group=`Keyframe` readonly=true");
    bar->addParam("KeyFrame #", &status, "group=`Keyframe`", true);
    bar->addParam("Count", &count, "keyIncr=c keyDecr=C readonly");
    bar->addParam("Flag", &flag, "key=g", true);
    bar->addParam("StartTime", &startTime, "group=`Keyframe`");
    EXPECT_FALSE(bar->setValueFromText("GlobalTime", "3"));
    EXPECT_FALSE(bar->setValueFromText("Duration", "3"));
    EXPECT_FALSE(bar->setValueFromText("KeyFrame #", "x"));
    // The "c" key of a read-only row is not consumed, so count stays 4.
    EXPECT_FALSE(pressKey("c"));
    EXPECT_FALSE(pressKey("g")); // a read-only row takes no key
    bar->addParam("Taker", &taker, "key=g");
    EXPECT_TRUE(pressKey("g")); // ... so a later row with that key gets it
    EXPECT_TRUE(taker);
    EXPECT_EQ(globalTime, 1.5f);
    EXPECT_EQ(duration, 2.0f);
    EXPECT_EQ(status, "1/2");
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(flag);
    // Read-only rows are still shown; they only refuse edits.
    EXPECT_EQ(bar->getValueText("GlobalTime"), "1.5");
    // A writable row in the same group still takes text.
    EXPECT_TRUE(bar->setValueFromText("StartTime", "12.5"));
    EXPECT_EQ(startTime, 12.5f);
}

TEST_F(ParamsBars, EditingWritesEveryTypeAndKeepsNumbersInRange) {
    bool b = false;
    int i = 0;
    float f = 0.0f;
    glm::vec3 v(0.0f);
    glm::quat q(1, 0, 0, 0);
    kit::Color col;
    std::string s;
    bar->addParam("b", &b, "");
    bar->addParam("i", &i, "min=-2 max=5");
    bar->addParam("f", &f, "min=0 max=1");
    bar->addParam("v", &v, "");
    bar->addParam("q", &q, "");
    bar->addParam("c", &col, "");
    bar->addParam("s", &s, "");
    bar->addSeparator("sep");
    // Cases run in order and edit the same variables, so each shown text is the latest accepted
    // value. A refused text leaves the previous one shown.
    const struct {
        const char* name;
        const char* text;
        bool ok;
        const char* shown;
    } cases[] = {
        {"b", "true", true, "true"},
        {"b", "maybe", false, "true"},
        {"i", "4", true, "4"},
        {"i", "9", true, "5"},
        {"i", "-9", true, "-2"},
        {"i", "2.5", false, "-2"},
        {"f", "0.25", true, "0.25"},
        {"f", "7", true, "1"},
        {"f", "x", false, "1"},
        {"v", "1 2 3", true, "1 2 3"},
        {"v", "1,2", false, "1 2 3"},
        {"q", "0 0 0.6 0.8", true, "0 0 0.6 0.8"},
        {"c", "0.5, 1, 0", true, "0.5 1 0"},
        {"s", "hello world", true, "hello world"},
        {"sep", "1", false, ""},
        {"missing", "1", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bar->setValueFromText(c.name, c.text), c.ok) << c.name << " " << c.text;
        EXPECT_EQ(bar->getValueText(c.name), c.shown) << c.name << " " << c.text;
    }
    EXPECT_TRUE(b);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(v, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(q.z, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
    EXPECT_EQ(col, kit::Color(0.5f, 1.0f, 0.0f));
    EXPECT_EQ(s, "hello world");
}

TEST_F(ParamsBars, ValuesAreReadAtMostEveryRefreshInterval) {
    // Under the injected clock, the shown text is a copy read from the variable. It is read again
    // only once refresh=0.1 seconds have passed since the last read.
    double t = 100.0;
    setClock([&] { return t; });
    float time = 12.5f;
    bar->addParam("Time(ms)", &time, "", true);
    bar->refreshValues();
    EXPECT_EQ(bar->getValueText("Time(ms)"), "12.5");
    time = 13.0f;
    t += 0.05;
    // At 100.05 only 0.05 has passed since the read at 100, so the old text "12.5" stays.
    bar->refreshValues();
    EXPECT_EQ(bar->getValueText("Time(ms)"), "12.5");
    t += 0.05;
    // Now 0.1 has passed since the last read, so 13 is read.
    bar->refreshValues();
    EXPECT_EQ(bar->getValueText("Time(ms)"), "13");
    time = 14.0f;
    t += 0.01;
    // 0.01 after that read is too soon, so 14 is not read.
    bar->refreshValues();
    EXPECT_EQ(bar->getValueText("Time(ms)"), "13");

    // "refresh=0" makes every call read the variable.
    bar->define("refresh=0"); // every time
    bar->refreshValues();
    EXPECT_EQ(bar->getValueText("Time(ms)"), "14");
}

TEST_F(ParamsBars, MouseEventsPassWhenNothingHasBeenDrawn) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 10;
    // No bar has been drawn, so no screen area can be hit, and the click is not consumed.
    EXPECT_FALSE(handleEvent(e));
}

// A bar in a window: wholly inside it, keeping its width and its place where it can.
TEST(BarPlacement, ABarFitsInsideTheWindowKeepingItsWidthAndPlace) {
    struct Case {
        const char* what;
        glm::vec2 pos, size, window;
        glm::vec2 shownPos, shownSize;
    };
    const float minHeight = 40.0f;
    // The minimum height is the bar's title plus one row. For example, at y=300 in a 1080-high
    // window a 1200-high bar is cut to 1080-300=780. At y=1060 it moves up to 1080-40=1040 with
    // height 40. Past the right edge, 320+1280 > 1280, so x becomes 0. A 20-high bar keeps its
    // height, and y=500 moves to 360-20=340.
    const Case cases[] = {
        {"fits", {0, 0}, {320, 1000}, {1920, 1080}, {0, 0}, {320, 1000}},
        {"taller than the window: cut at its bottom", {0, 0}, {320, 1200}, {1920, 1080}, {0, 0}, {320, 1080}},
        {"lower down: cut there", {10, 300}, {320, 1200}, {1920, 1080}, {10, 300}, {320, 780}},
        {"near the bottom: moves up to show its title and a row", {10, 1060}, {320, 1200}, {1920, 1080},
         {10, 1040}, {320, 40}},
        {"below the window", {320, 890}, {1280, 40}, {1920, 720}, {320, 680}, {1280, 40}},
        {"past the right edge: moves left", {320, 890}, {1280, 40}, {1280, 1080}, {0, 890}, {1280, 40}},
        {"wider than the window: as wide as the window", {320, 0}, {1280, 40}, {640, 360}, {0, 0}, {640, 40}},
        {"lower than its title and a row", {0, 500}, {300, 20}, {640, 360}, {0, 340}, {300, 20}},
        {"window lower than the title and a row", {0, 0}, {320, 1200}, {640, 30}, {0, 0}, {320, 30}},
        {"left of or above the window", {-50, -20}, {320, 100}, {640, 360}, {0, 0}, {320, 100}},
    };
    for (const Case& c : cases) {
        // Without clear areas the only bounds are the window's edges.
        const auto p = kit::params::detail::fitInside(c.pos, c.size, c.window, minHeight);
        EXPECT_EQ(p.pos, c.shownPos) << c.what;
        EXPECT_EQ(p.size, c.shownSize) << c.what;
    }
}

// Areas along the window's bottom that a bar leaves clear, wherever it was put.
TEST(BarPlacement, ABarOverAClearAreaEndsWhereItBegins) {
    struct Case {
        const char* what;
        glm::vec2 pos, size;
        glm::vec2 shownPos, shownSize;
    };
    const float minHeight = 40.0f;
    const glm::vec2 window(1920, 1080);
    const std::vector<glm::vec4> clear = {{320, 858, 1600, 890}, {384, 917.5f, 1920, 1080}};
    // From the cases, each area reads as (left, top, right, bottom), and a bar touching an area
    // only at its edge does not overlap it. At x 600..920 the bar overlaps the first area, so its
    // height is 858-200=658. At x 1600 it only touches the first area, and the second's top 917.5
    // is taken as 917: 917-100=817. A bar put inside an area moves to 858-40=818 with height 40.
    const Case cases[] = {
        {"beside them: cut at the window's bottom", {0, 0}, {320, 1200}, {0, 0}, {320, 1080}},
        {"over one: cut where it begins", {600, 200}, {320, 1200}, {600, 200}, {320, 658}},
        {"over the other only: cut at its whole pixel", {1600, 100}, {320, 1200}, {1600, 100}, {320, 817}},
        {"over both: cut at the higher", {300, 0}, {120, 2000}, {300, 0}, {120, 858}},
        {"put into one: moves up, title and a row", {600, 1000}, {320, 1200}, {600, 818}, {320, 40}},
        {"above them", {600, 100}, {320, 300}, {600, 100}, {320, 300}},
    };
    for (const Case& c : cases) {
        const auto p = kit::params::detail::fitInside(c.pos, c.size, window, minHeight, clear);
        EXPECT_EQ(p.pos, c.shownPos) << c.what;
        EXPECT_EQ(p.size, c.shownSize) << c.what;
    }
}

} // namespace
