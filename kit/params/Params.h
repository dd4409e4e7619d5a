#pragma once
// Tweak bars: windows of labelled controls bound by address to the program's variables, with
// groups, key shortcuts, ranges and read-only rows, set up through definition texts
// ("min=3 max=50 step=1 keyIncr=n keyDecr=N group=`Cube`"). Drawn with Dear ImGui over the
// window's default framebuffer.
//
// Keys: a control's "key" (same as "keyIncr") and "keyDecr" name one key each: a single
// character, case-sensitive ("L" is Shift+l, "l" plain l), or a key name (space, return,
// escape, insert/ins, delete/del, backspace, tab, home, end, pgup, pgdown, up, down, left,
// right, f1..f15), optionally after SHIFT+, CTRL+, ALT+ or META+. A bool's key toggles it, a
// button's key presses it, keyIncr/keyDecr step a number or an enumeration by its step within
// its min and max. When several editable controls carry the same key, in any bar, the one
// created first receives it and only it. Read-only controls take no keys.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kit/params/Definition.h"
#include "kit/Color.h"

union SDL_Event;

namespace kit::params {

class InterfaceGl;
using InterfaceGlRef = std::shared_ptr<InterfaceGl>;

enum class ParamType { Bool, Int, Float, Vec3, Quat, Color, String, Enum, Button, Separator };

const char* paramTypeName(ParamType type);

// One row of a bar, as built. Public for inspection; change it only through the bar.
struct Control {
    std::string name;
    std::string label; // shown; the name unless "label" was given
    std::string group; // empty: not in a group
    ParamType type = ParamType::Separator;
    void* address = nullptr;
    bool readOnly = false;
    std::vector<std::string> enumNames;
    std::function<void()> callback; // buttons
    std::string keyIncrText, keyDecrText;
    KeyShortcut keyIncr, keyDecr;
    std::optional<double> min, max, step;
    uint64_t order = 0; // creation order over all bars

    // The value as last read from the variable (shown between refreshes).
    struct Cache {
        bool b = false;
        int i = 0;
        float f[4] = {0, 0, 0, 0};
        std::string s;
    } shown;
    // A read-only number's text as last drawn, and the shown number (bits of f[0], i) it was made
    // from: formatted again only when that changes.
    mutable std::string drawnText;
    mutable std::optional<std::array<uint32_t, 2>> drawnTextOf;
};

class InterfaceGl {
  public:
    // Wraps the control just added; each call applies to that control (nothing when the
    // add was refused).
    template <typename T> class Options {
      public:
        Options(InterfaceGl* bar, uint64_t order) : mBar(bar), mOrder(order) {}
        Options& key(const std::string& k) { return set("key", k); }
        Options& keyIncr(const std::string& k) { return set("keyIncr", k); }
        Options& keyDecr(const std::string& k) { return set("keyDecr", k); }
        Options& group(const std::string& g) { return set("group", g); }
        Options& label(const std::string& l) { return set("label", l); }
        Options& min(float v) { return set("min", std::to_string(v)); }
        Options& max(float v) { return set("max", std::to_string(v)); }
        Options& step(float v) { return set("step", std::to_string(v)); }
        Options& optionsStr(const std::string& definition) {
            mBar->defineControl(mOrder, definition);
            return *this;
        }

      private:
        Options& set(const char* param, const std::string& value) {
            mBar->setControlParam(mOrder, param, value);
            return *this;
        }
        InterfaceGl* mBar;
        uint64_t mOrder;
    };

    // size in pixels; each colour channel is multiplied by 255 and truncated.
    static InterfaceGlRef create(const std::string& title, const std::string& optionText,
                                 const glm::ivec2& size, const glm::vec4& color);
    InterfaceGl(const std::string& title, const std::string& optionText, const glm::ivec2& size,
                const glm::vec4& color);
    ~InterfaceGl();
    InterfaceGl(const InterfaceGl&) = delete;
    InterfaceGl& operator=(const InterfaceGl&) = delete;

    void setPosition(const glm::ivec2& pos);
    void setSize(const glm::ivec2& size);
    // Areas of the window the bar leaves clear (x0, y0, x1, y1 in window pixels, along the
    // window's bottom): a bar over one of them is cut where it begins, its rows scrolling instead,
    // wherever it was placed, moved or resized.
    void setClearAreas(std::vector<glm::vec4> areas) { mClearAreas = std::move(areas); }
    const std::vector<glm::vec4>& getClearAreas() const { return mClearAreas; }

    void addParam(const std::string& name, bool* address, const std::string& optionText,
                  bool readOnly = false);
    void addParam(const std::string& name, int* address, const std::string& optionText,
                  bool readOnly = false);
    void addParam(const std::string& name, float* address, const std::string& optionText,
                  bool readOnly = false);
    void addParam(const std::string& name, glm::vec3* address, const std::string& optionText,
                  bool readOnly = false);
    void addParam(const std::string& name, glm::quat* address, const std::string& optionText,
                  bool readOnly = false);
    void addParam(const std::string& name, Color* address, const std::string& optionText,
                  bool readOnly = false);
    void addParam(const std::string& name, std::string* address, const std::string& optionText,
                  bool readOnly = false);
    // Enumeration: the names are the values 0, 1, 2 ... in order.
    void addParam(const std::string& name, const std::vector<std::string>& enumNames, int* address,
                  const std::string& optionText = "", bool readOnly = false);

