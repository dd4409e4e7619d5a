/*
 * Helpers for strings, time, vectors, quaternions, affine matrices and dual quaternions. FbxTime
 * converts between a tick count (kSecond ticks per second) and frames at a rate from GetFrameRate.
 * GetFrameRate reads the file-scope gGlobalMode and gCustomRate, which only SetGlobalTimeMode
 * writes. FbxAMatrix keeps four columns in mData, with column c in mData[c], row r in mData[c][r],
 * and the translation in mData[3]. SetTRS, FbxEulerToMatrix and FbxTranslationMatrix build
 * matrices. GetT, GetS, GetQ, GetR and FbxMatrixToEuler take them apart, returning angles in
 * degrees.
 */
#include "fbx/FbxTypes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace fbx {

namespace {
// Converts degrees to radians; every Euler angle given to or returned by this file is in degrees.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// Used when a caller asks for eDefaultMode; it starts at 30 fps.
FbxTime::EMode gGlobalMode = FbxTime::eFrames30;
// Rate for eCustom; it keeps its last positive value even after the global mode is switched away
// from eCustom.
double gCustomRate = 30.0;
} // namespace

// Casting each byte to unsigned char before toupper keeps bytes above 127 from being passed as
// negative values, which toupper does not accept.
FbxString FbxString::Upper() const {
    std::string s = mStr;
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return FbxString(s);
}

// Seconds are scaled to ticks and rounded to the nearest tick, with halves rounded away from zero,
// so fractional ticks are not silently truncated.
void FbxTime::SetSecondDouble(double s) {
    mTime = static_cast<FbxLongLong>(std::llround(s * kSecond));
}

// eDefaultMode resolves through the global mode, for example to 25 when the global mode is ePAL.
// It recurses at most once, and gives 30 when the global mode is itself eDefaultMode. Drop-frame
// and full-frame variants share a rate, and any value not listed also gives 30.
double FbxTime::GetFrameRate(EMode mode) {
    switch (mode) {
    case eDefaultMode:
        return gGlobalMode == eDefaultMode ? 30.0 : GetFrameRate(gGlobalMode);
    case eFrames120:
        return 120.0;
    case eFrames100:
        return 100.0;
    case eFrames60:
        return 60.0;
    case eFrames50:
        return 50.0;
    case eFrames48:
        return 48.0;
    case eFrames30:
    case eFrames30Drop:
        return 30.0;
    case eNTSCDropFrame:
    case eNTSCFullFrame:
        return 30000.0 / 1001.0;
    case ePAL:
        return 25.0;
    case eFrames24:
        return 24.0;
    case eFrames1000:
        return 1000.0;
    case eFilmFullFrame:
        return 24000.0 / 1001.0;
    case eCustom:
        return gCustomRate;
    case eFrames96:
        return 96.0;
    case eFrames72:
        return 72.0;
    case eFrames59dot94:
        return 60000.0 / 1001.0;
    case eFrames119dot88:
        return 120000.0 / 1001.0;
    default:
        return 30.0;
    }
}

// The custom rate changes only when the mode is eCustom and the rate is positive. A zero or
// negative rate still switches the mode to eCustom but keeps the old rate.
void FbxTime::SetGlobalTimeMode(EMode mode, double customRate) {
    gGlobalMode = mode;
    if (mode == eCustom && customRate > 0)
        gCustomRate = customRate;
}

FbxTime::EMode FbxTime::GetGlobalTimeMode() {
    return gGlobalMode;
}

// When a frame spans a whole number of ticks, exact integer division avoids floating error on
// large tick counts. Otherwise the double quotient is used. Both paths truncate toward zero, so a
// time just under one frame, or a negative fraction of a frame, counts as frame 0.
FbxLongLong FbxTime::GetFrameCount(EMode mode) const {
    double rate = GetFrameRate(mode);
    double perFrame = static_cast<double>(kSecond) / rate;
    double whole = std::floor(perFrame);
    if (whole == perFrame)
        return mTime / static_cast<FbxLongLong>(whole);
    return static_cast<FbxLongLong>(static_cast<double>(mTime) / perFrame);
}

