// Scenes built in code for the FBX tests: a skinned animated mesh with several materials, a blend
// shape with in-between targets, and nodes with pivots, pre-rotation and geometric offsets.
#pragma once

#include "fbx/Fbx.h"

#include <string>
#include <vector>

namespace fbxtest {

using namespace fbx;

// Builds an FbxTime from fractional seconds. Every key time and evaluation time in these tests
// goes through it, so 0.5 means half a second whatever the scene's frame rate.
inline FbxTime seconds(double s) {
    FbxTime t;
    t.SetSecondDouble(s);
    return t;
}

// A file held in memory imported into a new scene; null, with the importer's text in `error`, when
// the file is refused.
inline FbxScene* importFromMemory(FbxManager* manager, const std::vector<char>& bytes, std::string& error) {
    // A fresh importer is used for each call. `error` is filled before the importer is destroyed,
    // because the status text belongs to it. On failure the scene created on the next line is not
    // handed back.
    FbxImporter* importer = FbxImporter::Create(manager, "");
    importer->InitializeFromMemory(bytes.data(), bytes.size());
    FbxScene* scene = FbxScene::Create(manager, "s");
    const bool ok = importer->Import(scene);
    error = ok ? "" : importer->GetStatus().GetErrorString();
    importer->Destroy();
    return ok ? scene : nullptr;
}

// Gives the stack a single layer, which is member 0. Callers fetch it with
// GetMember<FbxAnimLayer>(0). Local and reference spans both run from 0 to `stop`; for example,
// stop 2.0 gives 0 to 2 s. A take info of the same name is registered so GetTakeInfo(name) finds
// the span. The stack is made current so that EvaluateValue reads its curves.
inline FbxAnimStack* addStack(FbxScene* scene, const char* name, double stop) {
    FbxAnimStack* stack = FbxAnimStack::Create(scene, name);
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), seconds(stop)));
    stack->SetReferenceTimeSpan(FbxTimeSpan(FbxTime(0), seconds(stop)));
    FbxTakeInfo info;
    info.mName = name;
    info.mLocalTimeSpan = stack->GetLocalTimeSpan();
    info.mReferenceTimeSpan = stack->GetReferenceTimeSpan();
    scene->SetTakeInfo(info);
    scene->SetCurrentAnimationStack(stack);
    return stack;
}

// Keys (time in seconds, value) on one channel of a property, with the given interpolation.
inline FbxAnimCurve* animate(FbxProperty prop, FbxAnimLayer* layer, const char* channel,
                             const std::vector<std::pair<double, float>>& keys,
                             FbxAnimCurveDef::EInterpolationType interp) {
    // Passing true creates the curve when the channel has none. Each key is added, then set with
    // user tangents whose two data values grow with its index, as 0.5*i and -0.25*i. So the first
    // key gets 0 and 0, and the third gets 1.0 and -0.5.
    FbxAnimCurve* curve = prop.GetCurve(layer, channel, true);
    for (size_t i = 0; i < keys.size(); ++i) {
        int k = curve->KeyAdd(seconds(keys[i].first));
        curve->KeySet(k, seconds(keys[i].first), keys[i].second, interp, FbxAnimCurveDef::eTangentUser,
                      0.5f * static_cast<float>(i), -0.25f * static_cast<float>(i));
    }
    return curve;
}

// Skeleton attribute with its type set; the caller attaches it to a node.
inline FbxSkeleton* skeleton(FbxScene* scene, const char* name, FbxSkeleton::EType type) {
    FbxSkeleton* s = FbxSkeleton::Create(scene, name);
    s->SetSkeletonType(type);
    return s;
}

