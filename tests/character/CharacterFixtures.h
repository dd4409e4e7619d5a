#pragma once
// Small scenes for the character tests: meshes with chosen layer elements, a bone that moves, and
// curves that hold one value.
#include <vector>

#include "fbx/Fbx.h"
#include "tests/fbx/FbxFixtures.h"
#include "tests/fbx/SceneInvariants.h"

namespace chartest {

using namespace fbx;

// A mesh on a node under the root: `points`, and triangles (three control points each).
inline FbxMesh* triangleMesh(FbxScene* scene, const std::vector<FbxVector4>& points,
                             const std::vector<std::vector<int>>& triangles, FbxNode** nodeOut = nullptr) {
    FbxMesh* mesh = FbxMesh::Create(scene, "Mesh");
    mesh->InitControlPoints(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        mesh->SetControlPointAt(points[i], int(i));
    for (const auto& t : triangles) {
        mesh->BeginPolygon();
        for (int c : t)
            mesh->AddPolygon(c);
        mesh->EndPolygon();
    }
    FbxNode* node = FbxNode::Create(scene, "MeshNode");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    if (nodeOut)
        *nodeOut = node;
    return mesh;
}

// `triangles` triangles side by side, each with its own three control points.
inline FbxMesh* stripMesh(FbxScene* scene, int triangles, FbxNode** nodeOut = nullptr) {
    std::vector<FbxVector4> points;
    std::vector<std::vector<int>> tris;
    for (int t = 0; t < triangles; ++t) {
        points.push_back(FbxVector4(t, 0, 0));
        points.push_back(FbxVector4(t + 1, 0, 0));
        points.push_back(FbxVector4(t, 1, 0));
        tris.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    }
    return triangleMesh(scene, points, tris, nodeOut);
}

inline void setMaterials(FbxMesh* mesh, FbxLayerElement::EMappingMode mode, const std::vector<int>& indices) {
    FbxGeometryElementMaterial* m = mesh->CreateElementMaterial();
    m->SetMappingMode(mode);
    m->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int i : indices)
        m->GetIndexArray().Add(i);
}

// A curve on the layer that holds `value` at every time.
inline FbxAnimCurve* holdCurve(FbxProperty property, FbxAnimLayer* layer, const char* channel, double value) {
    FbxAnimCurve* curve = property.GetCurve(layer, channel, true);
    const int k = curve->KeyAdd(FbxTime(0));
    curve->KeySet(k, FbxTime(0), float(value), FbxAnimCurveDef::eInterpolationConstant);
    return curve;
}

// A blend shape on the mesh with one channel whose one target holds `target`.
inline FbxBlendShapeChannel* shapeChannel(FbxMesh* mesh, const std::vector<FbxVector4>& target) {
    FbxScene* scene = mesh->GetScene();
    FbxBlendShape* shapes = FbxBlendShape::Create(scene, "Shapes");
    mesh->AddDeformer(shapes);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Channel");
    shapes->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(scene, "Target");
    shape->InitControlPoints(int(target.size()));
    for (size_t i = 0; i < target.size(); ++i)
        shape->SetControlPointAt(target[i], int(i));
    channel->AddTargetShape(shape);
    return channel;
}

inline FbxAnimLayer* addLayer(FbxScene* scene) {
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Layer");
    stack->AddMember(layer);
    scene->SetCurrentAnimationStack(stack);
    return layer;
}

} // namespace chartest
