// Per-corner, per-point or per-polygon values of a geometry (normals, UVs, colours, materials).
#pragma once

#include "fbx/FbxObject.h"

namespace fbx {

// Wraps a vector and converts int indices to size_t. Add returns the new element's index, and
// SetCount and Resize fill new slots with value-initialized T.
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
    // 0 in the base class, which is what the material element reports because it has no direct
    // array.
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

// The element kind is a template argument, so each alias reports its own GetType without storing
// it.
template <class T, FbxLayerElement::EType Kind> class FbxLayerElementTemplate : public FbxLayerElement {
  public:
    EType GetType() const override { return Kind; }
    FbxLayerElementArrayTemplate<T>& GetDirectArray() { return mDirect; }
    const FbxLayerElementArrayTemplate<T>& GetDirectArray() const { return mDirect; }
    int directCount() const override { return mDirect.GetCount(); }
    // Copies the whole element: the modes, the name, and both the index and direct arrays.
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
    // The count that remap keys are checked against: the direct values, or the indices.
    int keyCount() const override { return mReference == eDirect ? mDirect.GetCount() : mIndex.GetCount(); }

  private:
    FbxLayerElementArrayTemplate<T> mDirect;
};

// Materials keep only the index array: the slot numbers of the node's materials.
class FbxLayerElementMaterial : public FbxLayerElement {
  public:
    // Defaults to one material slot index for the whole geometry, looked up through the index
    // array.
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

} // namespace fbx
