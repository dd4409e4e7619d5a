// The scene graph: nodes, attributes, meshes with layer elements, materials, textures, deformers,
// caches, animation and global settings.
#pragma once

#include "fbx/FbxObject.h"

#include <map>

namespace fbx {

class FbxNode;
class FbxMesh;
class FbxGeometry;
class FbxSurfaceMaterial;
class FbxTexture;
class FbxAnimStack;

enum EFbxType { eFbxUndefined, eFbxBool, eFbxInt, eFbxDouble, eFbxDouble3, eFbxString, eFbxTime };

// ------------------------------------------------------------------ layer elements

template <class T> class FbxLayerElementArrayTemplate {
  public:
    int GetCount() const { return static_cast<int>(mData.size()); }
    T GetAt(int i) const { return mData[static_cast<size_t>(i)]; }
    void SetAt(int i, const T& v) { mData[static_cast<size_t>(i)] = v; }
    int Add(const T& v) {
        mData.push_back(v);
        return GetCount() - 1;
    }
    void SetCount(int n) { mData.resize(static_cast<size_t>(n)); }
    void Resize(int n) { SetCount(n); }
    void Clear() { mData.clear(); }
    T& operator[](int i) { return mData[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return mData[static_cast<size_t>(i)]; }
    std::vector<T>& vec() { return mData; }
    const std::vector<T>& vec() const { return mData; }

  private:
    std::vector<T> mData;
};

class FbxLayerElement {
  public:
    enum EType {
        eUnknown,
        eNormal,
        eBinormal,
        eTangent,
        eMaterial,
        ePolygonGroup,
        eUV,
        eVertexColor,
        eSmoothing,
        eVertexCrease,
        eEdgeCrease,
        eHole,
        eUserData,
        eVisibility,
        eTextureDiffuse
    };
    enum EMappingMode { eNone, eByControlPoint, eByPolygonVertex, eByPolygon, eByEdge, eAllSame };
    enum EReferenceMode { eDirect, eIndex, eIndexToDirect };
    virtual ~FbxLayerElement() = default;
    virtual EType GetType() const = 0;
    void SetMappingMode(EMappingMode m) { mMapping = m; }
    EMappingMode GetMappingMode() const { return mMapping; }
    void SetReferenceMode(EReferenceMode m) { mReference = m; }
    EReferenceMode GetReferenceMode() const { return mReference; }
    const char* GetName() const { return mName.c_str(); }
    void SetName(const char* n) { mName = n ? n : ""; }
    FbxLayerElementArrayTemplate<int>& GetIndexArray() { return mIndex; }
    const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return mIndex; }
    virtual int directCount() const { return 0; }
    virtual std::unique_ptr<FbxLayerElement> clone() const = 0;
    // Keeps only the values of the given keys (mapping is re-targeted by the caller).
    virtual void remap(const std::vector<int>& keys) = 0;
    // Number of entries the mapping keys address (direct values, or indices when indexed).
    virtual int keyCount() const = 0;

  protected:
    EMappingMode mMapping = eByControlPoint;
    EReferenceMode mReference = eDirect;
    std::string mName;
    FbxLayerElementArrayTemplate<int> mIndex;
};

template <class T, FbxLayerElement::EType Kind> class FbxLayerElementTemplate : public FbxLayerElement {
  public:
    EType GetType() const override { return Kind; }
    FbxLayerElementArrayTemplate<T>& GetDirectArray() { return mDirect; }
    const FbxLayerElementArrayTemplate<T>& GetDirectArray() const { return mDirect; }
    int directCount() const override { return mDirect.GetCount(); }
    std::unique_ptr<FbxLayerElement> clone() const override {
        return std::make_unique<FbxLayerElementTemplate>(*this);
    }
    // A key outside the arrays (-1 for a new edge) gives a default value (or no value when indexed).
    void remap(const std::vector<int>& keys) override {
        if (mReference == eDirect) {
            std::vector<T> out;
            out.reserve(keys.size());
            for (int k : keys)
                out.push_back(k >= 0 && k < mDirect.GetCount() ? mDirect[k] : T{});
            mDirect.vec() = std::move(out);
        } else {
            std::vector<int> out;
            out.reserve(keys.size());
            for (int k : keys)
                out.push_back(k >= 0 && k < mIndex.GetCount() ? mIndex[k] : -1);
            mIndex.vec() = std::move(out);
        }
    }
    int keyCount() const override { return mReference == eDirect ? mDirect.GetCount() : mIndex.GetCount(); }

  private:
    FbxLayerElementArrayTemplate<T> mDirect;
};

// Materials keep only the index array: the slot numbers of the node's materials.
class FbxLayerElementMaterial : public FbxLayerElement {
  public:
    FbxLayerElementMaterial() { mReference = eIndexToDirect, mMapping = eAllSame; }
    EType GetType() const override { return eMaterial; }
    std::unique_ptr<FbxLayerElement> clone() const override {
        return std::make_unique<FbxLayerElementMaterial>(*this);
    }
    void remap(const std::vector<int>& keys) override {
        std::vector<int> out;
        out.reserve(keys.size());
        for (int k : keys)
            out.push_back(k >= 0 && k < mIndex.GetCount() ? mIndex[k] : 0);
        mIndex.vec() = std::move(out);
    }
    int keyCount() const override { return mIndex.GetCount(); }
};

using FbxGeometryElementNormal = FbxLayerElementTemplate<FbxVector4, FbxLayerElement::eNormal>;
using FbxGeometryElementBinormal = FbxLayerElementTemplate<FbxVector4, FbxLayerElement::eBinormal>;
using FbxGeometryElementTangent = FbxLayerElementTemplate<FbxVector4, FbxLayerElement::eTangent>;
using FbxGeometryElementUV = FbxLayerElementTemplate<FbxVector2, FbxLayerElement::eUV>;
using FbxGeometryElementVertexColor = FbxLayerElementTemplate<FbxColor, FbxLayerElement::eVertexColor>;
using FbxGeometryElementSmoothing = FbxLayerElementTemplate<int, FbxLayerElement::eSmoothing>;
using FbxGeometryElementMaterial = FbxLayerElementMaterial;
using FbxLayerElementNormal = FbxGeometryElementNormal;
using FbxLayerElementUV = FbxGeometryElementUV;

// ------------------------------------------------------------------ node attributes

class FbxNodeAttribute : public FbxObject {
    FBX_CLASS_BASE(FbxNodeAttribute)
    enum EType {
        eUnknown,
        eNull,
        eMarker,
        eSkeleton,
        eMesh,
        eNurbs,
        ePatch,
        eCamera,
        eCameraStereo,
        eCameraSwitcher,
        eLight,
        eOpticalReference,
        eOpticalMarker,
        eNurbsCurve,
        eTrimNurbsSurface,
        eBoundary,
        eNurbsSurface,
        eShape,
        eLODGroup,
        eSubDiv,
        eCachedEffect,
        eLine
    };
    virtual EType GetAttributeType() const { return mType; }
    int GetNodeCount() const;
    FbxNode* GetNode(int i = 0) const;
    // The record's type word for attributes this layer keeps only as properties ("Camera", "Light").
    std::string mTypeName;
    EType mType = eUnknown;
};

class FbxNull : public FbxNodeAttribute {
    FBX_CLASS_BASE(FbxNull)
    EType GetAttributeType() const override { return eNull; }
};

class FbxSkeleton : public FbxNodeAttribute {
    FBX_CLASS_BASE(FbxSkeleton)
    enum EType { eRoot, eLimb, eLimbNode, eEffector };
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eSkeleton; }
    void SetSkeletonType(EType t) { mSkeletonType = t; }
    EType GetSkeletonType() const { return mSkeletonType; }
    FbxPropertyT<FbxDouble> Size;
    FbxPropertyT<FbxDouble> LimbLength;

