/*
 * Loads one character file into an SDK manager and scene of its own and keeps its animation clock.
 * The constructor only starts the SDK and opens the importer. importScene then imports the file
 * once, converts axes and units, triangulates, splits the meshes per material and reports
 * unreadable vertex caches; it destroys the importer whatever the outcome, and load calls it
 * before caching textures. useFirstTake picks the first stack's layer and time span, and
 * setTimeSeconds maps seconds into that span through loopedCharacterTime. mStatus and mFailure
 * carry the outcome of opening and importing.
 */
#include "src/character/ModelScene.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "kit/log/Log.h"
#include "src/character/MeshCache.h"

namespace bl {

using namespace fbx;

namespace {
// Used by loopedCharacterTime to turn a whole number of milliseconds into FbxTime ticks.
constexpr FbxLongLong kTicksPerMillisecond = 46186158;

// A mesh as its author knows it: by its node's name (the geometry's own is often empty).
const char* meshName(FbxMesh* mesh) {
    // The first node the mesh hangs on gives the name; a missing node, or one with an empty name,
    // falls back to the mesh's own name.
    FbxNode* node = mesh->GetNode(0);
    return node && *node->GetName() ? node->GetName() : mesh->GetName();
}

// A vertex cache that cannot be read, or not for the mesh it deforms, leaves its mesh as modelled; the
// show says once which file and why.
void reportUnreadableCaches(FbxScene* scene) {
    // Holds the caches already logged by the per-mesh pass, so the second pass does not report
    // them again.
    std::set<FbxCache*> reported;
    for (FbxObject* object : scene->objects()) {
        auto* mesh = object->Is<FbxMesh>() ? static_cast<FbxMesh*>(object) : nullptr;
        if (!mesh || mesh->GetDeformerCount(FbxDeformer::eVertexCache) == 0)
            continue;
        auto* deformer =
            static_cast<FbxVertexCacheDeformer*>(mesh->GetDeformer(0, FbxDeformer::eVertexCache));
        FbxCache* cache = deformer ? deformer->GetCache() : nullptr;
        FbxStatus status;
        // A cache is checked only behind an active deformer, once per cache, against the mesh's
        // channel, control point count and name; a failure logs the SDK's error text.
        if (cache && deformer->Active.Get() && !reported.count(cache) &&
            !cache->OpenFileForMesh(deformer->Channel.Get().Buffer(), unsigned(mesh->GetControlPointsCount()),
                                    meshName(mesh), &status)) {
            KIT_LOG_W(status.GetErrorString());
            reported.insert(cache);
        }
    }
    // Every cache object, including ones no mesh reaches, is then opened for reading; those
    // already reported are skipped.
    for (FbxObject* object : scene->objects()) {
        FbxStatus status;
        if (object->Is<FbxCache>() && !reported.count(static_cast<FbxCache*>(object)) &&
            !static_cast<FbxCache*>(object)->OpenFileForRead(&status))
            KIT_LOG_W(status.GetErrorString());
    }
}
} // namespace

void startSdk(FbxManager*& manager, FbxScene*& scene) {
    manager = FbxManager::Create();
    if (!manager) {
        std::printf("Error: Unable to create FBX Manager!\n");
        std::exit(1);
    }
    FbxIOSettings* settings = FbxIOSettings::Create(manager, IOSROOT);
    manager->SetIOSettings(settings);
    // Reader and writer plugins are looked for beside the running program.
    manager->LoadPluginsDirectory(FbxGetApplicationDirectory().Buffer());
    scene = FbxScene::Create(manager, "My Scene");
    if (!scene) {
        std::printf("Error: Unable to create FBX scene!\n");
        std::exit(1);
    }
}

ModelScene::ModelScene(const std::string& fileName) : mFileName(fileName) {
    startSdk(mManager, mScene);
    mImporter = FbxImporter::Create(mManager, "");
    int readerId = -1;
    // When the format cannot be detected from the file, the binary FBX reader is used.
    if (!mManager->GetIOPluginRegistry()->DetectReaderFileFormat(mFileName.c_str(), readerId))
        readerId = mManager->GetIOPluginRegistry()->FindReaderIDByDescription("FBX binary (*.fbx)");
    // A failed open keeps the importer, so a later importScene still calls Import, which then
    // fails and leaves mFailure as set here.
    if (mImporter->Initialize(mFileName.c_str(), readerId, nullptr))
        mStatus = "Importing file " + mFileName + "\nPlease wait!";
    else {
        mFailure = mImporter->GetStatus().GetErrorString();
        mStatus = "Unable to open file " + mFileName + "\nError reported: " + mFailure + "\nEsc to exit";
    }
}

ModelScene::~ModelScene() {
    // The GL context may already be gone: the buffers are left to it.
    releaseSceneCaches(mScene, false);
    // The caches hang on the scene's objects as user data, so they are released before the manager
    // and everything it created are destroyed.
    if (mManager)
        mManager->Destroy();
}

bool ModelScene::load() {
    if (!importScene())
        return false;
    cacheTextures(mScene);
    return true;
}

bool ModelScene::importScene() {
    // The importer is null after the first call, so the import runs at most once per ModelScene.
    if (!mImporter)
        return false;
    bool result = false;
    if (mImporter->Import(mScene)) {
        int minor = 0, revision = 0;
        mImporter->GetFileVersion(mFileVersionMajor, minor, revision);
        mFileVersionMinor = minor;
        // Y up, odd parity, right-handed; a scene in any other axis system is converted in place.
        const FbxAxisSystem ours(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd,
                                 FbxAxisSystem::eRightHanded);
        if (mScene->GetGlobalSettings().GetAxisSystem() != ours)
            ours.ConvertScene(mScene);
        // Any unit whose scale factor is not 1 is converted to centimetres.
        if (mScene->GetGlobalSettings().GetSystemUnit().GetScaleFactor() != 1.0)
            FbxSystemUnit::cm.ConvertScene(mScene, FbxSystemUnit::DefaultConversionOptions);
        // The stack names are read before the geometry changes; describe and useFirstTake rely on
        // them.
        mScene->FillAnimStackNameArray(mStackNames);
        FbxGeometryConverter converter(mManager);
        // Triangulation replaces the original meshes, so later steps and the caches see triangles
        // only.
        converter.Triangulate(mScene, true, true);
        // After the split, a node carries one mesh per material, and renderMeshNode draws each of
        // them.
        converter.SplitMeshesPerMaterial(mScene, true);
        reportUnreadableCaches(mScene);
        result = true;
    } else {
        if (mFailure.empty()) // an open failure is the first cause; the import then only fails after it
            mFailure = mImporter->GetStatus().GetErrorString();
        mStatus = "Unable to import file " + mFileName +
                  "\nError reported: " + mImporter->GetStatus().GetErrorString();
    }
    // The importer is destroyed on success and failure alike.
    mImporter->Destroy(false);
    mImporter = nullptr;
    return result;
}

std::string ModelScene::describe() const {
    auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // The full version string is cut before its first " ("; without one, the whole string is kept.
    const std::string reader = FbxManager::GetVersion(true);
    return "character \"" + mFileName +
           "\": " + count(mScene->GetSrcObjectCount<FbxMesh>(), "mesh", "meshes") + ", " +
           count(mStackNames.GetCount(), "animation", "animations") + " (FBX " +
           std::to_string(mFileVersionMajor) + "." + std::to_string(mFileVersionMinor) + ", read by " +
           reader.substr(0, reader.find(" (")) + ")";
}

bool ModelScene::useFirstTake() {
    if (mStackNames.GetCount() == 0)
        return false;
    // The stack is looked up by the first name in mStackNames.
    auto* stack = static_cast<FbxAnimStack*>(
        mScene->FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), mStackNames[0].Buffer(), 0));
    if (!stack)
        return false;
    // This is the stack's first layer; it stays null when the stack has none and is passed on as
    // null to the draw.
    mAnimLayer =
        static_cast<FbxAnimLayer*>(stack->GetSrcObject(FbxCriteria::ObjectType(FbxAnimLayer::ClassId), 0));
    mScene->SetCurrentAnimationStack(stack);
    // The take's local span is preferred; without take info, the timeline's default span is used.
    if (const FbxTakeInfo* take = mScene->GetTakeInfo(mStackNames[0])) {
        mStartTime = take->mLocalTimeSpan.GetStart();
        mStopTime = take->mLocalTimeSpan.GetStop();
    } else {
        FbxTimeSpan span(FbxTime(0), FbxTime(0));
        mScene->GetGlobalSettings().GetTimelineDefaultTimeSpan(span);
        mStartTime = span.GetStart();
        mStopTime = span.GetStop();
    }
    mCurrentTime = mStartTime;
    return true;
}

