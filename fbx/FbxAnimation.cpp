/*
 * Keyframe animation for the FBX scene. Curves keep their keys sorted by time, and each key packs
 * interpolation and tangent flags, two slopes and two tangent weights. Evaluation interpolates
 * inside the keys, and outside them either follows a slope or repeats the keyed span. Curve nodes
 * hold one numeric property per channel, and curves attach as sources of those properties. The
 * FbxProperty helpers find or create a property's node in a layer, then a curve on one of its
 * channels.
 */
#include "fbx/FbxScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fbx {

FBX_CLASS_IMPL(FbxAnimCurve, FbxObject)
FBX_CLASS_IMPL(FbxAnimCurveNode, FbxObject)
FBX_CLASS_IMPL(FbxAnimLayer, FbxObject)
FBX_CLASS_IMPL(FbxAnimStack, FbxObject)

double FbxAnimCurveKey::weight(bool right) const {
    // data[2] holds the weights as an integer, not a float. The low 16 bits are the right weight
    // and the high 16 the next key's left, in ten-thousandths, so 3333 reads as 0.3333. A side
    // without its weighted flag reads as 1/3.
    std::uint32_t packed;
    std::memcpy(&packed, &data[2], 4);
    if (right)
        return (flags & FbxAnimCurveDef::eWeightedRight) ? (packed & 0xFFFF) / 10000.0 : 1.0 / 3.0;
    return (flags & FbxAnimCurveDef::eWeightedNextLeft) ? (packed >> 16) / 10000.0 : 1.0 / 3.0;
}

FbxAnimCurve::FbxAnimCurve(FbxManager* m, const char* n) : FbxObject(m, n) {}

// Keys stay sorted and unique by time: lower_bound finds the first key not earlier, and a key
// already at that time is reused. A duplicate time therefore returns the existing index and
// inserts nothing.
int FbxAnimCurve::KeyAdd(FbxTime time, int* last) {
    FbxNoteChange();
    auto it = std::lower_bound(mKeys.begin(), mKeys.end(), time,
                               [](const FbxAnimCurveKey& k, const FbxTime& t) { return k.time < t; });
    int index = static_cast<int>(it - mKeys.begin());
    if (it == mKeys.end() || it->time != time) {
        FbxAnimCurveKey k;
        k.time = time;
        k.flags = FbxAnimCurveDef::eInterpolationCubic | FbxAnimCurveDef::eTangentAuto;
        std::memcpy(&k.data[2], &FbxAnimCurveKey::kDefaultPackedWeights, 4);
        mKeys.insert(it, k);
    }
    if (last)
        *last = index;
    return index;
}

// index must name an existing key. The time is written in place without moving the key, so it must
// stay between its neighbours for the binary searches to hold. data[0] is the slope leaving this
// key and data[1] the slope arriving at the next.
void FbxAnimCurve::KeySet(int index, FbxTime time, float value, FbxAnimCurveDef::EInterpolationType interp,
                          FbxAnimCurveDef::ETangentMode tangent, float right, float nextLeft) {
    FbxNoteChange();
    FbxAnimCurveKey& k = mKeys[static_cast<size_t>(index)];
    k.time = time;
    k.value = value;
    // Tangent modes belong to cubic keys; on a constant key the same bits select the constant mode.
    k.flags = (k.flags & ~0xFF0Eu) | interp | (interp == FbxAnimCurveDef::eInterpolationCubic ? tangent : 0);
    k.data[0] = right;
    k.data[1] = nextLeft;
}

// Leaving cubic also clears the tangent bits 0x7F00.
void FbxAnimCurve::KeySetInterpolation(int index, FbxAnimCurveDef::EInterpolationType t) {
    FbxNoteChange();
    int& f = mKeys[static_cast<size_t>(index)].flags;
    f = (f & ~0xE) | t;
    if (t != FbxAnimCurveDef::eInterpolationCubic)
        f &= ~0x7F00;
}

