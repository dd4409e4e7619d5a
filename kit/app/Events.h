#pragma once
// Mouse and key events as the application's handlers receive them: window pixels, origin top left.
#include <cstdint>

#include <glm/glm.hpp>

namespace kit::app {

class MouseEvent {
  public:
    enum Button { LEFT = 1, MIDDLE = 2, RIGHT = 4 };
    MouseEvent() = default;
    MouseEvent(glm::ivec2 pos, int buttons, bool shift = false)
        : mPos(pos), mButtons(buttons), mShift(shift) {}
    glm::ivec2 getPos() const { return mPos; }
    int getX() const { return mPos.x; }
    int getY() const { return mPos.y; }
    bool isLeft() const { return mButtons & LEFT; }
    bool isRight() const { return mButtons & RIGHT; }
    bool isMiddle() const { return mButtons & MIDDLE; }
    bool isShiftDown() const { return mShift; }

  private:
    glm::ivec2 mPos{0, 0};
    int mButtons = 0;
    bool mShift = false;
};

class KeyEvent {
  public:
    KeyEvent() = default;
    // code: the SDL key code; character: the text the key types (0 when none).
    KeyEvent(int code, char32_t character, bool shift = false, bool ctrl = false, bool alt = false)
        : mCode(code), mChar(character), mShift(shift), mCtrl(ctrl), mAlt(alt) {}
    int getCode() const { return mCode; }
    char getChar() const { return mChar < 128 ? char(mChar) : 0; }
    char32_t getCharUtf32() const { return mChar; }
    bool isShiftDown() const { return mShift; }
    bool isControlDown() const { return mCtrl; }
    bool isAltDown() const { return mAlt; }

  private:
    int mCode = 0;
    char32_t mChar = 0;
    bool mShift = false, mCtrl = false, mAlt = false;
};

} // namespace kit::app