// The frame's start time is rounded to the nearest tick rather than truncated.
void FbxTime::SetFrame(FbxLongLong frame, EMode mode) {
    double perFrame = static_cast<double>(kSecond) / GetFrameRate(mode);
    mTime = static_cast<FbxLongLong>(std::llround(static_cast<double>(frame) * perFrame));
}

// ---------------------------------------------------------------- FbxVector4

FbxVector4 FbxVector4::operator+(const FbxVector4& o) const {
    // All four components take part, including w, in this and in the other arithmetic operators.
    return FbxVector4(mData[0] + o[0], mData[1] + o[1], mData[2] + o[2], mData[3] + o[3]);
}
FbxVector4 FbxVector4::operator-(const FbxVector4& o) const {
    return FbxVector4(mData[0] - o[0], mData[1] - o[1], mData[2] - o[2], mData[3] - o[3]);
}
FbxVector4 FbxVector4::operator*(double s) const {
    return FbxVector4(mData[0] * s, mData[1] * s, mData[2] * s, mData[3] * s);
}
FbxVector4 FbxVector4::operator/(double s) const {
    return FbxVector4(mData[0] / s, mData[1] / s, mData[2] / s, mData[3] / s);
}
FbxVector4& FbxVector4::operator+=(const FbxVector4& o) {
    return *this = *this + o;
}
FbxVector4& FbxVector4::operator-=(const FbxVector4& o) {
    return *this = *this - o;
}
FbxVector4& FbxVector4::operator*=(double s) {
    return *this = *this * s;
}
FbxVector4& FbxVector4::operator/=(double s) {
    return *this = *this / s;
}
// Exact comparison with no tolerance, so values reached by different float paths can compare
// unequal.
bool FbxVector4::operator==(const FbxVector4& o) const {
    return mData[0] == o[0] && mData[1] == o[1] && mData[2] == o[2] && mData[3] == o[3];
}
// Only x, y and z take part; w is ignored here, and so also in Length.
double FbxVector4::DotProduct(const FbxVector4& o) const {
    return mData[0] * o[0] + mData[1] * o[1] + mData[2] * o[2];
}
// The result is a direction, so its w is 0 whatever the inputs' w.
FbxVector4 FbxVector4::CrossProduct(const FbxVector4& o) const {
    return FbxVector4(mData[1] * o[2] - mData[2] * o[1], mData[2] * o[0] - mData[0] * o[2],
                      mData[0] * o[1] - mData[1] * o[0], 0.0);
}
double FbxVector4::Length() const {
    return std::sqrt(DotProduct(*this));
}

// ---------------------------------------------------------------- FbxQuaternion

double FbxQuaternion::DotProduct(const FbxQuaternion& o) const {
    return mData[0] * o[0] + mData[1] * o[1] + mData[2] * o[2] + mData[3] * o[3];
}
// Hamilton product with components stored as (x, y, z, w), w last; a*b applies b's rotation first,
// then a's.
FbxQuaternion FbxQuaternion::operator*(const FbxQuaternion& o) const {
    const double ax = mData[0], ay = mData[1], az = mData[2], aw = mData[3];
    const double bx = o[0], by = o[1], bz = o[2], bw = o[3];
    return FbxQuaternion(aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                         aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
}
FbxQuaternion FbxQuaternion::operator*(double s) const {
    return FbxQuaternion(mData[0] * s, mData[1] * s, mData[2] * s, mData[3] * s);
}
FbxQuaternion FbxQuaternion::operator+(const FbxQuaternion& o) const {
    return FbxQuaternion(mData[0] + o[0], mData[1] + o[1], mData[2] + o[2], mData[3] + o[3]);
}
FbxQuaternion FbxQuaternion::operator-(const FbxQuaternion& o) const {
    return FbxQuaternion(mData[0] - o[0], mData[1] - o[1], mData[2] - o[2], mData[3] - o[3]);
}
FbxQuaternion& FbxQuaternion::operator+=(const FbxQuaternion& o) {
    return *this = *this + o;
}
FbxQuaternion& FbxQuaternion::operator-=(const FbxQuaternion& o) {
    return *this = *this - o;
}
double FbxQuaternion::Length() const {
    return std::sqrt(DotProduct(*this));
}
// A zero quaternion is left unchanged instead of dividing by zero.
void FbxQuaternion::Normalize() {
    double l = Length();
    if (l > 0)
        *this = *this * (1.0 / l);
}

// ---------------------------------------------------------------- FbxAMatrix

FbxAMatrix::FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    SetTRS(t, r, s);
}

