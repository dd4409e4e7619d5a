#include <ctime>

#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "src/timeline/DefaultKeyframes.h"
#include "src/timeline/KeyframeSync.h"
#include "src/timeline/RecoveryCopy.h"

namespace bl {

bl::Scene scene;

void BrightloomEngineApp::fillDefaultKeyframes() {
    bl::fillDefaultKeyframes(mDefaultKeyframes, mCurrentKeyframe);
}

std::string BrightloomEngineApp::timelinePath() const {
    return trackNames[size_t(trackIndex)] + ".xml";
}

void BrightloomEngineApp::loadTimeline(const std::string& name) {
    mTimelineLoaded = false;
    try {
        bl::loadTimelineFile(name + ".xml", scene, mKeyframes, mDefaultKeyframes, mCurrentKeyframe);
    } catch (...) {
        // What was read of an unreadable file is not the author's edit.
        mSavedTimeline = timelineDocument(scene, mKeyframes);
        throw;
    }
    mTimelineLoaded = true;
    mSavedTimeline = timelineDocument(scene, mKeyframes);
}

void BrightloomEngineApp::saveTimeline() {
    const std::string path = timelinePath();
    // A timeline file that could not be read still holds the author's work: the list in hand is
    // not its contents, so it must not be written over it.
    if (!mTimelineLoaded) {
        const std::string refusal =
            "not saving the timeline file \"" + path + "\": it could not be read, and saving would replace it";
        KIT_LOG_E(refusal);
        showStatus(refusal, true);
        return;
    }
    std::string failure;
    if (!bl::saveTimelineFile(path, scene, mKeyframes, &failure)) {
        showStatus(failure, true);
        return;
    }
    mSavedTimeline = timelineDocument(scene, mKeyframes);
    showStatus("saved " + path + ": " + std::to_string(scene.keyframeCount) + " keyframes");
}

bool BrightloomEngineApp::hasUnsavedTimelineEdits() const {
    // Before the first timeline is loaded there is nothing of the author's in hand.
    return !mSavedTimeline.empty() && timelineDocument(scene, mKeyframes) != mSavedTimeline;
}

void BrightloomEngineApp::keepUnsavedEdits() {
    if (!hasUnsavedTimelineEdits())
        return;
    const std::string path = timelinePath();
    const std::string document = timelineDocument(scene, mKeyframes);
    const RecoveryCopy beside = writeRecoveryCopy(path, document);
    std::string text;
    if (beside.written) {
        text = "unsaved edits of " + path + " kept in " + beside.path;
    } else {
        // Where the timeline's folder refuses the copy (read-only, full), a folder of the user's own.
        const RecoveryCopy own = writeUserRecoveryCopy(path, document, std::time(nullptr));
        const std::string refused = beside.path + ": " + beside.error;
        if (!own.written) {
            text = "unsaved edits of " + path + " lost: cannot write the recovery copy " + refused +
                   "; nor " + (own.path.empty() ? "elsewhere" : own.path) + ": " + own.error;
            KIT_LOG_E(text);
            showStatus(text, true);
            return;
        }
        text = "unsaved edits of " + path + " kept in " + own.path + " (cannot write " + refused + ")";
    }
    KIT_LOG_W(text);
    showStatus(text, true);
    mSavedTimeline = document;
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
