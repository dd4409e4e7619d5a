#include "fbx/FbxScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fbx {

FBX_CLASS_IMPL(FbxIOSettings, FbxObject)
FBX_CLASS_IMPL(FbxNodeAttribute, FbxObject)
FBX_CLASS_IMPL(FbxNull, FbxNodeAttribute)
FBX_CLASS_IMPL(FbxSkeleton, FbxNodeAttribute)
FBX_CLASS_IMPL(FbxGeometryBase, FbxNodeAttribute)
FBX_CLASS_IMPL(FbxGeometry, FbxGeometryBase)
FBX_CLASS_IMPL(FbxMesh, FbxGeometry)
FBX_CLASS_IMPL(FbxShape, FbxGeometryBase)
FBX_CLASS_IMPL(FbxDeformer, FbxObject)
FBX_CLASS_IMPL(FbxSkin, FbxDeformer)
FBX_CLASS_IMPL(FbxCluster, FbxDeformer)
FBX_CLASS_IMPL(FbxBlendShape, FbxDeformer)
FBX_CLASS_IMPL(FbxBlendShapeChannel, FbxDeformer)
FBX_CLASS_IMPL(FbxVertexCacheDeformer, FbxDeformer)
FBX_CLASS_IMPL(FbxCache, FbxObject)
FBX_CLASS_IMPL(FbxSurfaceMaterial, FbxObject)
FBX_CLASS_IMPL(FbxSurfaceLambert, FbxSurfaceMaterial)
FBX_CLASS_IMPL(FbxSurfacePhong, FbxSurfaceLambert)
FBX_CLASS_IMPL(FbxTexture, FbxObject)
FBX_CLASS_IMPL(FbxFileTexture, FbxTexture)
FBX_CLASS_IMPL(FbxNode, FbxObject)
FBX_CLASS_IMPL(FbxAnimCurve, FbxObject)
FBX_CLASS_IMPL(FbxAnimCurveNode, FbxObject)
FBX_CLASS_IMPL(FbxAnimLayer, FbxObject)
FBX_CLASS_IMPL(FbxAnimStack, FbxObject)
FBX_CLASS_IMPL(FbxGlobalSettings, FbxObject)
FBX_CLASS_IMPL(FbxDocument, FbxObject)
FBX_CLASS_IMPL(FbxScene, FbxDocument)

namespace {
const FbxDouble3 kZero(0, 0, 0), kOne(1, 1, 1);
}

FbxIOSettings::FbxIOSettings(FbxManager* m, const char* n) : FbxObject(m, n) {}
FbxDocument::FbxDocument(FbxManager* m, const char* n) : FbxObject(m, n) {}
FbxDeformer::FbxDeformer(FbxManager* m, const char* n) : FbxObject(m, n) {}

// ------------------------------------------------------------------ attributes

FbxNodeAttribute::FbxNodeAttribute(FbxManager* m, const char* n) : FbxObject(m, n) {}
int FbxNodeAttribute::GetNodeCount() const {
    return GetDstObjectCount<FbxNode>();
}
FbxNode* FbxNodeAttribute::GetNode(int i) const {
    return GetDstObject<FbxNode>(i);
}

FbxNull::FbxNull(FbxManager* m, const char* n) : FbxNodeAttribute(m, n) {
    mType = eNull;
    AddProperty<FbxDouble>("Size", "double", 100.0, "Number");
}

FbxSkeleton::FbxSkeleton(FbxManager* m, const char* n) : FbxNodeAttribute(m, n) {
    mType = FbxNodeAttribute::eSkeleton;
    Size = AddProperty<FbxDouble>("Size", "double", 100.0, "Number");
    LimbLength = AddProperty<FbxDouble>("LimbLength", "double", 1.0, "Number", "H");
}

// ------------------------------------------------------------------ geometry

FbxGeometryBase::FbxGeometryBase(FbxManager* m, const char* n) : FbxNodeAttribute(m, n) {}

int FbxGeometryBase::count(FbxLayerElement::EType t) const {
    int n = 0;
    for (auto& e : mElements)
        n += e->GetType() == t ? 1 : 0;
    return n;
}

FbxLayerElement* FbxGeometryBase::nth(FbxLayerElement::EType t, int i) const {
    for (auto& e : mElements)
        if (e->GetType() == t && i-- == 0)
            return e.get();
    return nullptr;
}

template <class E> static E* addElement(std::vector<std::unique_ptr<FbxLayerElement>>& v) {
    auto e = std::make_unique<E>();
    E* raw = e.get();
    v.push_back(std::move(e));
    return raw;
}

FbxGeometryElementNormal* FbxGeometryBase::CreateElementNormal() {
    return addElement<FbxGeometryElementNormal>(mElements);
}
FbxGeometryElementBinormal* FbxGeometryBase::CreateElementBinormal() {
    return addElement<FbxGeometryElementBinormal>(mElements);
}
FbxGeometryElementTangent* FbxGeometryBase::CreateElementTangent() {
    return addElement<FbxGeometryElementTangent>(mElements);
}
FbxGeometryElementUV* FbxGeometryBase::CreateElementUV(const char* name, FbxLayerElement::EType) {
    auto* e = addElement<FbxGeometryElementUV>(mElements);
    e->SetName(name);
    return e;
}
FbxGeometryElementVertexColor* FbxGeometryBase::CreateElementVertexColor() {
    return addElement<FbxGeometryElementVertexColor>(mElements);
}
FbxGeometryElementSmoothing* FbxGeometryBase::CreateElementSmoothing() {
    return addElement<FbxGeometryElementSmoothing>(mElements);
}
FbxGeometryElementMaterial* FbxGeometryBase::CreateElementMaterial() {
    return addElement<FbxGeometryElementMaterial>(mElements);
}
FbxGeometryElementNormal* FbxGeometryBase::GetElementNormal(int i) const {
    return static_cast<FbxGeometryElementNormal*>(nth(FbxLayerElement::eNormal, i));
}
FbxGeometryElementBinormal* FbxGeometryBase::GetElementBinormal(int i) const {
    return static_cast<FbxGeometryElementBinormal*>(nth(FbxLayerElement::eBinormal, i));
}
FbxGeometryElementTangent* FbxGeometryBase::GetElementTangent(int i) const {
    return static_cast<FbxGeometryElementTangent*>(nth(FbxLayerElement::eTangent, i));
}
FbxGeometryElementUV* FbxGeometryBase::GetElementUV(int i, FbxLayerElement::EType) const {
    return static_cast<FbxGeometryElementUV*>(nth(FbxLayerElement::eUV, i));
}
FbxGeometryElementUV* FbxGeometryBase::GetElementUV(const char* name) const {
    for (auto& e : mElements)
        if (e->GetType() == FbxLayerElement::eUV && std::strcmp(e->GetName(), name ? name : "") == 0)
            return static_cast<FbxGeometryElementUV*>(e.get());
    return nullptr;
}
FbxGeometryElementVertexColor* FbxGeometryBase::GetElementVertexColor(int i) const {
    return static_cast<FbxGeometryElementVertexColor*>(nth(FbxLayerElement::eVertexColor, i));
}
FbxGeometryElementSmoothing* FbxGeometryBase::GetElementSmoothing(int i) const {
    return static_cast<FbxGeometryElementSmoothing*>(nth(FbxLayerElement::eSmoothing, i));
}
FbxGeometryElementMaterial* FbxGeometryBase::GetElementMaterial(int i) const {
    return static_cast<FbxGeometryElementMaterial*>(nth(FbxLayerElement::eMaterial, i));
}

