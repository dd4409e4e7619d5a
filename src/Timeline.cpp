#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "src/timeline/DefaultKeyframes.h"
#include "src/timeline/KeyframeSync.h"

namespace bl {

bl::Scene scene;

void BrightloomEngineApp::fillDefaultKeyframes() {
    bl::fillDefaultKeyframes(mDefaultKeyframes, mCurrentKeyframe);
}

void BrightloomEngineApp::loadTimeline(const std::string& name) {
    mTimelineLoaded = false;
    bl::loadTimelineFile(name + ".xml", scene, mKeyframes, mDefaultKeyframes, mCurrentKeyframe);
    mTimelineLoaded = true;
}

void BrightloomEngineApp::saveTimeline() {
    const std::string path = trackNames[size_t(trackIndex)] + ".xml";
    // A timeline file that could not be read still holds the author's work: the list in hand is
    // not its contents, so it must not be written over it.
    if (!mTimelineLoaded) {
        KIT_LOG_E("not saving the timeline file \""
                  << path << "\": it could not be read, and saving would replace it");
        return;
    }
    bl::saveTimelineFile(path, scene, mKeyframes);
}

void BrightloomEngineApp::syncKeyframeToMusic() {
    const bl::KeyframeSync sync = bl::syncKeyframeToMusic(FSOUND_Stream_GetTime(mStream), mKeyframes,
                                                          scene.keyframeCount);
    mKeyframeIndex = sync.keyframeIndex;
    if (sync.inSegment) {
        mSegmentProgress = sync.segmentProgress;
        mCurrentKeyframe = sync.current;
    }
}

} // namespace bl
