/*
 * Draws the editor's overlay each frame. Cursor visibility follows mShowGui only when it changes.
 * While the GUI shows, the parameter bars are placed from the window's layout and drawn. Then come
 * the seek band, the keyframe segments, the first channel's waveform, the play-head and the
 * keyframe markers. Keyframe start times become fractions of the stream length, and an x position
 * is a fraction times 0.8 plus the band's left edge.
 */
#include <string>

#include "kit/audio/Audio.h"
#include "kit/geom/Rectf.h"
#include "kit/gl/Context.h"
#include "kit/gl/Draw.h"
#include "src/BrightloomEngine.h"
#include "src/EditorLayout.h"

namespace bl {

namespace {
// Overlay units: x from kSeekLeft (a fifth of the width in) to 0.5 (the right edge); a fraction f
// of the track sits at f * 0.8 - 0.3.
float trackX(float fraction) {
    return fraction * 0.8f + kSeekLeft;
}
} // namespace

void BrightloomEngineApp::placeEditorBars() {
    const EditorLayout layout = layoutEditor(getWindowSize());
    mParamsScene->setPosition(layout.sceneBar.pos);
    mParamsScene->setSize(layout.sceneBar.size);
    if (mParamsStatus) {
        mParamsStatus->setPosition(layout.statusStrip.pos);
        mParamsStatus->setSize(layout.statusStrip.size);
        // The values width is redefined only when the layout's width differs from the bar's
        // current one.
        if (mParamsStatus->getValuesWidth() != layout.statusValuesWidth)
            mParamsStatus->define("valueswidth=" + std::to_string(layout.statusValuesWidth));
    }
    mParams->setClearAreas(layout.keptClear());
}

void BrightloomEngineApp::drawOverlay() {
    // The cursor is shown or hidden once per change of mShowGui, not every frame.
    if (mShowGui != mLastShowGui) {
        mLastShowGui = mShowGui;
        if (mShowGui)
            showCursor();
        else
            hideCursor();
    }
    if (!mShowGui)
        return;

    placeEditorBars();
    mParams->draw();

    // Back to front: the band, the keyframe segments, the waveform and play-head over them, and
    // the keyframe markers on top, so that every part stays visible.
    const glm::vec4 bandColour(0.1f, 0.1f, 0.3f, 0.7f);
    kit::gl::color(bandColour);
    kit::gl::drawSolidRect(kit::Rectf(kSeekLeft, kSeekBandTop, 0.5f, kSeekBandBottom), glm::vec2(0.0f, 1.0f),
                           glm::vec2(1.0f, 0.0f));

    // Fractions divide by the stream length, so segments and markers are drawn only when it is
    // positive.
    const bool haveKeyframes = !mKeyframes.empty() && mStreamLengthMs > 0.0f;
    const size_t n = mKeyframes.size();
    auto fractionOf = [&](size_t i) { return mKeyframes[i].startTime * 1000.0f / mStreamLengthMs; };
    if (haveKeyframes) {
        for (size_t i = 0; i < n; ++i) {
            // The last keyframe pairs with itself, so its segment has zero width.
            const size_t next = i + 1 < n ? i + 1 : n - 1;
            const float a = fractionOf(i);
            const float w = fractionOf(next) - a;
            if (int(i) == mKeyframeIndex)
                kit::gl::color(0.0f, 0.2f, 1.0f, 0.45f);
            else
                kit::gl::color(0.0f, 0.7f, 1.0f, 0.45f);
            // Each segment is centred on its span: keyframes at 10 s and 30 s of a 60000 ms stream
            // give a = 1/6 and w = 1/3, so the centre x is 0.133 + 0.133 - 0.3 = -0.033 and the
            // width is 0.267.
            kit::gl::drawCube(glm::vec3(a * 0.8f + w * 0.8f * 0.5f - 0.3f, 0.45f, 0.0f),
                              glm::vec3(w * 0.8f, 0.1f, 0.01f));
        }
    }

    kit::gl::enableWireframe();
    kit::gl::color(0.75f, 0.75f, 0.75f, 0.55f);
    if (mAudioPlayer && mAudioPlayer->getNumFrames() > 0) {
        const size_t frames = mAudioPlayer->getNumFrames();
        const float* samples = mAudioPlayer->getBuffer()->getChannel(0);
        for (int i = 0; i < 1000; ++i) {
            // Takes 1000 evenly spaced frames of channel 0; at i = 999 the index stays below
            // frames - 1, so it is in range.
            const size_t index = size_t(float(i) * float(frames - 1) / 1000.0f);
            const float s = samples[index];
            kit::gl::drawCube(glm::vec3(trackX(float(i) / 1000.0f), 0.45f, 0.0f),
                              glm::vec3(0.001f, s / 10.0f, 0.1f));
        }
    }
    kit::gl::color(0.5f, 0.0f, 1.0f, 0.55f);
    kit::gl::drawCube(glm::vec3(trackX(mStreamProgress), 0.43f, 0.0f), glm::vec3(0.001f, 0.25f, 0.01f));
    kit::gl::disableWireframe();

    if (haveKeyframes) {
        for (size_t i = 0; i < n; ++i) {
            const float a = fractionOf(i);
            float width = 0.001f;
            if (int(i) == mKeyframeIndex) {
                kit::gl::color(0.5f, 1.0f, 0.5f, 0.5f);
                width = 0.005f;
            } else {
                kit::gl::color(1.0f, 1.0f, 1.0f, 1.0f);
            }
            kit::gl::drawCube(glm::vec3(a * 0.8f - 0.3005f, 0.385f, 0.0f), glm::vec3(width, 0.01f, 0.01f));
        }
    }
    // The frame after starts with the band colour current, as it always has.
    kit::gl::color(bandColour);
}

} // namespace bl