FbxGeometry::FbxGeometry(FbxManager* m, const char* n) : FbxGeometryBase(m, n) {}

void FbxGeometry::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxDeformer>())
        mDeformers.push_back(static_cast<FbxDeformer*>(o));
}
void FbxGeometry::OnSrcDisconnected(FbxObject* o) {
    eraseFrom(mDeformers, o);
}

int FbxGeometry::AddDeformer(FbxDeformer* d) {
    ConnectSrcObject(d);
    return GetDeformerCount() - 1;
}

int FbxGeometry::GetDeformerCount(FbxDeformer::EDeformerType type) const {
    int n = 0;
    for (auto* d : mDeformers)
        n += d->GetDeformerType() == type ? 1 : 0;
    return n;
}

FbxDeformer* FbxGeometry::GetDeformer(int index, FbxStatus* status) const {
    if (index < 0 || index >= GetDeformerCount()) {
        if (status)
            status->SetCode(FbxStatus::eIndexOutOfRange, "deformer index out of range");
        return nullptr;
    }
    return mDeformers[static_cast<size_t>(index)];
}

FbxDeformer* FbxGeometry::GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status) const {
    for (auto* d : mDeformers)
        if (d->GetDeformerType() == type && index-- == 0)
            return d;
    if (status)
        status->SetCode(FbxStatus::eIndexOutOfRange, "deformer index out of range");
    return nullptr;
}

int FbxGeometry::GetShapeCount() const {
    int n = 0;
    for (auto* d : mDeformers)
        if (d->GetDeformerType() == FbxDeformer::eBlendShape) {
            auto* b = static_cast<FbxBlendShape*>(d);
            for (int c = 0; c < b->GetBlendShapeChannelCount(); ++c)
                n += b->GetBlendShapeChannel(c)->GetTargetShapeCount();
        }
    return n;
}

FbxAnimCurve* FbxGeometry::GetShapeChannel(int b, int c, FbxAnimLayer* layer, bool create,
                                           FbxStatus* status) {
    auto* shape = static_cast<FbxBlendShape*>(GetDeformer(b, FbxDeformer::eBlendShape, status));
    FbxBlendShapeChannel* channel = shape ? shape->GetBlendShapeChannel(c) : nullptr;
    if (!channel || !layer)
        return nullptr;
    return channel->DeformPercent.GetCurve(layer, create);
}

// ------------------------------------------------------------------ mesh

FbxMesh::FbxMesh(FbxManager* m, const char* n) : FbxGeometry(m, n) {
    mType = eMesh;
}

void FbxMesh::BeginPolygon(int material, int, int, bool) {
    mOpen = true;
    if (material >= 0) {
        FbxGeometryElementMaterial* e = GetElementMaterial(0);
        if (e && e->GetMappingMode() == FbxLayerElement::eByPolygon)
            e->GetIndexArray().Add(material);
    }
}

void FbxMesh::AddPolygon(int cp, int) {
    if (!mOpen)
        return;
    mPolygonVertices.push_back(cp);
}

void FbxMesh::EndPolygon() {
    if (!mOpen)
        return;
    mOpen = false;
    if (static_cast<int>(mPolygonVertices.size()) > mPolygonStarts.back())
        mPolygonStarts.push_back(static_cast<int>(mPolygonVertices.size()));
}

int FbxMesh::GetPolygonSize(int p) const {
    if (p < 0 || p >= GetPolygonCount())
        return -1;
    return mPolygonStarts[static_cast<size_t>(p) + 1] - mPolygonStarts[static_cast<size_t>(p)];
}

int FbxMesh::GetPolygonVertex(int p, int k) const {
    int n = GetPolygonSize(p);
    if (n < 0 || k < 0 || k >= n)
        return -1;
    return mPolygonVertices[static_cast<size_t>(mPolygonStarts[static_cast<size_t>(p)] + k)];
}

int FbxMesh::GetPolygonVertexIndex(int p) const {
    return p >= 0 && p < GetPolygonCount() ? mPolygonStarts[static_cast<size_t>(p)] : -1;
}

bool FbxMesh::IsTriangleMesh() const {
    for (int p = 0; p < GetPolygonCount(); ++p)
        if (GetPolygonSize(p) != 3)
            return false;
    return true;
}

namespace {
// Index of the value a corner of polygon p (polygon-vertex index pv, control point cp) takes from an element.
int elementKey(const FbxLayerElement& e, int p, int pv, int cp, const std::vector<int>* edges) {
    switch (e.GetMappingMode()) {
    case FbxLayerElement::eByControlPoint:
        return cp;
    case FbxLayerElement::eByPolygonVertex:
        return pv;
    case FbxLayerElement::eByPolygon:
        return p;
    case FbxLayerElement::eAllSame:
        return 0;
    case FbxLayerElement::eByEdge:
        if (edges)
            for (size_t i = 0; i < edges->size(); ++i)
                if ((*edges)[i] == pv)
                    return static_cast<int>(i);
        return -1;
    default:
        return -1;
    }
}

template <class E, class V> bool cornerValue(const E& e, int key, V& out) {
    if (key < 0)
        return false;
    if (e.GetReferenceMode() != FbxLayerElement::eDirect) {
        if (key >= e.GetIndexArray().GetCount())
            return false;
        key = e.GetIndexArray().GetAt(key);
    }
    if (key < 0 || key >= e.GetDirectArray().GetCount())
        return false;
    out = e.GetDirectArray().GetAt(key);
    return true;
}
} // namespace

bool FbxMesh::GetPolygonVertexNormal(int p, int k, FbxVector4& normal) const {
    const FbxGeometryElementNormal* e = GetElementNormal(0);
    int cp = GetPolygonVertex(p, k);
    if (!e || cp < 0)
        return false;
    return cornerValue(*e, elementKey(*e, p, mPolygonStarts[static_cast<size_t>(p)] + k, cp, &mEdges),
                       normal);
}

bool FbxMesh::GetPolygonVertexUV(int p, int k, const char* uvSetName, FbxVector2& uv, bool& unmapped) const {
    unmapped = true;
    const FbxGeometryElementUV* e = uvSetName ? GetElementUV(uvSetName) : GetElementUV(0);
    int cp = GetPolygonVertex(p, k);
    if (!e || cp < 0)
        return false;
    if (!cornerValue(*e, elementKey(*e, p, mPolygonStarts[static_cast<size_t>(p)] + k, cp, &mEdges), uv))
        return false;
    unmapped = false;
    return true;
}

void FbxMesh::GetUVSetNames(FbxStringList& names) const {
    names.Clear();
    for (auto& e : mElements)
        if (e->GetType() == FbxLayerElement::eUV)
            names.Add(e->GetName());
}