// A box of 8 points and 6 quads with three materials, normals, two UV sets and smoothing.
inline FbxMesh* boxMesh(FbxScene* scene, const char* name) {
    // Point coordinates come from the bits of the index: bit 0 picks x = ±1, bit 1 picks y = 0 or
    // 2, and bit 2 picks z = ±1. For example, i = 5 (binary 101) gives (1, 0, 1), so the box spans
    // y 0..2.
    FbxMesh* mesh = FbxMesh::Create(scene, name);
    mesh->InitControlPoints(8);
    for (int i = 0; i < 8; ++i)
        mesh->SetControlPointAt(FbxVector4(i & 1 ? 1.0 : -1.0, i & 2 ? 2.0 : 0.0, i & 4 ? 1.0 : -1.0), i);
    // The material element exists before the polygons are built, so the material index passed to
    // BeginPolygon below has an element to record into. Per-polygon indices point into the node's
    // material list.
    FbxGeometryElementMaterial* mat = mesh->CreateElementMaterial();
    mat->SetMappingMode(FbxLayerElement::eByPolygon);
    mat->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Each row is one face, in the same order as faceNormals. Row 0 uses points with bit 2 clear
    // (z = -1), hence normal (0,0,-1). Row 2 uses points with bit 1 clear (y = 0), hence (0,-1,0).
    // Row 4 uses points with bit 0 clear (x = -1).
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    // Faces 0..5 get materials 0,1,0,1,2,2, so every one of the three materials is used twice.
    const int materials[6] = {0, 1, 0, 1, 2, 2};
    for (int p = 0; p < 6; ++p) {
        mesh->BeginPolygon(materials[p]);
        for (int k = 0; k < 4; ++k)
            mesh->AddPolygon(quads[p][k]);
        mesh->EndPolygon();
    }
    // Direct per polygon vertex: 24 entries, four copies of each face normal, added in the same
    // order as the polygon vertices.
    FbxGeometryElementNormal* n = mesh->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    n->SetReferenceMode(FbxLayerElement::eDirect);
    const FbxVector4 faceNormals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k)
            n->GetDirectArray().Add(faceNormals[p]);
    // Four corner UVs at 0.125/0.875 by 0.25/0.75, indexed per polygon vertex. The index (k + p) %
    // 4 rotates the starting corner per face; for example, face 1 vertex 0 uses UV 1.
    FbxGeometryElementUV* uv = mesh->CreateElementUV("map1");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int i = 0; i < 4; ++i)
        uv->GetDirectArray().Add(FbxVector2(i & 1 ? 0.875 : 0.125, i & 2 ? 0.75 : 0.25));
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k)
            uv->GetIndexArray().Add((k + p) % 4);
    // A second UV set mapped per control point, so it needs exactly 8 entries: u = i/8 and v = 1 -
    // i/16. For example, point 4 gets (0.5, 0.75).
    FbxGeometryElementUV* uv2 = mesh->CreateElementUV("lightmap");
    uv2->SetMappingMode(FbxLayerElement::eByControlPoint);
    uv2->SetReferenceMode(FbxLayerElement::eDirect);
    for (int i = 0; i < 8; ++i)
        uv2->GetDirectArray().Add(FbxVector2(i / 8.0, 1.0 - i / 16.0));
    // One flag per polygon, alternating 0 and 1 from face 0. Only the direct array is filled.
    FbxGeometryElementSmoothing* sm = mesh->CreateElementSmoothing();
    sm->SetMappingMode(FbxLayerElement::eByPolygon);
    for (int p = 0; p < 6; ++p)
        sm->GetDirectArray().Add(p % 2);
    return mesh;
}

