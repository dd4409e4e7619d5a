#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "src/timeline/DefaultKeyframes.h"
#include "src/timeline/KeyframeSync.h"

bl::Scene scene;

void BrightloomEngineApp::fillDefaultKeyframes() {
    bl::fillDefaultKeyframes(mDefaultKeyframes, mCurrentKeyframe);
}

void BrightloomEngineApp::loadTimeline(const std::string& name) {
    bl::loadTimelineFile(name + ".xml", scene, mKeyframes, mDefaultKeyframes, mCurrentKeyframe);
}

void BrightloomEngineApp::saveTimeline() {
    bl::saveTimelineFile(trackNames[size_t(trackIndex)] + ".xml", scene, mKeyframes);
}

void BrightloomEngineApp::syncKeyframeToMusic() {
    bl::syncKeyframeToMusic(FSOUND_Stream_GetTime(mStream), mKeyframes, scene.keyframeCount, mKeyframeIndex,
                            mSegmentProgress, mCurrentKeyframe);
}