void FbxAMatrix::SetIdentity() {
    *this = FbxAMatrix();
}

// Points are scaled first, then rotated by Euler XYZ degrees (x first), then translated, because
// the product is column-major T*R*S.
void FbxAMatrix::SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    *this = FbxTranslationMatrix(t) * FbxEulerToMatrix(r, eEulerXYZ) * FbxScalingMatrix(s);
}

// Only the translation column is replaced and its w is forced to 1; rotation and scale stay as
// they were.
void FbxAMatrix::SetT(const FbxVector4& t) {
    mData[3] = FbxVector4(t[0], t[1], t[2], 1.0);
}

// Overwrites the three linear columns with the rotation of q, dropping any scale while keeping the
// translation. q is not normalized here, so a non-unit q gives a matrix that is not a pure
// rotation.
void FbxAMatrix::SetQ(const FbxQuaternion& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    FbxAMatrix m;
    m.mData[0] = FbxVector4(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0);
    m.mData[1] = FbxVector4(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0);
    m.mData[2] = FbxVector4(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0);
    for (int c = 0; c < 3; ++c)
        mData[c] = m.mData[c];
}

FbxVector4 FbxAMatrix::GetT() const {
    return FbxVector4(mData[3][0], mData[3][1], mData[3][2], 1.0);
}

// Scales are the lengths of the three linear columns. A negative determinant negates all three,
// which puts the mirror on every axis: diag(2,3,-1) gives lengths (2,3,1), determinant -6, and so
// returns (-2,-3,-1).
FbxVector4 FbxAMatrix::GetS() const {
    FbxVector4 s(FbxVector4(mData[0][0], mData[0][1], mData[0][2], 0).Length(),
                 FbxVector4(mData[1][0], mData[1][1], mData[1][2], 0).Length(),
                 FbxVector4(mData[2][0], mData[2][1], mData[2][2], 0).Length(), 1.0);
    if (Determinant() < 0)
        s = FbxVector4(-s[0], -s[1], -s[2], 1.0);
    return s;
}

// Each column is divided by its signed scale from GetS, which leaves a proper rotation even for
// mirrored matrices; a zero-scale column becomes zeros. The branch chosen has the largest of trace
// or diagonal entry, which keeps k away from zero. For the identity, trace 3 gives k 0.25 and q
// (0,0,0,1).
FbxQuaternion FbxAMatrix::GetQ() const {
    FbxVector4 s = GetS();
    double m[3][3]; // m[row][col]
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[r][c] = s[c] != 0 ? mData[c][r] / s[c] : 0.0;
    double trace = m[0][0] + m[1][1] + m[2][2];
    FbxQuaternion q;
    if (trace > 0) {
        double k = 0.5 / std::sqrt(trace + 1.0);
        q = FbxQuaternion((m[2][1] - m[1][2]) * k, (m[0][2] - m[2][0]) * k, (m[1][0] - m[0][1]) * k,
                          0.25 / k);
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        double k = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
        q = FbxQuaternion(0.25 * k, (m[0][1] + m[1][0]) / k, (m[0][2] + m[2][0]) / k,
                          (m[2][1] - m[1][2]) / k);
    } else if (m[1][1] > m[2][2]) {
        double k = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
        q = FbxQuaternion((m[0][1] + m[1][0]) / k, 0.25 * k, (m[1][2] + m[2][1]) / k,
                          (m[0][2] - m[2][0]) / k);
    } else {
        double k = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
        q = FbxQuaternion((m[0][2] + m[2][0]) / k, (m[1][2] + m[2][1]) / k, 0.25 * k,
                          (m[1][0] - m[0][1]) / k);
    }
    q.Normalize();
    return q;
}