// Root -> Hips (limb node) -> Spine (limb node); Body (mesh, skinned to both, three materials).
inline FbxScene* skinnedScene(FbxManager* manager) {
    // Hips sits at (0,1,0), and Spine at local (0,1,0) under it, so globally at (0,2,0). Body
    // hangs from the scene root beside Hips, not under it.
    FbxScene* scene = FbxScene::Create(manager, "Skinned");
    FbxNode* hips = FbxNode::Create(scene, "Hips");
    hips->SetNodeAttribute(skeleton(scene, "HipsSkel", FbxSkeleton::eRoot));
    hips->LclTranslation.Set(FbxDouble3(0, 1, 0));
    FbxNode* spine = FbxNode::Create(scene, "Spine");
    spine->SetNodeAttribute(skeleton(scene, "SpineSkel", FbxSkeleton::eLimbNode));
    spine->LclTranslation.Set(FbxDouble3(0, 1, 0));
    hips->AddChild(spine);
    FbxNode* body = FbxNode::Create(scene, "Body");
    FbxMesh* mesh = boxMesh(scene, "BodyMesh");
    body->SetNodeAttribute(mesh);
    body->LclTranslation.Set(FbxDouble3(0.5, 0, 0));
    scene->GetRootNode()->AddChild(hips);
    scene->GetRootNode()->AddChild(body);
    // Materials 0 and 1 are Phong and material 2 is Lambert. The cast to Lambert works for all
    // three because Phong derives from Lambert. Diffuse runs from (0.25,0.5,1.0) for m = 0 to
    // (0.75,0.5,0.5) for m = 2.
    const char* colors[3] = {"Skin", "Cloth", "Hair"};
    for (int m = 0; m < 3; ++m) {
        FbxSurfaceMaterial* mat =
            m == 2 ? static_cast<FbxSurfaceMaterial*>(FbxSurfaceLambert::Create(scene, colors[m]))
                   : FbxSurfacePhong::Create(scene, colors[m]);
        static_cast<FbxSurfaceLambert*>(mat)->Diffuse.Set(FbxDouble3(0.25 * (m + 1), 0.5, 1.0 - 0.25 * m));
        body->AddMaterial(mat);
    }
    // Only the first material, Skin, gets a texture, connected to its DiffuseColor property.
    FbxFileTexture* tex = FbxFileTexture::Create(scene, "SkinTex");
    tex->SetFileName("textures/skin.tga");
    tex->SetRelativeFileName("skin.tga");
    body->GetMaterial(0)->FindProperty("DiffuseColor").ConnectSrcObject(tex);

    // Both bind matrices are taken before any animation stack exists, so they reflect the static
    // local values: the mesh at (0.5,0,0), Hips at (0,1,0) and Spine at (0,2,0).
    FbxSkin* skin = FbxSkin::Create(scene, "BodySkin");
    mesh->AddDeformer(skin);
    FbxAMatrix meshBind = body->EvaluateGlobalTransform();
    for (FbxNode* bone : {hips, spine}) {
        FbxCluster* c = FbxCluster::Create(scene, (std::string(bone->GetName()) + "Cluster").c_str());
        c->SetLink(bone);
        c->SetTransformMatrix(meshBind);
        c->SetTransformLinkMatrix(bone->EvaluateGlobalTransform());
        // Upper points (bit 1 set, y = 2) weigh 0.75 on Spine and 0.25 on Hips; lower points are
        // the reverse. Each point's two weights therefore sum to 1. For example, point 3 gets Hips
        // 0.25 and Spine 0.75.
        for (int i = 0; i < 8; ++i) {
            double up = (i & 2) ? 0.75 : 0.25;
            c->AddControlPointIndex(i, bone == hips ? 1.0 - up : up);
        }
        skin->AddCluster(c);
    }
    // One curve per interpolation type: cubic on the Hips Z rotation, linear on the Spine Y
    // translation, and constant on the Spine X rotation. The last constant key, at 1.5 s, is held
    // to the 2 s stop.
    FbxAnimStack* stack = addStack(scene, "Walk", 2.0);
    FbxAnimLayer* layer = stack->GetMember<FbxAnimLayer>(0);
    animate(hips->LclRotation, layer, "Z", {{0.0, 0.f}, {1.0, 30.f}, {2.0, 0.f}},
            FbxAnimCurveDef::eInterpolationCubic);
    animate(spine->LclTranslation, layer, "Y", {{0.0, 1.f}, {0.5, 1.5f}, {2.0, 1.f}},
            FbxAnimCurveDef::eInterpolationLinear);
    animate(spine->LclRotation, layer, "X", {{0.0, 0.f}, {1.0, 45.f}, {1.5, -10.f}},
            FbxAnimCurveDef::eInterpolationConstant);
    return scene;
}

// A plane of 4 points with a blend shape: channel "Smile" with in-betweens at 50 and 100, channel "Frown".
inline FbxScene* blendShapeScene(FbxManager* manager) {
    FbxScene* scene = FbxScene::Create(manager, "Blend");
    FbxNode* node = FbxNode::Create(scene, "Face");
    FbxMesh* mesh = FbxMesh::Create(scene, "FaceMesh");
    mesh->InitControlPoints(4);
    // Point i lies at (i & 1, i >> 1, 0), so 3 is (1,1,0). The polygon visits 0,1,3,2 so that it
    // runs round the square instead of crossing it.
    for (int i = 0; i < 4; ++i)
        mesh->SetControlPointAt(FbxVector4(i & 1, i >> 1, 0), i);
    mesh->BeginPolygon();
    for (int k : {0, 1, 3, 2})
        mesh->AddPolygon(k);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    FbxBlendShape* bs = FbxBlendShape::Create(scene, "FaceShapes");
    mesh->AddDeformer(bs);
    FbxBlendShapeChannel* smile = FbxBlendShapeChannel::Create(scene, "Smile");
    bs->AddBlendShapeChannel(smile);
    // Two in-between targets on one channel that move only point 3 along z: 0.3 at weight 50 and
    // 0.6 at weight 100.
    for (int t = 0; t < 2; ++t) {
        FbxShape* shape = FbxShape::Create(scene, t == 0 ? "SmileHalf" : "SmileFull");
        shape->InitControlPoints(4);
        for (int i = 0; i < 4; ++i)
            shape->SetControlPointAt(
                mesh->GetControlPointAt(i) + FbxVector4(0, 0, i == 3 ? 0.3 * (t + 1) : 0.0, 0), i);
        smile->AddTargetShape(shape, t == 0 ? 50.0 : 100.0);
    }
    FbxBlendShapeChannel* frown = FbxBlendShapeChannel::Create(scene, "Frown");
    bs->AddBlendShapeChannel(frown);
    FbxShape* f = FbxShape::Create(scene, "FrownShape");
    f->InitControlPoints(4);
    // Frown moves only point 0, lowering it by 0.2 in y. It is added without an explicit full
    // weight.
    for (int i = 0; i < 4; ++i)
        f->SetControlPointAt(mesh->GetControlPointAt(i) - FbxVector4(0, i == 0 ? 0.2 : 0.0, 0, 0), i);
    frown->AddTargetShape(f);
    // Linear DeformPercent keys at 0, 1.5 and 3 s; for example, at 0.75 s the percent lies halfway
    // from 0 to 75, at 37.5.
    FbxAnimStack* stack = addStack(scene, "Talk", 3.0);
    FbxAnimLayer* layer = stack->GetMember<FbxAnimLayer>(0);
    animate(smile->DeformPercent, layer, "DeformPercent", {{0.0, 0.f}, {1.5, 75.f}, {3.0, 100.f}},
            FbxAnimCurveDef::eInterpolationLinear);
    return scene;
}