void FbxMesh::BuildMeshEdgeArray() {
    mEdges.clear();
    std::vector<std::pair<int, int>> seen;
    std::vector<std::vector<int>> byMin(mControlPoints.size());
    for (int p = 0; p < GetPolygonCount(); ++p) {
        int n = GetPolygonSize(p), start = mPolygonStarts[static_cast<size_t>(p)];
        for (int k = 0; k < n; ++k) {
            int a = mPolygonVertices[static_cast<size_t>(start + k)];
            int b = mPolygonVertices[static_cast<size_t>(start + (k + 1) % n)];
            int lo = std::min(a, b), hi = std::max(a, b);
            if (lo < 0 || static_cast<size_t>(lo) >= byMin.size())
                continue;
            auto& list = byMin[static_cast<size_t>(lo)];
            if (std::find(list.begin(), list.end(), hi) != list.end())
                continue;
            list.push_back(hi);
            mEdges.push_back(start + k);
        }
    }
}

FbxShape::FbxShape(FbxManager* m, const char* n) : FbxGeometryBase(m, n) {
    mType = eShape;
}
FbxBlendShapeChannel* FbxShape::GetBlendShapeChannel() const {
    return GetDstObject<FbxBlendShapeChannel>(0);
}
FbxGeometry* FbxShape::GetBaseGeometry() const {
    FbxBlendShapeChannel* c = GetBlendShapeChannel();
    FbxBlendShape* b = c ? c->GetBlendShapeDeformer() : nullptr;
    return b ? b->GetGeometry() : nullptr;
}

// ------------------------------------------------------------------ deformers

FbxSkin::FbxSkin(FbxManager* m, const char* n) : FbxDeformer(m, n) {}
bool FbxSkin::AddCluster(FbxCluster* c) {
    return ConnectSrcObject(c);
}
void FbxSkin::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxCluster>())
        mClusters.push_back(static_cast<FbxCluster*>(o));
}
void FbxSkin::OnSrcDisconnected(FbxObject* o) {
    eraseFrom(mClusters, o);
}
void FbxSkin::AddControlPointIndex(int index, double w) {
    mIndices.push_back(index);
    mBlendWeights.push_back(w);
}

FbxCluster::FbxCluster(FbxManager* m, const char* n) : FbxDeformer(m, n) {}
void FbxCluster::SetLink(FbxNode* n) {
    while (FbxNode* old = GetSrcObject<FbxNode>(0))
        DisconnectSrcObject(old);
    if (n)
        ConnectSrcObject(n);
}
FbxNode* FbxCluster::GetLink() const {
    return GetSrcObject<FbxNode>(0);
}
void FbxCluster::SetAssociateModel(FbxNode* n) {
    FbxProperty p = CreateProperty("AssociateModel", "object");
    while (FbxObject* old = p.GetSrcObject())
        p.DisconnectSrcObject(old);
    if (n)
        p.ConnectSrcObject(n);
}
FbxNode* FbxCluster::GetAssociateModel() const {
    FbxProperty p = FindProperty("AssociateModel");
    return p.IsValid() ? p.GetSrcObject<FbxNode>(0) : nullptr;
}
void FbxCluster::AddControlPointIndex(int index, double w) {
    mIndices.push_back(index);
    mWeights.push_back(w);
}

FbxBlendShape::FbxBlendShape(FbxManager* m, const char* n) : FbxDeformer(m, n) {}
bool FbxBlendShape::AddBlendShapeChannel(FbxBlendShapeChannel* c) {
    return ConnectSrcObject(c);
}
void FbxBlendShape::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxBlendShapeChannel>())
        mChannels.push_back(static_cast<FbxBlendShapeChannel*>(o));
}
void FbxBlendShape::OnSrcDisconnected(FbxObject* o) {
    eraseFrom(mChannels, o);
}

FbxBlendShapeChannel::FbxBlendShapeChannel(FbxManager* m, const char* n) : FbxDeformer(m, n) {
    DeformPercent = AddProperty<FbxDouble>("DeformPercent", "Number", 0.0, "", "A");
}
bool FbxBlendShapeChannel::AddTargetShape(FbxShape* s, double fullWeight) {
    if (!ConnectSrcObject(s))
        return false;
    mFullWeights.back() = fullWeight;
    return true;
}
void FbxBlendShapeChannel::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxShape>()) {
        mShapes.push_back(static_cast<FbxShape*>(o));
        mFullWeights.push_back(100.0 * static_cast<double>(mShapes.size()));
    }
}
void FbxBlendShapeChannel::OnSrcDisconnected(FbxObject* o) {
    auto it = std::find(mShapes.begin(), mShapes.end(), o);
    if (it != mShapes.end()) {
        mFullWeights.erase(mFullWeights.begin() + (it - mShapes.begin()));
        mShapes.erase(it);
    }
}

FbxVertexCacheDeformer::FbxVertexCacheDeformer(FbxManager* m, const char* n) : FbxDeformer(m, n) {
    Active = AddProperty<FbxBool>("Active", "bool", false);
    Channel = AddProperty<FbxString>("ChannelName", "KString", FbxString());
    CacheSet = AddProperty<FbxString>("CacheSetName", "KString", FbxString());
    Type = AddProperty<int>("Type", "enum", 0);
}
void FbxVertexCacheDeformer::SetCache(FbxCache* c) {
    while (FbxCache* old = GetCache())
        DisconnectSrcObject(old);
    if (c)
        ConnectSrcObject(c);
}
FbxCache* FbxVertexCacheDeformer::GetCache() const {
    return GetSrcObject<FbxCache>(0);
}

// ------------------------------------------------------------------ materials and textures

FbxSurfaceMaterial::FbxSurfaceMaterial(FbxManager* m, const char* n) : FbxObject(m, n) {
    ShadingModel = AddProperty<FbxString>("ShadingModel", "KString", FbxString("Unknown"));
    MultiLayer = AddProperty<FbxBool>("MultiLayer", "bool", false);
}

FbxSurfaceLambert::FbxSurfaceLambert(FbxManager* m, const char* n) : FbxSurfaceMaterial(m, n) {
    ShadingModel.Set(FbxString("Lambert"));
    Emissive = AddProperty<FbxDouble3>("EmissiveColor", "Color", kZero, "", "A");
    EmissiveFactor = AddProperty<FbxDouble>("EmissiveFactor", "Number", 1.0, "", "A");
    Ambient = AddProperty<FbxDouble3>("AmbientColor", "Color", FbxDouble3(0.2, 0.2, 0.2), "", "A");
    AmbientFactor = AddProperty<FbxDouble>("AmbientFactor", "Number", 1.0, "", "A");
    Diffuse = AddProperty<FbxDouble3>("DiffuseColor", "Color", FbxDouble3(0.8, 0.8, 0.8), "", "A");
    DiffuseFactor = AddProperty<FbxDouble>("DiffuseFactor", "Number", 1.0, "", "A");
    NormalMap = AddProperty<FbxDouble3>("NormalMap", "Vector3D", kZero, "Vector");
    Bump = AddProperty<FbxDouble3>("Bump", "Vector3D", kZero, "Vector");
    BumpFactor = AddProperty<FbxDouble>("BumpFactor", "double", 1.0, "Number");
    TransparentColor = AddProperty<FbxDouble3>("TransparentColor", "Color", kZero, "", "A");
    TransparencyFactor = AddProperty<FbxDouble>("TransparencyFactor", "Number", 0.0, "", "A");
    DisplacementColor = AddProperty<FbxDouble3>("DisplacementColor", "ColorRGB", kZero, "Color");
    DisplacementFactor = AddProperty<FbxDouble>("DisplacementFactor", "double", 1.0, "Number");
    VectorDisplacementColor = AddProperty<FbxDouble3>("VectorDisplacementColor", "ColorRGB", kZero, "Color");
    VectorDisplacementFactor = AddProperty<FbxDouble>("VectorDisplacementFactor", "double", 1.0, "Number");
}

