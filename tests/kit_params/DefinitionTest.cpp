/*
 * Checks how parameter definition text is split into name and value items, how parameter names and
 * boolean words are compared and read, how key shortcut text is parsed, and how a key press with
 * its modifiers is normalised so it can compare equal to a parsed shortcut. Most tests run a table
 * of inputs through one kit::params function and compare each result with the expected one,
 * tagging each failure with the input text.
 */
#include <gtest/gtest.h>

#include "kit/params/Definition.h"

using namespace kit::params;

namespace {

// One row of the table: the input text, the items parseDefinition should return, and whether it
// should fill its error string.
struct DefinitionCase {
    const char* text;
    std::vector<DefinitionItem> items;
    bool error;
};

// Renders items as "[name=value]", or "[name]" for an item with no value, so one EXPECT_EQ shows
// both whole lists; {"readonly","",false} then {"group","Keyframe",true} gives
// "[readonly][group=Keyframe]", and a flag stays distinct from an item set to an empty value.
std::string show(const std::vector<DefinitionItem>& items) {
    std::string s;
    for (const auto& i : items)
        s += "[" + i.name + (i.hasValue ? "=" + i.value : "") + "]";
    return s;
}

TEST(ParamsDefinition, SplitsItemsWithQuotesBlanksAndFlags) {
    const DefinitionCase cases[] = {
        {"min=3 max=50 step=1 keyIncr=n keyDecr=N group=`Cube`",
         {{"min", "3", true},
          {"max", "50", true},
          {"step", "1", true},
          {"keyIncr", "n", true},
          {"keyDecr", "N", true},
          {"group", "Cube", true}},
         false},
        {"label =`Pos` group=`0-Female`", {{"label", "Pos", true}, {"group", "0-Female", true}}, false},
        {"label = `Cube Field`  group = `1-Cube Field`",
         {{"label", "Cube Field", true}, {"group", "1-Cube Field", true}},
         false},
        {"valueswidth=180 resizable=1 refresh=0.1 movable=1",
         {{"valueswidth", "180", true},
          {"resizable", "1", true},
          {"refresh", "0.1", true},
          {"movable", "1", true}},
         false},
        {"readonly group=`Keyframe`", {{"readonly", "", false}, {"group", "Keyframe", true}}, false},
        {"size='320 1200' color=\"10 20 30\"",
         {{"size", "320 1200", true}, {"color", "10 20 30", true}},
         false},
        {"key=return", {{"key", "return", true}}, false},
        {"   ", {}, false},
        {"", {}, false},
        {"group=`Pass` label=`open", {{"group", "Pass", true}}, true},
    };
    // Blank and empty text must give no items and no error. The last case must keep the item read
    // before the unclosed backquote and still report an error.
    for (const auto& c : cases) {
        std::string error;
        const auto items = parseDefinition(c.text, &error);
        EXPECT_EQ(show(items), show(c.items)) << c.text;
        // Only whether the error string is empty is checked, not its wording.
        EXPECT_EQ(!error.empty(), c.error) << c.text << ": " << error;
    }
}

TEST(ParamsDefinition, ParameterNamesIgnoreCaseAndBooleansReadTheUsualWords) {
    EXPECT_TRUE(sameParamName("keyIncr", "KEYINCR"));
    EXPECT_TRUE(sameParamName("ValuesWidth", "valueswidth"));
    EXPECT_FALSE(sameParamName("key", "keyincr"));
    for (const char* t : {"1", "true", "TRUE", "on"})
        EXPECT_EQ(parseBoolValue(t), std::optional<bool>(true)) << t;
    for (const char* t : {"0", "false", "Off"})
        EXPECT_EQ(parseBoolValue(t), std::optional<bool>(false)) << t;
    // Only the listed words are read, so "yes", "2" and the empty string give no value at all
    // rather than false.
    for (const char* t : {"", "2", "yes"})
        EXPECT_FALSE(parseBoolValue(t).has_value()) << t;
}

TEST(ParamsDefinition, ReadsKeyShortcuts) {
    const struct {
        const char* text;
        int code;
        int mods;
    } cases[] = {
        {"n", 'n', ModNone},
        {"N", 'N', ModNone},
        {"L", 'L', ModNone},
        {"6", '6', ModNone},
        {"space", KeySpace, ModNone},
        {"SPACE", KeySpace, ModNone},
        {"return", KeyReturn, ModNone},
        {"ret", KeyReturn, ModNone},
        {"escape", KeyEscape, ModNone},
        {"Esc", KeyEscape, ModNone},
        {"ins", KeyInsert, ModNone},
        {"insert", KeyInsert, ModNone},
        {"delete", KeyDelete, ModNone},
        {"del", KeyDelete, ModNone},
        {"backspace", KeyBackspace, ModNone},
        {"pgdown", KeyPageDown, ModNone},
        {"F3", KeyF1 + 2, ModNone},
        {"f15", KeyF1 + 14, ModNone},
        {"SHIFT+F3", KeyF1 + 2, ModShift},
        {"ctrl+s", 's', ModCtrl},
        {"CTRL+ALT+x", 'x', ModCtrl | ModAlt},
        {"ALTGR+x", 'x', ModNone},
        {"META + up", KeyUp, ModMeta},
    };
    // ASSERT_TRUE ends the test at the first text with no result, since k-> would otherwise read
    // an empty optional.
    for (const auto& c : cases) {
        const auto k = parseKeyShortcut(c.text);
        ASSERT_TRUE(k.has_value()) << c.text;
        EXPECT_EQ(k->code, c.code) << c.text;
        EXPECT_EQ(k->mods, c.mods) << c.text;
    }
    // Each of these is rejected: "enter" and "spacebar" are not among the accepted key names, F
    // keys run only from f1 to f15, and a modifier needs a key after its '+'.
    for (const char* bad : {"", "enter", "f16", "f0", "kp5", "SHIFT+", "spacebar"})
        EXPECT_FALSE(parseKeyShortcut(bad).has_value()) << bad;
}

// For a printable key, Shift is carried by the character's case and dropped from the modifiers.
// The shortcut "A" therefore matches Shift+'A', while "SHIFT+a" can never match.
TEST(ParamsDefinition, PressedPrintableKeysCarryShiftInTheirCase) {
    EXPECT_EQ(pressedKey('A', ModShift), (KeyShortcut{'A', ModNone}));
    EXPECT_EQ(pressedKey('a', ModShift | ModCtrl), (KeyShortcut{'a', ModCtrl}));
    // Space and the named keys keep Shift.
    EXPECT_EQ(pressedKey(KeySpace, ModShift), (KeyShortcut{KeySpace, ModShift}));
    EXPECT_EQ(pressedKey(KeyF1, ModShift), (KeyShortcut{KeyF1, ModShift}));
    // So "SHIFT+a" never matches a key press, while "A" does.
    EXPECT_FALSE(*parseKeyShortcut("SHIFT+a") == pressedKey('a', ModShift));
    EXPECT_TRUE(*parseKeyShortcut("A") == pressedKey('A', ModShift));
}

} // namespace