// A node with every pivot, pre/post rotation, a rotation order and geometric offsets; a child that
// inherits without shear under non-uniform scale; animated rotation.
inline FbxScene* pivotScene(FbxManager* manager) {
    FbxScene* scene = FbxScene::Create(manager, "Pivots");
    FbxNode* n = FbxNode::Create(scene, "Pivoted");
    n->SetNodeAttribute(FbxNull::Create(scene, "PivotedNull"));
    n->LclTranslation.Set(FbxDouble3(1, 2, 3));
    n->LclRotation.Set(FbxDouble3(10, 20, 30));
    n->LclScaling.Set(FbxDouble3(1.5, 2, 0.5));
    // Every pivot value is set on the source pivot set, each one different and non-zero, so a
    // mix-up between any two of them changes the evaluated transform.
    n->SetRotationOffset(FbxNode::eSourcePivot, FbxVector4(0.1, 0.2, 0.3));
    n->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(-1, 0.5, 2));
    n->SetScalingOffset(FbxNode::eSourcePivot, FbxVector4(0.4, -0.3, 0.2));
    n->SetScalingPivot(FbxNode::eSourcePivot, FbxVector4(0.5, 1, -0.5));
    n->SetPreRotation(FbxNode::eSourcePivot, FbxVector4(-90, 0, 15));
    n->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(5, 10, -20));
    n->SetRotationOrder(FbxNode::eSourcePivot, eEulerZXY);
    // Without an active rotation, the pre and post rotations and the ZXY order set above are not
    // applied when the node is evaluated.
    n->SetRotationActive(true);
    // Geometric offsets move only the node's attribute and are not inherited by Child.
    n->SetGeometricTranslation(FbxNode::eSourcePivot, FbxVector4(0.25, 0, -0.25));
    n->SetGeometricRotation(FbxNode::eSourcePivot, FbxVector4(0, 45, 0));
    n->SetGeometricScaling(FbxNode::eSourcePivot, FbxVector4(2, 2, 2));
    // The parent inherits as RSrs and the child as RrSs. Under the parent's scale of (1.5,2,0.5),
    // the child's 40° Z rotation is where the two modes would differ.
    n->SetTransformationInheritType(FbxNode::eInheritRSrs);
    scene->GetRootNode()->AddChild(n);
    FbxNode* child = FbxNode::Create(scene, "Child");
    child->SetNodeAttribute(FbxNull::Create(scene, "ChildNull"));
    child->LclTranslation.Set(FbxDouble3(0, 3, 0));
    child->LclRotation.Set(FbxDouble3(0, 0, 40));
    child->SetTransformationInheritType(FbxNode::eInheritRrSs);
    n->AddChild(child);
    // The Y rotation starts from the static value of 20 and runs to 200 over one second.
    FbxAnimStack* stack = addStack(scene, "Spin", 1.0);
    animate(n->LclRotation, stack->GetMember<FbxAnimLayer>(0), "Y", {{0.0, 20.f}, {1.0, 200.f}},
            FbxAnimCurveDef::eInterpolationCubic);
    return scene;
}

} // namespace fbxtest
