// Value types of the FBX layer: strings, arrays, time, vectors, affine matrices, quaternions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fbx {

using FbxLongLong = long long;
using FbxULongLong = unsigned long long;
using FbxDouble = double;
using FbxFloat = float;
using FbxBool = bool;
using FbxInt = int;

// A wrapper over std::string. A null const char* counts as the empty string, both when
// constructing and when comparing, so FbxString() == nullptr is true.
class FbxString {
  public:
    FbxString() = default;
    FbxString(const char* s) : mStr(s ? s : "") {}
    FbxString(std::string s) : mStr(std::move(s)) {}
    const char* Buffer() const { return mStr.c_str(); }
    // The pointer is into mStr and stays valid only while this string lives unchanged.
    operator const char*() const { return mStr.c_str(); }
    size_t Size() const { return mStr.size(); }
    bool IsEmpty() const { return mStr.empty(); }
    const std::string& str() const { return mStr; }
    FbxString Upper() const;
    bool operator==(const FbxString& o) const { return mStr == o.mStr; }
    bool operator!=(const FbxString& o) const { return mStr != o.mStr; }
    bool operator==(const char* o) const { return mStr == (o ? o : ""); }
    bool operator!=(const char* o) const { return !(*this == o); }
    FbxString operator+(const FbxString& o) const { return FbxString(mStr + o.mStr); }

  private:
    std::string mStr;
};