  private:
    EType mSkeletonType = eRoot;
};

// ------------------------------------------------------------------ geometry

class FbxDeformer;
class FbxBlendShapeChannel;
class FbxAnimCurve;

class FbxGeometryBase : public FbxNodeAttribute {
    FBX_CLASS_BASE(FbxGeometryBase)
    void InitControlPoints(int count) {
        mControlPoints.assign(static_cast<size_t>(count), FbxVector4(0, 0, 0));
    }
    int GetControlPointsCount() const { return static_cast<int>(mControlPoints.size()); }
    FbxVector4* GetControlPoints() { return mControlPoints.data(); }
    const FbxVector4* GetControlPoints() const { return mControlPoints.data(); }
    void SetControlPointAt(const FbxVector4& v, int i) { mControlPoints[static_cast<size_t>(i)] = v; }
    FbxVector4 GetControlPointAt(int i) const { return mControlPoints[static_cast<size_t>(i)]; }
    std::vector<FbxVector4>& controlPoints() { return mControlPoints; }

    FbxGeometryElementNormal* CreateElementNormal();
    FbxGeometryElementBinormal* CreateElementBinormal();
    FbxGeometryElementTangent* CreateElementTangent();
    FbxGeometryElementUV* CreateElementUV(const char* uvSetName,
                                          FbxLayerElement::EType = FbxLayerElement::eTextureDiffuse);
    FbxGeometryElementVertexColor* CreateElementVertexColor();
    FbxGeometryElementSmoothing* CreateElementSmoothing();
    FbxGeometryElementMaterial* CreateElementMaterial();
    int GetElementNormalCount() const { return count(FbxLayerElement::eNormal); }
    int GetElementBinormalCount() const { return count(FbxLayerElement::eBinormal); }
    int GetElementTangentCount() const { return count(FbxLayerElement::eTangent); }
    int GetElementUVCount(FbxLayerElement::EType = FbxLayerElement::eUnknown) const {
        return count(FbxLayerElement::eUV);
    }
    int GetElementVertexColorCount() const { return count(FbxLayerElement::eVertexColor); }
    int GetElementSmoothingCount() const { return count(FbxLayerElement::eSmoothing); }
    int GetElementMaterialCount() const { return count(FbxLayerElement::eMaterial); }
    FbxGeometryElementNormal* GetElementNormal(int i = 0) const;
    FbxGeometryElementBinormal* GetElementBinormal(int i = 0) const;
    FbxGeometryElementTangent* GetElementTangent(int i = 0) const;
    FbxGeometryElementUV* GetElementUV(int i = 0, FbxLayerElement::EType = FbxLayerElement::eUnknown) const;
    FbxGeometryElementUV* GetElementUV(const char* uvSetName) const;
    FbxGeometryElementVertexColor* GetElementVertexColor(int i = 0) const;
    FbxGeometryElementSmoothing* GetElementSmoothing(int i = 0) const;
    FbxGeometryElementMaterial* GetElementMaterial(int i = 0) const;
    // Every layer element in creation order.
    std::vector<std::unique_ptr<FbxLayerElement>>& elements() { return mElements; }
    const std::vector<std::unique_ptr<FbxLayerElement>>& elements() const { return mElements; }

