// What every imported scene must satisfy, whatever the file held: indices in range, connections
// that lead to objects of the same scene, arrays as long as what refers to them, finite matrices.
// Returns the first broken rule as text, or "" when the scene is sound.
#pragma once

#include "fbx/Fbx.h"

#include <cmath>
#include <string>

namespace fbxtest {

namespace invariants {

using namespace fbx;

// Scans all 16 entries column by column and returns false at the first NaN or infinity, so one bad
// entry fails the whole matrix.
inline bool finite(const FbxAMatrix& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

// Labels an object for error text by kind and name, for example "mesh 'Cube'".
inline std::string named(const char* what, const FbxObject* o) {
    return std::string(what) + " '" + o->GetName() + "'";
}

// The number of entries a layer element's mapping addresses on the mesh, or -1 when it has no fixed count.
inline int mappedCount(FbxMesh* mesh, FbxLayerElement::EMappingMode mode) {
    // The count follows the element's mapping mode. For two quads, by-polygon-vertex gives 8 and
    // by-polygon gives 2. By-edge uses the length of the mesh's edge array, and all-same needs
    // exactly one value. Any other mode returns -1, so the callers skip the length checks for it.
    switch (mode) {
    case FbxLayerElement::eByControlPoint:
        return mesh->GetControlPointsCount();
    case FbxLayerElement::eByPolygonVertex:
        return mesh->GetPolygonVertexCount();
    case FbxLayerElement::eByPolygon:
        return mesh->GetPolygonCount();
    case FbxLayerElement::eByEdge:
        return static_cast<int>(mesh->edges().size());
    case FbxLayerElement::eAllSame:
        return 1;
    default:
        return -1;
    }
}

// Checks the mesh in order: polygon starts, polygon vertices, edges, then each non-material layer
// element. It returns the first broken rule it finds.
inline std::string checkMesh(FbxMesh* mesh) {
    const int V = mesh->GetControlPointsCount();
    const std::vector<int>& starts = mesh->polygonStarts();
    const int PV = mesh->GetPolygonVertexCount();
    // The starts must begin at 0 and end with one entry equal to the polygon vertex count. For two
    // quads that is {0, 4, 8} with PV 8, where the last entry closes the final polygon.
    if (starts.empty() || starts.front() != 0 || starts.back() != PV)
        return named("mesh", mesh) + ": polygon starts do not cover its polygon vertices";
    // The starts must strictly increase, so each polygon has at least one vertex. Starts such as
    // {0, 4, 4} would hold an empty polygon.
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i] <= starts[i - 1])
            return named("mesh", mesh) + ": an empty polygon";
    // Each polygon vertex is a control point index and must lie in [0, V).
    for (int v : mesh->polygonVertices())
        if (v < 0 || v >= V)
            return named("mesh", mesh) + ": polygon vertex " + std::to_string(v) + " of " + std::to_string(V);
    // Edge entries are checked against the polygon vertex count, not the control point count.
    for (int e : mesh->edges())
        if (e < 0 || e >= PV)
            return named("mesh", mesh) + ": edge " + std::to_string(e) + " of " + std::to_string(PV);
    for (const auto& element : mesh->elements()) {
        if (element->GetType() == FbxLayerElement::eMaterial)
            continue; // slot numbers of the node's materials, checked with the node
        // A count of -1 means the mapping has no fixed size, and the checks below then test only
        // the index range.
        const int expected = mappedCount(mesh, element->GetMappingMode());
        const int direct = element->directCount();
        if (element->GetReferenceMode() == FbxLayerElement::eDirect) {
            // Direct values must be at least as many as the entries the mapping addresses. Extra
            // values are accepted.
            if (expected >= 0 && direct < expected)
                return named("mesh", mesh) + ": a layer element holds " + std::to_string(direct) +
                       " values for " + std::to_string(expected) + " entries";
        } else {
            // In index mode the index array must cover every mapped entry. Each index must be -1
            // or a valid position in the direct array.
            const auto& index = element->GetIndexArray().vec();
            if (expected >= 0 && static_cast<int>(index.size()) < expected)
                return named("mesh", mesh) + ": a layer element index holds " + std::to_string(index.size()) +
                       " entries for " + std::to_string(expected);
            for (int k : index)
                if (k < -1 || k >= direct)
                    return named("mesh", mesh) + ": a layer element index refers to value " +
                           std::to_string(k) + " of " + std::to_string(direct);
        }
    }
    return "";
}

inline std::string checkSkin(FbxSkin* skin) {
    FbxGeometry* geometry = skin->GetGeometry();
    // Without geometry V is 0, and the control point range check below is skipped rather than
    // failing every index.
    const int V = geometry ? geometry->GetControlPointsCount() : 0;
    // The skin's own index and blend weight arrays are parallel and must have equal length.
    if (skin->mIndices.size() != skin->mBlendWeights.size())
        return named("skin", skin) + ": blend weights and indices differ in length";
    for (int i = 0; i < skin->GetClusterCount(); ++i) {
        FbxCluster* cluster = skin->GetCluster(i);
        if (!cluster)
            return named("skin", skin) + ": a missing cluster";
        if (cluster->mIndices.size() != cluster->mWeights.size())
            return named("cluster", cluster) + ": weights and indices differ in length";
        // Cluster indices are control points of the skinned geometry, so each must lie in [0, V).
        if (geometry)
            for (int k : cluster->mIndices)
                if (k < 0 || k >= V)
                    return named("cluster", cluster) + ": control point " + std::to_string(k) + " of " +
                           std::to_string(V);
        // One matrix is reused for all three getters. Each result is tested in turn, and the check
        // stops at the first matrix that is not finite.
        FbxAMatrix m;
        if (!finite(cluster->GetTransformMatrix(m)) || !finite(cluster->GetTransformLinkMatrix(m)) ||
            !finite(cluster->GetTransformAssociateModelMatrix(m)))
            return named("cluster", cluster) + ": a matrix that is not finite";
    }
    return "";
}

inline std::string checkBlendShape(FbxBlendShape* blendShape) {
    FbxGeometry* base = blendShape->GetGeometry();
    for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c) {
        FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
        if (!channel)
            return named("blend shape", blendShape) + ": a missing channel";
        // A channel keeps one full weight for each target shape, so the two counts must match
        // exactly.
        if (static_cast<int>(channel->mFullWeights.size()) != channel->GetTargetShapeCount())
            return named("blend shape channel", channel) + ": full weights and targets differ in number";
        for (int s = 0; s < channel->GetTargetShapeCount(); ++s) {
            FbxShape* shape = channel->GetTargetShape(s);
            if (!shape)
                return named("blend shape channel", channel) + ": a missing target";
            // A shape with no control points passes. Otherwise its point count must equal the base
            // geometry's, and this is checked only when the blend shape has a base.
            if (base && shape->GetControlPointsCount() != 0 &&
                shape->GetControlPointsCount() != base->GetControlPointsCount())
                return named("shape", shape) + ": " + std::to_string(shape->GetControlPointsCount()) +
                       " points for a base of " + std::to_string(base->GetControlPointsCount());
        }
    }
    return "";
}

