#include "sound/fsound.h"
#include "src/BrightloomEngine.h"

namespace bl {

namespace {
// The seek strip along the bottom of the window, in window pixels; all bounds exclusive.
bool inGrabRegion(float x, float y) {
    return x > 320.0f && x < 1600.0f && y > 900.0f && y < 1200.0f;
}
bool inDragRegion(float x, float y) {
    return x > 380.0f && x < 1920.0f && y > 900.0f && y < 1200.0f;
}
constexpr float kSeekStartX = 380.0f;
constexpr float kSeekWidth = 1540.0f;
} // namespace

void BrightloomEngineApp::mouseDown(kit::app::MouseEvent event) {
    if (inGrabRegion(float(event.getX()), float(event.getY()))) {
        mSeekDragging = true;
        FSOUND_SetPaused(0, false);
    }
}

void BrightloomEngineApp::mouseUp(kit::app::MouseEvent event) {
    if (inGrabRegion(float(event.getX()), float(event.getY())))
        mSeekDragging = false;
}

void BrightloomEngineApp::mouseDrag(kit::app::MouseEvent event) {
    const float x = float(event.getX());
    if (!mSeekDragging || !inDragRegion(x, float(event.getY())))
        return;
    const float length = float(FSOUND_Stream_GetLengthMs(mStream));
    const int target = int((x - kSeekStartX) / kSeekWidth * length);
    FSOUND_Stream_SetTime(mStream, target);
    syncKeyframeToMusic();
}

void BrightloomEngineApp::keyDown(kit::app::KeyEvent event) {
    if (event.getChar() == ' ')
        FSOUND_SetPaused(0, mPause);
}

} // namespace bl
