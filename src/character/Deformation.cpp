/*
 * Deforms a copy of a mesh's control points in place for a given time. deformMesh applies an
 * active vertex cache alone; otherwise it applies blend shapes first and then skinning, so the
 * skin moves the morphed points. Skinning is chosen by the first skin's type. The linear and
 * dual-quaternion paths both walk clusters through forEachClusterEntry, which computes one
 * clusterMatrix per linked cluster and hands over each valid weighted control point. How the
 * weights combine is decided once per mesh by the link mode of the first cluster of the first
 * skin.
 */
#include "src/character/Deformation.h"

#include <algorithm>
#include <vector>

namespace bl {

using namespace fbx;

namespace {

// Only the first vertex-cache deformer is looked at, here and in applyPointCache.
bool vertexCacheActive(FbxMesh* mesh) {
    if (mesh->GetDeformerCount(FbxDeformer::eVertexCache) == 0)
        return false;
    auto* deformer = static_cast<FbxVertexCacheDeformer*>(mesh->GetDeformer(0, FbxDeformer::eVertexCache));
    return deformer && deformer->Active.Get();
}

int totalClusterCount(FbxMesh* mesh) {
    int count = 0;
    for (int s = 0; s < mesh->GetDeformerCount(FbxDeformer::eSkin); ++s)
        count += static_cast<FbxSkin*>(mesh->GetDeformer(s, FbxDeformer::eSkin))->GetClusterCount();
    return count;
}

// The link mode of the first cluster of the first skin decides how every cluster accumulates.
FbxCluster::ELinkMode accumulationMode(FbxMesh* mesh) {
    // With no skin or no first cluster, the mode defaults to eNormalize.
    auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    const FbxCluster* first = skin ? skin->GetCluster(0) : nullptr;
    return first ? first->GetLinkMode() : FbxCluster::eNormalize;
}

// Calls `visit(cluster, clusterIndexInSkin, M, point, weight)` for every usable cluster entry.
template <class Visit>
void forEachClusterEntry(const FbxAMatrix& global, FbxMesh* mesh, FbxTime time, Visit visit) {
    // The visit call receives the cluster's index within its own skin (restarting at 0 for each
    // skin), the matrix, the control point, the weight, and whether this is the first kept entry
    // of the cluster. V bounds the control point indices.
    const int V = mesh->GetControlPointsCount();
    for (int s = 0; s < mesh->GetDeformerCount(FbxDeformer::eSkin); ++s) {
        auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(s, FbxDeformer::eSkin));
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            FbxCluster* cluster = skin->GetCluster(c);
            // A cluster without a link node is skipped because its matrix is computed from the
            // link's pose.
            if (!cluster || !cluster->GetLink())
                continue;
            const FbxAMatrix M = clusterMatrix(global, mesh, cluster, time);
            const int n = cluster->GetControlPointIndicesCount();
            const int* indices = cluster->GetControlPointIndices();
            const double* weights = cluster->GetControlPointWeights();
            bool first = true;
            for (int k = 0; k < n; ++k) {
                const int i = indices[k];
                const double w = weights[k];
                // Out-of-range indices and zero weights are dropped before `first` is cleared. The
                // flag therefore marks the first entry actually passed to visit.
                if (i < 0 || i >= V || w == 0.0)
                    continue;
                visit(c, M, i, w, first);
                first = false;
            }
        }
    }
}

} // namespace

FbxAMatrix nodeWorldMatrix(FbxNode* node, FbxTime time) {
    return node->EvaluateGlobalTransform(time, FbxNode::eSourcePivot, false, false);
}

FbxAMatrix pivotOffsetMatrix(FbxNode* node) {
    // The geometric offset moves only the node's own attribute, not its children, so it is folded
    // into the bind matrices by hand.
    return FbxAMatrix(node->GetGeometricTranslation(FbxNode::eSourcePivot),
                      node->GetGeometricRotation(FbxNode::eSourcePivot),
                      node->GetGeometricScaling(FbxNode::eSourcePivot));
}

