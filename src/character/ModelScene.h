#pragma once
// One animated character: an FBX file imported into an SDK instance of its own, converted to
// Y-up centimetres, triangulated, split per material, cached for drawing and timed in seconds.
#include <string>

#include "fbx/Fbx.h"

namespace bl {

// Starts one SDK instance. Ends the process with exit code 1 when the manager or the scene cannot
// be created.
void startSdk(fbx::FbxManager*& manager, fbx::FbxScene*& scene);

class ModelScene {
  public:
    explicit ModelScene(const std::string& fileName);
    ~ModelScene();
    ModelScene(const ModelScene&) = delete;
    ModelScene& operator=(const ModelScene&) = delete;

    // Imports and converts the file and builds the caches; false when the import failed.
    bool load();
    // The same without the GL caches: imports, converts, triangulates and splits.
    bool importScene();
    // One line for the log on a loaded file: its meshes (as split for drawing), its animations, the
    // FBX version it was written in and the reader's version.
    std::string describe() const;
    // Selects the first animation stack and its time span; false without one.
    bool useFirstTake();
    // Sets the current time from seconds, looping over the whole seconds of the stop time.
    void setTimeSeconds(float t);

    std::string mFileName;
    fbx::FbxManager* mManager = nullptr;
    fbx::FbxScene* mScene = nullptr;
    fbx::FbxImporter* mImporter = nullptr;
    fbx::FbxAnimLayer* mAnimLayer = nullptr;
    fbx::FbxArray<fbx::FbxString> mStackNames;
    fbx::FbxTime mStartTime = 0;
    fbx::FbxTime mStopTime = 0;
    fbx::FbxTime mCurrentTime = 0;
    int mFileVersionMajor = 0; // of the imported file: 7 and 4 for FBX 7.4
    int mFileVersionMinor = 0;
    // What the import is doing or why it failed; nothing shows it.
    std::string mStatus;
    // Why the file could not be opened or imported, in one line; empty while nothing failed.
    std::string mFailure;
};

// The time setTimeSeconds gives for `t` under a span, or `current` when the span does not loop.
fbx::FbxTime loopedCharacterTime(fbx::FbxTime start, fbx::FbxTime stop, fbx::FbxTime current, float t);

} // namespace bl
