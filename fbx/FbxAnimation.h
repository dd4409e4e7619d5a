// Animation: curves and their keys, curve nodes, layers and stacks.
#pragma once

#include "fbx/FbxObject.h"

namespace fbx {

struct FbxAnimCurveKey {
    FbxTime time;
    float value = 0;
    int flags = 0;                // interpolation | tangent mode | weighted mode | velocity | constant mode
    float data[4] = {0, 0, 0, 0}; // right slope, next-left slope, packed weights, unused
    // Both weights 1/3 in ten-thousandths, right in the low half, next-left in the high half.
    static constexpr std::uint32_t kDefaultPackedWeights = 3333u | (3333u << 16);
    // The tangent weight of the right or next-left handle: the packed one where the key is weighted
    // on that side, else 1/3.
    double weight(bool right) const;
};

class FbxAnimCurveDef {
  public:
    enum EInterpolationType {
        eInterpolationConstant = 0x2,
        eInterpolationLinear = 0x4,
        eInterpolationCubic = 0x8
    };
    enum ETangentMode {
        eTangentAuto = 0x100,
        eTangentTCB = 0x200,
        eTangentUser = 0x400,
        eTangentGenericBreak = 0x800,
        eTangentBreak = 0xC00,
        eTangentAutoBreak = 0x900,
        eTangentGenericClamp = 0x1000,
        eTangentGenericTimeIndependent = 0x2000,
        eTangentGenericClampProgressive = 0x6000
    };
    enum EWeightedMode {
        eWeightedNone = 0,
        eWeightedRight = 0x1000000,
        eWeightedNextLeft = 0x2000000,
        eWeightedAll = 0x3000000
    };
    enum EConstantMode { eConstantStandard = 0, eConstantNext = 0x100 };
    static constexpr double sDEFAULT_WEIGHT = 1.0 / 3.0;
};

class FbxAnimCurve : public FbxObject {
    FBX_CLASS_BASE(FbxAnimCurve)
    void KeyModifyBegin() {}
    void KeyModifyEnd() {}
    void KeyClear() {
        FbxNoteChange();
        mKeys.clear();
    }
    int KeyGetCount() const { return static_cast<int>(mKeys.size()); }
    // Adds a key at a time (or returns the key already there), keeping keys sorted.
    int KeyAdd(FbxTime time, int* last = nullptr);
    void KeySet(int index, FbxTime time, float value,
                FbxAnimCurveDef::EInterpolationType interpolation = FbxAnimCurveDef::eInterpolationCubic,
                FbxAnimCurveDef::ETangentMode tangent = FbxAnimCurveDef::eTangentAuto, float rightSlope = 0,
                float nextLeftSlope = 0);
    void KeySetValue(int index, float value) {
        FbxNoteChange();
        mKeys[static_cast<size_t>(index)].value = value;
    }
    float KeyGetValue(int index) const { return mKeys[static_cast<size_t>(index)].value; }
    FbxTime KeyGetTime(int index) const { return mKeys[static_cast<size_t>(index)].time; }
    void KeySetInterpolation(int index, FbxAnimCurveDef::EInterpolationType t);
    FbxAnimCurveDef::EInterpolationType KeyGetInterpolation(int index) const;
    void KeySetTangentMode(int index, FbxAnimCurveDef::ETangentMode t);
    void KeySetRightDerivative(int index, float v) {
        FbxNoteChange();
        mKeys[static_cast<size_t>(index)].data[0] = v;
    }
    float KeyGetRightDerivative(int index) const { return mKeys[static_cast<size_t>(index)].data[0]; }
    // The left derivative of a key lives with the key before it.
    void KeySetLeftDerivative(int index, float v);
    float KeyGetLeftDerivative(int index) const;
    void KeySetWeights(int index, double right, double nextLeft);
    FbxAnimCurveKey& KeyGet(int index) {
        FbxNoteChange();
        return mKeys[static_cast<size_t>(index)];
    }
    const FbxAnimCurveKey& KeyGet(int index) const { return mKeys[static_cast<size_t>(index)]; }
    float Evaluate(FbxTime time, int* lastIndex = nullptr) const;
    double evaluateDouble(FbxTime time) const;
    bool GetTimeInterval(FbxTimeSpan& span) const;
    // How the curve goes on before its first and after its last key; a count of repetitions below 0
    // repeats without end, after the repetitions the curve holds the value it reached.
    enum EExtrapolationType {
        eConstant = 1,
        eRepetition = 2,
        eMirrorRepetition = 3,
        eKeepSlope = 4,
        eRelativeRepetition = 5
    };
    void SetPreExtrapolation(EExtrapolationType t) { mPre.type = t; }
    EExtrapolationType GetPreExtrapolation() const { return mPre.type; }
    void SetPreExtrapolationCount(int n) { mPre.count = n; }
    int GetPreExtrapolationCount() const { return mPre.count; }
    void SetPostExtrapolation(EExtrapolationType t) { mPost.type = t; }
    EExtrapolationType GetPostExtrapolation() const { return mPost.type; }
    void SetPostExtrapolationCount(int n) { mPost.count = n; }
    int GetPostExtrapolationCount() const { return mPost.count; }
    void SetDefaultValue(double v) {
        FbxNoteChange();
        mDefault = v;
    }
    double GetDefaultValue() const { return mDefault; }
    std::vector<FbxAnimCurveKey>& keys() {
        FbxNoteChange();
        return mKeys;
    }