  protected:
    int count(FbxLayerElement::EType t) const;
    FbxLayerElement* nth(FbxLayerElement::EType t, int i) const;
    std::vector<FbxVector4> mControlPoints;
    std::vector<std::unique_ptr<FbxLayerElement>> mElements;
};

class FbxDeformer : public FbxObject {
    FBX_CLASS_BASE(FbxDeformer)
    enum EDeformerType { eUnknown, eSkin, eBlendShape, eVertexCache };
    virtual EDeformerType GetDeformerType() const { return eUnknown; }
};

class FbxGeometry : public FbxGeometryBase {
    FBX_CLASS_BASE(FbxGeometry)
    int AddDeformer(FbxDeformer* d);
    int GetDeformerCount() const { return static_cast<int>(mDeformers.size()); }
    int GetDeformerCount(FbxDeformer::EDeformerType type) const;
    FbxDeformer* GetDeformer(int index, FbxStatus* status = nullptr) const;
    FbxDeformer* GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status = nullptr) const;
    // Target shapes over all channels of all blend shapes.
    int GetShapeCount() const;
    FbxAnimCurve* GetShapeChannel(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer,
                                  bool createAsNeeded = false, FbxStatus* status = nullptr);

  protected:
    void OnSrcConnected(FbxObject* o) override;
    void OnSrcDisconnected(FbxObject* o) override;
    std::vector<FbxDeformer*> mDeformers;
};

class FbxMesh : public FbxGeometry {
    FBX_CLASS_BASE(FbxMesh)
    FbxNodeAttribute::EType GetAttributeType() const override { return eMesh; }
    void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacy = true);
    void AddPolygon(int controlPointIndex, int textureUVIndex = -1);
    void EndPolygon();
    int GetPolygonCount() const { return static_cast<int>(mPolygonStarts.size()) - 1; }
    int GetPolygonSize(int p) const;
    int GetPolygonVertex(int p, int k) const;
    int GetPolygonVertexIndex(int p) const;
    int* GetPolygonVertices() { return mPolygonVertices.data(); }
    int GetPolygonVertexCount() const { return static_cast<int>(mPolygonVertices.size()); }
    bool GetPolygonVertexNormal(int p, int k, FbxVector4& normal) const;
    bool GetPolygonVertexUV(int p, int k, const char* uvSetName, FbxVector2& uv, bool& unmapped) const;
    void GetUVSetNames(FbxStringList& names) const;
    bool IsTriangleMesh() const;
    // Edges as polygon-vertex indices (the edge runs to the next corner of its polygon).
    std::vector<int>& edges() { return mEdges; }
    const std::vector<int>& edges() const { return mEdges; }
    void BuildMeshEdgeArray();
    std::vector<int>& polygonVertices() { return mPolygonVertices; }
    std::vector<int>& polygonStarts() { return mPolygonStarts; }

  private:
    std::vector<int> mPolygonVertices;
    std::vector<int> mPolygonStarts{0};
    std::vector<int> mEdges;
    bool mOpen = false;
};

