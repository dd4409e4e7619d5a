/*
 * Handles the editor's buttons: it inserts and removes keyframes, steps the play time and jumps
 * between keyframes, stores the live keyframe into a slot, and takes screenshots. Every time
 * change updates mTime, seeks the music stream to it and then calls syncKeyframeToMusic. Edits to
 * the keyframe list keep scene.keyframeCount in step with mKeyframes, and exists checks an index
 * against both before it is used. A screenshot first reserves a fresh file name with an exclusive
 * create and then writes the image into it. If the write fails, the file is removed and the
 * failure is reported on the status line.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "kit/image/Image.h"
#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "src/timeline/AtomicFile.h"

namespace bl {

namespace {
bool exists(const std::vector<dataGUI>& keyframes, int index) {
    // An index counts only if it is below both scene.keyframeCount and the vector's size, so
    // neither count can send it past the other. Negative indices, such as -1 from
    // onPreviousKeyframe at index 0, are refused.
    return index >= 0 && index < scene.keyframeCount && index < int(keyframes.size());
}
} // namespace

void BrightloomEngineApp::seekToTimeAndSync() {
    // The stream takes milliseconds, so an mTime of 2.5 becomes 2500. The sync runs after the seek
    // so that the keyframe follows the music's new position.
    FSOUND_Stream_SetTime(mStream, int(mTime * 1000.0f));
    syncKeyframeToMusic();
}

void BrightloomEngineApp::onInsertKeyframe() {
    mCurrentKeyframe.startTime = mTime;
    // The new keyframe goes right after the current one. An index of -1 inserts at the front. With
    // index 3 and two keyframes, at = min(4, 2) = 2, which appends. The max with 0 stops a more
    // negative index from wrapping to a huge size_t.
    const size_t at = std::min(size_t(std::max(mKeyframeIndex + 1, 0)), mKeyframes.size());
    mKeyframes.insert(mKeyframes.begin() + std::ptrdiff_t(at), mCurrentKeyframe);
    ++scene.keyframeCount;
}

void BrightloomEngineApp::onRemoveKeyframe() {
    if (!exists(mKeyframes, mKeyframeIndex))
        return;
    // mKeyframeIndex is not changed, so afterwards it names the keyframe that followed, or one
    // past the end if the last one was removed.
    mKeyframes.erase(mKeyframes.begin() + mKeyframeIndex);
    --scene.keyframeCount;
}

void BrightloomEngineApp::onSecondUp() {
    mTime = mTime + 1.0f;
    seekToTimeAndSync();
}

void BrightloomEngineApp::onSecondDown() {
    mTime = mTime - 1.0f;
    seekToTimeAndSync();
}

void BrightloomEngineApp::onHundredthUp() {
    // The sum is taken in double and then rounded back to float.
    mTime = float(double(mTime) + 0.01);
    seekToTimeAndSync();
}

void BrightloomEngineApp::onHundredthDown() {
    mTime = float(double(mTime) - 0.01);
    seekToTimeAndSync();
}

void BrightloomEngineApp::onNextKeyframe() {
    if (!exists(mKeyframes, mKeyframeIndex + 1))
        return;
    ++mKeyframeIndex;
    // Time jumps to that keyframe's start, and the music seeks there.
    mTime = mKeyframes[size_t(mKeyframeIndex)].startTime;
    seekToTimeAndSync();
}

void BrightloomEngineApp::onPreviousKeyframe() {
    if (!exists(mKeyframes, mKeyframeIndex - 1))
        return;
    --mKeyframeIndex;
    mTime = mKeyframes[size_t(mKeyframeIndex)].startTime;
    seekToTimeAndSync();
}

void BrightloomEngineApp::saveLiveKeyframeTo(int index) {
    // Numbered as the "KeyFrame #" row numbers them.
    const std::string which = "keyframe " + std::to_string(index) + "/" + std::to_string(scene.keyframeCount);
    if (!exists(mKeyframes, index)) {
        showStatus("keyframe not saved: there is no " + which, true);
        return;
    }
    // This overwrites the slot in memory only; the status text points the author to Save Timeline
    // for writing it out.
    mKeyframes[size_t(index)] = mCurrentKeyframe;
    KIT_LOG_I("saved the live keyframe as " << which);
    showStatus("saved the live keyframe as " + which + "; Save Timeline writes it to " + timelinePath());
}

void BrightloomEngineApp::onSaveKeyframe() {
    saveLiveKeyframeTo(mKeyframeIndex);
}

void BrightloomEngineApp::onSaveToNextKeyframe() {
    saveLiveKeyframeTo(mKeyframeIndex + 1);
}

void BrightloomEngineApp::onSaveToPreviousKeyframe() {
    saveLiveKeyframeTo(mKeyframeIndex - 1);
}

void BrightloomEngineApp::onSaveTimeline() {
    saveTimeline();
}

void BrightloomEngineApp::onScreenShot() {
    screenShot();
}

void BrightloomEngineApp::onQuit() {
    quit();
}

namespace {
// Creates the file empty, so that nothing there (a file, a link, one that appears meanwhile) is
// ever written over.
CreateResult createEmpty(const std::string& path, std::string& error) {
    // With O_CREAT, O_EXCL fails with EEXIST whenever the name already exists, even as a link. The
    // descriptor is closed at once because only the name is being reserved.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return CreateResult::Created;
    }
    if (errno == EEXIST)
        return CreateResult::NameTaken;
    error = "cannot create \"" + path + "\": " + std::strerror(errno);
    return CreateResult::Failed;
}

// Takes the first free name of "<stem>.png", "<stem>-2.png", ... Empty when none could be taken;
// `error` then says why.
std::string takeFreeName(const std::string& stem, std::string& error) {
    std::string path;
    // Any result other than Created yields an empty path, which the caller treats as failure.
    if (createUnderFirstFreeName(stem, ".png", createEmpty, path, error) != CreateResult::Created)
        return {};
    return path;
}
} // namespace

void BrightloomEngineApp::screenShot() {
    const kit::Image image = copyWindowSurface();
    // For example, frame 120 gives the stem "<app path>/frame120", which becomes frame120.png or
    // frame120-2.png.
    const std::string stem = kit::app::getAppPath() + "/frame" + std::to_string(getElapsedFrames());
    // A picture that cannot be written must not end the editor and lose the author's edits.
    std::string error;
    const std::string path = takeFreeName(stem, error);
    try {
        // A name that could not be reserved goes down the same catch path as a failed write, so
        // both are logged and shown alike.
        if (path.empty())
            throw kit::ImageIoExc(error);
        kit::writeImage(path, image);
    } catch (const kit::ImageIoExc& e) {
        if (!path.empty())
            ::unlink(path.c_str());
        const std::string failure = std::string("screenshot not saved: ") + e.what();
        KIT_LOG_E(failure);
        showStatus(failure, true);
        return;
    }
    KIT_LOG_I("screenshot saved: " << path);
    showStatus("screenshot saved: " + path);
}

} // namespace bl