// Constant is tested first, so a key with both bits reads as constant; a key with neither reads as
// cubic.
FbxAnimCurveDef::EInterpolationType FbxAnimCurve::KeyGetInterpolation(int index) const {
    int f = mKeys[static_cast<size_t>(index)].flags;
    if (f & FbxAnimCurveDef::eInterpolationConstant)
        return FbxAnimCurveDef::eInterpolationConstant;
    if (f & FbxAnimCurveDef::eInterpolationLinear)
        return FbxAnimCurveDef::eInterpolationLinear;
    return FbxAnimCurveDef::eInterpolationCubic;
}

void FbxAnimCurve::KeySetTangentMode(int index, FbxAnimCurveDef::ETangentMode t) {
    FbxNoteChange();
    int& f = mKeys[static_cast<size_t>(index)].flags;
    if (f & FbxAnimCurveDef::eInterpolationCubic)
        f = (f & ~0x7F00) | t;
}

// A key's left slope is stored in the previous key's data[1]. Key 0 has no previous key, so
// setting it is ignored and reading it gives 0.
void FbxAnimCurve::KeySetLeftDerivative(int index, float v) {
    FbxNoteChange();
    if (index > 0)
        mKeys[static_cast<size_t>(index) - 1].data[1] = v;
}

float FbxAnimCurve::KeyGetLeftDerivative(int index) const {
    return index > 0 ? mKeys[static_cast<size_t>(index) - 1].data[1] : 0.0f;
}

void FbxAnimCurve::KeySetWeights(int index, double right, double nextLeft) {
    FbxNoteChange();
    FbxAnimCurveKey& k = mKeys[static_cast<size_t>(index)];
    auto q = [](double w) {
        w = std::min(0.99, std::max(0.0001, w));
        return static_cast<std::uint32_t>(std::lround(w * 10000.0));
    };
    std::uint32_t packed = q(right) | (q(nextLeft) << 16);
    std::memcpy(&k.data[2], &packed, 4);
    k.flags |= FbxAnimCurveDef::eWeightedAll;
}

bool FbxAnimCurve::GetTimeInterval(FbxTimeSpan& span) const {
    if (mKeys.empty())
        return false;
    span.Set(mKeys.front().time, mKeys.back().time);
    return true;
}

// lastIndex is neither read nor written.
float FbxAnimCurve::Evaluate(FbxTime time, int* lastIndex) const {
    (void)lastIndex;
    return static_cast<float>(evaluateDouble(time));
}

// A single key, or constant extrapolation, goes to interpolate, which holds the end value outside
// the keys. A time equal to an end key does not count as outside.
double FbxAnimCurve::evaluateDouble(FbxTime time) const {
    if (mKeys.empty())
        return mDefault;
    if (mKeys.size() > 1 && ((time < mKeys.front().time && mPre.type != eConstant) ||
                             (time > mKeys.back().time && mPost.type != eConstant)))
        return extrapolate(time);
    return interpolate(time);
}