FbxSurfacePhong::FbxSurfacePhong(FbxManager* m, const char* n) : FbxSurfaceLambert(m, n) {
    ShadingModel.Set(FbxString("Phong"));
    Specular = AddProperty<FbxDouble3>("SpecularColor", "Color", FbxDouble3(0.2, 0.2, 0.2), "", "A");
    SpecularFactor = AddProperty<FbxDouble>("SpecularFactor", "Number", 1.0, "", "A");
    Shininess = AddProperty<FbxDouble>("ShininessExponent", "Number", 20.0, "", "A");
    Reflection = AddProperty<FbxDouble3>("ReflectionColor", "Color", kZero, "", "A");
    ReflectionFactor = AddProperty<FbxDouble>("ReflectionFactor", "Number", 1.0, "", "A");
}

FbxTexture::FbxTexture(FbxManager* m, const char* n) : FbxObject(m, n) {
    UVSet = AddProperty<FbxString>("UVSet", "KString", FbxString("default"));
    WrapModeU = AddProperty<int>("WrapModeU", "enum", 0);
    WrapModeV = AddProperty<int>("WrapModeV", "enum", 0);
    Translation = AddProperty<FbxDouble3>("Translation", "Vector", kZero, "", "A");
    Rotation = AddProperty<FbxDouble3>("Rotation", "Vector", kZero, "", "A");
    Scaling = AddProperty<FbxDouble3>("Scaling", "Vector", kOne, "", "A");
}

FbxFileTexture::FbxFileTexture(FbxManager* m, const char* n) : FbxTexture(m, n) {}

// ------------------------------------------------------------------ nodes

FbxNode::FbxNode(FbxManager* m, const char* n) : FbxObject(m, n) {
    QuaternionInterpolate = AddProperty<int>("QuaternionInterpolate", "enum", 0);
    RotationOffset = AddProperty<FbxDouble3>("RotationOffset", "Vector3D", kZero, "Vector");
    RotationPivot = AddProperty<FbxDouble3>("RotationPivot", "Vector3D", kZero, "Vector");
    ScalingOffset = AddProperty<FbxDouble3>("ScalingOffset", "Vector3D", kZero, "Vector");
    ScalingPivot = AddProperty<FbxDouble3>("ScalingPivot", "Vector3D", kZero, "Vector");
    TranslationActive = AddProperty<FbxBool>("TranslationActive", "bool", false);
    RotationOrder = AddProperty<int>("RotationOrder", "enum", 0);
    PreRotation = AddProperty<FbxDouble3>("PreRotation", "Vector3D", kZero, "Vector");
    PostRotation = AddProperty<FbxDouble3>("PostRotation", "Vector3D", kZero, "Vector");
    RotationActive = AddProperty<FbxBool>("RotationActive", "bool", false);
    InheritType = AddProperty<int>("InheritType", "enum", 0);
    ScalingActive = AddProperty<FbxBool>("ScalingActive", "bool", false);
    GeometricTranslation = AddProperty<FbxDouble3>("GeometricTranslation", "Vector3D", kZero, "Vector");
    GeometricRotation = AddProperty<FbxDouble3>("GeometricRotation", "Vector3D", kZero, "Vector");
    GeometricScaling = AddProperty<FbxDouble3>("GeometricScaling", "Vector3D", kOne, "Vector");
    Show = AddProperty<FbxBool>("Show", "bool", true);
    DefaultAttributeIndex = AddProperty<int>("DefaultAttributeIndex", "int", -1, "Integer");
    LclTranslation = AddProperty<FbxDouble3>("Lcl Translation", "Lcl Translation", kZero, "", "A");
    LclRotation = AddProperty<FbxDouble3>("Lcl Rotation", "Lcl Rotation", kZero, "", "A");
    LclScaling = AddProperty<FbxDouble3>("Lcl Scaling", "Lcl Scaling", kOne, "", "A");
    Visibility = AddProperty<FbxDouble>("Visibility", "Visibility", 1.0, "", "A");
    VisibilityInheritance = AddProperty<FbxBool>("Visibility Inheritance", "Visibility Inheritance", true);
}

void FbxNode::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxNode>()) {
        auto* child = static_cast<FbxNode*>(o);
        if (child->mParent && child->mParent != this)
            child->mParent->DisconnectSrcObject(child);
        child->mParent = this;
        mChildren.push_back(child);
    } else if (o->Is<FbxNodeAttribute>()) {
        mAttributes.push_back(static_cast<FbxNodeAttribute*>(o));
        if (DefaultAttributeIndex.Get() < 0)
            DefaultAttributeIndex.Set(0);
    } else if (o->Is<FbxSurfaceMaterial>()) {
        mMaterials.push_back(static_cast<FbxSurfaceMaterial*>(o));
    }
}

void FbxNode::OnSrcDisconnected(FbxObject* o) {
    auto drop = [o](auto& v) { eraseFrom(v, o); };
    if (o->Is<FbxNode>()) {
        drop(mChildren);
        static_cast<FbxNode*>(o)->mParent = nullptr;
    } else if (o->Is<FbxNodeAttribute>()) {
        drop(mAttributes);
        if (DefaultAttributeIndex.Get() >= GetNodeAttributeCount())
            DefaultAttributeIndex.Set(GetNodeAttributeCount() - 1);
    } else if (o->Is<FbxSurfaceMaterial>()) {
        drop(mMaterials);
    }
}

bool FbxNode::AddChild(FbxNode* child) {
    if (!child || child == this)
        return false;
    for (FbxNode* p = this; p; p = p->mParent)
        if (p == child)
            return false; // no cycles
    return ConnectSrcObject(child);
}

FbxNode* FbxNode::RemoveChild(FbxNode* child) {
    return DisconnectSrcObject(child) ? child : nullptr;
}

int FbxNode::GetChildCount(bool recursive) const {
    if (!recursive)
        return static_cast<int>(mChildren.size());
    int n = 0;
    std::vector<const FbxNode*> open{this};
    while (!open.empty()) {
        const FbxNode* node = open.back();
        open.pop_back();
        n += static_cast<int>(node->mChildren.size());
        open.insert(open.end(), node->mChildren.begin(), node->mChildren.end());
    }
    return n;
}

FbxNodeAttribute* FbxNode::SetNodeAttribute(FbxNodeAttribute* a) {
    while (!mAttributes.empty())
        DisconnectSrcObject(mAttributes.back());
    if (a) {
        ConnectSrcObject(a);
        DefaultAttributeIndex.Set(0);
    }
    return a;
}

bool FbxNode::AddNodeAttribute(FbxNodeAttribute* a) {
    return a && ConnectSrcObject(a);
}

FbxNodeAttribute* FbxNode::RemoveNodeAttribute(FbxNodeAttribute* a) {
    return DisconnectSrcObject(a) ? a : nullptr;
}