FbxVector4 FbxAMatrix::GetR() const {
    // R = Rz * Ry * Rx; element (row 2, col 0) = -sin(y).
    FbxVector4 s = GetS();
    auto e = [&](int r, int c) { return s[c] != 0 ? mData[c][r] / s[c] : 0.0; };
    // Clamping keeps asin defined when rounding pushes the entry slightly past ±1.
    double sy = -e(2, 0);
    sy = std::max(-1.0, std::min(1.0, sy));
    double x, y, z;
    y = std::asin(sy);
    if (std::fabs(sy) < 0.9999999) {
        x = std::atan2(e(2, 1), e(2, 2));
        z = std::atan2(e(1, 0), e(0, 0));
    } else {
        // Gimbal lock (y = +-90 degrees): only x - z (or x + z) is defined; z is taken as 0.
        z = 0;
        x = sy > 0 ? std::atan2(e(0, 1), e(0, 2)) : std::atan2(-e(0, 1), -e(0, 2));
    }
    // Angles are returned in degrees with w 0; the identity gives (0,0,0).
    return FbxVector4(x / kDegToRad, y / kDegToRad, z / kDegToRad, 0.0);
}

// Determinant of the 3x3 linear part only; the translation does not affect it.
double FbxAMatrix::Determinant() const {
    const FbxVector4 &a = mData[0], &b = mData[1], &c = mData[2];
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) +
           c[0] * (a[1] * b[2] - a[2] * b[1]);
}