double FbxAnimCurve::extrapolate(FbxTime time) const {
    const FbxAnimCurveKey &first = mKeys.front(), &last = mKeys.back();
    const bool before = time < first.time;
    const Extrapolation& e = before ? mPre : mPost;
    if (e.type == eKeepSlope) {
        // Along the slope the curve has at its end: the tangent of a cubic end, the line of a linear one.
        const FbxAnimCurveKey& a = before ? first : mKeys[mKeys.size() - 2];
        const FbxAnimCurveKey& b = before ? mKeys[1] : last;
        const double dt =
            static_cast<double>(b.time.Get() - a.time.Get()) / static_cast<double>(FbxTime::kSecond);
        double slope = 0;
        // A linear end uses the secant of its end segment. A cubic or flagless end uses the stored
        // slope: the first key's right slope before the keys, or the last key's left slope (kept
        // in the key before it) after them. A constant end keeps slope 0. Example: last value 2,
        // slope 0.5/s and 4 s past the last key give 4.
        if (a.flags & FbxAnimCurveDef::eInterpolationLinear)
            slope = dt > 0 ? (static_cast<double>(b.value) - a.value) / dt : 0.0;
        else if (a.flags & FbxAnimCurveDef::eInterpolationCubic ||
                 !(a.flags & FbxAnimCurveDef::eInterpolationConstant))
            slope = before ? a.data[0] : a.data[1];
        const FbxAnimCurveKey& end = before ? first : last;
        return end.value + slope * static_cast<double>(time.Get() - end.time.Get()) /
                               static_cast<double>(FbxTime::kSecond);
    }
    // Repetitions of the keyed span: cycle k (0 is the keys themselves) and the place inside it.
    using Wide = __int128;
    // 128 bits, because the difference of two 64-bit tick counts can overflow.
    const Wide span = Wide(last.time.Get()) - first.time.Get();
    if (span <= 0)
        return before ? first.value : last.value;
    const Wide offset = Wide(time.Get()) - first.time.Get();
    // Division truncates toward zero, so a negative offset is moved to floor division: span 10 and
    // offset -3 give k -1 and inside 7.
    Wide k = offset / span, inside = offset % span;
    if (inside < 0)
        inside += span, k -= 1;
    // A negative count repeats forever. Past the last allowed cycle, the place is pinned to the
    // end of that cycle, so the curve holds steady.
    if (e.count >= 0 && (before ? -k > e.count : k > e.count)) // the repetitions have run out
        before ? (k = -Wide(e.count), inside = 0) : (k = Wide(e.count), inside = span);
    if (e.type == eMirrorRepetition && (k % 2) != 0)
        inside = span - inside;
    const double value = interpolate(FbxTime(static_cast<FbxLongLong>(first.time.Get() + inside)));
    // Each cycle is shifted by the net change across the keys: keys going from 0 to 10 give 20..30
    // in cycle 2 and -10..0 in cycle -1.
    if (e.type == eRelativeRepetition)
        return value + static_cast<double>(k) * (static_cast<double>(last.value) - first.value);
    return value;
}

double FbxAnimCurve::interpolate(FbxTime time) const {
    if (time <= mKeys.front().time || mKeys.size() == 1)
        return mKeys.front().value;
    if (time >= mKeys.back().time)
        return mKeys.back().value;
    // Here time lies strictly between the first and last keys, so upper_bound never returns the
    // first key or the end.
    auto it = std::upper_bound(mKeys.begin(), mKeys.end(), time,
                               [](const FbxTime& t, const FbxAnimCurveKey& k) { return t < k.time; });
    const FbxAnimCurveKey& b = *it;
    const FbxAnimCurveKey& a = *(it - 1);
    if (time == a.time) // also where the key steps to the next key's value right after it
        return a.value;
    // In doubles: tick differences of keys from a file may not fit in 64 bits.
    const double ta = static_cast<double>(a.time.Get()), tb = static_cast<double>(b.time.Get());
    const double dt = (tb - ta) / static_cast<double>(FbxTime::kSecond);
    const double u = tb > ta ? (static_cast<double>(time.Get()) - ta) / (tb - ta) : 0.0;
    // A constant key holds its value until the next key, or takes the next key's value when
    // eConstantNext is set.
    if (a.flags & FbxAnimCurveDef::eInterpolationConstant)
        return (a.flags & FbxAnimCurveDef::eConstantNext) ? b.value : a.value;
    if (a.flags & FbxAnimCurveDef::eInterpolationLinear)
        return a.value + (static_cast<double>(b.value) - a.value) * u;
    // Cubic: a Bezier in (time, value) whose inner handles follow the slopes and the tangent weights.
    const double wr = a.weight(true), wl = a.weight(false);
    const double v0 = a.value, v3 = b.value;
    const double v1 = v0 + a.data[0] * wr * dt;
    const double v2 = v3 - a.data[1] * wl * dt;
    double s = u;
    // With both weights at 1/3 the time curve is X(s) = s, so s equals u and no solve is needed.
    if (wr != 1.0 / 3.0 || wl != 1.0 / 3.0) {
        // Solve X(s) = u for the Bezier's time curve (monotone for weights in range) by bisection.
        const double x1 = wr, x2 = 1.0 - wl;
        double lo = 0, hi = 1;
        for (int i = 0; i < 60; ++i) {
            double m = 0.5 * (lo + hi), im = 1 - m;
            double x = 3 * im * im * m * x1 + 3 * im * m * m * x2 + m * m * m;
            (x < u ? lo : hi) = m;
        }
        s = 0.5 * (lo + hi);
    }
    const double is = 1 - s;
    return is * is * is * v0 + 3 * is * is * s * v1 + 3 * is * s * s * v2 + s * s * s * v3;
}

