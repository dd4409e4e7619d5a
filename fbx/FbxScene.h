// The scene: its root node, settings, takes and the index of its nodes, textures, materials and
// geometries. Includes every part of the scene graph.
#pragma once

#include "fbx/FbxAnimation.h"
#include "fbx/FbxDeformer.h"
#include "fbx/FbxGeometry.h"
#include "fbx/FbxGlobalSettings.h"
#include "fbx/FbxLayerElement.h"
#include "fbx/FbxMaterial.h"
#include "fbx/FbxNode.h"
#include "fbx/FbxObject.h"

#include <map>

namespace fbx {

enum EFbxType { eFbxUndefined, eFbxBool, eFbxInt, eFbxDouble, eFbxDouble3, eFbxString, eFbxTime };

// One take: its names and two time spans. The scene keeps one per mName.
struct FbxTakeInfo {
    FbxString mName;
    FbxString mDescription;
    FbxString mImportName;
    FbxTimeSpan mLocalTimeSpan;
    FbxTimeSpan mReferenceTimeSpan;
};

class FbxDocument : public FbxObject {
    FBX_CLASS_BASE(FbxDocument)
};

class FbxScene : public FbxDocument {
    FBX_CLASS_BASE(FbxScene)
    ~FbxScene() override;
    FbxNode* GetRootNode() const { return mRootNode; }
    FbxGlobalSettings& GetGlobalSettings() const { return *mSettings; }
    int GetNodeCount() const { return static_cast<int>(mNodes.size()); }
    // The index is not checked; i must lie in [0, GetNodeCount()). The same holds for the texture,
    // material and geometry getters.
    FbxNode* GetNode(int i) const { return mNodes[static_cast<size_t>(i)]; }
    int GetTextureCount() const { return static_cast<int>(mTextures.size()); }
    FbxTexture* GetTexture(int i) const { return mTextures[static_cast<size_t>(i)]; }
    int GetMaterialCount() const { return static_cast<int>(mMaterials.size()); }
    FbxSurfaceMaterial* GetMaterial(int i) const { return mMaterials[static_cast<size_t>(i)]; }
    int GetGeometryCount() const { return static_cast<int>(mGeometries.size()); }
    FbxGeometry* GetGeometry(int i) const { return mGeometries[static_cast<size_t>(i)]; }
    bool SetCurrentAnimationStack(FbxAnimStack* stack);
    FbxAnimStack* GetCurrentAnimationStack() const { return mCurrentStack; }
    void FillAnimStackNameArray(FbxArray<FbxString>& names) const;
    void FillAnimStackNameArray(FbxArray<FbxString*>& names) const; // caller deletes the strings
    FbxTakeInfo* GetTakeInfo(const FbxString& name) const;
    bool SetTakeInfo(const FbxTakeInfo& info);
    // In insertion order; a replaced take keeps its place.
    const std::vector<FbxTakeInfo>& takeInfos() const { return mTakes; }
    // Every object of the scene, in creation order.
    const std::vector<FbxObject*>& objects() const { return RootProperty.data()->src; }
    const std::string& sourceFile() const { return mSourceFile; }
    void setSourceFile(std::string f) { mSourceFile = std::move(f); }
    void Clear();

  protected:
    void OnSrcConnected(FbxObject* o) override;
    void OnSrcDisconnected(FbxObject* o) override;

  private:
    // Set by the constructor and never reset by Clear, so it is not null once the scene exists.
    FbxNode* mRootNode = nullptr;
    FbxGlobalSettings* mSettings = nullptr;
    // Null when no stack is current. It is reset by SetCurrentAnimationStack(nullptr), by Clear,
    // and when the stack leaves the scene.
    FbxAnimStack* mCurrentStack = nullptr;
    // Filled by OnSrcConnected in connection order and emptied by OnSrcDisconnected. mTextures,
    // mMaterials and mGeometries work the same way.
    std::vector<FbxNode*> mNodes;
    std::vector<FbxTexture*> mTextures;
    std::vector<FbxSurfaceMaterial*> mMaterials;
    std::vector<FbxGeometry*> mGeometries;
    std::vector<FbxTakeInfo> mTakes;
    std::string mSourceFile;
};

} // namespace fbx