FbxNodeAttribute* FbxNode::GetNodeAttribute() const {
    if (mAttributes.empty())
        return nullptr;
    int i = DefaultAttributeIndex.Get();
    if (i < 0 || i >= GetNodeAttributeCount())
        i = 0;
    return mAttributes[static_cast<size_t>(i)];
}

FbxMesh* FbxNode::GetMesh() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->GetAttributeType() == FbxNodeAttribute::eMesh ? static_cast<FbxMesh*>(a) : nullptr;
}
FbxSkeleton* FbxNode::GetSkeleton() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->Is<FbxSkeleton>() ? static_cast<FbxSkeleton*>(a) : nullptr;
}
FbxNull* FbxNode::GetNull() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->Is<FbxNull>() ? static_cast<FbxNull*>(a) : nullptr;
}

int FbxNode::AddMaterial(FbxSurfaceMaterial* m) {
    return ConnectSrcObject(m) ? GetMaterialCount() - 1 : -1;
}

int FbxNode::GetMaterialIndex(const char* name) const {
    for (int i = 0; i < GetMaterialCount(); ++i)
        if (std::strcmp(mMaterials[static_cast<size_t>(i)]->GetName(), name ? name : "") == 0)
            return i;
    return -1;
}

EFbxRotationOrder FbxNode::GetRotationOrder(EPivotSet) const {
    int o = RotationOrder.Get();
    return o >= 0 && o <= 6 ? static_cast<EFbxRotationOrder>(o) : eEulerXYZ;
}

FbxVector4 FbxNode::GetGeometricTranslation(EPivotSet) const {
    FbxDouble3 v = GeometricTranslation.Get();
    return FbxVector4(v[0], v[1], v[2], 1.0);
}
FbxVector4 FbxNode::GetGeometricRotation(EPivotSet) const {
    FbxDouble3 v = GeometricRotation.Get();
    return FbxVector4(v[0], v[1], v[2], 1.0);
}
FbxVector4 FbxNode::GetGeometricScaling(EPivotSet) const {
    FbxDouble3 v = GeometricScaling.Get();
    return FbxVector4(v[0], v[1], v[2], 1.0);
}

// ------------------------------------------------------------------ animation curves

FbxAnimCurve::FbxAnimCurve(FbxManager* m, const char* n) : FbxObject(m, n) {}

int FbxAnimCurve::KeyAdd(FbxTime time, int* last) {
    FbxNoteChange();
    auto it = std::lower_bound(mKeys.begin(), mKeys.end(), time,
                               [](const FbxAnimCurveKey& k, const FbxTime& t) { return k.time < t; });
    int index = static_cast<int>(it - mKeys.begin());
    if (it == mKeys.end() || it->time != time) {
        FbxAnimCurveKey k;
        k.time = time;
        k.flags = FbxAnimCurveDef::eInterpolationCubic | FbxAnimCurveDef::eTangentAuto;
        std::uint32_t packed = 3333u | (3333u << 16);
        std::memcpy(&k.data[2], &packed, 4);
        mKeys.insert(it, k);
    }
    if (last)
        *last = index;
    return index;
}

void FbxAnimCurve::KeySet(int index, FbxTime time, float value, FbxAnimCurveDef::EInterpolationType interp,
                          FbxAnimCurveDef::ETangentMode tangent, float right, float nextLeft) {
    FbxNoteChange();
    FbxAnimCurveKey& k = mKeys[static_cast<size_t>(index)];
    k.time = time;
    k.value = value;
    // Tangent modes belong to cubic keys; on a constant key the same bits select the constant mode.
    k.flags = (k.flags & ~0xFF0Eu) | interp | (interp == FbxAnimCurveDef::eInterpolationCubic ? tangent : 0);
    k.data[0] = right;
    k.data[1] = nextLeft;
}

void FbxAnimCurve::KeySetInterpolation(int index, FbxAnimCurveDef::EInterpolationType t) {
    FbxNoteChange();
    int& f = mKeys[static_cast<size_t>(index)].flags;
    f = (f & ~0xE) | t;
    if (t != FbxAnimCurveDef::eInterpolationCubic)
        f &= ~0x7F00;
}

FbxAnimCurveDef::EInterpolationType FbxAnimCurve::KeyGetInterpolation(int index) const {
    int f = mKeys[static_cast<size_t>(index)].flags;
    if (f & FbxAnimCurveDef::eInterpolationConstant)
        return FbxAnimCurveDef::eInterpolationConstant;
    if (f & FbxAnimCurveDef::eInterpolationLinear)
        return FbxAnimCurveDef::eInterpolationLinear;
    return FbxAnimCurveDef::eInterpolationCubic;
}

void FbxAnimCurve::KeySetTangentMode(int index, FbxAnimCurveDef::ETangentMode t) {
    FbxNoteChange();
    int& f = mKeys[static_cast<size_t>(index)].flags;
    if (f & FbxAnimCurveDef::eInterpolationCubic)
        f = (f & ~0x7F00) | t;
}

void FbxAnimCurve::KeySetLeftDerivative(int index, float v) {
    FbxNoteChange();
    if (index > 0)
        mKeys[static_cast<size_t>(index) - 1].data[1] = v;
}

float FbxAnimCurve::KeyGetLeftDerivative(int index) const {
    return index > 0 ? mKeys[static_cast<size_t>(index) - 1].data[1] : 0.0f;
}

void FbxAnimCurve::KeySetWeights(int index, double right, double nextLeft) {
    FbxNoteChange();
    FbxAnimCurveKey& k = mKeys[static_cast<size_t>(index)];
    auto q = [](double w) {
        w = std::min(0.99, std::max(0.0001, w));
        return static_cast<std::uint32_t>(std::lround(w * 10000.0));
    };
    std::uint32_t packed = q(right) | (q(nextLeft) << 16);
    std::memcpy(&k.data[2], &packed, 4);
    k.flags |= FbxAnimCurveDef::eWeightedAll;
}

bool FbxAnimCurve::GetTimeInterval(FbxTimeSpan& span) const {
    if (mKeys.empty())
        return false;
    span.Set(mKeys.front().time, mKeys.back().time);
    return true;
}

float FbxAnimCurve::Evaluate(FbxTime time, int* lastIndex) const {
    (void)lastIndex;
    return static_cast<float>(evaluateDouble(time));
}

double FbxAnimCurve::evaluateDouble(FbxTime time) const {
    if (mKeys.empty())
        return mDefault;
    if (mKeys.size() > 1 && ((time < mKeys.front().time && mPre.type != eConstant) ||
                             (time > mKeys.back().time && mPost.type != eConstant)))
        return extrapolate(time);
    return interpolate(time);
}