class FbxShape : public FbxGeometryBase {
    FBX_CLASS_BASE(FbxShape)
    FbxNodeAttribute::EType GetAttributeType() const override { return eShape; }
    FbxBlendShapeChannel* GetBlendShapeChannel() const;
    FbxGeometry* GetBaseGeometry() const;
};

// ------------------------------------------------------------------ deformers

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
    FbxPropertyT<FbxString> Channel;  // "ChannelName"
    FbxPropertyT<FbxString> CacheSet; // "CacheSetName"
    FbxPropertyT<int> Type;
};

class FbxCache : public FbxObject {
    FBX_CLASS_BASE(FbxCache)
    enum EFileFormat : int { eUnknownFileFormat, eMaxPointCacheV2, eMayaCache, eAlembic };
    void SetCacheFileName(const char* relative, const char* absolute);
    void GetCacheFileName(FbxString& relative, FbxString& absolute) const;
    void SetCacheFileFormat(EFileFormat f) { CacheFileType.Set(static_cast<int>(f)); }
    EFileFormat GetCacheFileFormat() const { return static_cast<EFileFormat>(CacheFileType.Get()); }
    bool OpenFileForRead(FbxStatus* status = nullptr);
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
};

// ------------------------------------------------------------------ materials and textures

class FbxSurfaceMaterial : public FbxObject {
    FBX_CLASS_BASE(FbxSurfaceMaterial)
    FbxPropertyT<FbxString> ShadingModel;
    FbxPropertyT<FbxBool> MultiLayer;
};

class FbxSurfaceLambert : public FbxSurfaceMaterial {
    FBX_CLASS_BASE(FbxSurfaceLambert)
    FbxPropertyT<FbxDouble3> Emissive, Ambient, Diffuse, NormalMap, Bump, TransparentColor, DisplacementColor,
        VectorDisplacementColor;
    FbxPropertyT<FbxDouble> EmissiveFactor, AmbientFactor, DiffuseFactor, BumpFactor, TransparencyFactor,
        DisplacementFactor, VectorDisplacementFactor;
};

class FbxSurfacePhong : public FbxSurfaceLambert {
    FBX_CLASS_BASE(FbxSurfacePhong)
    FbxPropertyT<FbxDouble3> Specular, Reflection;
    FbxPropertyT<FbxDouble> SpecularFactor, Shininess, ReflectionFactor;
};

class FbxTexture : public FbxObject {
    FBX_CLASS_BASE(FbxTexture)
    FbxPropertyT<FbxString> UVSet;
    FbxPropertyT<int> WrapModeU, WrapModeV;
    FbxPropertyT<FbxDouble3> Translation, Rotation, Scaling;
};

class FbxFileTexture : public FbxTexture {
    FBX_CLASS_BASE(FbxFileTexture)
    bool SetFileName(const char* name) {
        mFileName = name ? name : "";
        return true;
    }
    const char* GetFileName() const { return mFileName.c_str(); }
    bool SetRelativeFileName(const char* name) {
        mRelativeFileName = name ? name : "";
        return true;
    }
    const char* GetRelativeFileName() const { return mRelativeFileName.c_str(); }

  private:
    std::string mFileName, mRelativeFileName;
};

// ------------------------------------------------------------------ nodes

class FbxNode : public FbxObject {
    FBX_CLASS_BASE(FbxNode)
    enum EPivotSet { eSourcePivot, eDestinationPivot };
    enum EPivotState { ePivotActive, ePivotReference };

    bool AddChild(FbxNode* child);
    FbxNode* RemoveChild(FbxNode* child);
    int GetChildCount(bool recursive = false) const;
    FbxNode* GetChild(int i) const {
        return i >= 0 && i < static_cast<int>(mChildren.size()) ? mChildren[static_cast<size_t>(i)] : nullptr;
    }
    FbxNode* GetParent() const { return mParent; }

    FbxNodeAttribute* SetNodeAttribute(FbxNodeAttribute* attribute);
    bool AddNodeAttribute(FbxNodeAttribute* attribute);
    FbxNodeAttribute* RemoveNodeAttribute(FbxNodeAttribute* attribute);
    FbxNodeAttribute* GetNodeAttribute() const;
    int GetNodeAttributeCount() const { return static_cast<int>(mAttributes.size()); }
    FbxNodeAttribute* GetNodeAttributeByIndex(int i) const {
        return i >= 0 && i < GetNodeAttributeCount() ? mAttributes[static_cast<size_t>(i)] : nullptr;
    }
    FbxMesh* GetMesh() const;
    FbxSkeleton* GetSkeleton() const;
    FbxNull* GetNull() const;