void applyPointCache(FbxMesh* mesh, FbxTime time, FbxVector4* points) {
    auto* deformer = static_cast<FbxVertexCacheDeformer*>(mesh->GetDeformer(0, FbxDeformer::eVertexCache));
    FbxCache* cache = deformer ? deformer->GetCache() : nullptr;
    if (!cache)
        return;
    const unsigned V = unsigned(mesh->GetControlPointsCount());
    // The buffer holds three doubles (x, y, z) per control point.
    std::vector<double> buffer(3 * size_t(V));
    bool read = false;
    // Maya caches are read by channel and time, while other cache formats are read by frame
    // number, truncated to unsigned.
    if (cache->GetCacheFileFormat() == FbxCache::eMayaCache) {
        int channel = -1;
        if (cache->GetChannelIndex(deformer->Channel.Get(), channel))
            read = cache->Read(channel, time, buffer.data(), V);
    } else {
        read = cache->Read(unsigned(time.GetFrameCount()), buffer.data(), V);
    }
    // A failed read leaves the points exactly as they came in.
    if (!read)
        return;
    // Only x, y and z are overwritten, and each point's fourth component is kept.
    for (unsigned i = 0; i < V; ++i)
        for (int c = 0; c < 3; ++c)
            points[i][c] = buffer[3 * size_t(i) + size_t(c)];
}

void applyMorphTargets(FbxMesh* mesh, FbxTime time, FbxAnimLayer* layer, FbxVector4* points) {
    const int V = mesh->GetControlPointsCount();
    // `incoming` is a fixed snapshot of the points. Each channel with a segment rebuilds `work`
    // from it or from its start shape, so the last such channel decides the result rather than the
    // offsets being summed.
    const std::vector<FbxVector4> incoming(points, points + V);
    std::vector<FbxVector4> work = incoming;
    for (int b = 0; b < mesh->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        auto* blendShape = static_cast<FbxBlendShape*>(mesh->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            if (!channel)
                continue;
            FbxAnimCurve* curve = mesh->GetShapeChannel(b, c, layer);
            if (!curve)
                continue;
            const double weight = curve->Evaluate(time);
            const int n = channel->GetTargetShapeCount();
            const double* fw = channel->GetTargetShapeFullWeights();
            int start = -1, end = -1;
            for (int i = 0; i < n; ++i) {
                // A weight in (0, fw[0]] lies between the base mesh and the first target. A weight
                // strictly between two full weights lies between those two targets. Zero, a weight
                // beyond the last full weight, or a channel with no targets leaves `end` at -1,
                // and the channel is skipped.
                if (weight > 0 && weight <= fw[0]) {
                    end = 0;
                    break;
                }
                if (i + 1 < n && weight > fw[i] && weight < fw[i + 1]) {
                    start = i;
                    end = i + 1;
                    break;
                }
            }
            if (end < 0)
                continue;
            const FbxShape* endShape = channel->GetTargetShape(end);
            if (start < 0) {
                // The weight is a fraction of the first target's full weight, scaled to percent
                // and back by the 0.01 below. For example, weight 50 with fw[0]=100 gives w=50,
                // which moves each point halfway from the incoming position to the target.
                const double w = weight / fw[0] * 100.0;
                work = incoming;
                const FbxVector4* target = endShape->GetControlPoints();
                for (int j = 0; j < V && j < endShape->GetControlPointsCount(); ++j)
                    work[size_t(j)] += (target[j] - incoming[size_t(j)]) * w * 0.01;
            } else {
                const FbxShape* startShape = channel->GetTargetShape(start);
                // For example, weight 150 with full weights {100, 200} gives start 0, end 1 and
                // w=50, which is halfway from shape 0 to shape 1.
                const double w = (weight - fw[start]) / (fw[end] - fw[start]) * 100.0;
                const FbxVector4* from = startShape->GetControlPoints();
                const FbxVector4* to = endShape->GetControlPoints();
                const int count =
                    std::min(startShape->GetControlPointsCount(), endShape->GetControlPointsCount());
                // This path starts from the start shape's own points, not from `incoming`. Points
                // beyond the shorter shape are padded with zero vectors up to V.
                work.assign(from, from + std::min(count, V));
                work.resize(size_t(V), FbxVector4());
                for (int j = 0; j < V && j < count; ++j)
                    work[size_t(j)] += (to[j] - from[j]) * w * 0.01;
            }
        }
    }
    std::copy(work.begin(), work.end(), points);
}

