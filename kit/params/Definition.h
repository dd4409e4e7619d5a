#pragma once
// The tweak-bar definition texts ("min=3 max=50 keyIncr=n group=`Cube`") and key shortcuts
// ("L", "space", "SHIFT+F3"). Pure text handling, no GL and no SDL.
#include <optional>
#include <string>
#include <vector>

namespace kit::params {

// One "name=value" (or bare "name") of a definition text. Values may be quoted with backquotes,
// single or double quotes; blanks around the equals sign are allowed ("label =`Pos`").
struct DefinitionItem {
    std::string name;
    std::string value;
    bool hasValue = false;
};

// Splits a definition text into its items. An unterminated quote is reported in `error`
// (when given) and ends the parse; the items before it are kept.
std::vector<DefinitionItem> parseDefinition(const std::string& text, std::string* error = nullptr);

// Parameter names are compared without case ("keyIncr" is "keyincr").
bool sameParamName(const std::string& a, const std::string& b);

// "true"/"1"/"on" and "false"/"0"/"off" (any case); nothing for anything else.
std::optional<bool> parseBoolValue(const std::string& text);

// Key codes: printable characters are their own code (case kept: 'L' is Shift+l);
// the named keys below have codes of their own.
enum KeyCode : int {
    KeyNone = 0,
    KeyBackspace = '\b',
    KeyTab = '\t',
    KeyClear = 0x0c,
    KeyReturn = '\r',
    KeyPause = 0x13,
    KeyEscape = 0x1b,
    KeySpace = ' ',
    KeyDelete = 0x7f,
    KeyUp = 0x111,
    KeyDown,
    KeyRight,
    KeyLeft,
    KeyInsert,
    KeyHome,
    KeyEnd,
    KeyPageUp,
    KeyPageDown,
    KeyF1 = 0x11a, // KeyF1 + n - 1 is Fn, n up to 15
};

enum KeyModifier : int { ModNone = 0, ModShift = 1, ModCtrl = 2, ModAlt = 4, ModMeta = 8 };

struct KeyShortcut {
    int code = KeyNone;
    int mods = ModNone;
    bool valid() const { return code != KeyNone; }
    bool operator==(const KeyShortcut& o) const { return code == o.code && mods == o.mods; }
};

// Reads a shortcut text: modifiers SHIFT, CTRL, ALT, META anywhere in it (any case), the key
// after the last '+'. A single character is that character, case kept; longer texts are key
// names (any case): backspace/bs, tab, clear/clr, return/ret, pause, escape/esc, space,
// delete/del, up, down, left, right, insert/ins, home, end, pgup, pgdown, f1..f15.
// Nothing when the key is not recognised.
std::optional<KeyShortcut> parseKeyShortcut(const std::string& text);

// A key as pressed: the character it produced (case from Shift and Caps Lock) or the key's
// name code, and the modifiers held. Shift is dropped for printable characters, whose case
// already carries it, so "A" matches Shift+a and "SHIFT+a" never matches.
KeyShortcut pressedKey(int code, int mods);

} // namespace kit::params
