// Deformers of a geometry: skins and their clusters, blend shapes, vertex caches.
#pragma once

#include "fbx/FbxGeometry.h"

namespace fbx {

class FbxCluster;

class FbxSkin : public FbxDeformer {
    FBX_CLASS_BASE(FbxSkin)
    enum EType { eRigid, eLinear, eDualQuaternion, eBlend };
    EDeformerType GetDeformerType() const override { return eSkin; }
    bool AddCluster(FbxCluster* c);
    int GetClusterCount() const { return static_cast<int>(mClusters.size()); }
    FbxCluster* GetCluster(int i) const {
        return i >= 0 && i < GetClusterCount() ? mClusters[static_cast<size_t>(i)] : nullptr;
    }
    void SetSkinningType(EType t) { mSkinningType = t; }
    EType GetSkinningType() const { return mSkinningType; }
    void AddControlPointIndex(int index, double blendWeight);
    int GetControlPointIndicesCount() const { return static_cast<int>(mIndices.size()); }
    int* GetControlPointIndices() { return mIndices.data(); }
    double* GetControlPointBlendWeights() { return mBlendWeights.data(); }
    void SetDeformAccuracy(double a) { mAccuracy = a; }
    double GetDeformAccuracy() const { return mAccuracy; }
    FbxGeometry* GetGeometry() const { return GetDstObject<FbxGeometry>(0); }
    std::vector<int> mIndices;
    std::vector<double> mBlendWeights;

  protected:
    void OnSrcConnected(FbxObject* o) override;
    void OnSrcDisconnected(FbxObject* o) override;
    std::vector<FbxCluster*> mClusters;
    EType mSkinningType = eLinear;
    double mAccuracy = 50.0;
};

class FbxCluster : public FbxDeformer {
    FBX_CLASS_BASE(FbxCluster)
    enum ELinkMode { eNormalize, eAdditive, eTotalOne };
    void SetLinkMode(ELinkMode m) { mLinkMode = m; }
    ELinkMode GetLinkMode() const { return mLinkMode; }
    void SetLink(FbxNode* n);
    FbxNode* GetLink() const;
    void SetAssociateModel(FbxNode* n);
    FbxNode* GetAssociateModel() const;
    void AddControlPointIndex(int index, double weight);
    int GetControlPointIndicesCount() const { return static_cast<int>(mIndices.size()); }
    int* GetControlPointIndices() { return mIndices.data(); }
    double* GetControlPointWeights() { return mWeights.data(); }
    void SetTransformMatrix(const FbxAMatrix& m) { mTransform = m; }
    FbxAMatrix& GetTransformMatrix(FbxAMatrix& m) const { return m = mTransform; }
    void SetTransformLinkMatrix(const FbxAMatrix& m) { mTransformLink = m; }
    FbxAMatrix& GetTransformLinkMatrix(FbxAMatrix& m) const { return m = mTransformLink; }
    void SetTransformAssociateModelMatrix(const FbxAMatrix& m) {
        mTransformAssociate = m;
        mHasAssociateMatrix = true;
    }
    FbxAMatrix& GetTransformAssociateModelMatrix(FbxAMatrix& m) const { return m = mTransformAssociate; }
    bool hasAssociateMatrix() const { return mHasAssociateMatrix; }
    std::vector<int> mIndices;
    std::vector<double> mWeights;

  private:
    ELinkMode mLinkMode = eNormalize;
    FbxAMatrix mTransform, mTransformLink, mTransformAssociate;
    bool mHasAssociateMatrix = false;
};

class FbxBlendShape : public FbxDeformer {
    FBX_CLASS_BASE(FbxBlendShape)
    EDeformerType GetDeformerType() const override { return eBlendShape; }
    bool AddBlendShapeChannel(FbxBlendShapeChannel* c);
    int GetBlendShapeChannelCount() const { return static_cast<int>(mChannels.size()); }
    FbxBlendShapeChannel* GetBlendShapeChannel(int i) const {
        return i >= 0 && i < GetBlendShapeChannelCount() ? mChannels[static_cast<size_t>(i)] : nullptr;
    }
    FbxGeometry* GetGeometry() const { return GetDstObject<FbxGeometry>(0); }