double FbxAnimCurve::extrapolate(FbxTime time) const {
    const FbxAnimCurveKey &first = mKeys.front(), &last = mKeys.back();
    const bool before = time < first.time;
    const Extrapolation& e = before ? mPre : mPost;
    if (e.type == eKeepSlope) {
        // Along the slope the curve has at its end: the tangent of a cubic end, the line of a linear one.
        const FbxAnimCurveKey& a = before ? first : mKeys[mKeys.size() - 2];
        const FbxAnimCurveKey& b = before ? mKeys[1] : last;
        const double dt =
            static_cast<double>(b.time.Get() - a.time.Get()) / static_cast<double>(FbxTime::kSecond);
        double slope = 0;
        if (a.flags & FbxAnimCurveDef::eInterpolationLinear)
            slope = dt > 0 ? (static_cast<double>(b.value) - a.value) / dt : 0.0;
        else if (a.flags & FbxAnimCurveDef::eInterpolationCubic ||
                 !(a.flags & FbxAnimCurveDef::eInterpolationConstant))
            slope = before ? a.data[0] : a.data[1];
        const FbxAnimCurveKey& end = before ? first : last;
        return end.value + slope * static_cast<double>(time.Get() - end.time.Get()) /
                               static_cast<double>(FbxTime::kSecond);
    }
    // Repetitions of the keyed span: cycle k (0 is the keys themselves) and the place inside it.
    using Wide = __int128;
    const Wide span = Wide(last.time.Get()) - first.time.Get();
    if (span <= 0)
        return before ? first.value : last.value;
    const Wide offset = Wide(time.Get()) - first.time.Get();
    Wide k = offset / span, inside = offset % span;
    if (inside < 0)
        inside += span, k -= 1;
    if (e.count >= 0 && (before ? -k > e.count : k > e.count)) // the repetitions have run out
        before ? (k = -Wide(e.count), inside = 0) : (k = Wide(e.count), inside = span);
    if (e.type == eMirrorRepetition && (k % 2) != 0)
        inside = span - inside;
    const double value = interpolate(FbxTime(static_cast<FbxLongLong>(first.time.Get() + inside)));
    if (e.type == eRelativeRepetition)
        return value + static_cast<double>(k) * (static_cast<double>(last.value) - first.value);
    return value;
}

double FbxAnimCurve::interpolate(FbxTime time) const {
    if (time <= mKeys.front().time || mKeys.size() == 1)
        return mKeys.front().value;
    if (time >= mKeys.back().time)
        return mKeys.back().value;
    auto it = std::upper_bound(mKeys.begin(), mKeys.end(), time,
                               [](const FbxTime& t, const FbxAnimCurveKey& k) { return t < k.time; });
    const FbxAnimCurveKey& b = *it;
    const FbxAnimCurveKey& a = *(it - 1);
    // In doubles: tick differences of keys from a file may not fit in 64 bits.
    const double ta = static_cast<double>(a.time.Get()), tb = static_cast<double>(b.time.Get());
    const double dt = (tb - ta) / static_cast<double>(FbxTime::kSecond);
    const double u = tb > ta ? (static_cast<double>(time.Get()) - ta) / (tb - ta) : 0.0;
    if (a.flags & FbxAnimCurveDef::eInterpolationConstant)
        return (a.flags & FbxAnimCurveDef::eConstantNext) ? b.value : a.value;
    if (a.flags & FbxAnimCurveDef::eInterpolationLinear)
        return a.value + (static_cast<double>(b.value) - a.value) * u;
    // Cubic: a Bezier in (time, value) whose inner handles follow the slopes and the tangent weights.
    double wr = 1.0 / 3.0, wl = 1.0 / 3.0;
    std::uint32_t packed;
    std::memcpy(&packed, &a.data[2], 4);
    if (a.flags & FbxAnimCurveDef::eWeightedRight)
        wr = (packed & 0xFFFF) / 10000.0;
    if (a.flags & FbxAnimCurveDef::eWeightedNextLeft)
        wl = (packed >> 16) / 10000.0;
    const double v0 = a.value, v3 = b.value;
    const double v1 = v0 + a.data[0] * wr * dt;
    const double v2 = v3 - a.data[1] * wl * dt;
    double s = u;
    if (wr != 1.0 / 3.0 || wl != 1.0 / 3.0) {
        // Solve X(s) = u for the Bezier's time curve (monotone for weights in range) by bisection.
        const double x1 = wr, x2 = 1.0 - wl;
        double lo = 0, hi = 1;
        for (int i = 0; i < 60; ++i) {
            double m = 0.5 * (lo + hi), im = 1 - m;
            double x = 3 * im * im * m * x1 + 3 * im * m * m * x2 + m * m * m;
            (x < u ? lo : hi) = m;
        }
        s = 0.5 * (lo + hi);
    }
    const double is = 1 - s;
    return is * is * is * v0 + 3 * is * is * s * v1 + 3 * is * s * s * v2 + s * s * s * v3;
}

// ------------------------------------------------------------------ curve nodes, layers, stacks

FbxAnimCurveNode::FbxAnimCurveNode(FbxManager* m, const char* n) : FbxObject(m, n) {}

bool FbxAnimCurveNode::AddChannel(const char* name, double value) {
    std::string full = std::string("d|") + (name ? name : "");
    if (FindProperty(full.c_str()).IsValid())
        return false;
    FbxProperty p = CreateProperty(full.c_str(), "Number", "", "A");
    p.Set<double>(value);
    mChannels.push_back(p.data());
    return true;
}

const char* FbxAnimCurveNode::GetChannelName(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(mChannels.size()))
        return "";
    return mChannels[static_cast<size_t>(channel)]->name.c_str() + 2;
}

int FbxAnimCurveNode::GetChannelIndex(const char* name) const {
    for (size_t i = 0; i < mChannels.size(); ++i)
        if (std::strcmp(mChannels[i]->name.c_str() + 2, name ? name : "") == 0)
            return static_cast<int>(i);
    return -1;
}

double FbxAnimCurveNode::GetChannelValue(unsigned int c, double def) const {
    return c < mChannels.size() ? FbxProperty(mChannels[c]).Get<double>() : def;
}

void FbxAnimCurveNode::SetChannelValue(unsigned int c, double v) {
    if (c < mChannels.size())
        FbxProperty(mChannels[c]).Set<double>(v);
}

int FbxAnimCurveNode::GetCurveCount(unsigned int c) const {
    return c < mChannels.size() ? FbxProperty(mChannels[c]).GetSrcObjectCount<FbxAnimCurve>() : 0;
}

FbxAnimCurve* FbxAnimCurveNode::GetCurve(unsigned int c, unsigned int index) const {
    return c < mChannels.size()
               ? FbxProperty(mChannels[c]).GetSrcObject<FbxAnimCurve>(static_cast<int>(index))
               : nullptr;
}

bool FbxAnimCurveNode::ConnectToChannel(FbxAnimCurve* curve, unsigned int c) {
    return c < mChannels.size() && FbxProperty(mChannels[c]).ConnectSrcObject(curve);
}

FbxAnimCurve* FbxAnimCurveNode::CreateCurve(const char* nodeName, unsigned int c) {
    if (c >= mChannels.size())
        return nullptr;
    FbxAnimCurve* curve = GetScene() ? FbxAnimCurve::Create(static_cast<FbxObject*>(GetScene()), nodeName)
                                     : FbxAnimCurve::Create(GetFbxManager(), nodeName);
    curve->SetDefaultValue(GetChannelValue(c, 0.0));
    ConnectToChannel(curve, c);
    return curve;
}

FbxProperty FbxAnimCurveNode::GetDstProperty(int i) const {
    for (const auto& l : mDst)
        if (l.property != l.object->RootProperty.data() && i-- == 0)
            return FbxProperty(l.property);
    return FbxProperty();
}