// The formula maps a bind-pose control point into the link's current pose, expressed relative to
// `global`. R0 is the mesh's bind matrix including its geometric offset, and a mesh without a node
// uses an identity offset.
FbxAMatrix clusterMatrix(const FbxAMatrix& global, FbxMesh* mesh, FbxCluster* cluster, FbxTime time) {
    FbxNode* meshNode = mesh->GetNode(0);
    const FbxAMatrix meshOffset = meshNode ? pivotOffsetMatrix(meshNode) : FbxAMatrix();
    FbxAMatrix transform, transformLink;
    cluster->GetTransformMatrix(transform);
    cluster->GetTransformLinkMatrix(transformLink);
    const FbxAMatrix R0 = transform * meshOffset;
    if (cluster->GetLinkMode() == FbxCluster::eAdditive && cluster->GetAssociateModel()) {
        FbxNode* associate = cluster->GetAssociateModel();
        FbxAMatrix associateTransform;
        cluster->GetTransformAssociateModelMatrix(associateTransform);
        const FbxAMatrix A0 = associateTransform * pivotOffsetMatrix(associate);
        const FbxAMatrix A1 = nodeWorldMatrix(associate, time);
        const FbxAMatrix C0 = transformLink * pivotOffsetMatrix(cluster->GetLink());
        const FbxAMatrix C1 = nodeWorldMatrix(cluster->GetLink(), time);
        // Additive clusters with an associate model are also measured against that model's bind
        // pose (A0) and current pose (A1).
        return R0.Inverse() * A0 * A1.Inverse() * C1 * C0.Inverse() * R0;
    }
    const FbxAMatrix C1 = nodeWorldMatrix(cluster->GetLink(), time);
    return (global.Inverse() * C1) * (transformLink.Inverse() * R0);
}

void skinLinear(const FbxAMatrix& global, FbxMesh* mesh, FbxTime time, FbxVector4* points) {
    const int V = mesh->GetControlPointsCount();
    const FbxCluster::ELinkMode mode = accumulationMode(mesh);
    // FbxAMatrix starts as identity, so a true zero matrix is built explicitly so that weighted
    // sums can start from nothing.
    FbxAMatrix zero;
    for (int c = 0; c < 4; ++c)
        zero[c] = FbxVector4(0, 0, 0, 0);
    std::vector<FbxAMatrix> D(size_t(V), mode == FbxCluster::eAdditive ? FbxAMatrix() : zero);
    std::vector<double> W(size_t(V), 0.0);
    // Additive mode chains each weighted matrix onto the vertex's transform and marks the weight
    // as a full 1. The other modes sum w*M and the weights.
    forEachClusterEntry(global, mesh, time, [&](int, const FbxAMatrix& M, int i, double w, bool) {
        FbxAMatrix I = M * w;
        if (mode == FbxCluster::eAdditive) {
            // Adding 1-w on the diagonal blends M with identity by the weight. With w=1 this gives
            // M, and with w=0 it gives identity.
            for (int d = 0; d < 4; ++d)
                I[d][d] += 1.0 - w;
            D[size_t(i)] = I * D[size_t(i)];
            W[size_t(i)] = 1.0;
        } else {
            D[size_t(i)] += I;
            W[size_t(i)] += w;
        }
    });
    for (int i = 0; i < V; ++i) {
        const double weight = W[size_t(i)];
        // A vertex that no cluster touched keeps its incoming position.
        if (weight == 0.0)
            continue;
        FbxVector4 p = D[size_t(i)].MultT(points[i]);
        // Normalize rescales a partial sum to a full one. For example, weights 0.3 and 0.3 sum to
        // 0.6, and p/0.6 restores a whole transform. In total-one mode, the missing 1-weight share
        // stays at the incoming position: with a sum of 0.6, 0.4 of the original point is kept.
        if (mode == FbxCluster::eNormalize)
            p /= weight;
        else if (mode == FbxCluster::eTotalOne)
            p += points[i] * (1.0 - weight);
        points[i] = p;
    }
}