// ------------------------------------------------------------------ curve nodes, layers, stacks

FbxAnimCurveNode::FbxAnimCurveNode(FbxManager* m, const char* n) : FbxObject(m, n) {}

// A channel is a Number property named d| plus its name; a second channel with the same name is
// refused. A channel's index is its order of addition.
bool FbxAnimCurveNode::AddChannel(const char* name, double value) {
    const std::string full = std::string("d|") + (name ? name : "");
    const size_t hash = FbxPropertyNameHash(full);
    if (findPropertyData(full, hash))
        return false;
    FbxProperty p(
        addPropertyCopy(FbxPropertyData::named(mManager->keepText(full, hash), "Number", {}, "A"), hash));
    p.Set<double>(value);
    mChannels.push_back(p.data());
    return true;
}

const char* FbxAnimCurveNode::GetChannelName(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(mChannels.size()))
        return "";
    return mChannels[static_cast<size_t>(channel)]->name.c_str() + 2;
}

// A null name matches a channel with an empty name; no match gives -1.
int FbxAnimCurveNode::GetChannelIndex(const char* name) const {
    for (size_t i = 0; i < mChannels.size(); ++i)
        if (std::strcmp(mChannels[i]->name.c_str() + 2, name ? name : "") == 0)
            return static_cast<int>(i);
    return -1;
}

// An out-of-range channel reads as def, and writing to one does nothing.
double FbxAnimCurveNode::GetChannelValue(unsigned int c, double def) const {
    return c < mChannels.size() ? FbxProperty(mChannels[c]).Get<double>() : def;
}

void FbxAnimCurveNode::SetChannelValue(unsigned int c, double v) {
    if (c < mChannels.size())
        FbxProperty(mChannels[c]).Set<double>(v);
}

int FbxAnimCurveNode::GetCurveCount(unsigned int c) const {
    return c < mChannels.size() ? FbxProperty(mChannels[c]).GetSrcObjectCount<FbxAnimCurve>() : 0;
}

FbxAnimCurve* FbxAnimCurveNode::GetCurve(unsigned int c, unsigned int index) const {
    return c < mChannels.size()
               ? FbxProperty(mChannels[c]).GetSrcObject<FbxAnimCurve>(static_cast<int>(index))
               : nullptr;
}

bool FbxAnimCurveNode::ConnectToChannel(FbxAnimCurve* curve, unsigned int c) {
    return c < mChannels.size() && FbxProperty(mChannels[c]).ConnectSrcObject(curve);
}

// The curve is made in the node's scene if it has one, otherwise in its manager. It takes the
// channel's current value as its default.
FbxAnimCurve* FbxAnimCurveNode::CreateCurve(const char* nodeName, unsigned int c) {
    if (c >= mChannels.size())
        return nullptr;
    FbxAnimCurve* curve = GetScene() ? FbxAnimCurve::Create(static_cast<FbxObject*>(GetScene()), nodeName)
                                     : FbxAnimCurve::Create(GetFbxManager(), nodeName);
    curve->SetDefaultValue(GetChannelValue(c, 0.0));
    ConnectToChannel(curve, c);
    return curve;
}

// Only links to a property other than the object's root property are counted, so links to the
// whole object are skipped; running out gives an invalid property.
FbxProperty FbxAnimCurveNode::GetDstProperty(int i) const {
    for (const auto& l : mDst)
        if (l.property != l.object->RootProperty.data() && i-- == 0)
            return FbxProperty(l.property);
    return FbxProperty();
}