  protected:
    void OnSrcConnected(FbxObject* o) override;
    void OnSrcDisconnected(FbxObject* o) override;
    std::vector<FbxBlendShapeChannel*> mChannels;
};

class FbxBlendShapeChannel : public FbxDeformer {
    FBX_CLASS_BASE(FbxBlendShapeChannel)
    FbxPropertyT<FbxDouble> DeformPercent;
    bool AddTargetShape(FbxShape* shape, double fullWeight = 100.0);
    int GetTargetShapeCount() const { return static_cast<int>(mShapes.size()); }
    FbxShape* GetTargetShape(int i) const {
        return i >= 0 && i < GetTargetShapeCount() ? mShapes[static_cast<size_t>(i)] : nullptr;
    }
    double* GetTargetShapeFullWeights() { return mFullWeights.data(); }
    FbxBlendShape* GetBlendShapeDeformer() const { return GetDstObject<FbxBlendShape>(0); }
    std::vector<double> mFullWeights;

  protected:
    void OnSrcConnected(FbxObject* o) override;
    void OnSrcDisconnected(FbxObject* o) override;
    std::vector<FbxShape*> mShapes;
};

class FbxCache;

class FbxVertexCacheDeformer : public FbxDeformer {
    FBX_CLASS_BASE(FbxVertexCacheDeformer)
    enum ECacheChannelType { ePositions, eNormals, eUVs, eTangents, eBinormals, eUserDefined };
    EDeformerType GetDeformerType() const override { return eVertexCache; }
    void SetCache(FbxCache* c);
    FbxCache* GetCache() const;
    FbxPropertyT<FbxBool> Active;
    FbxPropertyT<FbxString> Channel; // "ChannelName"
    FbxPropertyT<FbxString> CacheSet;
    FbxPropertyT<int> Type; // "ChannelType"
};

class FbxCache : public FbxObject {
    FBX_CLASS_BASE(FbxCache)
    enum EFileFormat : int { eUnknownFileFormat, eMaxPointCacheV2, eMayaCache, eAlembic };
    void SetCacheFileName(const char* relative, const char* absolute);
    void GetCacheFileName(FbxString& relative, FbxString& absolute) const;
    void SetCacheFileFormat(EFileFormat f) { CacheFileType.Set(static_cast<int>(f)); }
    EFileFormat GetCacheFileFormat() const { return static_cast<EFileFormat>(CacheFileType.Get()); }
    bool OpenFileForRead(FbxStatus* status = nullptr);
    // Opens the file for a mesh of `pointCount` points that reads the channel of that name (a point
    // cache has one). A channel that is not there, that holds fewer points in any sample, or a value no
    // mesh can take (a Maya channel: always refused for that) is refused until the file is closed: its
    // reads fail, and the status names the file and the cause.
    bool OpenFileForMesh(const char* channelName, unsigned int pointCount, const char* meshName,
                         FbxStatus* status = nullptr);
    bool IsOpen() const { return mFile != nullptr; }
    bool CloseFile();
    int GetChannelCount();
    bool GetChannelName(int channel, FbxString& name);
    bool GetChannelIndex(const char* name, int& index);
    // Maya cache: the samples of a channel at a time. Point cache: the sample that holds a frame of the
    // scene (from the cache's start frame on, one sample per sample-rate frames).
    bool Read(int channel, FbxTime time, double* buffer, unsigned int pointCount);
    bool Read(unsigned int frame, double* buffer, unsigned int pointCount);
    FbxPropertyT<FbxString> CacheFile;
    FbxPropertyT<FbxString> CacheFileAbsolutePath;
    FbxPropertyT<int> CacheFileType;
    ~FbxCache() override;
    struct File;

  private:
    std::string resolvePath() const;
    std::unique_ptr<File> mFile;
    // Why the file was refused: kept, so that a refused file is not read again on every frame,
    // until the name is set again or the file closed.
    std::string mFailure;
};

} // namespace fbx
