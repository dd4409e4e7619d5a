/*
 * Defines the node attribute, null, skeleton and node classes with their property tables and
 * defaults, and keeps each node's children, attributes and materials in step with its object
 * connections. The editing methods (AddChild, SetNodeAttribute, AddMaterial and the removers) only
 * call ConnectSrcObject or DisconnectSrcObject. The cached vectors, mParent and
 * DefaultAttributeIndex are changed only in OnSrcConnected and OnSrcDisconnected. The typed
 * getters choose an attribute through DefaultAttributeIndex and then check its type.
 */
#include "fbx/FbxScene.h"

#include <cstring>
#include <vector>

namespace fbx {

FBX_CLASS_IMPL(FbxNodeAttribute, FbxObject)
FBX_CLASS_IMPL(FbxNull, FbxNodeAttribute)
FBX_CLASS_IMPL(FbxSkeleton, FbxNodeAttribute)
FBX_CLASS_IMPL(FbxNode, FbxObject)

namespace {
// Defaults for vector properties: offsets, pivots, rotations and translations start at zero, and
// scalings at one.
const FbxDouble3 kZero(0, 0, 0), kOne(1, 1, 1);
}

FbxNodeAttribute::FbxNodeAttribute(FbxManager* m, const char* n) : FbxObject(m, n) {}
// Counts the FbxNode objects among this attribute's destination connections, that is, the nodes it
// is attached to.
int FbxNodeAttribute::GetNodeCount() const {
    return GetDstObjectCount<FbxNode>();
}
FbxNode* FbxNodeAttribute::GetNode(int i) const {
    return GetDstObject<FbxNode>(i);
}

FbxNull::FbxNull(FbxManager* m, const char* n) : FbxNodeAttribute(m, n) {
    mType = eNull;
    // The static table is built once, on the first construction, and is shared by every instance.
    // No member is given for Size because FbxNull declares no field for it.
    static const FbxClassProperties<FbxNull> properties = {
        FbxClassPropertyOf<nullptr, FbxNull, FbxDouble>("Size", "double", 100.0, "Number"),
    };
    addClassProperties(*this, properties);
}

FbxSkeleton::FbxSkeleton(FbxManager* m, const char* n) : FbxNodeAttribute(m, n) {
    mType = FbxNodeAttribute::eSkeleton;
    static const FbxClassProperties<FbxSkeleton> properties = {
        FbxClassPropertyOf<&FbxSkeleton::Size>("Size", "double", 100.0, "Number"),
        FbxClassPropertyOf<&FbxSkeleton::LimbLength>("LimbLength", "double", 1.0, "Number", "H"),
    };
    addClassProperties(*this, properties);
}

// DefaultAttributeIndex starts at -1 so that OnSrcConnected can spot the first attribute. Scalings
// default to one and Visibility to 1.0.
FbxNode::FbxNode(FbxManager* m, const char* n) : FbxObject(m, n) {
    static const FbxClassProperties<FbxNode> properties = {
        FbxClassPropertyOf<&FbxNode::QuaternionInterpolate>("QuaternionInterpolate", "enum", 0),
        FbxClassPropertyOf<&FbxNode::RotationOffset>("RotationOffset", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxNode::RotationPivot>("RotationPivot", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxNode::ScalingOffset>("ScalingOffset", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxNode::ScalingPivot>("ScalingPivot", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxNode::TranslationActive>("TranslationActive", "bool", false),
        FbxClassPropertyOf<&FbxNode::RotationOrder>("RotationOrder", "enum", 0),
        FbxClassPropertyOf<&FbxNode::RotationSpaceForLimitOnly>("RotationSpaceForLimitOnly", "bool", false),
        FbxClassPropertyOf<&FbxNode::PreRotation>("PreRotation", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxNode::PostRotation>("PostRotation", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxNode::RotationActive>("RotationActive", "bool", false),
        FbxClassPropertyOf<&FbxNode::InheritType>("InheritType", "enum", 0),
        FbxClassPropertyOf<&FbxNode::ScalingActive>("ScalingActive", "bool", false),
        FbxClassPropertyOf<&FbxNode::GeometricTranslation>("GeometricTranslation", "Vector3D", kZero,
                                                           "Vector"),
        FbxClassPropertyOf<&FbxNode::GeometricRotation>("GeometricRotation", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxNode::GeometricScaling>("GeometricScaling", "Vector3D", kOne, "Vector"),
        FbxClassPropertyOf<&FbxNode::Show>("Show", "bool", true),
        FbxClassPropertyOf<&FbxNode::DefaultAttributeIndex>("DefaultAttributeIndex", "int", -1, "Integer"),
        FbxClassPropertyOf<&FbxNode::LclTranslation>("Lcl Translation", "Lcl Translation", kZero, "", "A"),
        FbxClassPropertyOf<&FbxNode::LclRotation>("Lcl Rotation", "Lcl Rotation", kZero, "", "A"),
        FbxClassPropertyOf<&FbxNode::LclScaling>("Lcl Scaling", "Lcl Scaling", kOne, "", "A"),
        FbxClassPropertyOf<&FbxNode::Visibility>("Visibility", "Visibility", 1.0, "", "A"),
        FbxClassPropertyOf<&FbxNode::VisibilityInheritance>("Visibility Inheritance",
                                                            "Visibility Inheritance", true),
    };
    addClassProperties(*this, properties);
}

void FbxNode::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxNode>()) {
        auto* child = static_cast<FbxNode*>(o);
        // A node already under another parent is first disconnected from it, so a node has only
        // one parent. mParent is set after that call, since OnSrcDisconnected clears the mParent
        // of the node it drops.
        if (child->mParent && child->mParent != this)
            child->mParent->DisconnectSrcObject(child);
        child->mParent = this;
        mChildren.push_back(child);
    } else if (o->Is<FbxNodeAttribute>()) {
        mAttributes.push_back(static_cast<FbxNodeAttribute*>(o));
        // The first attribute added becomes the default; a later one leaves the index where it
        // was.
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
        // Clamps the default to the last remaining attribute. With 3 attributes and index 2,
        // removing one sets the index to 1. Removing the last sets it to -1.
        if (DefaultAttributeIndex.Get() >= GetNodeAttributeCount())
            DefaultAttributeIndex.Set(GetNodeAttributeCount() - 1);
    } else if (o->Is<FbxSurfaceMaterial>()) {
        drop(mMaterials);
    }
}

bool FbxNode::AddChild(FbxNode* child) {
    if (!child || child == this)
        return false;
    // Walks up from this node; if child is already an ancestor, connecting it would make a cycle.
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
    // Iterative depth-first walk with an explicit stack that counts all descendants but not this
    // node. A root with 2 children, one of which has 3, gives 5. It ends only because AddChild
    // refuses cycles.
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
    // The loop ends only as entries leave mAttributes, which OnSrcDisconnected does.
    while (!mAttributes.empty())
        DisconnectSrcObject(mAttributes.back());
    if (a) {
        ConnectSrcObject(a);
        // The new attribute is made the default explicitly, since the clamp during removal may
        // have left -1. A null argument just clears the node. The argument is returned whether or
        // not the connection succeeded.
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
    // An out-of-range default index falls back to the first attribute instead of returning null.
    if (mAttributes.empty())
        return nullptr;
    int i = DefaultAttributeIndex.Get();
    if (i < 0 || i >= GetNodeAttributeCount())
        i = 0;
    return mAttributes[static_cast<size_t>(i)];
}

FbxMesh* FbxNode::GetMesh() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    // Checks the reported type rather than the class, so any attribute whose GetAttributeType
    // returns eMesh is cast to FbxMesh.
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
    // Returns the new material's position on the assumption that it was appended last; returns -1
    // when the connection fails.
    return ConnectSrcObject(m) ? GetMaterialCount() - 1 : -1;
}

// Returns the first material whose name matches exactly, case-sensitive; a null name matches an
// empty name.
int FbxNode::GetMaterialIndex(const char* name) const {
    for (int i = 0; i < GetMaterialCount(); ++i)
        if (std::strcmp(mMaterials[static_cast<size_t>(i)]->GetName(), name ? name : "") == 0)
            return i;
    return -1;
}

EFbxRotationOrder FbxNode::GetRotationOrder(EPivotSet) const {
    int o = RotationOrder.Get();
    // Stored values outside 0..6 map to eEulerXYZ. The pivot set is ignored here, as in the
    // geometric getters below.
    return o >= 0 && o <= 6 ? static_cast<EFbxRotationOrder>(o) : eEulerXYZ;
}

FbxVector4 FbxNode::GetGeometricTranslation(EPivotSet) const {
    FbxDouble3 v = GeometricTranslation.Get();
    // Geometric getters return w 1; the pivot set argument has no effect.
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

} // namespace fbx
