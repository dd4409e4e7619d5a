// Animation curves, takes and the active animation stack.
#include "fbx/FbxCurveFormat.h"
#include "fbx/FbxSceneBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace fbx::reader {

namespace {

double seconds(const FbxAnimCurveKey& k) {
    return static_cast<double>(k.time.Get()) / FbxTime::kSecond;
}

// The slope of the straight line from key a to key b, in value per second.
double chord(const FbxAnimCurveKey& a, const FbxAnimCurveKey& b) {
    const double dt = seconds(b) - seconds(a);
    return dt > 0 ? (static_cast<double>(b.value) - a.value) / dt : 0.0;
}

// The bit of eTangentGenericClampProgressive beside the time-independent bit it includes.
constexpr int kClampProgressive = 0x4000;

struct Slopes {
    double left, right;
};

// Kochanek-Bartels tangents from the key's tension, continuity and bias (slots 0-2) and the chords of
// its two intervals; an end key has one interval, which counts for both.
Slopes tcbSlopes(const FbxAnimCurveKey* prev, const FbxAnimCurveKey& key, const FbxAnimCurveKey* next) {
    const double tension = key.data[0], continuity = key.data[1], bias = key.data[2];
    const double in = prev ? chord(*prev, key) : 0.0, out = next ? chord(key, *next) : 0.0;
    const double arriveIn = (1 - tension) * (1 - continuity) * (1 + bias) / 2,
                 arriveOut = (1 - tension) * (1 + continuity) * (1 - bias) / 2,
                 leaveIn = (1 - tension) * (1 + continuity) * (1 + bias) / 2,
                 leaveOut = (1 - tension) * (1 - continuity) * (1 - bias) / 2;
    if (!prev) {
        const double s = 2 * leaveOut * out;
        return {s, s};
    }
    // No file settles a TCB curve's last key: it takes its one interval as the first key does.
    if (!next) {
        const double s = 2 * arriveIn * in;
        return {s, s};
    }
    return {arriveIn * in + arriveOut * out, leaveIn * in + leaveOut * out};
}

// An auto key's slope s moved by a bias in percent: |bias|/100 of the way towards the chord on the
// bias's side (the next interval for a positive bias), and past 500 % further by (|bias|/100 - 5)² · 40
// in the direction the bias moves it (the bias's sign where that chord is s itself).
double biased(double s, double leftChord, double rightChord, double bias) {
    if (bias == 0)
        return s;
    const double amount = std::fabs(bias) / 100.0, towards = bias > 0 ? rightChord : leftChord;
    double out = s + (towards - s) * amount;
    if (amount > 5.0) {
        const double move = towards - s;
        const bool up = std::fabs(move) > 1e-9 * std::max(std::fabs(towards), std::fabs(s)) ? move > 0 : bias > 0;
        out += (up ? 1 : -1) * (amount - 5.0) * (amount - 5.0) * 40.0;
    }
    return out;
}

// Slopes of an automatic-tangent key from its neighbours, as the authoring tools compute them. A bias
// applies only to a key whose tangents are not clamped: clamped keys (Maya's, and MotionBuilder's
// spline clamp) leave other numbers in the bias slots.
Slopes autoSlopes(const FbxAnimCurveKey* prev, const FbxAnimCurveKey& key, const FbxAnimCurveKey* next) {
    using Def = FbxAnimCurveDef;
    if (!prev && !next)
        return {0, 0};
    const bool progressive = key.flags & kClampProgressive;
    const double leftChord = prev ? chord(*prev, key) : chord(key, *next),
                 rightChord = next ? chord(key, *next) : leftChord;
    double s = leftChord;
    if (prev && next) {
        s = chord(*prev, *next);
        if (!(key.flags & Def::eTangentGenericTimeIndependent)) {
            const double t = seconds(key), tp = seconds(*prev), tn = seconds(*next);
            const double d = tn > tp ? (t - tp) / (tn - tp) : 0.5;
            s = 0.5 * s + 0.5 * (leftChord * (1 - d) + rightChord * d);
        }
    } else if (!prev) {
        s = rightChord;
    }
    if ((!prev || !next) && progressive) // flat at the ends
        return {0, 0};
    Slopes out{s, s};
    // No file settles a bias on a time-independent key: it moves the slope as on any other key.
    if (!(key.flags & (Def::eTangentGenericClamp | kClampProgressive))) {
        // The file keeps the right bias with the key and the left one with the key before it, negated.
        const double rightBias = key.data[0],
                     leftBias = prev && !(prev->flags & Def::eTangentTCB) ? prev->data[1] : -rightBias;
        if (std::fabs(rightBias + leftBias) <= 1e-4)
            out.left = out.right = biased(s, leftChord, rightChord, rightBias);
        else
            out = {biased(s, leftChord, rightChord, -leftBias), biased(s, leftChord, rightChord, rightBias)};
    }
    if (!prev || !next)
        return out;
    const double v = key.value, vp = prev->value, vn = next->value;
    if ((key.flags & Def::eTangentGenericClamp) && (v == vp || v == vn))
        return {0, 0};
    if (progressive) {
        // Each handle stays between the key's value and the neighbouring key's value.
        const double t = seconds(key), tp = seconds(*prev), tn = seconds(*next);
        auto limit = [](double slope, double reach, double rise) {
            if (reach <= 0 || slope * rise <= 0)
                return 0.0;
            const double most = std::fabs(rise) / reach;
            return std::fabs(slope) > most ? (slope > 0 ? most : -most) : slope;
        };
        auto both = [&](double slope) {
            const double r = limit(slope, key.weight(true) * (tn - t), vn - v),
                         l = limit(slope, prev->weight(false) * (t - tp), v - vp);
            return std::fabs(r) < std::fabs(l) ? r : l;
        };
        out = {both(out.left), both(out.right)};
    }
    return out;
}

// Keys whose tangents the tool computes (automatic or TCB) store parameters, not slopes; their slopes
// come from the neighbouring keys. The left slope of key j is kept by key j - 1 (its next-left slot),
// where the file also keeps key j's left bias: key j reads it before it writes its left slope there.
void solveComputedTangents(std::vector<FbxAnimCurveKey>& keys) {
    using Def = FbxAnimCurveDef;
    const size_t n = keys.size();
    for (size_t j = 0; j < n; ++j) {
        FbxAnimCurveKey& key = keys[j];
        if (!hasComputedTangents(key.flags))
            continue;
        FbxAnimCurveKey* prev = j > 0 ? &keys[j - 1] : nullptr;
        const FbxAnimCurveKey* next = j + 1 < n ? &keys[j + 1] : nullptr;
        const bool tcb = key.flags & Def::eTangentTCB;
        const Slopes slopes = tcb ? tcbSlopes(prev, key, next) : autoSlopes(prev, key, next);
        if (tcb) // its bias slot held no weights
            std::memcpy(&key.data[2], &FbxAnimCurveKey::kDefaultPackedWeights, 4);
        key.data[0] = static_cast<float>(slopes.right);
        if (prev)
            prev->data[1] = static_cast<float>(slopes.left);
    }
}

} // namespace