// Vector and colour types get X, Y and Z channels from the property's current value; other types
// get one channel named after the property. The node joins no layer here; GetCurveNode connects
// it.
FbxAnimCurveNode* FbxAnimCurveNode::CreateTypedCurveNode(FbxProperty& property, FbxScene* scene) {
    if (!property.IsValid())
        return nullptr;
    const std::string& type = property.data()->type;
    const char* name = property.GetName();
    std::string nodeName = name;
    if (type == "Lcl Translation")
        nodeName = "T";
    else if (type == "Lcl Rotation")
        nodeName = "R";
    else if (type == "Lcl Scaling")
        nodeName = "S";
    FbxAnimCurveNode* node =
        scene ? FbxAnimCurveNode::Create(static_cast<FbxObject*>(scene), nodeName.c_str())
              : FbxAnimCurveNode::Create(property.GetFbxObject()->GetFbxManager(), nodeName.c_str());
    bool vector = type == "Lcl Translation" || type == "Lcl Rotation" || type == "Lcl Scaling" ||
                  type == "Vector" || type == "Vector3D" || type == "Color" || type == "ColorRGB";
    if (vector) {
        FbxDouble3 v = property.Get<FbxDouble3>();
        node->AddChannel("X", v[0]);
        node->AddChannel("Y", v[1]);
        node->AddChannel("Z", v[2]);
    } else {
        node->AddChannel(name, property.Get<double>());
    }
    property.ConnectSrcObject(node);
    return node;
}

// Returns the first curve node among the property's sources that belongs to the layer.
FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer, bool create) {
    if (!mData || !layer)
        return nullptr;
    for (FbxObject* o : mData->src)
        if (o->Is<FbxAnimCurveNode>() && static_cast<FbxAnimCurveNode*>(o)->layer() == layer)
            return static_cast<FbxAnimCurveNode*>(o);
    if (!create)
        return nullptr;
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateTypedCurveNode(*this, layer->GetScene());
    layer->ConnectSrcObject(node);
    return node;
}

FbxAnimCurve* FbxProperty::GetCurve(FbxAnimLayer* layer, bool create) {
    return GetCurve(layer, nullptr, create);
}

// No channel name means channel 0. A name the node lacks gives null even with create.
FbxAnimCurve* FbxProperty::GetCurve(FbxAnimLayer* layer, const char* channel, bool create) {
    FbxAnimCurveNode* node = GetCurveNode(layer, create);
    if (!node)
        return nullptr;
    int c = channel ? node->GetChannelIndex(channel) : 0;
    if (c < 0)
        return nullptr;
    FbxAnimCurve* curve = node->GetCurve(static_cast<unsigned>(c));
    if (!curve && create)
        curve = node->CreateCurve(node->GetName(), static_cast<unsigned>(c));
    return curve;
}

FbxAnimLayer::FbxAnimLayer(FbxManager* m, const char* n) : FbxObject(m, n) {
    // The table is static, so it is built once and shared by every layer.
    static const FbxClassProperties<FbxAnimLayer> properties = {
        FbxClassPropertyOf<&FbxAnimLayer::Weight>("Weight", "Number", 100.0, "", "A"),
        FbxClassPropertyOf<&FbxAnimLayer::Mute>("Mute", "bool", false),
        FbxClassPropertyOf<&FbxAnimLayer::Solo>("Solo", "bool", false),
        FbxClassPropertyOf<&FbxAnimLayer::Lock>("Lock", "bool", false),
        FbxClassPropertyOf<&FbxAnimLayer::BlendMode>("BlendMode", "enum", 0),
        FbxClassPropertyOf<&FbxAnimLayer::RotationAccumulationMode>("RotationAccumulationMode", "enum", 0),
        FbxClassPropertyOf<&FbxAnimLayer::ScaleAccumulationMode>("ScaleAccumulationMode", "enum", 0),
    };
    addClassProperties(*this, properties);
}

FbxAnimStack::FbxAnimStack(FbxManager* m, const char* n) : FbxObject(m, n) {
    static const FbxClassProperties<FbxAnimStack> properties = {
        FbxClassPropertyOf<&FbxAnimStack::Description>("Description", "KString", FbxString()),
        FbxClassPropertyOf<&FbxAnimStack::LocalStart>("LocalStart", "KTime", FbxTime(0), "Time"),
        FbxClassPropertyOf<&FbxAnimStack::LocalStop>("LocalStop", "KTime", FbxTime(0), "Time"),
        FbxClassPropertyOf<&FbxAnimStack::ReferenceStart>("ReferenceStart", "KTime", FbxTime(0), "Time"),
        FbxClassPropertyOf<&FbxAnimStack::ReferenceStop>("ReferenceStop", "KTime", FbxTime(0), "Time"),
    };
    addClassProperties(*this, properties);
}

} // namespace fbx
