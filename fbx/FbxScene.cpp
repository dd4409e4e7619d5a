/*
 * Keeps the scene's object index and take list up to date. The constructor makes the global
 * settings from the manager and a root node held by the scene, and points the settings back at the
 * scene. OnSrcConnected and OnSrcDisconnected set or clear each object's mScene and add it to, or
 * remove it from, the node, texture, material and geometry lists behind the scene's Get...Count
 * and Get... accessors. Clear destroys every object but the root node, detaches the root's
 * children, and replaces takes, current stack and settings with fresh state. Take infos are keyed
 * by name: SetTakeInfo overwrites a match in place or appends.
 */
#include "fbx/FbxScene.h"

namespace fbx {

FBX_CLASS_IMPL(FbxIOSettings, FbxObject)
FBX_CLASS_IMPL(FbxDocument, FbxObject)
FBX_CLASS_IMPL(FbxScene, FbxDocument)

FbxIOSettings::FbxIOSettings(FbxManager* m, const char* n) : FbxObject(m, n) {}
FbxDocument::FbxDocument(FbxManager* m, const char* n) : FbxObject(m, n) {}

FbxScene::FbxScene(FbxManager* m, const char* n) : FbxDocument(m, n) {
    mSettings = FbxGlobalSettings::Create(m, "GlobalSettings");
    // The root node is made with the scene itself, passed as FbxObject*, as its container. The
    // settings come from the manager, so their mScene is set directly on the next line and again
    // in Clear.
    mRootNode = FbxNode::Create(static_cast<FbxObject*>(this), "RootNode");
    mSettings->mScene = this;
}

FbxScene::~FbxScene() = default;

// The else-if chain files an object in at most one list: the first kind it matches. Objects of any
// other kind only get mScene.
void FbxScene::OnSrcConnected(FbxObject* o) {
    o->mScene = this;
    if (o->Is<FbxNode>())
        mNodes.push_back(static_cast<FbxNode*>(o));
    else if (o->Is<FbxTexture>())
        mTextures.push_back(static_cast<FbxTexture*>(o));
    else if (o->Is<FbxSurfaceMaterial>())
        mMaterials.push_back(static_cast<FbxSurfaceMaterial*>(o));
    else if (o->Is<FbxGeometry>())
        mGeometries.push_back(static_cast<FbxGeometry*>(o));
}

void FbxScene::OnSrcDisconnected(FbxObject* o) {
    // eraseFrom is applied to all four lists without checking o's kind. Clearing mCurrentStack
    // keeps GetCurrentAnimationStack from returning an object that has left the scene.
    auto drop = [o](auto& v) { eraseFrom(v, o); };
    drop(mNodes), drop(mTextures), drop(mMaterials), drop(mGeometries);
    if (o == mCurrentStack)
        mCurrentStack = nullptr;
    o->mScene = nullptr;
}

void FbxScene::Clear() {
    // A copy of the source list is walked, since destroying objects may change the live list.
    // Going from the back destroys the newest objects first.
    std::vector<FbxObject*> all = RootProperty.data()->src;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (*it != mRootNode)
            (*it)->Destroy();
    // The children are gathered before any is removed, so that removal cannot shift the indices
    // that GetChild is being read with.
    std::vector<FbxNode*> children;
    for (int i = 0; i < mRootNode->GetChildCount(); ++i)
        children.push_back(mRootNode->GetChild(i));
    for (FbxNode* c : children)
        mRootNode->RemoveChild(c);
    mTakes.clear();
    mCurrentStack = nullptr;
    // The old settings object is destroyed and a new one made, so no setting outlives Clear.
    mSettings->Destroy();
    mSettings = FbxGlobalSettings::Create(GetFbxManager(), "GlobalSettings");
    mSettings->mScene = this;
}

bool FbxScene::SetCurrentAnimationStack(FbxAnimStack* stack) {
    // A stack from another scene is refused with false. Null is accepted and leaves no current
    // stack.
    if (stack && stack->GetScene() != this)
        return false;
    FbxNoteChange();
    mCurrentStack = stack;
    return true;
}

// Clears names, then adds the name of each FbxAnimStack among the scene's objects, in creation
// order.
void FbxScene::FillAnimStackNameArray(FbxArray<FbxString>& names) const {
    names.Clear();
    for (FbxObject* o : RootProperty.data()->src)
        if (o->Is<FbxAnimStack>())
            names.Add(FbxString(o->GetName()));
}

void FbxScene::FillAnimStackNameArray(FbxArray<FbxString*>& names) const {
    names.Clear();
    for (FbxObject* o : RootProperty.data()->src)
        if (o->Is<FbxAnimStack>())
            names.Add(new FbxString(o->GetName()));
}

// Linear search that returns the first take whose name matches. The const_cast lets SetTakeInfo
// overwrite the entry through this const lookup. The pointer lasts only until mTakes grows,
// because push_back may reallocate.
FbxTakeInfo* FbxScene::GetTakeInfo(const FbxString& name) const {
    for (const auto& t : mTakes)
        if (t.mName == name)
            return const_cast<FbxTakeInfo*>(&t);
    return nullptr;
}

bool FbxScene::SetTakeInfo(const FbxTakeInfo& info) {
    // A matching name replaces the whole entry, time spans included, so names stay unique in
    // mTakes. The result is always true.
    if (FbxTakeInfo* t = GetTakeInfo(info.mName))
        *t = info;
    else
        mTakes.push_back(info);
    return true;
}

} // namespace fbx