// `Type` is a letter: C constant, R repeat, A repeat relative, M mirror, K keep slope.
void SceneBuilder::readExtrapolation(const FbxRecord* r, FbxAnimCurve& curve, bool pre) {
    const FbxValue* type = r && r->find("Type") ? r->find("Type")->value(0) : nullptr;
    if (!type)
        return;
    const char letter = type->type == 'N' ? static_cast<char>(type->i)
                        : (type->type == 'C' || type->type == 'S') && type->size > 0 ? type->data[0]
                                                                                     : 0;
    const FbxAnimCurve::EExtrapolationType mode = extrapolationOfLetter(letter);
    const FbxValue* count = r->find("Repetition") ? r->find("Repetition")->value(0) : nullptr;
    const int64_t n = count && count->isNumber() ? count->asInt() : -1;
    const int repetitions = n < 0 || n > std::numeric_limits<int>::max() ? -1 : static_cast<int>(n);
    if (pre)
        curve.SetPreExtrapolation(mode), curve.SetPreExtrapolationCount(repetitions);
    else
        curve.SetPostExtrapolation(mode), curve.SetPostExtrapolationCount(repetitions);
}

void SceneBuilder::readCurve(FbxAnimCurve& curve, const FbxRecord& r) {
    if (const FbxRecord* d = r.find("Default"))
        if (!d->values.empty())
            curve.SetDefaultValue(d->values[0].asDouble());
    auto& [times, values, data, flags, refs, reals] = mCurveArrays;
    array(r.find("KeyTime"), times);
    array(r.find("KeyValueFloat"), values);
    if (values.empty() && r.find("KeyValueDouble")) {
        array(r.find("KeyValueDouble"), reals);
        values.assign(reals.begin(), reals.end());
    }
    if (times.size() != values.size())
        fail("animation curve has " + std::to_string(times.size()) + " key times but " +
             std::to_string(values.size()) + " values");
    array(r.find("KeyAttrFlags"), flags);
    if (mTree.binary) {
        array(r.find("KeyAttrDataFloat"), data);
    } else {
        // Text files from 7200 on print every slot as the integer of the float's bit pattern;
        // older ones print numbers, the packed weights included (taken bit for bit as floats).
        array(r.find("KeyAttrDataFloat"), reals);
        data.resize(reals.size());
        for (size_t i = 0; i < reals.size(); ++i) {
            const double v = reals[i];
            if (mTree.version >= 7200 && v == std::floor(v) && v >= -2147483648.0 && v < 4294967296.0) {
                const uint32_t bits =
                    v < 0 ? static_cast<uint32_t>(static_cast<int32_t>(v)) : static_cast<uint32_t>(v);
                std::memcpy(&data[i], &bits, 4);
            } else {
                data[i] = static_cast<float>(v);
            }
        }
    }
    readExtrapolation(r.find("Pre-Extrapolation"), curve, true);
    readExtrapolation(r.find("Post-Extrapolation"), curve, false);
    array(r.find("KeyAttrRefCount"), refs);
    if (data.size() != 4 * flags.size() || refs.size() != flags.size())
        fail("animation curve key attributes are inconsistent (" + std::to_string(flags.size()) + " flags, " +
             std::to_string(data.size()) + " data, " + std::to_string(refs.size()) + " counts)");
    auto& keys = curve.keys();
    keys.resize(times.size());
    size_t k = 0;
    for (size_t g = 0; g < flags.size(); ++g) {
        if (refs[g] < 0 || static_cast<size_t>(refs[g]) > keys.size() - k)
            fail("animation curve key attribute counts do not add up to the key count");
        for (int j = 0; j < refs[g]; ++j, ++k) {
            keys[k].flags = flags[g];
            std::copy(&data[4 * g], &data[4 * g] + 4, keys[k].data);
        }
    }
    if (!flags.empty() && k != keys.size())
        fail("animation curve key attribute counts do not add up to the key count");
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i].time = FbxTime(times[i]);
        keys[i].value = values[i];
        if (flags.empty())
            keys[i].flags = FbxAnimCurveDef::eInterpolationLinear;
        if (i > 0 && keys[i].time < keys[i - 1].time)
            fail("animation curve key times are not in order");
    }
    solveComputedTangents(keys);
}

