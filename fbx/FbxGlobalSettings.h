// The document's axis system, unit and time settings.
#pragma once

#include "fbx/FbxObject.h"

namespace fbx {

class FbxAxisSystem {
  public:
    // The values start at 1 so that a negated value, as in MayaZUp, can carry the direction; 0
    // could not be negated.
    enum EUpVector : int { eXAxis = 1, eYAxis = 2, eZAxis = 3 };
    // Selects which of the two non-up axes, in ascending index order, is the front: even takes the
    // lower one, odd the higher.
    enum EFrontVector : int { eParityEven = 1, eParityOdd = 2 };
    enum ECoordSystem : int { eRightHanded = 0, eLeftHanded = 1 };
    // Resolves to Y up, +Z front and +X coordinate axis. These are the same values as the member
    // initializers, so both agree.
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
    // Axis indices use 0 for X, 1 for Y and 2 for Z, and each sign is always +1 or -1.
    int mUp = 1, mUpSign = 1, mFront = 2, mFrontSign = 1, mCoord = 0, mCoordSign = 1;
};

class FbxSystemUnit {
  public:
    // Every flag defaults to true. DefaultConversionOptions is a value-initialized instance, so it
    // has all flags set.
    struct ConversionOptions {
        bool mConvertRrsNodes = true;
        bool mConvertLimits = true;
        bool mConvertClusters = true;
        bool mConvertLightIntensity = true;
        bool mConvertPhotometricLProperties = true;
        bool mConvertCameraClipPlanes = true;
    };
    static const ConversionOptions DefaultConversionOptions;
    // scaleFactor is centimetres per unit, and the effective size of one unit is scaleFactor *
    // multiplier.
    explicit FbxSystemUnit(double scaleFactor = 1.0, double multiplier = 1.0)
        : mScale(scaleFactor), mMultiplier(multiplier) {}
    double GetScaleFactor() const { return mScale; }
    double GetMultiplier() const { return mMultiplier; }
    // Ratio of the effective sizes. For example, Inch to cm is 2.54 / 1 = 2.54, and cm to m is 1 /
    // 100 = 0.01.
    double GetConversionFactorTo(const FbxSystemUnit& target) const {
        return mScale * mMultiplier / (target.mScale * target.mMultiplier);
    }
    double GetConversionFactorFrom(const FbxSystemUnit& source) const {
        return source.GetConversionFactorTo(*this);
    }
    // Rescales the scene's transforms and animation (not its vertices) into this unit.
    void ConvertScene(FbxScene* scene, const ConversionOptions& options = DefaultConversionOptions) const;
    // Compares the two parts, not their product. FbxSystemUnit(100) is therefore unequal to
    // FbxSystemUnit(1, 100), even though the factor between them is 1.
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
    // Stored as a plain int; Get casts it back without checking the range.
    void SetTimeMode(FbxTime::EMode m) { TimeMode.Set(static_cast<int>(m)); }
    FbxTime::EMode GetTimeMode() const { return static_cast<FbxTime::EMode>(TimeMode.Get()); }
    // The axis indices and signs written by SetAxisSystem and read back through FromAxes by
    // GetAxisSystem.
    FbxPropertyT<int> UpAxis, UpAxisSign, FrontAxis, FrontAxisSign, CoordAxis, CoordAxisSign, OriginalUpAxis,
        OriginalUpAxisSign;
    // UnitScaleFactor holds scale times multiplier in centimetres, as written by SetSystemUnit.
    FbxPropertyT<FbxDouble> UnitScaleFactor, OriginalUnitScaleFactor, CustomFrameRate;
    FbxPropertyT<FbxDouble3> AmbientColor;
    FbxPropertyT<FbxString> DefaultCamera;
    FbxPropertyT<int> TimeMode, TimeProtocol, SnapOnFrameMode;
    FbxPropertyT<FbxTime> TimeSpanStart, TimeSpanStop;
};

} // namespace fbx
