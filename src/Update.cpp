#include <cstring>

#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "src/KeyframeStatus.h"
#include "src/character/ModelScene.h"

namespace bl {

void BrightloomEngineApp::update() {
    // 1. A pending track change.
    if (mNextScene) {
        keepUnsavedEdits();
        const std::string& from = trackNames[size_t(trackIndex)];
        trackIndex = (trackIndex + 1) % int(trackNames.size());
        KIT_LOG_I("track change from \"" << from << "\" to \"" << trackNames[size_t(trackIndex)] << "\"");
        loadTimeline(trackNames[size_t(trackIndex)]);
        FSOUND_STREAM* replaced = mStream;
        std::string failure;
        mStream = openTrackMusic(trackNames[size_t(trackIndex)], failure);
        FSOUND_Stream_Close(replaced);
        mNextScene = false;
        // Without its music the track has no clock: the show ends rather than stand still.
        if (!mStream) {
            endShow("cannot go on", failure);
            return;
        }
        if (mSound) {
            FSOUND_Stream_Play(0, mStream);
            mSoundPlaying = true;
        }
    }

    // 2. Wall clock and frame rate.
    const float t0 = float(getElapsedSeconds());
    mFrameRate = getAverageFps();

    // 3. The shown character's animation time, from the previous frame's show time.
    if (mCharacterModel >= 1 && mCharacterModel <= 3 && mModelScenes[size_t(mCharacterModel)])
        mModelScenes[size_t(mCharacterModel)]->setTimeSeconds((mAnimOffset / 1000.0f + mGlobalTime) *
                                                              mAnimSpeed);

    // 4. Full screen.
    if (mFullScreen != isFullScreen()) {
        setFullScreen(mFullScreen, showFullScreenOptions());
    }

    // 5. Sound on or off.
    if (mSound != mSoundPlaying) {
        if (mSoundPlaying) {
            FSOUND_Stream_Stop(mStream);
            mSoundPlaying = false;
        } else {
            FSOUND_Stream_Play(0, mStream);
            mSoundPlaying = true;
        }
    }

    // 6. New render targets for a changed AO mode, light-shaft switch or quality.
    if (mAoMode != mPrevAoMode || mPassRays != mPrevPassRays || mHighQuality != mPrevHighQuality) {
        resize();
        mPrevAoMode = mAoMode;
        mPrevPassRays = mPassRays;
        mPrevHighQuality = mHighQuality;
    }

    // 7. Lights and shadow camera, unless paused.
    if (!mPause) {
        orbitLights(mLights, mNumLights, t0);
        uploadLights();
        mShadowCamera.setEyePoint(mLights.back().position + glm::vec3(0.0f, 3.0f, 0.0f));
    }

    // 8. The pause switch applies to the music every frame.
    FSOUND_SetPaused(0, mPause ? 1 : 0);

    // 9. Show time.
    mGlobalTime = mTime;

    // 10. Status text of the previous synchronisation.
    mKeyframeStatus = keyframeStatusText(mKeyframeIndex, scene.keyframeCount, mSegmentProgress);

    // 11. The live keyframe follows the music while the sound is on.
    if (mSound)
        syncKeyframeToMusic();
}

void BrightloomEngineApp::uploadLights() {
    // Whole records, so that the keyframe light's colours, intensity and reach edited in the
    // control panel reach the lighting shaders.
    void* mapped = mLightsUbo->mapWriteOnly();
    if (mapped) {
        std::memcpy(mapped, mLights.data(), mLights.size() * sizeof(Light));
        mLightsUbo->unmap();
    }
}

} // namespace bl
