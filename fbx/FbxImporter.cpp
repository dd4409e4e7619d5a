// Builds the scene from the record tree of an FBX 7.x document (older layouts are rewritten into it first).
#include "fbx/FbxIO.h"
#include "fbx/FbxLegacy.h"
#include "fbx/FbxRecord.h"
#include "fbx/FbxSceneBuilder.h"
#include "kit/fs/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_map>

namespace fbx {

FBX_CLASS_IMPL(FbxImporter, FbxObject)

FbxImporter::FbxImporter(FbxManager* m, const char* n) : FbxObject(m, n) {}

// The reader id and settings are ignored. The status and ready flag are reset first, so a failed
// call leaves the importer unable to Import, even after an earlier success.
bool FbxImporter::Initialize(const char* fileName, int, FbxIOSettings*) {
    mFileName = fileName ? fileName : "";
    mReady = false;
    mStatus.Clear();
    kit::fs::ReadFailure failure;
    if (!kit::fs::readRegularFile(mFileName, mBytes, failure)) {
        // ENOMEM from the file read is reported as insufficient memory; every other read error
        // becomes a plain failure that includes the reason.
        mStatus.SetCode(failure.code == ENOMEM ? FbxStatus::eInsufficientMemory : FbxStatus::eFailure,
                        ("Cannot read file " + mFileName + ": " + failure.reason).c_str());
        return false;
    }
    mReady = true;
    return true;
}

// Copies the bytes, so the caller's buffer may be freed afterwards. This always succeeds: a size
// of 0 gives an empty buffer, which still counts as ready and is left to Import to judge. A null
// name is stored as empty.
bool FbxImporter::InitializeFromMemory(const void* data, size_t size, const char* name) {
    mFileName = name ? name : "";
    mStatus.Clear();
    const char* c = static_cast<const char*>(data);
    mBytes.assign(c, c + size);
    mReady = true;
    return true;
}

// Splits the version as stored in the file. For example, 7400 gives 7.4.0, and the revision is
// always 0. Before any Import the version is 0, which IsFBX reports as not FBX.
void FbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
    major = mVersion / 1000;
    minor = (mVersion % 1000) / 100;
    revision = 0;
}

namespace reader {

// Objects are read before connections because connect looks ids up in the map that readObject
// fills. The attribute clamp and checkTransforms run after all connections, when nodes have their
// attributes and parents.
void SceneBuilder::run() {
    const FbxRecord& root = mTree.root;
    readDefinitions(root.find("Definitions"));
    if (const FbxRecord* gs = root.find("GlobalSettings"))
        applyProperties(&mScene->GetGlobalSettings(), gs->find("Properties70"));
    if (const FbxRecord* objects = root.find("Objects"))
        for (const FbxRecord& r : objects->children)
            readObject(r);
    if (const FbxRecord* connections = root.find("Connections"))
        for (const FbxRecord& c : connections->children)
            connect(c);
    resolveShapes();
    checkClusters();
    // A default attribute the file names but does not connect is the nearest one it does, or none.
    for (int i = 0; i < mScene->GetNodeCount(); ++i) {
        FbxNode* node = mScene->GetNode(i);
        const int index = node->DefaultAttributeIndex.Get();
        const int kept = std::clamp(index, -1, node->GetNodeAttributeCount() - 1);
        if (kept != index)
            node->DefaultAttributeIndex.Set(kept);
    }
    resolveChannels();
    readTakes(root.find("Takes"));
    selectStack(root.find("Documents"));
    checkTransforms();
}

FbxObject* SceneBuilder::object(int64_t id) {
    // Id 0 stands for the scene's root node; an unknown id yields null, and connect skips the
    // record.
    if (id == 0)
        return mScene->GetRootNode();
    auto it = mById.find(id);
    return it == mById.end() ? nullptr : it->second;
}

// Handles only "C" records of kind OO (object to object) or OP (object to property) whose first
// value is string-like; every other record is ignored.
void SceneBuilder::connect(const FbxRecord& c) {
    if (c.name != "C" || c.values.size() < 3)
        return;
    const FbxValue& k = c.values[0];
    const std::string_view kind =
        k.type == 'S' || k.type == 'R' || k.type == 'N' ? k.view() : std::string_view();
    if (kind != "OO" && kind != "OP")
        return;
    FbxObject* src = object(c.values[1].asInt());
    FbxObject* dst = object(c.values[2].asInt());
    // Missing objects and self-links are dropped, as is any link using the root node as its
    // source, so the root never becomes a child.
    if (!src || !dst || src == dst || src == mScene->GetRootNode())
        return;
    if (kind == "OO") {
        // Between two nodes the source becomes a child of the destination. Any other destination
        // takes the source as a connected source object.
        if (src->Is<FbxNode>() && dst->Is<FbxNode>())
            static_cast<FbxNode*>(dst)->AddChild(static_cast<FbxNode*>(src));
        else if (dst->Is<FbxNode>() && !(src->Is<FbxNodeAttribute>() || src->Is<FbxSurfaceMaterial>()))
            return; // nodes take children, attributes and materials only
        else
            dst->ConnectSrcObject(src);
        return;
    }
    // An OP link needs a fourth value, the name of the destination property.
    if (c.values.size() < 4)
        return;
    std::string prop = c.values[3].asString();
    FbxProperty p = dst->FindProperty(prop.c_str());
    if (!p.IsValid()) {
        // A property named "d|X" on a curve node is created as channel X with value 0.0 and then
        // looked up again by its full name. Any other unknown property is created with type
        // "object" so the link is kept.
        if (dst->Is<FbxAnimCurveNode>() && prop.rfind("d|", 0) == 0) {
            static_cast<FbxAnimCurveNode*>(dst)->AddChannel(prop.c_str() + 2, 0.0);
            p = dst->FindProperty(prop.c_str());
        } else {
            p = dst->CreateProperty(prop.c_str(), "object");
        }
    }
    p.ConnectSrcObject(src);
}

// Numbers that are not finite (1.#IND, 1.#INF, or an overflow) make a node's transform useless.
void SceneBuilder::checkTransforms() {
    for (int i = 0; i < mScene->GetNodeCount(); ++i) {
        FbxNode* node = mScene->GetNode(i);
        const FbxAMatrix g = node->EvaluateGlobalTransform(FbxTime(0));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                if (!std::isfinite(g[c][r]))
                    fail("node '" + std::string(node->GetName()) + "' has a transform that is not finite");
    }
}

} // namespace reader

