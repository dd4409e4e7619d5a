/*
 * Holds the scene-wide axis system, unit and timeline settings as typed properties of one object,
 * and converts between those properties and FbxAxisSystem and FbxSystemUnit values. An
 * FbxAxisSystem is six integers: the axis index (0 to 2) and sign of the up, front and coordinate
 * axes. They are derived from an enum triple by the constructor, or taken as they are by FromAxes.
 * FbxGlobalSettings stores those six integers and one unit scale factor. Its getters rebuild
 * values from them and fall back to defaults when the stored data is unusable.
 */
#include "fbx/FbxScene.h"

#include <cmath>

namespace fbx {

FBX_CLASS_IMPL(FbxGlobalSettings, FbxObject)

namespace {
// Black, the default AmbientColor of every settings object.
const FbxDouble3 kZero(0, 0, 0);
}

const FbxSystemUnit::ConversionOptions FbxSystemUnit::DefaultConversionOptions{};
// Scale factors are centimetres per unit with a multiplier of 1, so cm is 1.0 and every conversion
// factor is a ratio of these numbers; for example, m to cm is 100 / 1 = 100.
const FbxSystemUnit FbxSystemUnit::mm(0.1), FbxSystemUnit::dm(10.0), FbxSystemUnit::cm(1.0),
    FbxSystemUnit::m(100.0), FbxSystemUnit::km(100000.0), FbxSystemUnit::Inch(2.54),
    FbxSystemUnit::Foot(30.48), FbxSystemUnit::Mile(160934.4), FbxSystemUnit::Yard(91.44);

// Turns the enum triple into signed axis indices. The handedness argument only decides the sign of
// the coordinate axis, whose index is fixed once up and front are.
FbxAxisSystem::FbxAxisSystem(EUpVector up, EFrontVector front, ECoordSystem coord) {
    int u = static_cast<int>(up);
    mUpSign = u < 0 ? -1 : 1;
    // The enum values start at 1 so that a negated value can carry the sign. Taking |u| - 1 maps
    // X, Y and Z to the indices 0, 1 and 2.
    mUp = (u < 0 ? -u : u) - 1;
    int f = static_cast<int>(front);
    mFrontSign = f < 0 ? -1 : 1;
    int parity = f < 0 ? -f : f;
    // Collects the two axes other than up, in ascending order. The parity picks one of them: even
    // takes the lower, odd the higher. For Y up the others are {0, 2}, so eParityOdd gives Z.
    int others[2], k = 0;
    for (int a = 0; a < 3; ++a)
        if (a != mUp)
            others[k++] = a;
    mFront = others[parity == eParityEven ? 0 : 1];
    // The three indices sum to 0 + 1 + 2 = 3, so the coordinate axis is the one left over.
    mCoord = 3 - mUp - mFront;
    // Right-handed: coord = up x front; left-handed: the opposite.
    FbxVector4 uv(0, 0, 0, 0), fv(0, 0, 0, 0);
    uv[mUp] = mUpSign;
    fv[mFront] = mFrontSign;
    FbxVector4 c = uv.CrossProduct(fv);
    // Worked case for Y up and +Z front: (0,1,0) x (0,0,1) = (1,0,0), so right-handed keeps +X and
    // left-handed (DirectX) flips it to -X.
    mCoordSign = c[mCoord] > 0 ? 1 : -1;
    if (coord == eLeftHanded)
        mCoordSign = -mCoordSign;
}

// Takes indices and signs as stored in the global settings, without deriving them from enums. The
// coordinate sign is kept as given, so either handedness can result.
FbxAxisSystem FbxAxisSystem::FromAxes(int up, int upSign, int front, int frontSign, int coord,
                                      int coordSign) {
    FbxAxisSystem a;
    // An index outside 0..2 is replaced by the default for that slot (up 1, front 2, coord 0).
    auto clampAxis = [](int v, int def) { return v >= 0 && v <= 2 ? v : def; };
    a.mUp = clampAxis(up, 1);
    a.mFront = clampAxis(front, 2);
    a.mCoord = clampAxis(coord, 0);
    // Two slots naming the same axis cannot form a basis. The whole system then falls back to the
    // default (Y up, +Z front, +X coord) rather than keeping the parts that were valid.
    if (a.mUp == a.mFront || a.mUp == a.mCoord || a.mFront == a.mCoord)
        return FbxAxisSystem();
    // Any negative number becomes -1, and zero or a positive number becomes +1.
    a.mUpSign = upSign < 0 ? -1 : 1;
    a.mFrontSign = frontSign < 0 ? -1 : 1;
    a.mCoordSign = coordSign < 0 ? -1 : 1;
    return a;
}

// The returned enum is always positive; the direction is reported only through sign.
FbxAxisSystem::EUpVector FbxAxisSystem::GetUpVector(int& sign) const {
    sign = mUpSign;
    return static_cast<EUpVector>(mUp + 1);
}

FbxAxisSystem::EFrontVector FbxAxisSystem::GetFrontVector(int& sign) const {
    sign = mFrontSign;
    // The lower of the two non-up axes counts as even. It is Y (1) when X is up, and X (0)
    // otherwise, matching the constructor's choice.
    int first = mUp == 0 ? 1 : 0;
    return mFront == first ? eParityEven : eParityOdd;
}

// Recomputes up x front and compares it with the stored coordinate sign. Agreement means
// right-handed, so systems built by FromAxes are classified the same way as those from the
// constructor.
FbxAxisSystem::ECoordSystem FbxAxisSystem::GetCoorSystem() const {
    FbxVector4 uv(0, 0, 0, 0), fv(0, 0, 0, 0);
    uv[mUp] = mUpSign;
    fv[mFront] = mFrontSign;
    FbxVector4 c = uv.CrossProduct(fv);
    return c[mCoord] * mCoordSign > 0 ? eRightHanded : eLeftHanded;
}

void FbxAxisSystem::GetMatrix(FbxAMatrix& m) const {
    m.SetIdentity();
    // Clears the first three vectors, including the diagonal 1 that SetIdentity put there. The
    // fourth keeps (0,0,0,1), so the matrix has no translation.
    for (int c = 0; c < 3; ++c)
        m[c] = FbxVector4(0, 0, 0, 0);
    // Each vector gets one nonzero entry, the signed axis. For DirectX this gives m[0] =
    // (-1,0,0,0), with up and front unchanged.
    m[0][mCoord] = mCoordSign;
    m[1][mUp] = mUpSign;
    m[2][mFront] = mFrontSign;
}

void FbxAxisSystem::axes(int& up, int& upSign, int& front, int& frontSign, int& coord, int& coordSign) const {
    up = mUp, upSign = mUpSign, front = mFront, frontSign = mFrontSign, coord = mCoord,
    coordSign = mCoordSign;
}

// Compares all six fields, so systems with the same axes and any different sign are unequal.
bool FbxAxisSystem::operator==(const FbxAxisSystem& o) const {
    return mUp == o.mUp && mUpSign == o.mUpSign && mFront == o.mFront && mFrontSign == o.mFrontSign &&
           mCoord == o.mCoord && mCoordSign == o.mCoordSign;
}

// Z up and -Y front give (0,0,1) x (0,-1,0) = (1,0,0), so the coordinate axis is +X. Max is built
// from the same arguments and equals MayaZUp. MayaYUp, Motionbuilder and OpenGL equal the default
// system, and DirectX equals Lightwave.
const FbxAxisSystem FbxAxisSystem::MayaZUp(eZAxis, static_cast<EFrontVector>(-eParityOdd), eRightHanded);
const FbxAxisSystem FbxAxisSystem::MayaYUp(eYAxis, eParityOdd, eRightHanded);
const FbxAxisSystem FbxAxisSystem::Max(eZAxis, static_cast<EFrontVector>(-eParityOdd), eRightHanded);
const FbxAxisSystem FbxAxisSystem::Motionbuilder(eYAxis, eParityOdd, eRightHanded);
const FbxAxisSystem FbxAxisSystem::OpenGL(eYAxis, eParityOdd, eRightHanded);
const FbxAxisSystem FbxAxisSystem::DirectX(eYAxis, eParityOdd, eLeftHanded);
const FbxAxisSystem FbxAxisSystem::Lightwave(eYAxis, eParityOdd, eLeftHanded);

FbxGlobalSettings::FbxGlobalSettings(FbxManager* m, const char* n) : FbxObject(m, n) {
    // The function-local static builds the property table once and shares it across all instances.
    // The axis defaults (1, 2, 0, all signs +1) match the default FbxAxisSystem, the unit defaults
    // to 1.0 (centimetres), and the time span defaults to 0 to one second.
    static const FbxClassProperties<FbxGlobalSettings> properties = {
        FbxClassPropertyOf<&FbxGlobalSettings::UpAxis>("UpAxis", "int", 1, "Integer"),
        FbxClassPropertyOf<&FbxGlobalSettings::UpAxisSign>("UpAxisSign", "int", 1, "Integer"),
        FbxClassPropertyOf<&FbxGlobalSettings::FrontAxis>("FrontAxis", "int", 2, "Integer"),
        FbxClassPropertyOf<&FbxGlobalSettings::FrontAxisSign>("FrontAxisSign", "int", 1, "Integer"),
        FbxClassPropertyOf<&FbxGlobalSettings::CoordAxis>("CoordAxis", "int", 0, "Integer"),
        FbxClassPropertyOf<&FbxGlobalSettings::CoordAxisSign>("CoordAxisSign", "int", 1, "Integer"),
        FbxClassPropertyOf<&FbxGlobalSettings::OriginalUpAxis>("OriginalUpAxis", "int", -1, "Integer"),
        FbxClassPropertyOf<&FbxGlobalSettings::OriginalUpAxisSign>("OriginalUpAxisSign", "int", 1, "Integer"),
        FbxClassPropertyOf<&FbxGlobalSettings::UnitScaleFactor>("UnitScaleFactor", "double", 1.0, "Number"),
        FbxClassPropertyOf<&FbxGlobalSettings::OriginalUnitScaleFactor>("OriginalUnitScaleFactor", "double",
                                                                        1.0, "Number"),
        FbxClassPropertyOf<&FbxGlobalSettings::AmbientColor>("AmbientColor", "ColorRGB", kZero, "Color"),
        FbxClassPropertyOf<&FbxGlobalSettings::DefaultCamera>("DefaultCamera", "KString",
                                                              FbxString("Producer Perspective")),
        FbxClassPropertyOf<&FbxGlobalSettings::TimeMode>("TimeMode", "enum", 0),
        FbxClassPropertyOf<&FbxGlobalSettings::TimeProtocol>("TimeProtocol", "enum", 2),
        FbxClassPropertyOf<&FbxGlobalSettings::SnapOnFrameMode>("SnapOnFrameMode", "enum", 0),
        FbxClassPropertyOf<&FbxGlobalSettings::TimeSpanStart>("TimeSpanStart", "KTime", FbxTime(0), "Time"),
        FbxClassPropertyOf<&FbxGlobalSettings::TimeSpanStop>("TimeSpanStop", "KTime",
                                                             FbxTime(FbxTime::kSecond), "Time"),
        FbxClassPropertyOf<&FbxGlobalSettings::CustomFrameRate>("CustomFrameRate", "double", -1.0, "Number"),
    };
    // Creates this object's properties from the shared table, so the property members are usable
    // once construction ends.
    addClassProperties(*this, properties);
}

void FbxGlobalSettings::SetAxisSystem(const FbxAxisSystem& a) {
    int u, us, f, fs, c, cs;
    a.axes(u, us, f, fs, c, cs);
    UpAxis.Set(u), UpAxisSign.Set(us), FrontAxis.Set(f), FrontAxisSign.Set(fs), CoordAxis.Set(c),
        CoordAxisSign.Set(cs);
}

// Goes through FromAxes, so stored values outside 0..2 or with repeated axes give the default
// system. The vector indexing in GetCoorSystem and GetMatrix only ever sees indices 0 to 2.
FbxAxisSystem FbxGlobalSettings::GetAxisSystem() const {
    return FbxAxisSystem::FromAxes(UpAxis.Get(), UpAxisSign.Get(), FrontAxis.Get(), FrontAxisSign.Get(),
                                   CoordAxis.Get(), CoordAxisSign.Get());
}

void FbxGlobalSettings::SetSystemUnit(const FbxSystemUnit& u) {
    // Only the product is stored, so the multiplier is folded in. Setting FbxSystemUnit(2.54, 12)
    // stores 30.48, and GetSystemUnit then returns scale 30.48 with multiplier 1. That compares
    // unequal to the unit that was set but converts by the same factor.
    UnitScaleFactor.Set(u.GetScaleFactor() * u.GetMultiplier());
}

FbxSystemUnit FbxGlobalSettings::GetSystemUnit() const {
    double f = UnitScaleFactor.Get();
    // A zero, negative, NaN or infinite factor reads back as centimetres (1.0), which keeps
    // conversion factors finite and nonzero.
    return FbxSystemUnit(f > 0 && std::isfinite(f) ? f : 1.0);
}

void FbxGlobalSettings::SetTimelineDefaultTimeSpan(const FbxTimeSpan& s) {
    TimeSpanStart.Set(s.GetStart());
    TimeSpanStop.Set(s.GetStop());
}

// Writes both stored ends into s in one Set call.
void FbxGlobalSettings::GetTimelineDefaultTimeSpan(FbxTimeSpan& s) const {
    s.Set(TimeSpanStart.Get(), TimeSpanStop.Get());
}

} // namespace fbx