    int AddMaterial(FbxSurfaceMaterial* m);
    int GetMaterialCount() const { return static_cast<int>(mMaterials.size()); }
    FbxSurfaceMaterial* GetMaterial(int i) const {
        return i >= 0 && i < GetMaterialCount() ? mMaterials[static_cast<size_t>(i)] : nullptr;
    }
    int GetMaterialIndex(const char* name) const;

    void SetRotationOffset(EPivotSet, const FbxVector4& v) { RotationOffset.Set(FbxDouble3(v)); }
    FbxVector4 GetRotationOffset(EPivotSet) const { return RotationOffset.Get(); }
    void SetRotationPivot(EPivotSet, const FbxVector4& v) { RotationPivot.Set(FbxDouble3(v)); }
    FbxVector4 GetRotationPivot(EPivotSet) const { return RotationPivot.Get(); }
    void SetScalingOffset(EPivotSet, const FbxVector4& v) { ScalingOffset.Set(FbxDouble3(v)); }
    FbxVector4 GetScalingOffset(EPivotSet) const { return ScalingOffset.Get(); }
    void SetScalingPivot(EPivotSet, const FbxVector4& v) { ScalingPivot.Set(FbxDouble3(v)); }
    FbxVector4 GetScalingPivot(EPivotSet) const { return ScalingPivot.Get(); }
    void SetPreRotation(EPivotSet, const FbxVector4& v) { PreRotation.Set(FbxDouble3(v)); }
    FbxVector4 GetPreRotation(EPivotSet) const { return PreRotation.Get(); }
    void SetPostRotation(EPivotSet, const FbxVector4& v) { PostRotation.Set(FbxDouble3(v)); }
    FbxVector4 GetPostRotation(EPivotSet) const { return PostRotation.Get(); }
    void SetRotationOrder(EPivotSet, EFbxRotationOrder o) { RotationOrder.Set(static_cast<int>(o)); }
    EFbxRotationOrder GetRotationOrder(EPivotSet) const;
    void SetRotationActive(bool v) { RotationActive.Set(v); }
    bool GetRotationActive() const { return RotationActive.Get(); }
    void SetGeometricTranslation(EPivotSet, const FbxVector4& v) { GeometricTranslation.Set(FbxDouble3(v)); }
    FbxVector4 GetGeometricTranslation(EPivotSet) const;
    void SetGeometricRotation(EPivotSet, const FbxVector4& v) { GeometricRotation.Set(FbxDouble3(v)); }
    FbxVector4 GetGeometricRotation(EPivotSet) const;
    void SetGeometricScaling(EPivotSet, const FbxVector4& v) { GeometricScaling.Set(FbxDouble3(v)); }
    FbxVector4 GetGeometricScaling(EPivotSet) const;
    enum EInheritType : int { eInheritRrSs, eInheritRSrs, eInheritRrs };
    void SetTransformationInheritType(EInheritType t) { InheritType.Set(static_cast<int>(t)); }
    void GetTransformationInheritType(EInheritType& t) const {
        t = static_cast<EInheritType>(InheritType.Get());
    }

    // Transforms at a time under the scene's current animation stack.
    FbxAMatrix EvaluateGlobalTransform(FbxTime time = FbxTime(0), EPivotSet = eSourcePivot,
                                       bool applyTarget = false, bool forceEval = false);
    FbxAMatrix EvaluateLocalTransform(FbxTime time = FbxTime(0), EPivotSet = eSourcePivot,
                                      bool applyTarget = false, bool forceEval = false);
    FbxVector4 EvaluateLocalTranslation(FbxTime time = FbxTime(0));
    FbxVector4 EvaluateLocalRotation(FbxTime time = FbxTime(0));
    FbxVector4 EvaluateLocalScaling(FbxTime time = FbxTime(0));

    FbxPropertyT<FbxDouble3> LclTranslation, LclRotation, LclScaling;
    FbxPropertyT<FbxDouble> Visibility;
    FbxPropertyT<FbxBool> VisibilityInheritance;
    FbxPropertyT<int> QuaternionInterpolate;
    FbxPropertyT<FbxDouble3> RotationOffset, RotationPivot, ScalingOffset, ScalingPivot;
    FbxPropertyT<FbxBool> TranslationActive;
    FbxPropertyT<int> RotationOrder;
    FbxPropertyT<FbxDouble3> PreRotation, PostRotation;
    FbxPropertyT<FbxBool> RotationActive;
    FbxPropertyT<int> InheritType;
    FbxPropertyT<FbxBool> ScalingActive;
    FbxPropertyT<FbxDouble3> GeometricTranslation, GeometricRotation, GeometricScaling;
    FbxPropertyT<int> DefaultAttributeIndex;
    FbxPropertyT<FbxBool> Show;