// A vector with int indices. Nothing is checked: a negative i, or a negative n passed to Resize,
// becomes a huge size_t.
template <class T> class FbxArray {
  public:
    int GetCount() const { return static_cast<int>(mData.size()); }
    int Size() const { return GetCount(); }
    T& operator[](int i) { return mData[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return mData[static_cast<size_t>(i)]; }
    T& GetAt(int i) { return mData[static_cast<size_t>(i)]; }
    const T& GetAt(int i) const { return mData[static_cast<size_t>(i)]; }
    // Returns the index of the new element: 0 for an empty array, and GetCount() - 1 in general.
    int Add(const T& v) {
        mData.push_back(v);
        return GetCount() - 1;
    }
    void Clear() { mData.clear(); }
    void Resize(int n) { mData.resize(static_cast<size_t>(n)); }
    T* GetArray() { return mData.data(); }
    std::vector<T>& vec() { return mData; }
    const std::vector<T>& vec() const { return mData; }

  private:
    std::vector<T> mData;
};

// Add(nullptr) stores an empty string. A GetStringAt pointer can move when the list grows, because
// reallocation may relocate short-string buffers.
class FbxStringList {
  public:
    int GetCount() const { return static_cast<int>(mItems.size()); }
    const char* GetStringAt(int i) const { return mItems[static_cast<size_t>(i)].Buffer(); }
    FbxString& operator[](int i) { return mItems[static_cast<size_t>(i)]; }
    int Add(const char* s) {
        mItems.emplace_back(s);
        return GetCount() - 1;
    }
    void Clear() { mItems.clear(); }

  private:
    std::vector<FbxString> mItems;
};

// Signed 64-bit tick count, 46,186,158,000 ticks per second.
class FbxTime {
  public:
    // eModesCount comes after the last mode, so its value is the number of modes.
    enum EMode : int {
        eDefaultMode,
        eFrames120,
        eFrames100,
        eFrames60,
        eFrames50,
        eFrames48,
        eFrames30,
        eFrames30Drop,
        eNTSCDropFrame,
        eNTSCFullFrame,
        ePAL,
        eFrames24,
        eFrames1000,
        eFilmFullFrame,
        eCustom,
        eFrames96,
        eFrames72,
        eFrames59dot94,
        eFrames119dot88,
        eModesCount
    };
    // Divides evenly by 1000: one millisecond is 46,186,158 ticks.
    static constexpr FbxLongLong kSecond = 46186158000LL;

    constexpr FbxTime(FbxLongLong t = 0) : mTime(t) {}
    void Set(FbxLongLong t) { mTime = t; }
    FbxLongLong Get() const { return mTime; }
    void SetSecondDouble(double s);
    // For example, 23,093,079,000 ticks give 0.5.
    double GetSecondDouble() const { return static_cast<double>(mTime) / static_cast<double>(kSecond); }
    // Integer division truncates toward zero, so -1 tick gives 0 seconds, not -1.
    FbxLongLong GetSecondCount() const { return mTime / kSecond; }
    // The product exceeds the 64-bit range once |ms| passes about 2.0e11, roughly 6.3 years.
    void SetMilliSeconds(FbxLongLong ms) { mTime = ms * (kSecond / 1000); }
    // Truncates toward zero, like GetSecondCount.
    FbxLongLong GetMilliSeconds() const { return mTime / (kSecond / 1000); }
    void SetFrame(FbxLongLong frame, EMode mode = eDefaultMode);
    FbxLongLong GetFrameCount(EMode mode = eDefaultMode) const;
    static double GetFrameRate(EMode mode);
    static void SetGlobalTimeMode(EMode mode, double customRate = 0.0);
    static EMode GetGlobalTimeMode();

    bool operator==(const FbxTime& o) const { return mTime == o.mTime; }
    bool operator!=(const FbxTime& o) const { return mTime != o.mTime; }
    bool operator<(const FbxTime& o) const { return mTime < o.mTime; }
    bool operator>(const FbxTime& o) const { return mTime > o.mTime; }
    bool operator<=(const FbxTime& o) const { return mTime <= o.mTime; }
    bool operator>=(const FbxTime& o) const { return mTime >= o.mTime; }
    FbxTime operator+(const FbxTime& o) const { return FbxTime(mTime + o.mTime); }
    FbxTime operator-(const FbxTime& o) const { return FbxTime(mTime - o.mTime); }

  private:
    FbxLongLong mTime;
};

// Start and stop are both zero by default. No order is enforced, so GetDuration is negative when
// stop is before start.
class FbxTimeSpan {
  public:
    FbxTimeSpan() = default;
    FbxTimeSpan(FbxTime start, FbxTime stop) : mStart(start), mStop(stop) {}
    void Set(FbxTime start, FbxTime stop) {
        mStart = start;
        mStop = stop;
    }
    void SetStart(FbxTime t) { mStart = t; }
    void SetStop(FbxTime t) { mStop = t; }
    FbxTime GetStart() const { return mStart; }
    FbxTime GetStop() const { return mStop; }
    FbxTime GetDuration() const { return mStop - mStart; }

  private:
    FbxTime mStart, mStop;
};

// Comparison is exact and applies no tolerance.
class FbxVector2 {
  public:
    FbxVector2() = default;
    FbxVector2(double x, double y) : mData{x, y} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    bool operator==(const FbxVector2& o) const { return mData[0] == o.mData[0] && mData[1] == o.mData[1]; }
    double mData[2] = {0, 0};
};

// The default is all zeros, but the constructor and Set default w to 1, which makes a point.
// FbxDouble3's conversion uses w = 0.
class FbxVector4 {
  public:
    FbxVector4() = default;
    FbxVector4(double x, double y, double z, double w = 1.0) : mData{x, y, z, w} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    void Set(double x, double y, double z, double w = 1.0) {
        mData[0] = x, mData[1] = y, mData[2] = z, mData[3] = w;
    }
    FbxVector4 operator+(const FbxVector4& o) const;
    FbxVector4 operator-(const FbxVector4& o) const;
    FbxVector4 operator*(double s) const;
    FbxVector4 operator/(double s) const;
    FbxVector4& operator+=(const FbxVector4& o);
    FbxVector4& operator-=(const FbxVector4& o);
    FbxVector4& operator*=(double s);
    FbxVector4& operator/=(double s);
    bool operator==(const FbxVector4& o) const;
    bool operator!=(const FbxVector4& o) const { return !(*this == o); }
    double DotProduct(const FbxVector4& o) const; // over x, y, z
    FbxVector4 CrossProduct(const FbxVector4& o) const;
    double Length() const;
    double mData[4] = {0, 0, 0, 0};
};

// Three and four doubles, the value types of vector and colour properties.
struct FbxDouble3 {
    FbxDouble3() = default;
    FbxDouble3(double x, double y, double z) : mData{x, y, z} {}
    // Drops w. Converting back sets w to 0, so the point (1, 2, 3, 1) returns as (1, 2, 3, 0).
    FbxDouble3(const FbxVector4& v) : mData{v[0], v[1], v[2]} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    operator FbxVector4() const { return FbxVector4(mData[0], mData[1], mData[2], 0.0); }
    bool operator==(const FbxDouble3& o) const {
        return mData[0] == o.mData[0] && mData[1] == o.mData[1] && mData[2] == o.mData[2];
    }
    double mData[3] = {0, 0, 0};
};
struct FbxDouble4 {
    FbxDouble4() = default;
    FbxDouble4(double x, double y, double z, double w) : mData{x, y, z, w} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    double mData[4] = {0, 0, 0, 0};
};

// Defaults to opaque black: all channels 0 and alpha 1.
struct FbxColor {
    FbxColor() = default;
    FbxColor(double r, double g, double b, double a = 1.0) : mRed(r), mGreen(g), mBlue(b), mAlpha(a) {}
    bool operator==(const FbxColor& o) const {
        return mRed == o.mRed && mGreen == o.mGreen && mBlue == o.mBlue && mAlpha == o.mAlpha;
    }
    double mRed = 0, mGreen = 0, mBlue = 0, mAlpha = 1;
};

// Components are stored as x, y, z, w, with w last. The defaults give the identity (0, 0, 0, 1).
class FbxQuaternion {
  public:
    FbxQuaternion() = default; // identity
    FbxQuaternion(double x, double y, double z, double w) : mData{x, y, z, w} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    double DotProduct(const FbxQuaternion& o) const;
    FbxQuaternion operator*(const FbxQuaternion& o) const; // Hamilton product: this applied after o
    FbxQuaternion operator*(double s) const;
    FbxQuaternion operator+(const FbxQuaternion& o) const;
    FbxQuaternion operator-(const FbxQuaternion& o) const;
    FbxQuaternion& operator+=(const FbxQuaternion& o);
    FbxQuaternion& operator-=(const FbxQuaternion& o);
    // Negates x, y and z. This equals the inverse only for a quaternion of unit length.
    FbxQuaternion Conjugate() const { return FbxQuaternion(-mData[0], -mData[1], -mData[2], mData[3]); }
    double Length() const;
    void Normalize();
    double mData[4] = {0, 0, 0, 1};
};

// Affine matrix, column-vector convention (v' = M v). mData[c] is column c; mData[3] is the translation.
class FbxAMatrix {
  public:
    FbxAMatrix() : mData{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {} // identity
    FbxAMatrix(const FbxVector4& t, const FbxVector4& rDegreesXYZ, const FbxVector4& s);
    void SetIdentity();
    void SetTRS(const FbxVector4& t, const FbxVector4& rDegreesXYZ, const FbxVector4& s);
    void SetT(const FbxVector4& t);
    void SetQ(const FbxQuaternion& q);
    FbxVector4 GetT() const;
    FbxVector4 GetR() const; // Euler XYZ degrees of the rotation part
    FbxQuaternion GetQ() const;
    FbxVector4 GetS() const;
    FbxAMatrix Inverse() const;
    FbxAMatrix Transpose() const;
    FbxVector4 MultT(const FbxVector4& v) const; // point
    FbxVector4 MultR(const FbxVector4& v) const; // direction (linear part only)
    FbxAMatrix operator*(const FbxAMatrix& o) const;
    FbxAMatrix operator*(double s) const;
    FbxAMatrix& operator*=(double s);
    FbxAMatrix& operator+=(const FbxAMatrix& o);
    bool operator==(const FbxAMatrix& o) const;
    bool operator!=(const FbxAMatrix& o) const { return !(*this == o); }
    FbxVector4& operator[](int c) { return mData[c]; }
    const FbxVector4& operator[](int c) const { return mData[c]; }
    // Storage is by column, so the arguments are swapped. Get(0, 3) reads mData[3][0], the x
    // translation.
    double Get(int row, int col) const { return mData[col][row]; }
    double Determinant() const; // of the linear part
    FbxVector4 mData[4];
};

class FbxDualQuaternion {
  public:
    // The default is all zeros in both quaternions, not the identity that FbxQuaternion gives by
    // default.
    FbxDualQuaternion() : mQReal(0, 0, 0, 0), mQDual(0, 0, 0, 0) {}
    FbxDualQuaternion(const FbxQuaternion& real, const FbxQuaternion& dual) : mQReal(real), mQDual(dual) {}
    FbxDualQuaternion(const FbxQuaternion& rotation, const FbxVector4& translation);
    const FbxQuaternion& GetFirstQuaternion() const { return mQReal; }
    const FbxQuaternion& GetSecondQuaternion() const { return mQDual; }
    FbxDualQuaternion operator*(double s) const;
    FbxDualQuaternion operator+(const FbxDualQuaternion& o) const;
    FbxDualQuaternion operator-(const FbxDualQuaternion& o) const;
    FbxDualQuaternion& operator+=(const FbxDualQuaternion& o);
    FbxDualQuaternion& operator-=(const FbxDualQuaternion& o);
    void Normalize();
    FbxVector4 Deform(const FbxVector4& p) const;

  private:
    FbxQuaternion mQReal, mQDual;
};

// Rotation orders as the node's RotationOrder property numbers them.
enum EFbxRotationOrder { eEulerXYZ, eEulerXZY, eEulerYZX, eEulerYXZ, eEulerZXY, eEulerZYX, eSphericXYZ };

// Rotation matrix of Euler angles in degrees, applied in the given order.
FbxAMatrix FbxEulerToMatrix(const FbxVector4& degrees, EFbxRotationOrder order = eEulerXYZ);
// Euler angles in degrees, in the given order, of the rotation part of a matrix without scale.
FbxVector4 FbxMatrixToEuler(const FbxAMatrix& rotation, EFbxRotationOrder order = eEulerXYZ);
FbxAMatrix FbxTranslationMatrix(const FbxVector4& t);
FbxAMatrix FbxScalingMatrix(const FbxVector4& s);

} // namespace fbx
