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

// Keys with automatic tangents (Auto without User or TCB) store a bias, not slopes: their slopes come
// from the neighbouring keys, computed as the authoring tools do. The left slope of key j is kept by
// key j - 1 (its next-left slot), where the file also keeps key j's left bias.
void solveAutoTangents(std::vector<FbxAnimCurveKey>& keys) {
    using Def = FbxAnimCurveDef;
    auto seconds = [](const FbxAnimCurveKey& k) {
        return static_cast<double>(k.time.Get()) / FbxTime::kSecond;
    };
    auto weight = [](const FbxAnimCurveKey& k, bool right) {
        uint32_t packed;
        std::memcpy(&packed, &k.data[2], 4);
        const int flag = right ? Def::eWeightedRight : Def::eWeightedNextLeft;
        return (k.flags & flag) ? (right ? packed & 0xFFFF : packed >> 16) / 10000.0 : 1.0 / 3.0;
    };
    const size_t n = keys.size();
    for (size_t j = 0; j < n; ++j) {
        FbxAnimCurveKey& key = keys[j];
        if (!hasComputedTangents(key.flags))
            continue;
        const double v = key.value, t = seconds(key);
        double left = 0, right = 0;
        if (n > 1 && (j == 0 || j + 1 == n)) {
            const FbxAnimCurveKey& other = keys[j == 0 ? 1 : j - 1];
            const double dt = t - seconds(other);
            left = right = dt != 0 ? (v - other.value) / dt : 0.0;
            if (key.flags & 0x4000) // progressive clamp: flat at the ends
                left = right = 0;
        } else if (n > 1) {
            const FbxAnimCurveKey &prev = keys[j - 1], &next = keys[j + 1];
            const double tp = seconds(prev), tn = seconds(next), vp = prev.value, vn = next.value;
            const double sl = t > tp ? (v - vp) / (t - tp) : 0.0, sr = tn > t ? (vn - v) / (tn - t) : 0.0;
            double s = tn > tp ? (vn - vp) / (tn - tp) : 0.0;
            if (!(key.flags & Def::eTangentGenericTimeIndependent)) {
                const double d = tn > tp ? (t - tp) / (tn - tp) : 0.5;
                s = 0.5 * s + 0.5 * (sl * (1 - d) + sr * d);
            }
            auto biased = [&](double bias) {
                const double amount = std::fabs(bias) / 100.0, towards = bias > 0 ? sr : sl;
                double out = s + (towards - s) * std::min(amount, 5.0);
                if (amount > 5.0)
                    out += (bias > 0 ? 1 : -1) * (amount - 5.0) * (amount - 5.0) * 40.0;
                return out;
            };
            const double rightBias = key.data[0], leftBias = prev.data[1];
            if (std::fabs(rightBias + leftBias) <= 1e-4)
                left = right = biased(rightBias);
            else
                left = biased(-leftBias), right = biased(rightBias);
            if ((key.flags & Def::eTangentGenericClamp) && (v == vp || v == vn))
                left = right = 0;
            if (key.flags & 0x4000) {
                // Each handle stays between the key's value and the neighbouring key's value.
                auto limit = [](double slope, double reach, double rise) {
                    if (reach <= 0 || slope * rise <= 0)
                        return 0.0;
                    const double most = std::fabs(rise) / reach;
                    return std::fabs(slope) > most ? (slope > 0 ? most : -most) : slope;
                };
                auto both = [&](double slope) {
                    const double r = limit(slope, weight(key, true) * (tn - t), vn - v),
                                 l = limit(slope, weight(prev, false) * (t - tp), v - vp);
                    return std::fabs(r) < std::fabs(l) ? r : l;
                };
                right = both(right);
                left = both(left);
            }
        }
        key.data[0] = static_cast<float>(right);
        if (j > 0)
            keys[j - 1].data[1] = static_cast<float>(left);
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
    solveAutoTangents(keys);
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
