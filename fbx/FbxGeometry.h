// Geometry: control points, layer elements, meshes with their polygons, and blend-shape targets.
#pragma once

#include "fbx/FbxLayerElement.h"
#include "fbx/FbxNode.h"

namespace fbx {

class FbxDeformer;
class FbxBlendShapeChannel;
class FbxAnimCurve;

class FbxGeometryBase : public FbxNodeAttribute {
    FBX_CLASS_BASE(FbxGeometryBase)
    void InitControlPoints(int count) {
        // Replaces all existing points with count zero vectors.
        mControlPoints.assign(static_cast<size_t>(count), FbxVector4(0, 0, 0));
    }
    int GetControlPointsCount() const { return static_cast<int>(mControlPoints.size()); }
    // The pointer is invalidated whenever the vector reallocates, for example on
    // InitControlPoints.
    FbxVector4* GetControlPoints() { return mControlPoints.data(); }
    const FbxVector4* GetControlPoints() const { return mControlPoints.data(); }
    // No bounds check, so i must lie in 0..count-1.
    void SetControlPointAt(const FbxVector4& v, int i) { mControlPoints[static_cast<size_t>(i)] = v; }
    FbxVector4 GetControlPointAt(int i) const { return mControlPoints[static_cast<size_t>(i)]; }
    // Gives mutable access. BuildMeshEdgeArray sizes its buckets from this vector's size.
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
    // The type argument is ignored, so every UV set is counted.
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
    // Indexed by the control point numbers stored in mesh corners.
    std::vector<FbxVector4> mControlPoints;
    // Owns every element. The raw pointers returned by the Create and Get methods point into
    // these.
    std::vector<std::unique_ptr<FbxLayerElement>> mElements;
};

class FbxDeformer : public FbxObject {
    FBX_CLASS_BASE(FbxDeformer)
    enum EDeformerType { eUnknown, eSkin, eBlendShape, eVertexCache };
    // Subclasses override this. A deformer left at eUnknown matches only eUnknown type queries.
    virtual EDeformerType GetDeformerType() const { return eUnknown; }
};

class FbxGeometry : public FbxGeometryBase {
    FBX_CLASS_BASE(FbxGeometry)
    int AddDeformer(FbxDeformer* d);
    // Counts deformers of every type.
    int GetDeformerCount() const { return static_cast<int>(mDeformers.size()); }
    int GetDeformerCount(FbxDeformer::EDeformerType type) const;
    FbxDeformer* GetDeformer(int index, FbxStatus* status = nullptr) const;
    FbxDeformer* GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status = nullptr) const;
    // Target shapes over all channels of all blend shapes.
    int GetShapeCount() const;
    // blendShapeIndex counts blend-shape deformers only, and channelIndex selects within that
    // blend shape.
    FbxAnimCurve* GetShapeChannel(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer,
                                  bool createAsNeeded = false, FbxStatus* status = nullptr);

  protected:
    void OnSrcConnected(FbxObject* o) override;
    void OnSrcDisconnected(FbxObject* o) override;
    // Non-owning list, filled and pruned by the connection callbacks.
    std::vector<FbxDeformer*> mDeformers;
};

class FbxMesh : public FbxGeometry {
    FBX_CLASS_BASE(FbxMesh)
    FbxNodeAttribute::EType GetAttributeType() const override { return eMesh; }
    // Only material is used. texture, group and legacy have no effect.
    void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacy = true);
    void AddPolygon(int controlPointIndex, int textureUVIndex = -1);
    void EndPolygon();
    // The starts array always holds one more entry than there are polygons, because it begins as
    // {0}.
    int GetPolygonCount() const { return static_cast<int>(mPolygonStarts.size()) - 1; }
    int GetPolygonSize(int p) const;
    int GetPolygonVertex(int p, int k) const;
    int GetPolygonVertexIndex(int p) const;
    // Points into the flat corner array and is invalidated when AddPolygon grows it.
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
    // Writers must keep the starts array beginning with 0, non-decreasing, and ending at the
    // corner count, because the size and vertex lookups rely on it.
    std::vector<int>& polygonVertices() { return mPolygonVertices; }
    std::vector<int>& polygonStarts() { return mPolygonStarts; }

  private:
    // Corners of every polygon, back to back, each holding a control point index.
    std::vector<int> mPolygonVertices;
    // Start offset of each polygon, plus a final end offset. EndPolygon reads back(), which relies
    // on this list never being empty.
    std::vector<int> mPolygonStarts{0};
    // Filled only by BuildMeshEdgeArray.
    std::vector<int> mEdges;
    // True between BeginPolygon and EndPolygon. AddPolygon and EndPolygon do nothing while it is
    // false.
    bool mOpen = false;
};

class FbxShape : public FbxGeometryBase {
    FBX_CLASS_BASE(FbxShape)
    FbxNodeAttribute::EType GetAttributeType() const override { return eShape; }
    // Resolved through connections, so it returns null until the shape is connected to a channel.
    FbxBlendShapeChannel* GetBlendShapeChannel() const;
    FbxGeometry* GetBaseGeometry() const;
};

} // namespace fbx
