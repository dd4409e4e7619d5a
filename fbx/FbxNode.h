// Nodes of the scene graph with their transform properties, and the attributes they carry.
#pragma once

#include "fbx/FbxObject.h"

namespace fbx {

class FbxNode;
class FbxMesh;
class FbxSurfaceMaterial;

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
    // Returns mType unless a subclass overrides it; FbxNull and FbxSkeleton report fixed types.
    virtual EType GetAttributeType() const { return mType; }
    int GetNodeCount() const;
    FbxNode* GetNode(int i = 0) const;
    // The record's type word for attributes this layer keeps only as properties ("Camera", "Light").
    std::string mTypeName;
    // Subclass constructors set this; a plain FbxNodeAttribute stays eUnknown.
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

class FbxNode : public FbxObject {
    FBX_CLASS_BASE(FbxNode)
    enum EPivotSet { eSourcePivot, eDestinationPivot };
    enum EPivotState { ePivotActive, ePivotReference };

    bool AddChild(FbxNode* child);
    FbxNode* RemoveChild(FbxNode* child);
    int GetChildCount(bool recursive = false) const;
    // Out-of-range indices return null instead of failing.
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

    // Both pivot sets read and write the same property, so the EPivotSet argument has no effect.
    // Converting to FbxDouble3 drops v's w.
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
    // Stored as a plain int; GetRotationOrder maps values outside 0..6 back to eEulerXYZ.
    void SetRotationOrder(EPivotSet, EFbxRotationOrder o) { RotationOrder.Set(static_cast<int>(o)); }
    EFbxRotationOrder GetRotationOrder(EPivotSet) const;
    void SetRotationActive(bool v) { RotationActive.Set(v); }
    bool GetRotationActive() const { return RotationActive.Get(); }
    void SetUseRotationSpaceForLimitOnly(EPivotSet, bool v) { RotationSpaceForLimitOnly.Set(v); }
    bool GetUseRotationSpaceForLimitOnly(EPivotSet) const { return RotationSpaceForLimitOnly.Get(); }
    // Whether the rotation order and the pre- and post-rotation turn the node: only while rotation is
    // active, and not when that rotation space is kept for the rotation limits alone.
    bool rotationSpaceTurns() const { return RotationActive.Get() && !RotationSpaceForLimitOnly.Get(); }
    void SetGeometricTranslation(EPivotSet, const FbxVector4& v) { GeometricTranslation.Set(FbxDouble3(v)); }
    FbxVector4 GetGeometricTranslation(EPivotSet) const;
    void SetGeometricRotation(EPivotSet, const FbxVector4& v) { GeometricRotation.Set(FbxDouble3(v)); }
    FbxVector4 GetGeometricRotation(EPivotSet) const;
    void SetGeometricScaling(EPivotSet, const FbxVector4& v) { GeometricScaling.Set(FbxDouble3(v)); }
    FbxVector4 GetGeometricScaling(EPivotSet) const;
    enum EInheritType : int { eInheritRrSs, eInheritRSrs, eInheritRrs };
    void SetTransformationInheritType(EInheritType t) { InheritType.Set(static_cast<int>(t)); }
    // The stored int is cast without a range check.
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

    // Bound by name in the constructor's property table. Lcl Scaling defaults to one and the other
    // two to zero.
    FbxPropertyT<FbxDouble3> LclTranslation, LclRotation, LclScaling;
    FbxPropertyT<FbxDouble> Visibility;
    FbxPropertyT<FbxBool> VisibilityInheritance;
    FbxPropertyT<int> QuaternionInterpolate;
    FbxPropertyT<FbxDouble3> RotationOffset, RotationPivot, ScalingOffset, ScalingPivot;
    FbxPropertyT<FbxBool> TranslationActive;
    FbxPropertyT<int> RotationOrder;
    FbxPropertyT<FbxBool> RotationSpaceForLimitOnly;
    FbxPropertyT<FbxDouble3> PreRotation, PostRotation;
    FbxPropertyT<FbxBool> RotationActive;
    FbxPropertyT<int> InheritType;
    FbxPropertyT<FbxBool> ScalingActive;
    FbxPropertyT<FbxDouble3> GeometricTranslation, GeometricRotation, GeometricScaling;
    // Selects the attribute that GetNodeAttribute and the typed getters return. It is -1 only
    // while no attribute has been connected.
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
    // Set and cleared only by the connection hooks, so it follows the latest parent connection.
    FbxNode* mParent = nullptr;
    // Kept in connection order, and indexed by GetChild and by the recursive count.
    std::vector<FbxNode*> mChildren;
    std::vector<FbxNodeAttribute*> mAttributes;
    std::vector<FbxSurfaceMaterial*> mMaterials;
};

} // namespace fbx
