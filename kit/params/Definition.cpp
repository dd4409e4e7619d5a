/*
 * Parses parameter definition strings, boolean values and key shortcuts. parseDefinition splits
 * text into items named alone or as name=value; words may be quoted with a backquote, single or
 * double quote. Names and boolean values compare without regard to case. parseKeyShortcut turns
 * text such as "Ctrl+Shift+F5" into modifier flags and a key code. pressedKey builds the same
 * structure from a live code and modifiers.
 */
#include "kit/params/Definition.h"

#include <algorithm>
#include <cctype>

namespace kit::params {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isQuote(char c) {
    return c == '`' || c == '\'' || c == '"';
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

std::vector<DefinitionItem> parseDefinition(const std::string& text, std::string* error) {
    std::vector<DefinitionItem> items;
    size_t i = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    // A quoted word, or one that ends at a blank (or, for a name, at '='). False when a quote
    // is not closed.
    auto readWord = [&](bool isName, std::string& out) {
        // A quoted word runs to the next identical quote with no escapes, so that quote can't
        // appear inside.
        if (i < n && isQuote(text[i])) {
            const char q = text[i++];
            const size_t end = text.find(q, i);
            if (end == std::string::npos)
                return false;
            out = text.substr(i, end - i);
            i = end + 1;
            return true;
        }
        const size_t start = i;
        // For a name, '=' also ends the word, so "x=3" splits without blanks.
        while (i < n && !isBlank(text[i]) && !(isName && text[i] == '='))
            ++i;
        out = text.substr(start, i - start);
        return true;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        DefinitionItem item;
        bool closed = readWord(true, item.name);
        skipBlanks();
        // Example: " size = 'big box'" gives name size, value big box and hasValue true. A name
        // with no '=' keeps hasValue false.
        if (closed && i < n && text[i] == '=') {
            ++i;
            skipBlanks();
            item.hasValue = true;
            closed = readWord(false, item.value);
        }
        // An unclosed quote ends parsing and returns the items read so far.
        if (!closed) {
            if (error)
                *error = "unterminated quote in \"" + text + "\"";
            return items;
        }
        // An empty name, as in "=5", sets the error but parsing goes on with the next item.
        if (item.name.empty()) {
            if (error)
                *error = "value without a parameter name in \"" + text + "\"";
            continue;
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool sameParamName(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

std::optional<bool> parseBoolValue(const std::string& text) {
    // Blanks and case are ignored, so " ON " gives true; any other word gives nullopt.
    const std::string t = lower(trim(text));
    if (t == "true" || t == "1" || t == "on")
        return true;
    if (t == "false" || t == "0" || t == "off")
        return false;
    return std::nullopt;
}

std::optional<KeyShortcut> parseKeyShortcut(const std::string& text) {
    KeyShortcut k;
    const std::string up = upper(text);
    // Modifiers are found as substrings anywhere in the text, key part included; ALT counts only
    // when ALTGR is absent.
    if (up.find("SHIFT") != std::string::npos)
        k.mods |= ModShift;
    if (up.find("CTRL") != std::string::npos)
        k.mods |= ModCtrl;
    if (up.find("META") != std::string::npos)
        k.mods |= ModMeta;
    if (up.find("ALT") != std::string::npos && up.find("ALTGR") == std::string::npos)
        k.mods |= ModAlt;

    const size_t plus = text.rfind('+');
    // The key is the trimmed text after the last '+', so "Ctrl + a" gives "a" and "Ctrl++" gives
    // nullopt. A single character keeps its case as its byte value.
    const std::string key = trim(plus == std::string::npos ? text : text.substr(plus + 1));
    if (key.empty())
        return std::nullopt;
    if (key.size() == 1) {
        k.code = static_cast<unsigned char>(key[0]);
        return k;
    }
    static const struct {
        const char* name;
        int code;
    } names[] = {
        {"backspace", KeyBackspace}, {"bs", KeyBackspace},    {"tab", KeyTab},
        {"clear", KeyClear},         {"clr", KeyClear},       {"return", KeyReturn},
        {"ret", KeyReturn},          {"pause", KeyPause},     {"escape", KeyEscape},
        {"esc", KeyEscape},          {"space", KeySpace},     {"delete", KeyDelete},
        {"del", KeyDelete},          {"up", KeyUp},           {"down", KeyDown},
        {"left", KeyLeft},           {"right", KeyRight},     {"insert", KeyInsert},
        {"ins", KeyInsert},          {"home", KeyHome},       {"end", KeyEnd},
        {"pgup", KeyPageUp},         {"pgdown", KeyPageDown},
    };
    const std::string lk = lower(key);
    for (const auto& nm : names)
        if (lk == nm.name) {
            k.code = nm.code;
            return k;
        }
    // "f" plus one or two digits in 1..15 maps to consecutive codes: "f12" gives KeyF1 + 11, while
    // "f0" and "f16" give nullopt.
    if (lk.size() >= 2 && lk[0] == 'f' && lk.size() <= 3 && std::all_of(lk.begin() + 1, lk.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        const int f = std::stoi(lk.substr(1));
        if (f >= 1 && f <= 15) {
            k.code = KeyF1 + f - 1;
            return k;
        }
    }
    return std::nullopt;
}

KeyShortcut pressedKey(int code, int mods) {
    KeyShortcut k{code, mods};
    // Shift is cleared for codes 33 to 255, so code 'A' with Shift and Ctrl becomes 'A' with Ctrl
    // only.
    if (code > ' ' && code < 256)
        k.mods &= ~ModShift;
    return k;
}

} // namespace kit::params