void SceneBuilder::readTakes(const FbxRecord* takes) {
    if (!takes)
        return;
    for (const FbxRecord& t : takes->children) {
        if (t.name != "Take")
            continue;
        FbxTakeInfo info;
        info.mName = FbxString(str(&t));
        auto span = [](const FbxRecord* r, FbxTimeSpan& s) {
            if (r && r->values.size() >= 2)
                s.Set(FbxTime(r->values[0].asInt()), FbxTime(r->values[1].asInt()));
        };
        span(t.find("LocalTime"), info.mLocalTimeSpan);
        span(t.find("ReferenceTime"), info.mReferenceTimeSpan);
        mScene->SetTakeInfo(info);
    }
}

void SceneBuilder::selectStack(const FbxRecord* documents) {
    std::string active;
    if (documents)
        for (const FbxRecord& d : documents->children)
            if (d.name == "Document")
                if (const FbxRecord* p70 = d.find("Properties70"))
                    for (const FbxRecord& p : p70->children)
                        if (p.values.size() >= 5 && p.values[0].asString() == "ActiveAnimStackName")
                            active = p.values[4].asString();
    FbxAnimStack* first = nullptr;
    for (FbxObject* o : mScene->objects())
        if (o->Is<FbxAnimStack>()) {
            if (!first)
                first = static_cast<FbxAnimStack*>(o);
            if (!active.empty() && active == o->GetName()) {
                mScene->SetCurrentAnimationStack(static_cast<FbxAnimStack*>(o));
                return;
            }
        }
    mScene->SetCurrentAnimationStack(first);
}

} // namespace fbx::reader