FbxTime loopedCharacterTime(FbxTime start, FbxTime stop, FbxTime current, float t) {
    // An empty or reversed span leaves the time unchanged.
    if (!(stop.Get() > start.Get()))
        return current;
    // The loop lasts the whole seconds of the stop time, in milliseconds. A stop of 2.5 s gives
    // 2000; a stop under one second gives 0, which also leaves the time unchanged.
    const uint32_t loop = uint32_t(uint64_t(stop.GetSecondCount()) * 1000u);
    if (loop == 0)
        return current;
    const float product = t * 1000.0f;
    // A product beyond the 64-bit range (or not a number) converts to the integer indefinite
    // value, whose low 32 bits are zero.
    const int64_t whole =
        std::isfinite(product) && std::fabs(product) < 9.2e18f ? int64_t(product) : INT64_MIN;
    // With a 2000 ms loop, t = 3.7 gives 3700 and ms = 1700. A t of -0.5 gives -500, which wraps
    // to 4294966796 and leaves 796.
    const uint32_t ms = uint32_t(whole) % loop;
    // The result counts from zero rather than from the start time.
    return FbxTime(FbxLongLong(float(ms)) * kTicksPerMillisecond);
}

void ModelScene::setTimeSeconds(float t) {
    // The previous time is kept when the span does not loop.
    mCurrentTime = loopedCharacterTime(mStartTime, mStopTime, mCurrentTime, t);
}

} // namespace bl