  protected:
    void OnSrcConnected(FbxObject* o) override;
    void OnSrcDisconnected(FbxObject* o) override;
    struct GlobalCache {
        FbxULongLong change = ~0ull;
        FbxLongLong time = 0;
        FbxAMatrix global;
    };
    GlobalCache mGlobalCache;
    FbxNode* mParent = nullptr;
    std::vector<FbxNode*> mChildren;
    std::vector<FbxNodeAttribute*> mAttributes;
    std::vector<FbxSurfaceMaterial*> mMaterials;
};

// ------------------------------------------------------------------ animation

struct FbxAnimCurveKey {
    FbxTime time;
    float value = 0;
    int flags = 0;                // interpolation | tangent mode | weighted mode | velocity | constant mode
    float data[4] = {0, 0, 0, 0}; // right slope, next-left slope, packed weights, unused
};

class FbxAnimCurveDef {
  public:
    enum EInterpolationType {
        eInterpolationConstant = 0x2,
        eInterpolationLinear = 0x4,
        eInterpolationCubic = 0x8
    };
    enum ETangentMode {
        eTangentAuto = 0x100,
        eTangentTCB = 0x200,
        eTangentUser = 0x400,
        eTangentGenericBreak = 0x800,
        eTangentBreak = 0xC00,
        eTangentAutoBreak = 0x900,
        eTangentGenericClamp = 0x1000,
        eTangentGenericTimeIndependent = 0x2000,
        eTangentGenericClampProgressive = 0x6000
    };
    enum EWeightedMode {
        eWeightedNone = 0,
        eWeightedRight = 0x1000000,
        eWeightedNextLeft = 0x2000000,
        eWeightedAll = 0x3000000
    };
    enum EConstantMode { eConstantStandard = 0, eConstantNext = 0x100 };
    static constexpr double sDEFAULT_WEIGHT = 1.0 / 3.0;
};

class FbxAnimCurve : public FbxObject {
    FBX_CLASS_BASE(FbxAnimCurve)
    void KeyModifyBegin() {}
    void KeyModifyEnd() {}
    void KeyClear() {
        FbxNoteChange();
        mKeys.clear();
    }
    int KeyGetCount() const { return static_cast<int>(mKeys.size()); }
    // Adds a key at a time (or returns the key already there), keeping keys sorted.
    int KeyAdd(FbxTime time, int* last = nullptr);
    void KeySet(int index, FbxTime time, float value,
                FbxAnimCurveDef::EInterpolationType interpolation = FbxAnimCurveDef::eInterpolationCubic,
                FbxAnimCurveDef::ETangentMode tangent = FbxAnimCurveDef::eTangentAuto, float rightSlope = 0,
                float nextLeftSlope = 0);
    void KeySetValue(int index, float value) {
        FbxNoteChange();
        mKeys[static_cast<size_t>(index)].value = value;
    }
    float KeyGetValue(int index) const { return mKeys[static_cast<size_t>(index)].value; }
    FbxTime KeyGetTime(int index) const { return mKeys[static_cast<size_t>(index)].time; }
    void KeySetInterpolation(int index, FbxAnimCurveDef::EInterpolationType t);
    FbxAnimCurveDef::EInterpolationType KeyGetInterpolation(int index) const;
    void KeySetTangentMode(int index, FbxAnimCurveDef::ETangentMode t);
    void KeySetRightDerivative(int index, float v) {
        FbxNoteChange();
        mKeys[static_cast<size_t>(index)].data[0] = v;
    }
    float KeyGetRightDerivative(int index) const { return mKeys[static_cast<size_t>(index)].data[0]; }
    // The left derivative of a key lives with the key before it.
    void KeySetLeftDerivative(int index, float v);
    float KeyGetLeftDerivative(int index) const;
    void KeySetWeights(int index, double right, double nextLeft);
    FbxAnimCurveKey& KeyGet(int index) {
        FbxNoteChange();
        return mKeys[static_cast<size_t>(index)];
    }
    const FbxAnimCurveKey& KeyGet(int index) const { return mKeys[static_cast<size_t>(index)]; }
    float Evaluate(FbxTime time, int* lastIndex = nullptr) const;
    double evaluateDouble(FbxTime time) const;
    bool GetTimeInterval(FbxTimeSpan& span) const;
    // How the curve goes on before its first and after its last key; a count of repetitions below 0
    // repeats without end, after the repetitions the curve holds the value it reached.
    enum EExtrapolationType {
        eConstant = 1,
        eRepetition = 2,
        eMirrorRepetition = 3,
        eKeepSlope = 4,
        eRelativeRepetition = 5
    };
    void SetPreExtrapolation(EExtrapolationType t) { mPre.type = t; }
    EExtrapolationType GetPreExtrapolation() const { return mPre.type; }
    void SetPreExtrapolationCount(int n) { mPre.count = n; }
    int GetPreExtrapolationCount() const { return mPre.count; }
    void SetPostExtrapolation(EExtrapolationType t) { mPost.type = t; }
    EExtrapolationType GetPostExtrapolation() const { return mPost.type; }
    void SetPostExtrapolationCount(int n) { mPost.count = n; }
    int GetPostExtrapolationCount() const { return mPost.count; }
    void SetDefaultValue(double v) {
        FbxNoteChange();
        mDefault = v;
    }
    double GetDefaultValue() const { return mDefault; }
    std::vector<FbxAnimCurveKey>& keys() {
        FbxNoteChange();
        return mKeys;
    }