// A singular linear part returns a matrix with zero linear part and zero translation, not an
// error. Otherwise the translation becomes -inverse*t, so a pure translation by (5,0,0) inverts to
// (-5,0,0).
FbxAMatrix FbxAMatrix::Inverse() const {
    // Inverse of the 3x3 linear part by cofactors, then of the translation.
    double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = mData[c][r];
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    FbxAMatrix out;
    if (det == 0.0) {
        for (int c = 0; c < 4; ++c)
            out.mData[c] = FbxVector4(0, 0, 0, c == 3 ? 1.0 : 0.0);
        return out;
    }
    double inv = 1.0 / det;
    double i[3][3];
    i[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
    i[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    i[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    i[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
    i[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    i[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    i[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
    i[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    i[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    for (int c = 0; c < 3; ++c)
        out.mData[c] = FbxVector4(i[0][c], i[1][c], i[2][c], 0.0);
    const FbxVector4& t = mData[3];
    out.mData[3] = FbxVector4(-(i[0][0] * t[0] + i[0][1] * t[1] + i[0][2] * t[2]),
                              -(i[1][0] * t[0] + i[1][1] * t[1] + i[1][2] * t[2]),
                              -(i[2][0] * t[0] + i[2][1] * t[1] + i[2][2] * t[2]), 1.0);
    return out;
}

// Swaps all sixteen entries, so an affine matrix's translation column moves into its last row.
FbxAMatrix FbxAMatrix::Transpose() const {
    FbxAMatrix out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.mData[c][r] = mData[r][c];
    return out;
}

// Applies the linear part and always adds the translation, whatever v's w is; w is passed through.
// With translation (5,0,0), (1,2,3,0) becomes (6,2,3,0).
FbxVector4 FbxAMatrix::MultT(const FbxVector4& v) const {
    FbxVector4 out;
    for (int r = 0; r < 3; ++r)
        out[r] = mData[0][r] * v[0] + mData[1][r] * v[1] + mData[2][r] * v[2] + mData[3][r];
    out[3] = v[3];
    return out;
}

// Like MultT but without the translation, so (1,2,3,0) stays (1,2,3,0) under a pure translation.
FbxVector4 FbxAMatrix::MultR(const FbxVector4& v) const {
    FbxVector4 out;
    for (int r = 0; r < 3; ++r)
        out[r] = mData[0][r] * v[0] + mData[1][r] * v[1] + mData[2][r] * v[2];
    out[3] = v[3];
    return out;
}

// Column c of the result is this matrix times column c of o, so for (A*B)*p, B acts on p first.
FbxAMatrix FbxAMatrix::operator*(const FbxAMatrix& o) const {
    FbxAMatrix out;
    const double *a0 = mData[0].mData, *a1 = mData[1].mData, *a2 = mData[2].mData, *a3 = mData[3].mData;
    for (int c = 0; c < 4; ++c) {
        const double* b = o.mData[c].mData;
        double* column = out.mData[c].mData;
        for (int r = 0; r < 4; ++r)
            column[r] = a0[r] * b[0] + a1[r] * b[1] + a2[r] * b[2] + a3[r] * b[3];
    }
    return out;
}

FbxAMatrix FbxAMatrix::operator*(double s) const {
    FbxAMatrix out = *this;
    out *= s;
    return out;
}

// Scales all sixteen entries, including column 3's w.
FbxAMatrix& FbxAMatrix::operator*=(double s) {
    for (auto& c : mData)
        c *= s;
    return *this;
}

FbxAMatrix& FbxAMatrix::operator+=(const FbxAMatrix& o) {
    for (int c = 0; c < 4; ++c)
        mData[c] += o.mData[c];
    return *this;
}

bool FbxAMatrix::operator==(const FbxAMatrix& o) const {
    for (int c = 0; c < 4; ++c)
        if (mData[c] != o.mData[c])
            return false;
    return true;
}

FbxAMatrix FbxTranslationMatrix(const FbxVector4& t) {
    FbxAMatrix m;
    m.SetT(t);
    return m;
}

// Only the three diagonal entries are set; s[3] is ignored.
FbxAMatrix FbxScalingMatrix(const FbxVector4& s) {
    FbxAMatrix m;
    m.mData[0][0] = s[0];
    m.mData[1][1] = s[1];
    m.mData[2][2] = s[2];
    return m;
}

// axis(a) turns about axis a using the next two axes cyclically, so 90 degrees about Z sends +X to
// +Y. For each order, the first letter's axis is applied first. XYZ and any unlisted order take
// the default z*y*x. All-zero angles return the identity without trigonometry.
FbxAMatrix FbxEulerToMatrix(const FbxVector4& deg, EFbxRotationOrder order) {
    auto axis = [&](int a) {
        double r = deg[a] * kDegToRad, c = std::cos(r), s = std::sin(r);
        FbxAMatrix m;
        int i = (a + 1) % 3, j = (a + 2) % 3;
        m.mData[i][i] = c;
        m.mData[j][i] = -s;
        m.mData[i][j] = s;
        m.mData[j][j] = c;
        return m;
    };
    if (deg[0] == 0 && deg[1] == 0 && deg[2] == 0)
        return FbxAMatrix();
    FbxAMatrix x = axis(0), y = axis(1), z = axis(2);
    switch (order) {
    case eEulerXZY:
        return y * z * x;
    case eEulerYZX:
        return x * z * y;
    case eEulerYXZ:
        return z * x * y;
    case eEulerZXY:
        return y * x * z;
    case eEulerZYX:
        return x * y * z;
    default:
        return z * y * x;
    }
}

FbxVector4 FbxMatrixToEuler(const FbxAMatrix& m, EFbxRotationOrder order) {
    // The axes in the order they apply: M = Rk * Rj * Ri. Cyclic orders (XYZ, YZX, ZXY) have sign +1.
    static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    // Orders outside eEulerXYZ..eEulerZYX fall back to XYZ; the rows of kAxes follow the same
    // order as the cases in FbxEulerToMatrix.
    const int* a = kAxes[order >= eEulerXYZ && order <= eEulerZYX ? order : eEulerXYZ];
    const int i = a[0], j = a[1], k = a[2];
    // The sign is +1 when j follows i cyclically: XYZ gives (1-0+3)%3 = 1 and so +1, while XZY
    // gives (2-0+3)%3 = 2 and so -1.
    const double s = (j - i + 3) % 3 == 1 ? 1.0 : -1.0;
    const double sinB = std::max(-1.0, std::min(1.0, -s * m.Get(k, i)));
    double angle[3];
    angle[j] = std::asin(sinB);
    if (std::fabs(sinB) < 0.9999999) {
        angle[i] = std::atan2(s * m.Get(k, j), m.Get(k, k));
        angle[k] = std::atan2(s * m.Get(j, i), m.Get(i, i));
    } else {
        // Gimbal lock: the first and last axes coincide; all of the turn goes to the first.
        angle[k] = 0;
        // The matrix's turn about the middle axis is undone, leaving a turn about the first axis
        // alone, and its angle is read from the two axes perpendicular to that first axis.
        FbxVector4 only;
        only[j] = -angle[j] / kDegToRad;
        const FbxAMatrix n = FbxEulerToMatrix(only, eEulerXYZ) * m;
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        angle[i] = std::atan2(n.Get(i2, i1), n.Get(i1, i1));
    }
    return FbxVector4(angle[0] / kDegToRad, angle[1] / kDegToRad, angle[2] / kDegToRad, 0.0);
}

// ---------------------------------------------------------------- FbxDualQuaternion

FbxDualQuaternion::FbxDualQuaternion(const FbxQuaternion& r, const FbxVector4& t) : mQReal(r) {
    FbxQuaternion tq(t[0], t[1], t[2], 0.0);
    mQDual = (tq * r) * 0.5;
}
FbxDualQuaternion FbxDualQuaternion::operator*(double s) const {
    return {mQReal * s, mQDual * s};
}
FbxDualQuaternion FbxDualQuaternion::operator+(const FbxDualQuaternion& o) const {
    return {mQReal + o.mQReal, mQDual + o.mQDual};
}
FbxDualQuaternion FbxDualQuaternion::operator-(const FbxDualQuaternion& o) const {
    return {mQReal - o.mQReal, mQDual - o.mQDual};
}
FbxDualQuaternion& FbxDualQuaternion::operator+=(const FbxDualQuaternion& o) {
    return *this = *this + o;
}
FbxDualQuaternion& FbxDualQuaternion::operator-=(const FbxDualQuaternion& o) {
    return *this = *this - o;
}
// Both parts are divided by the real part's length so that Deform sees a unit rotation. A zero
// real part is left unchanged.
void FbxDualQuaternion::Normalize() {
    double l = mQReal.Length();
    if (l == 0)
        return;
    mQReal = mQReal * (1.0 / l);
    mQDual = mQDual * (1.0 / l);
}
// Rotates p by real*p*conj(real), then adds 2*dual*conj(real). For a unit real part this gives
// back the translation from the constructor, e.g. (1,2,3). p's w is kept.
FbxVector4 FbxDualQuaternion::Deform(const FbxVector4& p) const {
    FbxQuaternion pq(p[0], p[1], p[2], 0.0);
    FbxQuaternion rotated = mQReal * pq * mQReal.Conjugate();
    FbxQuaternion t = (mQDual * mQReal.Conjugate()) * 2.0;
    return FbxVector4(rotated[0] + t[0], rotated[1] + t[1], rotated[2] + t[2], p[3]);
}

} // namespace fbx