  private:
    struct Extrapolation {
        EExtrapolationType type = eConstant;
        int count = -1;
    };
    double interpolate(FbxTime time) const;
    double extrapolate(FbxTime time) const;
    std::vector<FbxAnimCurveKey> mKeys;
    double mDefault = 0;
    Extrapolation mPre, mPost;
};

class FbxAnimCurveNode : public FbxObject {
    FBX_CLASS_BASE(FbxAnimCurveNode)
    // A curve node with the channels of the property's type, connected to it.
    static FbxAnimCurveNode* CreateTypedCurveNode(FbxProperty& property, FbxScene* scene);
    bool AddChannel(const char* name, double value);
    unsigned int GetChannelsCount() const { return static_cast<unsigned>(mChannels.size()); }
    const char* GetChannelName(int channel) const;
    int GetChannelIndex(const char* name) const;
    double GetChannelValue(unsigned int channel, double defaultValue) const;
    void SetChannelValue(unsigned int channel, double value);
    int GetCurveCount(unsigned int channel) const;
    FbxAnimCurve* GetCurve(unsigned int channel, unsigned int index = 0) const;
    bool ConnectToChannel(FbxAnimCurve* curve, unsigned int channel);
    FbxAnimCurve* CreateCurve(const char* nodeName, unsigned int channel);
    FbxProperty channelProperty(unsigned int channel) const { return FbxProperty(mChannels[channel]); }
    // The property this node animates (first property destination), or invalid.
    FbxProperty GetDstProperty(int i = 0) const;
    FbxAnimLayer* layer() const { return GetDstObject<FbxAnimLayer>(0); }

  private:
    std::vector<FbxPropertyData*> mChannels;
};

// A layer of a stack: its curve nodes' values combine with the layers' before it. Weight (percent) may
// be animated by a curve node of the layer's own. Maya writes its override layers (which let the layers
// before them through as the weight falls) as eBlendOverridePassthrough.
class FbxAnimLayer : public FbxObject {
    FBX_CLASS_BASE(FbxAnimLayer)
    FbxPropertyT<FbxDouble> Weight;
    FbxPropertyT<FbxBool> Mute, Solo, Lock;
    FbxPropertyT<int> BlendMode, RotationAccumulationMode, ScaleAccumulationMode;
    enum EBlendMode { eBlendAdditive, eBlendOverride, eBlendOverridePassthrough };
    // By layer: each layer's rotation is a quaternion; by channel: the Euler angles add up one by one.
    enum ERotationAccumulationMode { eRotationByLayer, eRotationByChannel };
    enum EScaleAccumulationMode { eScaleMultiply, eScaleAdditive };
};

class FbxAnimStack : public FbxObject {
    FBX_CLASS_BASE(FbxAnimStack)
    FbxPropertyT<FbxString> Description;
    FbxPropertyT<FbxTime> LocalStart, LocalStop, ReferenceStart, ReferenceStop;
    FbxTimeSpan GetLocalTimeSpan() const { return FbxTimeSpan(LocalStart.Get(), LocalStop.Get()); }
    void SetLocalTimeSpan(const FbxTimeSpan& s) {
        LocalStart.Set(s.GetStart());
        LocalStop.Set(s.GetStop());
    }
    FbxTimeSpan GetReferenceTimeSpan() const {
        return FbxTimeSpan(ReferenceStart.Get(), ReferenceStop.Get());
    }
    void SetReferenceTimeSpan(const FbxTimeSpan& s) {
        ReferenceStart.Set(s.GetStart());
        ReferenceStop.Set(s.GetStop());
    }
    template <class T> int GetMemberCount() const { return GetSrcObjectCount<T>(); }
    template <class T> T* GetMember(int i = 0) const { return GetSrcObject<T>(i); }
    bool AddMember(FbxObject* o) { return ConnectSrcObject(o); }
};

} // namespace fbx
