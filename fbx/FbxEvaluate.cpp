// Animated property values and node transforms at a time.
#include "fbx/FbxScene.h"

#include <algorithm>

namespace fbx {

namespace {

// Static values of a property, then the animation of the scene's current stack over them.
void evaluate(const FbxPropertyData* d, FbxTime t, double out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = d->v[i];
    if (d->integer64)
        out[0] = static_cast<double>(d->l);
    FbxScene* scene = d->owner ? d->owner->GetScene() : nullptr;
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    if (!stack || d->src.empty())
        return;
    const int layers = stack->GetMemberCount<FbxAnimLayer>();
    bool first = true;
    for (int li = 0; li < layers; ++li) {
        FbxAnimLayer* layer = stack->GetMember<FbxAnimLayer>(li);
        if (layer->Mute.Get())
            continue;
        FbxAnimCurveNode* node = nullptr;
        for (FbxObject* o : d->src)
            if (o->Is<FbxAnimCurveNode>() && static_cast<FbxAnimCurveNode*>(o)->layer() == layer) {
                node = static_cast<FbxAnimCurveNode*>(o);
                break;
            }
        if (!node) {
            first = false;
            continue;
        }
        const unsigned n = std::min(node->GetChannelsCount(), 4u);
        const double w = layer->Weight.Get() / 100.0;
        for (unsigned c = 0; c < n; ++c) {
            FbxAnimCurve* curve = node->GetCurve(c);
            double v = curve ? curve->evaluateDouble(t) : node->GetChannelValue(c, out[c]);
            if (first)
                out[c] = v;
            else if (layer->BlendMode.Get() == FbxAnimLayer::eBlendAdditive)
                out[c] += w * v;
            else
                out[c] += w * (v - out[c]);
        }
        first = false;
    }
}

} // namespace

template <> double FbxProperty::EvaluateValue<double>(const FbxTime& t) const {
    if (!mData)
        return 0;
    double v[4];
    evaluate(mData, t, v);
    return v[0];
}
template <> float FbxProperty::EvaluateValue<float>(const FbxTime& t) const {
    return static_cast<float>(EvaluateValue<double>(t));
}
template <> int FbxProperty::EvaluateValue<int>(const FbxTime& t) const {
    double v = EvaluateValue<double>(t);
    return v == v && v > -2147483648.0 && v < 2147483647.0 ? static_cast<int>(v) : 0;
}
template <> bool FbxProperty::EvaluateValue<bool>(const FbxTime& t) const {
    return EvaluateValue<double>(t) != 0;
}
template <> long long FbxProperty::EvaluateValue<long long>(const FbxTime&) const {
    return Get<long long>();
}
template <> FbxTime FbxProperty::EvaluateValue<FbxTime>(const FbxTime&) const {
    return Get<FbxTime>();
}
template <> FbxString FbxProperty::EvaluateValue<FbxString>(const FbxTime&) const {
    return Get<FbxString>();
}
template <> FbxDouble3 FbxProperty::EvaluateValue<FbxDouble3>(const FbxTime& t) const {
    if (!mData)
        return FbxDouble3();
    double v[4];
    evaluate(mData, t, v);
    return FbxDouble3(v[0], v[1], v[2]);
}
template <> FbxDouble4 FbxProperty::EvaluateValue<FbxDouble4>(const FbxTime& t) const {
    if (!mData)
        return FbxDouble4();
    double v[4];
    evaluate(mData, t, v);
    return FbxDouble4(v[0], v[1], v[2], v[3]);
}

namespace {
FbxVector4 vec(const FbxDouble3& d, double w = 1.0) {
    return FbxVector4(d[0], d[1], d[2], w);
}

FbxAMatrix rotationOnly(const FbxAMatrix& m) {
    FbxAMatrix r;
    r.SetQ(m.GetQ());
    return r;
}
} // namespace

FbxVector4 FbxNode::EvaluateLocalTranslation(FbxTime t) {
    return vec(LclTranslation.EvaluateValue(t));
}
FbxVector4 FbxNode::EvaluateLocalRotation(FbxTime t) {
    return vec(LclRotation.EvaluateValue(t));
}
FbxVector4 FbxNode::EvaluateLocalScaling(FbxTime t) {
    return vec(LclScaling.EvaluateValue(t));
}

// The node's local rotation with its pre- and post-rotation: the rotation order and the pre/post
// rotations apply only while RotationActive is set; otherwise the angles turn in XYZ order alone.
static FbxAMatrix localRotation(FbxNode* node, FbxTime t) {
    if (!node->RotationActive.Get())
        return FbxEulerToMatrix(node->EvaluateLocalRotation(t), eEulerXYZ);
    return FbxEulerToMatrix(vec(node->PreRotation.Get())) *
           FbxEulerToMatrix(node->EvaluateLocalRotation(t), node->GetRotationOrder(FbxNode::eSourcePivot)) *
           FbxEulerToMatrix(vec(node->PostRotation.Get())).Transpose();
}

FbxAMatrix FbxNode::EvaluateLocalTransform(FbxTime t, EPivotSet, bool, bool) {
    const FbxAMatrix T = FbxTranslationMatrix(EvaluateLocalTranslation(t));
    const FbxAMatrix S = FbxScalingMatrix(EvaluateLocalScaling(t));
    const FbxAMatrix Roff = FbxTranslationMatrix(vec(RotationOffset.Get()));
    const FbxAMatrix Rp = FbxTranslationMatrix(vec(RotationPivot.Get()));
    const FbxAMatrix Soff = FbxTranslationMatrix(vec(ScalingOffset.Get()));
    const FbxAMatrix Sp = FbxTranslationMatrix(vec(ScalingPivot.Get()));
    return T * Roff * Rp * localRotation(this, t) * Rp.Inverse() * Soff * Sp * S * Sp.Inverse();
}

// One step down the hierarchy: the global matrix of a node from its parent's.
static FbxAMatrix childGlobal(FbxNode* node, FbxNode* parent, const FbxAMatrix& PG, FbxTime t) {
    const FbxAMatrix L = node->EvaluateLocalTransform(t);
    FbxNode::EInheritType inherit;
    node->GetTransformationInheritType(inherit);
    if (inherit == FbxNode::eInheritRSrs)
        return PG * L;
    if (inherit == FbxNode::eInheritRrs) {
        // The parent's own scale is taken off along the parent's axes, after the child's position
        // (which it still scales) and before the child's rotation and scale.
        const FbxAMatrix T = FbxTranslationMatrix(L.GetT());
        const FbxVector4 ps = parent->EvaluateLocalScaling(t);
        auto inverse = [](double v) { return v != 0 ? 1.0 / v : 0.0; };
        const FbxAMatrix PLSInv =
            FbxScalingMatrix(FbxVector4(inverse(ps[0]), inverse(ps[1]), inverse(ps[2])));
        return PG * T * PLSInv * T.Inverse() * L;
    }
    // Rotation and scale are composed separately so that the parent's scale does not shear the child.
    const FbxAMatrix LR = localRotation(node, t);
    const FbxAMatrix LS = FbxScalingMatrix(node->EvaluateLocalScaling(t));
    const FbxAMatrix PR = rotationOnly(PG);
    const FbxAMatrix PT = FbxTranslationMatrix(PG.GetT());
    const FbxAMatrix PRS = PT.Inverse() * PG;
    const FbxAMatrix PS = PR.Inverse() * PRS;
    const FbxAMatrix GRS = PR * LR * PS * LS;
    return FbxTranslationMatrix(PG.MultT(L.GetT())) * GRS;
}

FbxAMatrix FbxNode::EvaluateGlobalTransform(FbxTime t, EPivotSet, bool, bool forceEval) {
    // From the nearest node whose matrix at this time is still known down to this one, without
    // recursion (hierarchies may be very deep). Each node keeps its last result until something changes.
    const FbxULongLong change = FbxChangeCount();
    auto known = [&](const FbxNode* n) {
        return !forceEval && n->mGlobalCache.change == change && n->mGlobalCache.time == t.Get();
    };
    std::vector<FbxNode*> chain;
    for (FbxNode* n = this; n; n = n->mParent) {
        chain.push_back(n);
        if (known(n))
            break;
    }
    FbxNode* top = chain.back();
    FbxAMatrix G = known(top) ? top->mGlobalCache.global : top->EvaluateLocalTransform(t);
    top->mGlobalCache = {change, t.Get(), G};
    for (size_t i = chain.size() - 1; i-- > 0;) {
        G = childGlobal(chain[i], chain[i + 1], G, t);
        chain[i]->mGlobalCache = {change, t.Get(), G};
    }
    return G;
}

} // namespace fbx