FbxAnimCurveNode* FbxAnimCurveNode::CreateTypedCurveNode(FbxProperty& property, FbxScene* scene) {
    if (!property.IsValid())
        return nullptr;
    const std::string& type = property.data()->type;
    const char* name = property.GetName();
    std::string nodeName = name;
    if (type == "Lcl Translation")
        nodeName = "T";
    else if (type == "Lcl Rotation")
        nodeName = "R";
    else if (type == "Lcl Scaling")
        nodeName = "S";
    FbxAnimCurveNode* node =
        scene ? FbxAnimCurveNode::Create(static_cast<FbxObject*>(scene), nodeName.c_str())
              : FbxAnimCurveNode::Create(property.GetFbxObject()->GetFbxManager(), nodeName.c_str());
    bool vector = type == "Lcl Translation" || type == "Lcl Rotation" || type == "Lcl Scaling" ||
                  type == "Vector" || type == "Vector3D" || type == "Color" || type == "ColorRGB";
    if (vector) {
        FbxDouble3 v = property.Get<FbxDouble3>();
        node->AddChannel("X", v[0]);
        node->AddChannel("Y", v[1]);
        node->AddChannel("Z", v[2]);
    } else {
        node->AddChannel(name, property.Get<double>());
    }
    property.ConnectSrcObject(node);
    return node;
}

FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer, bool create) {
    if (!mData || !layer)
        return nullptr;
    for (FbxObject* o : mData->src)
        if (o->Is<FbxAnimCurveNode>() && static_cast<FbxAnimCurveNode*>(o)->layer() == layer)
            return static_cast<FbxAnimCurveNode*>(o);
    if (!create)
        return nullptr;
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateTypedCurveNode(*this, layer->GetScene());
    layer->ConnectSrcObject(node);
    return node;
}

FbxAnimCurve* FbxProperty::GetCurve(FbxAnimLayer* layer, bool create) {
    return GetCurve(layer, nullptr, create);
}

FbxAnimCurve* FbxProperty::GetCurve(FbxAnimLayer* layer, const char* channel, bool create) {
    FbxAnimCurveNode* node = GetCurveNode(layer, create);
    if (!node)
        return nullptr;
    int c = channel ? node->GetChannelIndex(channel) : 0;
    if (c < 0)
        return nullptr;
    FbxAnimCurve* curve = node->GetCurve(static_cast<unsigned>(c));
    if (!curve && create)
        curve = node->CreateCurve(node->GetName(), static_cast<unsigned>(c));
    return curve;
}

FbxAnimLayer::FbxAnimLayer(FbxManager* m, const char* n) : FbxObject(m, n) {
    Weight = AddProperty<FbxDouble>("Weight", "Number", 100.0, "", "A");
    Mute = AddProperty<FbxBool>("Mute", "bool", false);
    Solo = AddProperty<FbxBool>("Solo", "bool", false);
    Lock = AddProperty<FbxBool>("Lock", "bool", false);
    BlendMode = AddProperty<int>("BlendMode", "enum", 0);
}

FbxAnimStack::FbxAnimStack(FbxManager* m, const char* n) : FbxObject(m, n) {
    Description = AddProperty<FbxString>("Description", "KString", FbxString());
    LocalStart = AddProperty<FbxTime>("LocalStart", "KTime", FbxTime(0), "Time");
    LocalStop = AddProperty<FbxTime>("LocalStop", "KTime", FbxTime(0), "Time");
    ReferenceStart = AddProperty<FbxTime>("ReferenceStart", "KTime", FbxTime(0), "Time");
    ReferenceStop = AddProperty<FbxTime>("ReferenceStop", "KTime", FbxTime(0), "Time");
}

// ------------------------------------------------------------------ settings

const FbxSystemUnit::ConversionOptions FbxSystemUnit::DefaultConversionOptions{};
const FbxSystemUnit FbxSystemUnit::mm(0.1), FbxSystemUnit::dm(10.0), FbxSystemUnit::cm(1.0),
    FbxSystemUnit::m(100.0), FbxSystemUnit::km(100000.0), FbxSystemUnit::Inch(2.54),
    FbxSystemUnit::Foot(30.48), FbxSystemUnit::Mile(160934.4), FbxSystemUnit::Yard(91.44);

FbxAxisSystem::FbxAxisSystem(EUpVector up, EFrontVector front, ECoordSystem coord) {
    int u = static_cast<int>(up);
    mUpSign = u < 0 ? -1 : 1;
    mUp = (u < 0 ? -u : u) - 1;
    int f = static_cast<int>(front);
    mFrontSign = f < 0 ? -1 : 1;
    int parity = f < 0 ? -f : f;
    int others[2], k = 0;
    for (int a = 0; a < 3; ++a)
        if (a != mUp)
            others[k++] = a;
    mFront = others[parity == eParityEven ? 0 : 1];
    mCoord = 3 - mUp - mFront;
    // Right-handed: coord = up x front; left-handed: the opposite.
    FbxVector4 uv(0, 0, 0, 0), fv(0, 0, 0, 0);
    uv[mUp] = mUpSign;
    fv[mFront] = mFrontSign;
    FbxVector4 c = uv.CrossProduct(fv);
    mCoordSign = c[mCoord] > 0 ? 1 : -1;
    if (coord == eLeftHanded)
        mCoordSign = -mCoordSign;
}

FbxAxisSystem FbxAxisSystem::FromAxes(int up, int upSign, int front, int frontSign, int coord,
                                      int coordSign) {
    FbxAxisSystem a;
    auto clampAxis = [](int v, int def) { return v >= 0 && v <= 2 ? v : def; };
    a.mUp = clampAxis(up, 1);
    a.mFront = clampAxis(front, 2);
    a.mCoord = clampAxis(coord, 0);
    if (a.mUp == a.mFront || a.mUp == a.mCoord || a.mFront == a.mCoord)
        return FbxAxisSystem();
    a.mUpSign = upSign < 0 ? -1 : 1;
    a.mFrontSign = frontSign < 0 ? -1 : 1;
    a.mCoordSign = coordSign < 0 ? -1 : 1;
    return a;
}

FbxAxisSystem::EUpVector FbxAxisSystem::GetUpVector(int& sign) const {
    sign = mUpSign;
    return static_cast<EUpVector>(mUp + 1);
}

FbxAxisSystem::EFrontVector FbxAxisSystem::GetFrontVector(int& sign) const {
    sign = mFrontSign;
    int first = mUp == 0 ? 1 : 0;
    return mFront == first ? eParityEven : eParityOdd;
}

FbxAxisSystem::ECoordSystem FbxAxisSystem::GetCoorSystem() const {
    FbxVector4 uv(0, 0, 0, 0), fv(0, 0, 0, 0);
    uv[mUp] = mUpSign;
    fv[mFront] = mFrontSign;
    FbxVector4 c = uv.CrossProduct(fv);
    return c[mCoord] * mCoordSign > 0 ? eRightHanded : eLeftHanded;
}