// The nonBlocking flag is ignored. Only an FbxScene can receive the import.
bool FbxImporter::Import(FbxDocument* document, bool) {
    auto* scene = dynamic_cast<FbxScene*>(document);
    if (!scene) {
        mStatus.SetCode(FbxStatus::eInvalidParameter, "No scene to import into");
        return false;
    }
    if (!mReady) {
        mStatus.SetCode(FbxStatus::eFailure, "The importer has no file: Initialize failed or was not called");
        return false;
    }
    try {
        FbxDocumentTree tree;
        // The bytes are moved into the tree, and the ready flag drops before parsing. Each
        // Initialize therefore allows only one Import, whether it succeeds or throws.
        tree.bytes = std::move(mBytes);
        // A moved-from vector is only guaranteed to be valid, not empty, so it is cleared
        // explicitly.
        mBytes.clear();
        mReady = false;
        FbxParse(tree);
        // The version is taken right after parsing, before legacy layouts are rewritten, so
        // GetFileVersion reports the file's own version.
        mVersion = tree.version;
        // The tree is first brought into the 7.x layout, and shapes kept inside meshes are split
        // out, so the builder only handles one form.
        FbxTranslateLegacy(tree);
        FbxSplitInlineShapes(tree);
        scene->setSourceFile(mFileName);
        reader::SceneBuilder(scene, tree).run();
        FbxNoteChange(); // properties were filled in directly
    } catch (const FbxFormatError& e) {
        // Each handled failure empties the scene, so a failed import leaves no partial content.
        // Exceptions of other types are not caught here and reach the caller.
        scene->Clear();
        mStatus.SetCode(FbxStatus::eInvalidFile, ("Invalid FBX file " + mFileName + ": " + e.what()).c_str());
        return false;
    } catch (const std::bad_alloc&) {
        scene->Clear();
        mStatus.SetCode(FbxStatus::eInsufficientMemory, "Out of memory while importing the file");
        return false;
    } catch (const std::length_error&) {
        scene->Clear();
        mStatus.SetCode(FbxStatus::eInsufficientMemory, "Out of memory while importing the file");
        return false;
    }
    mStatus.Clear();
    return true;
}

} // namespace fbx