  private:
    struct Extrapolation {
        EExtrapolationType type = eConstant;
        int count = -1;
    };
    double interpolate(FbxTime time) const;
    double extrapolate(FbxTime time) const;
    std::vector<FbxAnimCurveKey> mKeys;
    double mDefault = 0;
    Extrapolation mPre, mPost;
};

class FbxAnimCurveNode : public FbxObject {
    FBX_CLASS_BASE(FbxAnimCurveNode)
    // A curve node with the channels of the property's type, connected to it.
    static FbxAnimCurveNode* CreateTypedCurveNode(FbxProperty& property, FbxScene* scene);
    bool AddChannel(const char* name, double value);
    unsigned int GetChannelsCount() const { return static_cast<unsigned>(mChannels.size()); }
    const char* GetChannelName(int channel) const;
    int GetChannelIndex(const char* name) const;
    double GetChannelValue(unsigned int channel, double defaultValue) const;
    void SetChannelValue(unsigned int channel, double value);
    int GetCurveCount(unsigned int channel) const;
    FbxAnimCurve* GetCurve(unsigned int channel, unsigned int index = 0) const;
    bool ConnectToChannel(FbxAnimCurve* curve, unsigned int channel);
    FbxAnimCurve* CreateCurve(const char* nodeName, unsigned int channel);
    FbxProperty channelProperty(unsigned int channel) const { return FbxProperty(mChannels[channel]); }
    // The property this node animates (first property destination), or invalid.
    FbxProperty GetDstProperty(int i = 0) const;
    FbxAnimLayer* layer() const { return GetDstObject<FbxAnimLayer>(0); }

  private:
    std::vector<FbxPropertyData*> mChannels;
};

class FbxAnimLayer : public FbxObject {
    FBX_CLASS_BASE(FbxAnimLayer)
    FbxPropertyT<FbxDouble> Weight;
    FbxPropertyT<FbxBool> Mute, Solo, Lock;
    FbxPropertyT<int> BlendMode;
    enum EBlendMode { eBlendAdditive, eBlendOverride, eBlendOverridePassthrough };
};

class FbxAnimStack : public FbxObject {
    FBX_CLASS_BASE(FbxAnimStack)
    FbxPropertyT<FbxString> Description;
    FbxPropertyT<FbxTime> LocalStart, LocalStop, ReferenceStart, ReferenceStop;
    FbxTimeSpan GetLocalTimeSpan() const { return FbxTimeSpan(LocalStart.Get(), LocalStop.Get()); }
    void SetLocalTimeSpan(const FbxTimeSpan& s) {
        LocalStart.Set(s.GetStart());
        LocalStop.Set(s.GetStop());
    }
    FbxTimeSpan GetReferenceTimeSpan() const {
        return FbxTimeSpan(ReferenceStart.Get(), ReferenceStop.Get());
    }
    void SetReferenceTimeSpan(const FbxTimeSpan& s) {
        ReferenceStart.Set(s.GetStart());
        ReferenceStop.Set(s.GetStop());
    }
    template <class T> int GetMemberCount() const { return GetSrcObjectCount<T>(); }
    template <class T> T* GetMember(int i = 0) const { return GetSrcObject<T>(i); }
    bool AddMember(FbxObject* o) { return ConnectSrcObject(o); }
};

// ------------------------------------------------------------------ settings