void FbxAxisSystem::GetMatrix(FbxAMatrix& m) const {
    m.SetIdentity();
    for (int c = 0; c < 3; ++c)
        m[c] = FbxVector4(0, 0, 0, 0);
    m[0][mCoord] = mCoordSign;
    m[1][mUp] = mUpSign;
    m[2][mFront] = mFrontSign;
}

void FbxAxisSystem::axes(int& up, int& upSign, int& front, int& frontSign, int& coord, int& coordSign) const {
    up = mUp, upSign = mUpSign, front = mFront, frontSign = mFrontSign, coord = mCoord,
    coordSign = mCoordSign;
}

bool FbxAxisSystem::operator==(const FbxAxisSystem& o) const {
    return mUp == o.mUp && mUpSign == o.mUpSign && mFront == o.mFront && mFrontSign == o.mFrontSign &&
           mCoord == o.mCoord && mCoordSign == o.mCoordSign;
}

const FbxAxisSystem FbxAxisSystem::MayaZUp(eZAxis, static_cast<EFrontVector>(-eParityOdd), eRightHanded);
const FbxAxisSystem FbxAxisSystem::MayaYUp(eYAxis, eParityOdd, eRightHanded);
const FbxAxisSystem FbxAxisSystem::Max(eZAxis, static_cast<EFrontVector>(-eParityOdd), eRightHanded);
const FbxAxisSystem FbxAxisSystem::Motionbuilder(eYAxis, eParityOdd, eRightHanded);
const FbxAxisSystem FbxAxisSystem::OpenGL(eYAxis, eParityOdd, eRightHanded);
const FbxAxisSystem FbxAxisSystem::DirectX(eYAxis, eParityOdd, eLeftHanded);
const FbxAxisSystem FbxAxisSystem::Lightwave(eYAxis, eParityOdd, eLeftHanded);

FbxGlobalSettings::FbxGlobalSettings(FbxManager* m, const char* n) : FbxObject(m, n) {
    UpAxis = AddProperty<int>("UpAxis", "int", 1, "Integer");
    UpAxisSign = AddProperty<int>("UpAxisSign", "int", 1, "Integer");
    FrontAxis = AddProperty<int>("FrontAxis", "int", 2, "Integer");
    FrontAxisSign = AddProperty<int>("FrontAxisSign", "int", 1, "Integer");
    CoordAxis = AddProperty<int>("CoordAxis", "int", 0, "Integer");
    CoordAxisSign = AddProperty<int>("CoordAxisSign", "int", 1, "Integer");
    OriginalUpAxis = AddProperty<int>("OriginalUpAxis", "int", -1, "Integer");
    OriginalUpAxisSign = AddProperty<int>("OriginalUpAxisSign", "int", 1, "Integer");
    UnitScaleFactor = AddProperty<FbxDouble>("UnitScaleFactor", "double", 1.0, "Number");
    OriginalUnitScaleFactor = AddProperty<FbxDouble>("OriginalUnitScaleFactor", "double", 1.0, "Number");
    AmbientColor = AddProperty<FbxDouble3>("AmbientColor", "ColorRGB", kZero, "Color");
    DefaultCamera = AddProperty<FbxString>("DefaultCamera", "KString", FbxString("Producer Perspective"));
    TimeMode = AddProperty<int>("TimeMode", "enum", 0);
    TimeProtocol = AddProperty<int>("TimeProtocol", "enum", 2);
    SnapOnFrameMode = AddProperty<int>("SnapOnFrameMode", "enum", 0);
    TimeSpanStart = AddProperty<FbxTime>("TimeSpanStart", "KTime", FbxTime(0), "Time");
    TimeSpanStop = AddProperty<FbxTime>("TimeSpanStop", "KTime", FbxTime(FbxTime::kSecond), "Time");
    CustomFrameRate = AddProperty<FbxDouble>("CustomFrameRate", "double", -1.0, "Number");
}

void FbxGlobalSettings::SetAxisSystem(const FbxAxisSystem& a) {
    int u, us, f, fs, c, cs;
    a.axes(u, us, f, fs, c, cs);
    UpAxis.Set(u), UpAxisSign.Set(us), FrontAxis.Set(f), FrontAxisSign.Set(fs), CoordAxis.Set(c),
        CoordAxisSign.Set(cs);
}

FbxAxisSystem FbxGlobalSettings::GetAxisSystem() const {
    return FbxAxisSystem::FromAxes(UpAxis.Get(), UpAxisSign.Get(), FrontAxis.Get(), FrontAxisSign.Get(),
                                   CoordAxis.Get(), CoordAxisSign.Get());
}

void FbxGlobalSettings::SetSystemUnit(const FbxSystemUnit& u) {
    UnitScaleFactor.Set(u.GetScaleFactor() * u.GetMultiplier());
}

FbxSystemUnit FbxGlobalSettings::GetSystemUnit() const {
    double f = UnitScaleFactor.Get();
    return FbxSystemUnit(f > 0 && std::isfinite(f) ? f : 1.0);
}

void FbxGlobalSettings::SetTimelineDefaultTimeSpan(const FbxTimeSpan& s) {
    TimeSpanStart.Set(s.GetStart());
    TimeSpanStop.Set(s.GetStop());
}

void FbxGlobalSettings::GetTimelineDefaultTimeSpan(FbxTimeSpan& s) const {
    s.Set(TimeSpanStart.Get(), TimeSpanStop.Get());
}

// ------------------------------------------------------------------ scene

FbxScene::FbxScene(FbxManager* m, const char* n) : FbxDocument(m, n) {
    mSettings = FbxGlobalSettings::Create(m, "GlobalSettings");
    mRootNode = FbxNode::Create(static_cast<FbxObject*>(this), "RootNode");
    mSettings->mScene = this;
}

FbxScene::~FbxScene() = default;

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
    auto drop = [o](auto& v) { eraseFrom(v, o); };
    drop(mNodes), drop(mTextures), drop(mMaterials), drop(mGeometries);
    if (o == mCurrentStack)
        mCurrentStack = nullptr;
    o->mScene = nullptr;
}

void FbxScene::Clear() {
    std::vector<FbxObject*> all = RootProperty.data()->src;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (*it != mRootNode)
            (*it)->Destroy();
    std::vector<FbxNode*> children;
    for (int i = 0; i < mRootNode->GetChildCount(); ++i)
        children.push_back(mRootNode->GetChild(i));
    for (FbxNode* c : children)
        mRootNode->RemoveChild(c);
    mTakes.clear();
    mCurrentStack = nullptr;
    mSettings->Destroy();
    mSettings = FbxGlobalSettings::Create(GetFbxManager(), "GlobalSettings");
    mSettings->mScene = this;
}

bool FbxScene::SetCurrentAnimationStack(FbxAnimStack* stack) {
    if (stack && stack->GetScene() != this)
        return false;
    FbxNoteChange();
    mCurrentStack = stack;
    return true;
}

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

FbxTakeInfo* FbxScene::GetTakeInfo(const FbxString& name) const {
    for (const auto& t : mTakes)
        if (t.mName == name)
            return const_cast<FbxTakeInfo*>(&t);
    return nullptr;
}

bool FbxScene::SetTakeInfo(const FbxTakeInfo& info) {
    if (FbxTakeInfo* t = GetTakeInfo(info.mName))
        *t = info;
    else
        mTakes.push_back(info);
    return true;
}

} // namespace fbx
