/*
 * Keeps the tweak bars: each InterfaceGl holds Controls that point at caller variables, plus a
 * per-control shown-value cache that sits between the variable and what gets drawn or typed.
 * readShown copies a variable into the cache; writeShown copies the cache back after clamping to
 * min, max and enum range. Key shortcuts, text input and button presses all edit the cache and
 * then call writeShown. Definition strings become name/value items, routed to setBarParam for a
 * bar or applyControlParam for a control, with a warning logged for each bad item. A registry of
 * live bars and a global order counter let handleEvent route an SDL key to the earliest-added
 * matching control on any bar.
 */
#include "kit/params/Params.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <SDL.h>

#include "kit/log/Log.h"
#include "kit/params/Registry.h"

namespace kit::params {

namespace detail {

namespace {
// Empty until setClock stores a function; now() tests it on every call.
std::function<double()>& clockFn() {
    static std::function<double()> fn;
    return fn;
}
} // namespace

// Every constructed bar adds itself here and its destructor removes it, so the vector lists
// exactly the live bars. Being a function-local static, it exists by the first call, even when
// that call comes from another static object's constructor.
std::vector<InterfaceGl*>& bars() {
    static std::vector<InterfaceGl*> all;
    return all;
}

// Pre-increment, so the first order is 1 and 0 is never handed out. add() returns 0 for failure,
// and controlByOrder treats 0 as no control. One counter serves all bars, so orders are unique
// across bars and rise with creation time.
uint64_t nextControlOrder() {
    static uint64_t next = 0;
    return ++next;
}

// Seconds from an injected clock if one is set, otherwise from a steady clock. Without an injected
// clock the result is measured from the first fallback call, so the first reading is about 0.
double now() {
    if (clockFn())
        return clockFn()();
    using namespace std::chrono;
    // Initialised on the first call that reaches it and never again.
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

namespace {
// Only controls whose value a single key can step or toggle, plus buttons. Read-only ones are left
// out, so their shortcuts never match. Vectors, quaternions, colors, strings and separators never
// take keys.
bool takesKeys(const Control& c) {
    switch (c.type) {
    case ParamType::Bool:
    case ParamType::Int:
    case ParamType::Float:
    case ParamType::Enum:
    case ParamType::Button:
        return !c.readOnly;
    default:
        return false;
    }
}
} // namespace

// Scans every control on every bar for one whose increment or decrement shortcut equals the
// pressed key. When several match, the one with the lowest order, the earliest added, wins.
bool dispatchKey(const KeyShortcut& pressed) {
    if (!pressed.valid())
        return false;
    InterfaceGl* bestBar = nullptr;
    const Control* best = nullptr;
    bool increment = true;
    for (InterfaceGl* bar : bars())
        for (const Control& c : bar->getControls()) {
            // Skips any control added after the current best; it cannot win, so its keys need not
            // be compared.
            if (!takesKeys(c) || (best && best->order < c.order))
                continue;
            const bool inc = c.keyIncr.valid() && c.keyIncr == pressed;
            // When both shortcuts are the same key, increment takes precedence.
            const bool dec = !inc && c.keyDecr.valid() && c.keyDecr == pressed;
            if (inc || dec) {
                best = &c;
                bestBar = bar;
                increment = inc;
            }
        }
    if (!best)
        return false;
    // The bar hands out a const Control, so it is found again by order to get a mutable one for
    // applyKey.
    return bestBar->applyKey(*bestBar->controlByOrder(best->order), increment);
}

} // namespace detail

// An empty function puts now() back on its own steady clock.
void setClock(std::function<double()> clock) {
    detail::clockFn() = std::move(clock);
}

const char* paramTypeName(ParamType type) {
    switch (type) {
    case ParamType::Bool:
        return "bool";
    case ParamType::Int:
        return "int";
    case ParamType::Float:
        return "float";
    case ParamType::Vec3:
        return "direction";
    case ParamType::Quat:
        return "quaternion";
    case ParamType::Color:
        return "color";
    case ParamType::String:
        return "string";
    case ParamType::Enum:
        return "enum";
    case ParamType::Button:
        return "button";
    case ParamType::Separator:
        return "separator";
    }
    // Reached only for a value outside the enumerators listed above.
    return "?";
}

namespace {

// Whole text must be one finite number. strtod skips leading whitespace and trailing blanks or
// tabs are allowed, so " 1.5 " gives 1.5, while "1.5x", "", "inf" and "nan" give nothing.
std::optional<double> parseNumber(const std::string& text) {
    const char* b = text.c_str();
    char* e = nullptr;
    const double v = std::strtod(b, &e);
    if (e == b)
        return std::nullopt;
    while (*e == ' ' || *e == '\t')
        ++e;
    if (*e != '\0' || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// n numbers separated by blanks or commas, nothing else.
std::optional<std::vector<double>> parseNumbers(std::string text, size_t n) {
    // Commas count as blanks, so "1, 2" and "1,,2" both split into the two words "1" and "2".
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream in(text);
    std::vector<double> v;
    std::string word;
    while (in >> word) {
        auto x = parseNumber(word);
        if (!x)
            return std::nullopt;
        v.push_back(*x);
    }
    if (v.size() != n)
        return std::nullopt;
    return v;
}

// Uses default stream formatting, six significant digits, so 0.123456789 becomes "0.123457" and
// 1e7 becomes "1e+07".
std::string numberText(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

std::string floatsText(const float* f, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + numberText(f[i]);
    return s;
}

// Rounds half away from zero and saturates rather than overflowing: 2.5 gives 3, -2.5 gives -3,
// 3e9 gives INT_MAX.
int clampToInt(double v) {
    if (v <= double(INT_MIN))
        return INT_MIN;
    if (v >= double(INT_MAX))
        return INT_MAX;
    return int(std::lround(v));
}

} // namespace

InterfaceGlRef InterfaceGl::create(const std::string& title, const std::string& optionText,
                                   const glm::ivec2& size, const glm::vec4& color) {
    return std::make_shared<InterfaceGl>(title, optionText, size, color);
}

// The color arrives in 0..1 and is kept as 0..255 integers, truncated: 0.5 becomes 127.
InterfaceGl::InterfaceGl(const std::string& title, const std::string& optionText, const glm::ivec2& size,
                         const glm::vec4& color)
    : mTitle(title), mSize(size),
      mColor(int(color.r * 255.0f), int(color.g * 255.0f), int(color.b * 255.0f), int(color.a * 255.0f)) {
    // Registered before define() runs, so the bar is in the registry for the whole time it exists.
    detail::bars().push_back(this);
    define(optionText);
}

InterfaceGl::~InterfaceGl() {
    auto& all = detail::bars();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Lets the GUI side drop whatever it keeps for this bar; the pointer is no longer in bars() by
    // then.
    detail::guiBarRemoved(this);
}

void InterfaceGl::setPosition(const glm::ivec2& pos) {
    mPosition = pos;
    // The flag records that the position was set from here, apart from any position the window
    // itself reports.
    mPositionPending = true;
}

void InterfaceGl::setSize(const glm::ivec2& size) {
    mSize = size;
    mSizePending = true;
}

void InterfaceGl::addParam(const std::string& name, bool* address, const std::string& optionText,
                           bool readOnly) {
    add(name, ParamType::Bool, address, optionText, readOnly);
}
void InterfaceGl::addParam(const std::string& name, int* address, const std::string& optionText,
                           bool readOnly) {
    add(name, ParamType::Int, address, optionText, readOnly);
}
void InterfaceGl::addParam(const std::string& name, float* address, const std::string& optionText,
                           bool readOnly) {
    add(name, ParamType::Float, address, optionText, readOnly);
}
void InterfaceGl::addParam(const std::string& name, glm::vec3* address, const std::string& optionText,
                           bool readOnly) {
    add(name, ParamType::Vec3, address, optionText, readOnly);
}
void InterfaceGl::addParam(const std::string& name, glm::quat* address, const std::string& optionText,
                           bool readOnly) {
    add(name, ParamType::Quat, address, optionText, readOnly);
}
void InterfaceGl::addParam(const std::string& name, Color* address, const std::string& optionText,
                           bool readOnly) {
    add(name, ParamType::Color, address, optionText, readOnly);
}
void InterfaceGl::addParam(const std::string& name, std::string* address, const std::string& optionText,
                           bool readOnly) {
    add(name, ParamType::String, address, optionText, readOnly);
}
void InterfaceGl::addParam(const std::string& name, const std::vector<std::string>& enumNames, int* address,
                           const std::string& optionText, bool readOnly) {
    add(name, ParamType::Enum, address, optionText, readOnly, enumNames);
}

void InterfaceGl::addSeparator(const std::string& name, const std::string& optionText) {
    add(name, ParamType::Separator, nullptr, optionText, false);
}

void InterfaceGl::addButton(const std::string& name, const std::function<void()>& callback,
                            const std::string& optionText) {
    add(name, ParamType::Button, nullptr, optionText, false, {}, callback);
}

// Returns the new control's order, or 0 when nothing was added. An empty name gets a generated
// "unnamed-N", with N bumped until the name is unused, while the label keeps the empty text as
// given.
uint64_t InterfaceGl::add(const std::string& name, ParamType type, void* address,
                          const std::string& optionText, bool readOnly, std::vector<std::string> enumNames,
                          std::function<void()> callback) {
    std::string n = name;
    if (n.empty()) {
        do
            n = "unnamed-" + std::to_string(++mUnnamed);
        while (findControl(n));
    }
    if (n.find('`') != std::string::npos) {
        KIT_LOG_W("tweak bar \"" << mTitle << "\": cannot add \"" << n
                                 << "\": a name may not hold a backquote");
        return 0;
    }
    if (findControl(n)) {
        KIT_LOG_W("tweak bar \"" << mTitle << "\": cannot add \"" << n << "\": Exists already");
        return 0;
    }
    // Buttons and separators need no variable; every other type must have one, since readShown and
    // writeShown dereference it.
    const bool isValue = type != ParamType::Separator && type != ParamType::Button;
    if (isValue && !address) {
        KIT_LOG_W("tweak bar \"" << mTitle << "\": cannot add \"" << n << "\": no variable");
        return 0;
    }
    Control c;
    c.name = n;
    c.label = name;
    c.type = type;
    c.address = address;
    // Read-only is kept only for value controls, so a button always stays pressable.
    c.readOnly = readOnly && isValue;
    c.enumNames = std::move(enumNames);
    c.callback = std::move(callback);
    c.order = detail::nextControlOrder();
    mControls.push_back(std::move(c));
    if (isValue)
        readShown(mControls.back());
    // The order is taken before the definition is applied, and defineControl finds the control
    // again by it.
    const uint64_t order = mControls.back().order;
    defineControl(order, optionText);
    return order;
}

Control* InterfaceGl::controlByOrder(uint64_t order) {
    if (order == 0)
        return nullptr;
    for (Control& c : mControls)
        if (c.order == order)
            return &c;
    return nullptr;
}

const Control* InterfaceGl::findControl(const std::string& name) const {
    for (const Control& c : mControls)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Returns a copy. Names are added in the order groups first appear, with no duplicates.
std::vector<std::string> InterfaceGl::getGroups() const {
    return mGroups;
}

void InterfaceGl::define(const std::string& definition) {
    std::string error;
    // Items that parsed are applied even when the parser also reports an error; that error is
    // logged once after them.
    for (const DefinitionItem& item : parseDefinition(definition, &error))
        setBarParam(item.name, item.value, item.hasValue);
    if (!error.empty())
        KIT_LOG_W("tweak bar \"" << mTitle << "\": " << error);
}

void InterfaceGl::define(const std::string& controlName, const std::string& definition) {
    const Control* c = findControl(controlName);
    if (!c) {
        KIT_LOG_W("tweak bar \"" << mTitle << "\": no control \"" << controlName << "\"");
        return;
    }
    defineControl(c->order, definition);
}

// Does nothing for order 0 or an unknown order, so add() can pass through the order of a control
// it just created.
void InterfaceGl::defineControl(uint64_t order, const std::string& definition) {
    Control* c = controlByOrder(order);
    if (!c)
        return;
    std::string error;
    for (const DefinitionItem& item : parseDefinition(definition, &error))
        applyControlParam(*c, item.name, item.value, item.hasValue);
    if (!error.empty())
        KIT_LOG_W("tweak bar \"" << mTitle << "\", \"" << c->name << "\": " << error);
}

void InterfaceGl::setControlParam(uint64_t order, const std::string& param, const std::string& value) {
    if (Control* c = controlByOrder(order))
        applyControlParam(*c, param, value, true);
}

void InterfaceGl::applyControlParam(Control& c, const std::string& param, const std::string& value,
                                    bool hasValue) {
    auto warn = [&](const std::string& what) {
        KIT_LOG_W("tweak bar \"" << mTitle << "\", \"" << c.name << "\": " << what);
    };
    auto is = [&](const char* p) { return sameParamName(param, p); };
    if (is("label")) {
        if (value.empty())
            warn("empty label");
        else
            c.label = value;
    } else if (is("group")) {
        c.group = value;
        if (!value.empty() && std::find(mGroups.begin(), mGroups.end(), value) == mGroups.end())
            mGroups.push_back(value);
    } else if (is("key") || is("keyincr") || is("keydecr")) {
        const auto k = parseKeyShortcut(value);
        if (!k) {
            warn("unknown key \"" + value + "\"");
            return;
        }
        if (is("keydecr")) {
            c.keyDecr = *k;
            c.keyDecrText = value;
        } else {
            c.keyIncr = *k;
            c.keyIncrText = value;
        }
    } else if (is("min") || is("max") || is("step")) {
        // The chained conditional picks which optional gets the number: with param "step" and
        // value "0.5", step becomes 0.5.
        const auto v = parseNumber(value);
        if (!v) {
            warn("\"" + param + "\" needs a number, not \"" + value + "\"");
            return;
        }
        (is("min") ? c.min : is("max") ? c.max : c.step) = *v;
    } else if (is("readonly") || is("readwrite")) {
        // A bare parameter with no value means true. "readwrite" with value false therefore makes
        // the control read-only.
        std::optional<bool> on = hasValue ? parseBoolValue(value) : std::optional<bool>(true);
        if (!on) {
            warn("\"" + param + "\" needs true or false, not \"" + value + "\"");
            return;
        }
        const bool ro = is("readonly") ? *on : !*on;
        c.readOnly = ro && c.type != ParamType::Button && c.type != ParamType::Separator;
    } else {
        warn("unknown parameter \"" + param + "\"");
    }
}

void InterfaceGl::setBarParam(const std::string& param, const std::string& value, bool hasValue) {
    auto warn = [&](const std::string& what) { KIT_LOG_W("tweak bar \"" << mTitle << "\": " << what); };
    auto is = [&](const char* p) { return sameParamName(param, p); };
    // Shared by the true/false parameters; a missing value means true, and a value that is not a
    // boolean leaves the target unchanged.
    auto flag = [&](bool& target) {
        const auto on = hasValue ? parseBoolValue(value) : std::optional<bool>(true);
        if (on)
            target = *on;
        else
            warn("\"" + param + "\" needs true or false, not \"" + value + "\"");
    };
    if (is("label")) {
        if (value.empty())
            warn("empty label");
        else
            mTitle = value;
    } else if (is("valueswidth")) {
        const auto v = parseNumber(value);
        // Accepts whole numbers from 1 to 100000: "300" sets 300, while "0", "12.5" and "abc" are
        // refused.
        if (v && *v > 0 && *v == std::floor(*v) && *v <= 100000)
            mValuesWidth = int(*v);
        else
            warn("\"valueswidth\" needs a whole number above 0, not \"" + value + "\"");
    } else if (is("refresh")) {
        const auto v = parseNumber(value);
        // Seconds between re-reads of the variables in refreshValues; 0 makes every call re-read.
        if (v && *v >= 0)
            mRefresh = *v;
        else
            warn("\"refresh\" needs a number of seconds, not \"" + value + "\"");
    } else if (is("resizable")) {
        flag(mResizable);
    } else if (is("movable")) {
        flag(mMovable);
    } else if (is("size") || is("position")) {
        const auto v = parseNumbers(value, 2);
        const bool size = is("size");
        // Both numbers must be above 0 for size and 0 or more for position. "800 600" is accepted,
        // while "800 0" is refused as a size but accepted as a position.
        if (!v || (size && ((*v)[0] <= 0 || (*v)[1] <= 0)) || (!size && ((*v)[0] < 0 || (*v)[1] < 0))) {
            warn("\"" + param + "\" needs two " + (size ? "sizes above 0" : "positions of 0 or more") +
                 ", not \"" + value + "\"");
            return;
        }
        const glm::ivec2 p(clampToInt((*v)[0]), clampToInt((*v)[1]));
        if (size)
            setSize(p);
        else
            setPosition(p);
    } else if (is("color")) {
        // Three numbers set r, g and b and keep the alpha. Four numbers are read as alpha first:
        // "128 255 0 0" gives red at alpha 128. Values are clamped to int range but not to 0..255.
        auto v = parseNumbers(value, 3);
        if (v) {
            mColor = glm::ivec4(clampToInt((*v)[0]), clampToInt((*v)[1]), clampToInt((*v)[2]), mColor.a);
        } else if ((v = parseNumbers(value, 4))) {
            mColor = glm::ivec4(clampToInt((*v)[1]), clampToInt((*v)[2]), clampToInt((*v)[3]),
                                clampToInt((*v)[0]));
        } else {
            warn("\"color\" needs 'r g b' or 'a r g b', not \"" + value + "\"");
        }
    } else if (is("alpha")) {
        const auto v = parseNumber(value);
        if (v)
            mColor.a = clampToInt(*v);
        else
            warn("\"alpha\" needs a number, not \"" + value + "\"");
    } else if (is("text")) {
        if (sameParamName(value, "dark"))
            mDarkText = true;
        else if (sameParamName(value, "light"))
            mDarkText = false;
        else
            warn("\"text\" needs dark or light, not \"" + value + "\"");
    } else {
        warn("unknown parameter \"" + param + "\"");
    }
}

// Copies the variable into the cache. Quaternions are stored x, y, z, w, and a color keeps only r,
// g and b.
void InterfaceGl::readShown(Control& c) {
    auto& s = c.shown;
    switch (c.type) {
    case ParamType::Bool:
        s.b = *static_cast<bool*>(c.address);
        break;
    case ParamType::Int:
    case ParamType::Enum:
        s.i = *static_cast<int*>(c.address);
        break;
    case ParamType::Float:
        s.f[0] = *static_cast<float*>(c.address);
        break;
    case ParamType::Vec3: {
        const glm::vec3& v = *static_cast<glm::vec3*>(c.address);
        s.f[0] = v.x, s.f[1] = v.y, s.f[2] = v.z;
        break;
    }
    case ParamType::Quat: {
        const glm::quat& q = *static_cast<glm::quat*>(c.address);
        s.f[0] = q.x, s.f[1] = q.y, s.f[2] = q.z, s.f[3] = q.w;
        break;
    }
    case ParamType::Color: {
        const Color& col = *static_cast<Color*>(c.address);
        s.f[0] = col.r, s.f[1] = col.g, s.f[2] = col.b;
        break;
    }
    case ParamType::String:
        s.s = *static_cast<std::string*>(c.address);
        break;
    case ParamType::Button:
    case ParamType::Separator:
        break;
    }
}

// Writes the cache to the variable after clamping, and leaves the clamped value in the cache so
// what is shown matches what was stored.
void InterfaceGl::writeShown(Control& c) {
    if (c.readOnly)
        return;
    auto& s = c.shown;
    switch (c.type) {
    case ParamType::Bool:
        *static_cast<bool*>(c.address) = s.b;
        break;
    case ParamType::Int:
    case ParamType::Enum: {
        // Without min or max the range is all of int. An enum is narrowed further to valid
        // indices: with three names and no limits, a value of 5 becomes 2.
        double lo = c.min ? *c.min : double(INT_MIN), hi = c.max ? *c.max : double(INT_MAX);
        if (c.type == ParamType::Enum) {
            lo = std::max(lo, 0.0);
            hi = std::min(hi, double(c.enumNames.size()) - 1.0);
        }
        // An empty enum leaves hi at -1 below lo at 0, and the value is then written unclamped.
        if (lo <= hi)
            s.i = clampToInt(std::clamp(double(s.i), lo, hi));
        *static_cast<int*>(c.address) = s.i;
        break;
    }
    case ParamType::Float: {
        if (c.min && s.f[0] < *c.min)
            s.f[0] = float(*c.min);
        if (c.max && s.f[0] > *c.max)
            s.f[0] = float(*c.max);
        *static_cast<float*>(c.address) = s.f[0];
        break;
    }
    case ParamType::Vec3:
        *static_cast<glm::vec3*>(c.address) = glm::vec3(s.f[0], s.f[1], s.f[2]);
        break;
    case ParamType::Quat:
        *static_cast<glm::quat*>(c.address) = glm::quat(s.f[3], s.f[0], s.f[1], s.f[2]);
        break;
    case ParamType::Color:
        *static_cast<Color*>(c.address) = Color(s.f[0], s.f[1], s.f[2]);
        break;
    case ParamType::String:
        *static_cast<std::string*>(c.address) = s.s;
        break;
    case ParamType::Button:
    case ParamType::Separator:
        break;
    }
}

// Steps, toggles or presses one control as a shortcut would and reports whether anything was done.
// Returns before touching c again once a callback has run.
bool InterfaceGl::applyKey(Control& c, bool increment) {
    if (c.readOnly)
        return false;
    if (c.type == ParamType::Button) {
        const auto callback = c.callback; // the callable may add controls to this bar
        if (callback)
            callback();
        return true;
    }
    // Starts from the variable's current value rather than a cache that refreshValues may not have
    // updated lately.
    readShown(c);
    switch (c.type) {
    case ParamType::Bool:
        c.shown.b = !c.shown.b;
        break;
    case ParamType::Int:
    case ParamType::Enum: {
        // Integer steps are whole and at least 1, and the sign of step is ignored: a step of 2.7
        // moves by 3, 0.2 by 1, -4 by 4.
        const int step = c.step ? std::max(1, clampToInt(std::fabs(*c.step))) : 1;
        // Summed in long long so INT_MAX plus a step saturates at INT_MAX instead of wrapping;
        // writeShown then applies min and max.
        const long long v = (long long)c.shown.i + (increment ? step : -step);
        c.shown.i = clampToInt(double(v));
        break;
    }
    case ParamType::Float: {
        // Without a step a float moves by 0.01 per key.
        const double step = c.step ? std::fabs(*c.step) : 0.01;
        c.shown.f[0] = float(c.shown.f[0] + (increment ? step : -step));
        break;
    }
    default:
        return false;
    }
    writeShown(c);
    return true;
}

void InterfaceGl::refreshValues() {
    const double t = detail::now();
    // Re-reads only when never read before (mLastRefresh below 0), when mRefresh seconds have
    // passed, or when the clock went backwards. With mRefresh 0.5 and a last read at 10.0, a call
    // at 10.3 does nothing and one at 10.5 reads; the 1e-6 lets a read land exactly on the
    // interval despite rounding.
    if (mLastRefresh >= 0.0 && t - mLastRefresh < mRefresh - 1e-6 && t >= mLastRefresh)
        return;
    mLastRefresh = t;
    for (Control& c : mControls)
        if (c.address)
            readShown(c);
}

std::string InterfaceGl::getValueText(const std::string& name) const {
    const Control* c = findControl(name);
    // An unknown name gives an empty string, the same as a button or separator.
    return c ? valueText(*c) : "";
}

std::string InterfaceGl::valueText(const Control& c) const {
    const auto& s = c.shown;
    switch (c.type) {
    case ParamType::Bool:
        return s.b ? "true" : "false";
    case ParamType::Int:
        return std::to_string(s.i);
    case ParamType::Enum:
        // An index outside the names is shown as its number.
        return s.i >= 0 && size_t(s.i) < c.enumNames.size() ? c.enumNames[size_t(s.i)] : std::to_string(s.i);
    case ParamType::Float:
        return numberText(s.f[0]);
    case ParamType::Vec3:
    case ParamType::Color:
        return floatsText(s.f, 3);
    case ParamType::Quat:
        return floatsText(s.f, 4);
    case ParamType::String:
        return s.s;
    case ParamType::Button:
    case ParamType::Separator:
        return "";
    }
    return "";
}

// Parses into a copy of the cache, so text that fails leaves both cache and variable unchanged.
// Returns false for unknown, read-only or variable-less controls.
bool InterfaceGl::setValueFromText(const std::string& name, const std::string& text) {
    Control* c = const_cast<Control*>(findControl(name));
    if (!c || c->readOnly || !c->address)
        return false;
    Control::Cache s = c->shown;
    switch (c->type) {
    case ParamType::Bool: {
        const auto b = parseBoolValue(text);
        if (!b)
            return false;
        s.b = *b;
        break;
    }
    case ParamType::Enum: {
        // Text equal to one of the names selects its index; anything else falls through and is
        // read as an integer index, so "2" selects index 2.
        const auto it = std::find(c->enumNames.begin(), c->enumNames.end(), text);
        if (it != c->enumNames.end()) {
            s.i = int(it - c->enumNames.begin());
            break;
        }
        [[fallthrough]];
    }
    case ParamType::Int: {
        const auto v = parseNumber(text);
        // Rejects fractions but takes any whole-valued form: "1e3" gives 1000, "2.5" fails.
        if (!v || *v != std::floor(*v))
            return false;
        s.i = clampToInt(*v);
        break;
    }
    case ParamType::Float: {
        const auto v = parseNumber(text);
        if (!v)
            return false;
        s.f[0] = float(*v);
        break;
    }
    case ParamType::Vec3:
    case ParamType::Color:
    case ParamType::Quat: {
        const size_t n = c->type == ParamType::Quat ? 4 : 3;
        const auto v = parseNumbers(text, n);
        if (!v)
            return false;
        for (size_t i = 0; i < n; ++i)
            s.f[i] = float((*v)[i]);
        break;
    }
    case ParamType::String:
        s.s = text;
        break;
    default:
        return false;
    }
    c->shown = s;
    // Applies min, max and enum range, so an accepted value may be stored clamped.
    writeShown(*c);
    return true;
}

bool InterfaceGl::pressButton(const std::string& name) {
    Control* c = const_cast<Control*>(findControl(name));
    if (!c || c->type != ParamType::Button)
        return false;
    // Goes through applyKey, which runs the callback when set and returns true either way.
    return applyKey(*c, true);
}

void InterfaceGl::draw() {
    // Takes no bar argument, so the call is not limited to this bar.
    detail::drawBars();
}

std::optional<glm::vec4> InterfaceGl::getDrawnBarRect() const {
    return detail::drawnBarRect(this);
}

std::optional<glm::vec4> InterfaceGl::getDrawnRect(const std::string& name) const {
    const Control* c = findControl(name);
    // Empty for a name with no control; otherwise the area the GUI recorded for that control.
    return c ? detail::drawnRect(this, c->order) : std::nullopt;
}

// --- keys -------------------------------------------------------------------------------------

namespace {

// Maps an unshifted character on a US keyboard to its shifted one, e.g. '1' to '!' and '/' to '?'.
// strchr would match the terminator for 0, hence the check on c.
int shiftedUs(int c) {
    static const char from[] = "1234567890-=[];'`\\,./";
    static const char to[] = "!@#$%^&*()_+{}:\"~|<>?";
    const char* p = std::strchr(from, c);
    return p && c ? to[p - from] : c;
}

// Turns an SDL key and modifiers into the code shortcuts are compared with.
int codeFromSdl(int sym, int sdlMods) {
    const bool shift = (sdlMods & KMOD_SHIFT) != 0;
    const bool caps = (sdlMods & KMOD_CAPS) != 0;
    const bool num = (sdlMods & KMOD_NUM) != 0;
    if (sym >= SDLK_a && sym <= SDLK_z)
        return (shift != caps) ? sym - 'a' + 'A' : sym;
    if (sym > ' ' && sym < 127)
        return shift ? shiftedUs(sym) : sym;
    switch (sym) {
    case SDLK_SPACE:
        return KeySpace;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyReturn;
    case SDLK_ESCAPE:
        return KeyEscape;
    case SDLK_BACKSPACE:
        return KeyBackspace;
    case SDLK_TAB:
        return KeyTab;
    case SDLK_DELETE:
        return KeyDelete;
    case SDLK_CLEAR:
        return KeyClear;
    case SDLK_PAUSE:
        return KeyPause;
    case SDLK_INSERT:
        return KeyInsert;
    case SDLK_HOME:
        return KeyHome;
    case SDLK_END:
        return KeyEnd;
    case SDLK_PAGEUP:
        return KeyPageUp;
    case SDLK_PAGEDOWN:
        return KeyPageDown;
    case SDLK_UP:
        return KeyUp;
    case SDLK_DOWN:
        return KeyDown;
    case SDLK_LEFT:
        return KeyLeft;
    case SDLK_RIGHT:
        return KeyRight;
    case SDLK_KP_DIVIDE:
        return '/';
    case SDLK_KP_MULTIPLY:
        return '*';
    case SDLK_KP_MINUS:
        return '-';
    case SDLK_KP_PLUS:
        return '+';
    default:
        break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return KeyF1 + (sym - SDLK_F1);
    if (sym >= SDLK_F13 && sym <= SDLK_F15)
        return KeyF1 + 12 + (sym - SDLK_F13);
    // The pad gives digits with Num Lock on and moves without it.
    static const struct {
        int sym, digit, move;
    } pad[] = {{SDLK_KP_0, '0', KeyInsert},   {SDLK_KP_1, '1', KeyEnd},        {SDLK_KP_2, '2', KeyDown},
               {SDLK_KP_3, '3', KeyPageDown}, {SDLK_KP_4, '4', KeyLeft},       {SDLK_KP_5, '5', KeyNone},
               {SDLK_KP_6, '6', KeyRight},    {SDLK_KP_7, '7', KeyHome},       {SDLK_KP_8, '8', KeyUp},
               {SDLK_KP_9, '9', KeyPageUp},   {SDLK_KP_PERIOD, '.', KeyDelete}};
    for (const auto& p : pad)
        if (sym == p.sym)
            return num ? p.digit : p.move;
    return KeyNone;
}

} // namespace

// SDL modifiers become shortcut modifiers here, while codeFromSdl uses Shift, Caps Lock and Num
// Lock itself to pick the character.
bool handleKey(int sdlKeycode, int sdlMods) {
    int mods = ModNone;
    if (sdlMods & KMOD_SHIFT)
        mods |= ModShift;
    if (sdlMods & KMOD_CTRL)
        mods |= ModCtrl;
    if (sdlMods & KMOD_ALT)
        mods |= ModAlt;
    if (sdlMods & KMOD_GUI)
        mods |= ModMeta;
    return detail::dispatchKey(pressedKey(codeFromSdl(sdlKeycode, sdlMods), mods));
}

bool pressKey(const std::string& keyText) {
    auto k = parseKeyShortcut(keyText);
    if (!k)
        return false;
    // A parsed Shift plus lowercase letter becomes the uppercase letter that codeFromSdl gives for
    // a real Shift press, so both paths compare the same way.
    if ((k->mods & ModShift) && k->code >= 'a' && k->code <= 'z')
        k->code += 'A' - 'a';
    return detail::dispatchKey(pressedKey(k->code, k->mods));
}

bool handleEvent(const SDL_Event& event) {
    // The GUI sees the event first; a key it consumes does not reach the shortcuts.
    if (detail::guiHandleEvent(event))
        return true;
    if (event.type == SDL_KEYDOWN)
        return handleKey(event.key.keysym.sym, event.key.keysym.mod);
    return false;
}

} // namespace kit::params
