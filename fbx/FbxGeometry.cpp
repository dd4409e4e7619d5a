/*
 * Implements the geometry classes. The base owns control points and a flat, creation-ordered list
 * of typed layer elements, which are looked up by type and by position among elements of that
 * type. FbxGeometry tracks deformers through connection callbacks. FbxMesh stores polygons as one
 * flat corner array plus start offsets, built by BeginPolygon, AddPolygon and EndPolygon called in
 * that order. Per-corner normals and UVs are resolved in two steps: the element's mapping mode
 * gives a key, then its reference mode turns the key into a direct-array value. eByEdge lookups
 * find nothing until BuildMeshEdgeArray has filled the edge list.
 */
#include "fbx/FbxScene.h"

#include <cstring>

namespace fbx {

FBX_CLASS_IMPL(FbxGeometryBase, FbxNodeAttribute)
FBX_CLASS_IMPL(FbxGeometry, FbxGeometryBase)
FBX_CLASS_IMPL(FbxMesh, FbxGeometry)
FBX_CLASS_IMPL(FbxShape, FbxGeometryBase)

FbxGeometryBase::FbxGeometryBase(FbxManager* m, const char* n) : FbxNodeAttribute(m, n) {}

// Linear scan, so the count is the number of elements whose type equals t, whatever their creation
// order.
int FbxGeometryBase::count(FbxLayerElement::EType t) const {
    int n = 0;
    for (auto& e : mElements)
        n += e->GetType() == t ? 1 : 0;
    return n;
}

// Short-circuit means i is decremented only on matching types, so it is the position among
// elements of type t. With [Normal, UV, Normal], nth(eNormal, 1) skips the first normal (i 1→0),
// ignores the UV and returns the second normal. A negative or too-large i returns nullptr.
FbxLayerElement* FbxGeometryBase::nth(FbxLayerElement::EType t, int i) const {
    for (auto& e : mElements)
        if (e->GetType() == t && i-- == 0)
            return e.get();
    return nullptr;
}

// The vector takes ownership, and the returned raw pointer stays valid while the element remains
// in the vector, because growing the vector moves only the unique_ptr, not the element.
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
// The type argument is not used. The name is set so that GetElementUV(name) can find this set
// later.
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
// The type argument is ignored, so i counts every UV element.
FbxGeometryElementUV* FbxGeometryBase::GetElementUV(int i, FbxLayerElement::EType) const {
    return static_cast<FbxGeometryElementUV*>(nth(FbxLayerElement::eUV, i));
}
// A null name matches an element whose name is empty. If names repeat, the first UV set created
// wins.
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

// Only sources that pass Is<FbxDeformer> are recorded, appended in connection order. Other sources
// connect without being tracked.
void FbxGeometry::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxDeformer>())
        mDeformers.push_back(static_cast<FbxDeformer*>(o));
}
void FbxGeometry::OnSrcDisconnected(FbxObject* o) {
    eraseFrom(mDeformers, o);
}

// Returns the last position in mDeformers. That is the new deformer's index only if connecting it
// appended it through OnSrcConnected.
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

// The index is checked against the count of deformers of every type.
FbxDeformer* FbxGeometry::GetDeformer(int index, FbxStatus* status) const {
    if (index < 0 || index >= GetDeformerCount()) {
        if (status)
            status->SetCode(FbxStatus::eIndexOutOfRange, "deformer index out of range");
        return nullptr;
    }
    return mDeformers[static_cast<size_t>(index)];
}

// The index counts only deformers of the given type. For example, with [skin, blend, blend], (1,
// eBlendShape) returns the third entry. A negative index never reaches zero, so it falls through
// to the error.
FbxDeformer* FbxGeometry::GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status) const {
    for (auto* d : mDeformers)
        if (d->GetDeformerType() == type && index-- == 0)
            return d;
    if (status)
        status->SetCode(FbxStatus::eIndexOutOfRange, "deformer index out of range");
    return nullptr;
}

// Sums target shapes across every channel of every blend shape. Two channels holding 2 and 3
// targets give 5.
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

// b is the position among blend-shape deformers only. A null layer or a missing channel returns
// nullptr without touching status. Only a failed deformer lookup sets status.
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

// Only the material index is used. It is appended to the first material element's index array only
// when that element maps by polygon, which keeps one entry per polygon. Calling this again while a
// polygon is open does not close it, so later corners join the same polygon.
void FbxMesh::BeginPolygon(int material, int, int, bool) {
    mOpen = true;
    if (material >= 0) {
        FbxGeometryElementMaterial* e = GetElementMaterial(0);
        if (e && e->GetMappingMode() == FbxLayerElement::eByPolygon)
            e->GetIndexArray().Add(material);
    }
}

// The UV index argument is ignored. Corners arriving while no polygon is open are dropped.
void FbxMesh::AddPolygon(int cp, int) {
    if (!mOpen)
        return;
    mPolygonVertices.push_back(cp);
}