void skinDualQuaternion(const FbxAMatrix& global, FbxMesh* mesh, FbxTime time, FbxVector4* points) {
    const int V = mesh->GetControlPointsCount();
    const FbxCluster::ELinkMode mode = accumulationMode(mesh);
    std::vector<FbxDualQuaternion> Q(static_cast<size_t>(V));
    std::vector<double> W(size_t(V), 0.0);
    int lastCluster = -1;
    FbxDualQuaternion d;
    forEachClusterEntry(
        global, mesh, time, [&](int c, const FbxAMatrix& M, int i, double w, bool firstEntry) {
            // The dual quaternion is rebuilt at each cluster's first kept entry, so a cluster's
            // matrix is converted only once.
            if (firstEntry || c != lastCluster) {
                d = FbxDualQuaternion(M.GetQ(), M.GetT());
                lastCluster = c;
            }
            const FbxDualQuaternion I = d * w;
            // In additive mode, each entry overwrites the vertex's value, so the last cluster that
            // reaches a point decides it.
            if (mode == FbxCluster::eAdditive) {
                Q[size_t(i)] = I;
                W[size_t(i)] = 1.0;
                return;
            }
            if (c == 0) {
                Q[size_t(i)] = I;
            } else if (Q[size_t(i)].GetFirstQuaternion().DotProduct(d.GetFirstQuaternion()) >= 0.0) {
                Q[size_t(i)] += I;
            } else {
                Q[size_t(i)] -= I;
            }
            W[size_t(i)] += w;
        });
    for (int i = 0; i < V; ++i) {
        const double weight = W[size_t(i)];
        if (weight == 0.0)
            continue;
        FbxDualQuaternion q = Q[size_t(i)];
        q.Normalize();
        // The normalised blend is already a whole rigid transform: in total-one mode its share
        // is the weight sum, the rest stays at the incoming position.
        FbxVector4 p = q.Deform(points[i]);
        if (mode == FbxCluster::eTotalOne)
            p = p * weight + points[i] * (1.0 - weight);
        points[i] = p;
    }
}

void applySkinning(const FbxAMatrix& global, FbxMesh* mesh, FbxTime time, FbxVector4* points) {
    // Only the first skin's type selects the method, even when a mesh has several skins.
    auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    if (!skin)
        return;
    switch (skin->GetSkinningType()) {
    case FbxSkin::eRigid:
    case FbxSkin::eLinear:
        skinLinear(global, mesh, time, points);
        break;
    case FbxSkin::eDualQuaternion:
        skinDualQuaternion(global, mesh, time, points);
        break;
    case FbxSkin::eBlend: {
        const int V = mesh->GetControlPointsCount();
        const FbxVector4* own = mesh->GetControlPoints();
        // Both blends start from the mesh's stored control points, not from `points`.
        std::vector<FbxVector4> A(own, own + V), B(own, own + V);
        skinLinear(global, mesh, time, A.data());
        skinDualQuaternion(global, mesh, time, B.data());
        const int n = std::min(skin->GetControlPointIndicesCount(), V);
        const double* blend = skin->GetControlPointBlendWeights();
        // A blend weight of 1 gives pure dual quaternion and 0 gives pure linear. For example,
        // 0.25 gives 0.25 DQ plus 0.75 linear. Points past n keep their incoming positions.
        for (int i = 0; i < n; ++i)
            points[i] = B[size_t(i)] * blend[i] + A[size_t(i)] * (1.0 - blend[i]);
        break;
    }
    // Any other skinning type leaves the points unchanged.
    default:
        break;
    }
}

// A skin deformer with no clusters counts as deformed here, though deformMesh then applies no
// skinning to it.
bool meshIsDeformed(FbxMesh* mesh) {
    return vertexCacheActive(mesh) || mesh->GetShapeCount() > 0 ||
           mesh->GetDeformerCount(FbxDeformer::eSkin) > 0;
}

void deformMesh(const FbxAMatrix& global, FbxMesh* mesh, FbxTime time, FbxAnimLayer* layer,
                FbxVector4* points) {
    if (vertexCacheActive(mesh)) {
        applyPointCache(mesh, time, points);
        return;
    }
    if (mesh->GetShapeCount() > 0)
        applyMorphTargets(mesh, time, layer, points);
    if (totalClusterCount(mesh) > 0)
        applySkinning(global, mesh, time, points);
}

} // namespace bl