inline std::string checkCurve(FbxAnimCurve* curve) {
    // Key times must not decrease, so two keys at the same time pass. Keys at 1s then 0.5s fail.
    for (int k = 1; k < curve->KeyGetCount(); ++k)
        if (curve->KeyGetTime(k) < curve->KeyGetTime(k - 1))
            return named("animation curve", curve) + ": keys out of time order";
    return "";
}

inline std::string checkNode(FbxNode* node) {
    // The parent link must hold in both directions: a null child, or a child whose parent is
    // another node, fails.
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (!node->GetChild(i) || node->GetChild(i)->GetParent() != node)
            return named("node", node) + ": a child that does not name it as its parent";
    for (int i = 0; i < node->GetNodeAttributeCount(); ++i)
        if (!node->GetNodeAttributeByIndex(i))
            return named("node", node) + ": a missing attribute";
    // -1 is accepted as the default attribute index; any other value must address an existing
    // attribute.
    const int attribute = node->DefaultAttributeIndex.Get();
    if (attribute < -1 || attribute >= node->GetNodeAttributeCount())
        return named("node", node) + ": default attribute " + std::to_string(attribute) + " of " +
               std::to_string(node->GetNodeAttributeCount());
    for (int i = 0; i < node->GetMaterialCount(); ++i)
        if (!node->GetMaterial(i))
            return named("node", node) + ": a missing material";
    // Evaluating at time 0 goes through the parent chain, so a non-finite matrix anywhere above
    // this node also fails here.
    if (!finite(node->EvaluateGlobalTransform(FbxTime(0))))
        return named("node", node) + ": its global matrix at time 0 is not finite";
    return "";
}

} // namespace invariants

// Checks every object of the scene in turn. Scene membership and connections are checked first,
// then one check specific to the object's type. The first broken rule ends the walk.
inline std::string sceneInvariantError(fbx::FbxScene* scene) {
    using namespace invariants;
    if (!scene || !scene->GetRootNode())
        return "no scene or no root node";
    for (FbxObject* o : scene->objects()) {
        if (!o)
            return "a missing object";
        if (o->GetScene() != scene)
            return named("object", o) + ": belongs to another scene";
        for (int i = 0; i < o->GetSrcObjectCount(); ++i) {
            FbxObject* src = o->GetSrcObject(FbxCriteria(), i);
            // The scene itself counts as inside, because objects connect to it directly. Any other
            // source must report this scene as its own.
            if (!src || (src != scene && src->GetScene() != scene))
                return named("object", o) + ": connected to an object outside the scene";
        }
        // Links in the destination direction follow the same rule as sources.
        for (const auto& link : o->dstLinks())
            if (!link.object || (link.object != scene && link.object->GetScene() != scene))
                return named("object", o) + ": connected to an object outside the scene";
        std::string error;
        // The type checks form an else-if chain, so an object gets only the first check whose type
        // it matches.
        if (o->Is<FbxMesh>())
            error = checkMesh(static_cast<FbxMesh*>(o));
        else if (o->Is<FbxSkin>())
            error = checkSkin(static_cast<FbxSkin*>(o));
        else if (o->Is<FbxBlendShape>())
            error = checkBlendShape(static_cast<FbxBlendShape*>(o));
        else if (o->Is<FbxAnimCurve>())
            error = checkCurve(static_cast<FbxAnimCurve*>(o));
        else if (o->Is<FbxNode>())
            error = checkNode(static_cast<FbxNode*>(o));
        if (!error.empty())
            return error;
    }
    // An empty string means no rule was broken.
    return "";
}

} // namespace fbxtest
