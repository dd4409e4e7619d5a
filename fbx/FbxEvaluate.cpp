// Animated property values and node transforms at a time.
#include "fbx/FbxScene.h"

#include <algorithm>
#include <cmath>

namespace fbx {

namespace {

FbxQuaternion slerp(const FbxQuaternion& a, FbxQuaternion b, double w) {
    double dot = a.DotProduct(b);
    if (dot < 0)
        b = b * -1.0, dot = -dot;
    if (dot > 0.9999995) {
        FbxQuaternion q = a * (1 - w) + b * w;
        q.Normalize();
        return q;
    }
    const double angle = std::acos(std::min(1.0, dot)), sa = std::sin(angle);
    return a * (std::sin((1 - w) * angle) / sa) + b * (std::sin(w * angle) / sa);
}

// The curve node that animates a property from a layer, or from any layer when `layer` is null.
FbxAnimCurveNode* curveNodeOf(const FbxPropertyData* d, const FbxAnimLayer* layer) {
    for (FbxObject* o : d->src)
        if (o->Is<FbxAnimCurveNode>() && (!layer || static_cast<FbxAnimCurveNode*>(o)->layer() == layer))
            return static_cast<FbxAnimCurveNode*>(o);
    return nullptr;
}

// A curve node's channels at a time: each channel's curve, or the channel's own value where it has no
// curve. Channels beyond the node's keep what `v` holds.
unsigned curveNodeValues(const FbxAnimCurveNode* node, FbxTime t, double v[4]) {
    const unsigned n = std::min(node->GetChannelsCount(), 4u);
    for (unsigned c = 0; c < n; ++c) {
        const FbxAnimCurve* curve = node->GetCurve(c);
        v[c] = curve ? curve->evaluateDouble(t) : node->GetChannelValue(c, v[c]);
    }
    return n;
}

// The way from scale `from` to scale `to` at w (0 to 1), by equal factors as Maya blends layered
// scale: from^(1 - w) · to^w.
double scaleTowards(double from, double to, double w) {
    if (w == 0.0)
        return from;
    if (w == 1.0)
        return to;
    // No file settles a scale at or below zero: it blends linearly, as a power of it cannot.
    if (from <= 0.0 || to <= 0.0)
        return from + w * (to - from);
    return std::pow(from, 1.0 - w) * std::pow(to, w);
}

// How a layer's value combines with what the layers before it gave, at the layer's weight w (a
// fraction). An additive layer adds its weighted value; an override layer moves the value towards its
// own. Rotations combine as rotations in the node's rotation order unless the layer accumulates them by
// channel; scaling combines by factors unless the layer accumulates it by adding.
void blend(const FbxPropertyData* d, const FbxAnimLayer* layer, double w, const double v[4], unsigned n,
           double out[4]) {
    // No file holds a plain override layer (1): it blends as Maya's override-passthrough layers (2) do.
    const bool additive = layer->BlendMode.Get() == FbxAnimLayer::eBlendAdditive;
    if (d->type == "Lcl Rotation" && n >= 3 &&
        layer->RotationAccumulationMode.Get() == FbxAnimLayer::eRotationByLayer) {
        EFbxRotationOrder order = eEulerXYZ;
        if (d->owner && d->owner->Is<FbxNode>()) {
            auto* node = static_cast<FbxNode*>(d->owner);
            if (node->rotationSpaceTurns())
                order = node->GetRotationOrder(FbxNode::eSourcePivot);
        }
        const FbxQuaternion base = FbxEulerToMatrix(FbxVector4(out[0], out[1], out[2]), order).GetQ();
        const FbxQuaternion own = FbxEulerToMatrix(FbxVector4(v[0], v[1], v[2]), order).GetQ();
        FbxAMatrix r;
        r.SetQ(additive ? base * slerp(FbxQuaternion(), own, w) : slerp(base, own, w));
        const FbxVector4 e = FbxMatrixToEuler(r, order);
        for (int c = 0; c < 3; ++c)
            out[c] = e[c];
        return;
    }
    const bool multiply =
        d->type == "Lcl Scaling" && layer->ScaleAccumulationMode.Get() == FbxAnimLayer::eScaleMultiply;
    for (unsigned c = 0; c < n; ++c) {
        if (multiply)
            out[c] = additive ? out[c] * scaleTowards(1.0, v[c], w) : scaleTowards(out[c], v[c], w);
        else if (additive)
            out[c] += w * v[c];
        else
            out[c] += w * (v[c] - out[c]);
    }
}

// A layer's weight at a time, as a fraction of its Weight in percent.
double layerWeight(const FbxAnimLayer* layer, FbxTime t) {
    return layer->Weight.EvaluateValue(t) / 100.0;
}

// Static values of a property, then the animation of the scene's current stack over them. The stack's
// first layer gives the value; each later layer blends its own into it.
void evaluate(const FbxPropertyData* d, FbxTime t, double out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = d->v[i];
    if (d->integer64)
        out[0] = static_cast<double>(d->l);
    if (d->src.empty())
        return;
    if (d->owner && d->owner->Is<FbxAnimLayer>()) {
        // A layer animates its own properties (its weight) with curve nodes of its own, unblended.
        if (const FbxAnimCurveNode* node = curveNodeOf(d, nullptr))
            curveNodeValues(node, t, out);
        return;
    }
    FbxScene* scene = d->owner ? d->owner->GetScene() : nullptr;
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    if (!stack)
        return;
    const int layers = stack->GetMemberCount<FbxAnimLayer>();
    bool first = true;
    for (int li = 0; li < layers; ++li) {
        FbxAnimLayer* layer = stack->GetMember<FbxAnimLayer>(li);
        if (layer->Mute.Get())
            continue;
        const FbxAnimCurveNode* node = curveNodeOf(d, layer);
        if (!node) {
            first = false;
            continue;
        }
        double v[4] = {out[0], out[1], out[2], out[3]};
        const unsigned n = curveNodeValues(node, t, v);
        if (first)
            std::copy(v, v + n, out);
        else
            blend(d, layer, layerWeight(layer, t), v, n, out);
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
// rotations apply only while they turn the node; otherwise the angles turn in XYZ order alone.
static FbxAMatrix localRotation(FbxNode* node, FbxTime t) {
    if (!node->rotationSpaceTurns())
        return FbxEulerToMatrix(node->EvaluateLocalRotation(t), eEulerXYZ);
    return FbxEulerToMatrix(vec(node->PreRotation.Get())) *
           FbxEulerToMatrix(node->EvaluateLocalRotation(t), node->GetRotationOrder(FbxNode::eSourcePivot)) *
           FbxEulerToMatrix(vec(node->PostRotation.Get())).Transpose();
}

namespace {
// A node's local matrix with the rotation and scaling it was made of, which the default inheritance
// composes again.
struct Local {
    FbxAMatrix matrix, rotation;
    FbxVector4 scaling;
};

Local evaluateLocal(FbxNode* node, FbxTime t) {
    Local l;
    l.rotation = localRotation(node, t);
    l.scaling = node->EvaluateLocalScaling(t);
    const FbxAMatrix T = FbxTranslationMatrix(node->EvaluateLocalTranslation(t));
    const FbxAMatrix S = FbxScalingMatrix(l.scaling);
    const FbxAMatrix Roff = FbxTranslationMatrix(vec(node->RotationOffset.Get()));
    const FbxAMatrix Rp = FbxTranslationMatrix(vec(node->RotationPivot.Get()));
    const FbxAMatrix Soff = FbxTranslationMatrix(vec(node->ScalingOffset.Get()));
    const FbxAMatrix Sp = FbxTranslationMatrix(vec(node->ScalingPivot.Get()));
    l.matrix = T * Roff * Rp * l.rotation * Rp.Inverse() * Soff * Sp * S * Sp.Inverse();
    return l;
}

// One step down the hierarchy: the global matrix of a node from its parent's.
FbxAMatrix childGlobal(FbxNode* node, FbxNode* parent, const FbxAMatrix& PG, FbxTime t) {
    const Local local = evaluateLocal(node, t);
    const FbxAMatrix& L = local.matrix;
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
    const FbxAMatrix& LR = local.rotation;
    const FbxAMatrix LS = FbxScalingMatrix(local.scaling);
    const FbxAMatrix PR = rotationOnly(PG);
    const FbxAMatrix PT = FbxTranslationMatrix(PG.GetT());
    const FbxAMatrix PRS = PT.Inverse() * PG;
    const FbxAMatrix PS = PR.Inverse() * PRS;
    const FbxAMatrix GRS = PR * LR * PS * LS;
    return FbxTranslationMatrix(PG.MultT(L.GetT())) * GRS;
}
} // namespace

FbxAMatrix FbxNode::EvaluateLocalTransform(FbxTime t, EPivotSet, bool, bool) {
    return evaluateLocal(this, t).matrix;
}

FbxAMatrix FbxNode::EvaluateGlobalTransform(FbxTime t, EPivotSet, bool, bool forceEval) {
    // From the nearest node whose matrix at this time is still known down to this one, without
    // recursion (hierarchies may be very deep). Each node keeps its last result until something changes.
    const FbxULongLong change = FbxChangeCount();
    auto known = [&](const FbxNode* n) {
        return !forceEval && n->mGlobalCache.change == change && n->mGlobalCache.time == t.Get();
    };
    thread_local std::vector<FbxNode*> chain; // kept between calls: most chains are a node and its parent
    chain.clear();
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