void FbxMesh::EndPolygon() {
    if (!mOpen)
        return;
    mOpen = false;
    // An empty polygon records no end offset, so it is not counted. Two polygons of 4 and 3
    // corners give starts {0, 4, 7} and a count of 2.
    if (static_cast<int>(mPolygonVertices.size()) > mPolygonStarts.back())
        mPolygonStarts.push_back(static_cast<int>(mPolygonVertices.size()));
}

// The size is the difference between neighbouring offsets. An out-of-range p returns -1.
int FbxMesh::GetPolygonSize(int p) const {
    if (p < 0 || p >= GetPolygonCount())
        return -1;
    return mPolygonStarts[static_cast<size_t>(p) + 1] - mPolygonStarts[static_cast<size_t>(p)];
}

// Returns -1 for an invalid polygon or a corner outside 0..size-1.
int FbxMesh::GetPolygonVertex(int p, int k) const {
    int n = GetPolygonSize(p);
    if (n < 0 || k < 0 || k >= n)
        return -1;
    return mPolygonVertices[static_cast<size_t>(mPolygonStarts[static_cast<size_t>(p)] + k)];
}

// Offset of the polygon's first corner within the flat corner array.
int FbxMesh::GetPolygonVertexIndex(int p) const {
    return p >= 0 && p < GetPolygonCount() ? mPolygonStarts[static_cast<size_t>(p)] : -1;
}

// Returns true for a mesh with no polygons.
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
    // Linear search for the edge whose starting corner is pv. It yields -1 when no edge list is
    // given, or when pv is not the stored start of an edge, for example the second walk over a
    // shared edge.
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
    // For any mode other than eDirect, the key indexes the index array first, and the index array
    // supplies the direct-array position.
    if (e.GetReferenceMode() != FbxLayerElement::eDirect) {
        if (key >= e.GetIndexArray().GetCount())
            return false;
        key = e.GetIndexArray().GetAt(key);
    }
    // Both lookups are bounds-checked. On failure, out is left unchanged.
    if (key < 0 || key >= e.GetDirectArray().GetCount())
        return false;
    out = e.GetDirectArray().GetAt(key);
    return true;
}
} // namespace

bool FbxMesh::GetPolygonVertexNormal(int p, int k, FbxVector4& normal) const {
    const FbxGeometryElementNormal* e = GetElementNormal(0);
    int cp = GetPolygonVertex(p, k);
    // GetPolygonVertex validates p and k first, so mPolygonStarts[p] below is indexed only with a
    // valid polygon.
    if (!e || cp < 0)
        return false;
    return cornerValue(*e, elementKey(*e, p, mPolygonStarts[static_cast<size_t>(p)] + k, cp, &mEdges),
                       normal);
}

bool FbxMesh::GetPolygonVertexUV(int p, int k, const char* uvSetName, FbxVector2& uv, bool& unmapped) const {
    // Set before any check so that every failure path reports the corner as unmapped.
    unmapped = true;
    // A null name selects the first UV set created.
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
    // Names are added in creation order, and duplicates are kept.
    for (auto& e : mElements)
        if (e->GetType() == FbxLayerElement::eUV)
            names.Add(e->GetName());
}

// Each undirected edge is stored once, as the polygon-vertex index of the first corner that walks
// it. Edges are bucketed by their smaller control point, so control points must be set beforehand.
// A quad 0,1,2,3 followed by a triangle 2,1,4 gives {0,1,2,3,5,6}: 2-1 repeats 1-2, then 1-4 and
// 4-2 start at corners 5 and 6.
void FbxMesh::BuildMeshEdgeArray() {
    mEdges.clear();
    std::vector<std::pair<int, int>> seen;
    std::vector<std::vector<int>> byMin(mControlPoints.size());
    for (int p = 0; p < GetPolygonCount(); ++p) {
        int n = GetPolygonSize(p), start = mPolygonStarts[static_cast<size_t>(p)];
        for (int k = 0; k < n; ++k) {
            int a = mPolygonVertices[static_cast<size_t>(start + k)];
            // The modulo closes the polygon by joining its last corner back to its first.
            int b = mPolygonVertices[static_cast<size_t>(start + (k + 1) % n)];
            int lo = std::min(a, b), hi = std::max(a, b);
            // Corners whose control point is negative or not below the control point count produce
            // no edge.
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
    // Takes the first connected destination of that type.
    return GetDstObject<FbxBlendShapeChannel>(0);
}
FbxGeometry* FbxShape::GetBaseGeometry() const {
    // Walks shape, then channel, then blend shape, then geometry. A missing link anywhere gives
    // nullptr.
    FbxBlendShapeChannel* c = GetBlendShapeChannel();
    FbxBlendShape* b = c ? c->GetBlendShapeDeformer() : nullptr;
    return b ? b->GetGeometry() : nullptr;
}

} // namespace fbx