class FbxAxisSystem {
  public:
    enum EUpVector : int { eXAxis = 1, eYAxis = 2, eZAxis = 3 };
    enum EFrontVector : int { eParityEven = 1, eParityOdd = 2 };
    enum ECoordSystem : int { eRightHanded = 0, eLeftHanded = 1 };
    FbxAxisSystem() : FbxAxisSystem(eYAxis, eParityOdd, eRightHanded) {}
    FbxAxisSystem(EUpVector up, EFrontVector front, ECoordSystem coord);
    // From the signed axis indices of the global settings (0 X, 1 Y, 2 Z; signs +1 or -1).
    static FbxAxisSystem FromAxes(int up, int upSign, int front, int frontSign, int coord, int coordSign);
    EUpVector GetUpVector(int& sign) const;
    EFrontVector GetFrontVector(int& sign) const;
    ECoordSystem GetCoorSystem() const;
    // Columns: the coordinate (right), up and front axes.
    void GetMatrix(FbxAMatrix& m) const;
    void axes(int& up, int& upSign, int& front, int& frontSign, int& coord, int& coordSign) const;
    bool operator==(const FbxAxisSystem& o) const;
    bool operator!=(const FbxAxisSystem& o) const { return !(*this == o); }
    // Re-orients the scene's first-level nodes (and the cluster matrices) to this system.
    void ConvertScene(FbxScene* scene) const;
    static const FbxAxisSystem MayaZUp, MayaYUp, Max, Motionbuilder, OpenGL, DirectX, Lightwave;

  private:
    int mUp = 1, mUpSign = 1, mFront = 2, mFrontSign = 1, mCoord = 0, mCoordSign = 1;
};

class FbxSystemUnit {
  public:
    struct ConversionOptions {
        bool mConvertRrsNodes = true;
        bool mConvertLimits = true;
        bool mConvertClusters = true;
        bool mConvertLightIntensity = true;
        bool mConvertPhotometricLProperties = true;
        bool mConvertCameraClipPlanes = true;
    };
    static const ConversionOptions DefaultConversionOptions;
    explicit FbxSystemUnit(double scaleFactor = 1.0, double multiplier = 1.0)
        : mScale(scaleFactor), mMultiplier(multiplier) {}
    double GetScaleFactor() const { return mScale; }
    double GetMultiplier() const { return mMultiplier; }
    double GetConversionFactorTo(const FbxSystemUnit& target) const {
        return mScale * mMultiplier / (target.mScale * target.mMultiplier);
    }
    double GetConversionFactorFrom(const FbxSystemUnit& source) const {
        return source.GetConversionFactorTo(*this);
    }
    // Rescales the scene's transforms and animation (not its vertices) into this unit.
    void ConvertScene(FbxScene* scene, const ConversionOptions& options = DefaultConversionOptions) const;
    bool operator==(const FbxSystemUnit& o) const {
        return mScale == o.mScale && mMultiplier == o.mMultiplier;
    }
    bool operator!=(const FbxSystemUnit& o) const { return !(*this == o); }
    static const FbxSystemUnit mm, dm, cm, m, km, Inch, Foot, Mile, Yard;

  private:
    double mScale, mMultiplier;
};

class FbxGlobalSettings : public FbxObject {
    FBX_CLASS_BASE(FbxGlobalSettings)
    void SetAxisSystem(const FbxAxisSystem& a);
    FbxAxisSystem GetAxisSystem() const;
    void SetSystemUnit(const FbxSystemUnit& u);
    FbxSystemUnit GetSystemUnit() const;
    void SetTimelineDefaultTimeSpan(const FbxTimeSpan& s);
    void GetTimelineDefaultTimeSpan(FbxTimeSpan& s) const;
    void SetTimeMode(FbxTime::EMode m) { TimeMode.Set(static_cast<int>(m)); }
    FbxTime::EMode GetTimeMode() const { return static_cast<FbxTime::EMode>(TimeMode.Get()); }
    FbxPropertyT<int> UpAxis, UpAxisSign, FrontAxis, FrontAxisSign, CoordAxis, CoordAxisSign, OriginalUpAxis,
        OriginalUpAxisSign;
    FbxPropertyT<FbxDouble> UnitScaleFactor, OriginalUnitScaleFactor, CustomFrameRate;
    FbxPropertyT<FbxDouble3> AmbientColor;
    FbxPropertyT<FbxString> DefaultCamera;
    FbxPropertyT<int> TimeMode, TimeProtocol, SnapOnFrameMode;
    FbxPropertyT<FbxTime> TimeSpanStart, TimeSpanStop;
};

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
    FbxNode* mRootNode = nullptr;
    FbxGlobalSettings* mSettings = nullptr;
    FbxAnimStack* mCurrentStack = nullptr;
    std::vector<FbxNode*> mNodes;
    std::vector<FbxTexture*> mTextures;
    std::vector<FbxSurfaceMaterial*> mMaterials;
    std::vector<FbxGeometry*> mGeometries;
    std::vector<FbxTakeInfo> mTakes;
    std::string mSourceFile;
};

} // namespace fbx