    // The options-object form. The read-only flag must be a bool (a text there is an option text).
    template <typename T> Options<T> addParam(const std::string& name, T* address) {
        return addParam(name, address, false);
    }
    template <typename T, typename B, typename = std::enable_if_t<std::is_same<B, bool>::value>>
    Options<T> addParam(const std::string& name, T* address, B readOnly) {
        return Options<T>(this, add(name, typeOf(address), address, std::string(), readOnly));
    }

    void addSeparator(const std::string& name = "", const std::string& optionText = "");
    void addButton(const std::string& name, const std::function<void()>& callback,
                   const std::string& optionText = "");

    // Applies a definition text to a bar ("valueswidth=180 refresh=0.1") or, with the
    // control's name, to one control ("group=`Pass` key=2").
    void define(const std::string& definition);
    void define(const std::string& controlName, const std::string& definition);

    // Draws every bar (whichever bar it is called on). Needs a current GL context.
    void draw();

    // Inspection and editing, for tests and tools.
    const std::string& getTitle() const { return mTitle; }
    const std::vector<Control>& getControls() const { return mControls; }
    const Control* findControl(const std::string& name) const;
    std::vector<std::string> getGroups() const; // in order of first appearance
    glm::ivec2 getPosition() const { return mPosition; }
    glm::ivec2 getSize() const { return mSize; }
    glm::ivec4 getColor() const { return mColor; } // r, g, b, a as given (0..255 nominal)
    int getValuesWidth() const { return mValuesWidth; }
    double getRefreshInterval() const { return mRefresh; }
    bool isResizable() const { return mResizable; }
    bool isMovable() const { return mMovable; }
    // The value as shown ("SAO" for an enumeration, "1 0 0" for a vector, "true" for a bool).
    std::string getValueText(const std::string& name) const;
    std::string valueText(const Control& c) const;
    // Edits a control as the author would; false (and nothing changes) when the control is
    // missing, read-only, not a value, or the text does not read as its type.
    bool setValueFromText(const std::string& name, const std::string& text);
    // Presses a button as a click would; false when there is no such button.
    bool pressButton(const std::string& name);
    // Where the control's value (a button: the button) was drawn in the last frame, in window
    // pixels from the top left: x0, y0, x1, y1. Nothing when it was not drawn or not visible.
    std::optional<glm::vec4> getDrawnRect(const std::string& name) const;
    // Where the whole bar was drawn in the last frame, likewise.
    std::optional<glm::vec4> getDrawnBarRect() const;
    // Reads the bound variables again when `refresh` seconds have passed since the last read.
    void refreshValues();

    // Internals used by Options and the drawing code.
    uint64_t add(const std::string& name, ParamType type, void* address, const std::string& optionText,
                 bool readOnly, std::vector<std::string> enumNames = {}, std::function<void()> callback = {});
    void setControlParam(uint64_t order, const std::string& param, const std::string& value);
    void defineControl(uint64_t order, const std::string& definition);
    Control* controlByOrder(uint64_t order);
    std::vector<Control>& mutableControls() { return mControls; }
    void writeShown(Control& c); // writes the shown value into the variable (clamped)
    void readShown(Control& c);  // reads the variable into the shown value
    bool applyKey(Control& c, bool increment);
    bool positionPending() const { return mPositionPending; }
    void clearPositionPending() { mPositionPending = false; }
    bool sizePending() const { return mSizePending; }
    void clearSizePending() { mSizePending = false; }
    // "text=dark" or "text=light"; nothing when not given (chosen from the bar colour).
    std::optional<bool> darkText() const { return mDarkText; }

  private:
    static ParamType typeOf(bool*) { return ParamType::Bool; }
    static ParamType typeOf(int*) { return ParamType::Int; }
    static ParamType typeOf(float*) { return ParamType::Float; }
    static ParamType typeOf(glm::vec3*) { return ParamType::Vec3; }
    static ParamType typeOf(glm::quat*) { return ParamType::Quat; }
    static ParamType typeOf(Color*) { return ParamType::Color; }
    static ParamType typeOf(std::string*) { return ParamType::String; }
    void setBarParam(const std::string& param, const std::string& value, bool hasValue);
    void applyControlParam(Control& c, const std::string& param, const std::string& value, bool hasValue);

    std::string mTitle;
    std::vector<Control> mControls;
    std::vector<std::string> mGroups;
    glm::ivec2 mPosition{16, 16};
    glm::ivec2 mSize{200, 320};
    glm::ivec4 mColor{17, 109, 143, 255};
    int mValuesWidth = 100;
    double mRefresh = 0.2;
    double mLastRefresh = -1.0;
    bool mResizable = true;
    bool mMovable = true;
    std::optional<bool> mDarkText;
    std::vector<glm::vec4> mClearAreas;
    bool mPositionPending = true;
    bool mSizePending = true;
    int mUnnamed = 0;
};

// Offers an SDL event to the bars before the application sees it. True when the bars used it
// (a click or drag over a bar, typing into a field, a key that matched a control's shortcut):
// the application must then not act on it.
bool handleEvent(const SDL_Event& event);
// A key press given as SDL key code and SDL modifier state; true when a control took it.
bool handleKey(int sdlKeycode, int sdlMods);
// A key press given as a shortcut text ("A", "return", "SHIFT+l"); true when a control took it.
bool pressKey(const std::string& keyText);

// The clock the refresh interval is measured with, in seconds (an empty function restores the
// steady clock). For tests.
void setClock(std::function<double()> clock);

} // namespace kit::params
