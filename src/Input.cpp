/*
 * Mouse and key handlers for the seek bar. Pressing on the grab area starts a drag and unpauses
 * channel 0. Dragging inside the drag area moves the stream to the pointer. Releasing on the grab
 * area ends the drag.
 */
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "src/EditorLayout.h"

namespace bl {

namespace {
glm::vec2 positionOf(const kit::app::MouseEvent& event) {
    return glm::vec2(float(event.getX()), float(event.getY()));
}
} // namespace

void BrightloomEngineApp::mouseDown(kit::app::MouseEvent event) {
    if (insideExclusive(layoutEditor(getWindowSize()).seekGrab, positionOf(event))) {
        mSeekDragging = true;
        FSOUND_SetPaused(0, false);
    }
}

void BrightloomEngineApp::mouseUp(kit::app::MouseEvent event) {
    if (insideExclusive(layoutEditor(getWindowSize()).seekGrab, positionOf(event)))
        mSeekDragging = false;
}

void BrightloomEngineApp::mouseDrag(kit::app::MouseEvent event) {
    const EditorLayout layout = layoutEditor(getWindowSize());
    const glm::vec2 at = positionOf(event);
    if (!mSeekDragging || !insideExclusive(layout.seekDrag, at))
        return;
    const float length = float(FSOUND_Stream_GetLengthMs(mStream));
    // The pointer's x offset over the seek width is the fraction of the stream: halfway along a
    // 200000 ms stream gives 100000 ms. The keyframe is then synced to that new time.
    const int target = int((at.x - layout.seekStartX) / layout.seekWidth * length);
    FSOUND_Stream_SetTime(mStream, target);
    syncKeyframeToMusic();
}

void BrightloomEngineApp::keyDown(kit::app::KeyEvent event) {
    if (event.getChar() == ' ')
        FSOUND_SetPaused(0, mPause);
}

} // namespace bl
