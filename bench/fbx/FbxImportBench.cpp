// Imports one character file with our FBX reader and with Assimp's FBX importer and prints both
// times and their ratio. Usage: bench_fbx_import [file.fbx]; without a file a stand-in character is
// written first (about 20,000 control points, 64 skinned bones, 120 keys per channel, blend shapes).
#include "fbx/Fbx.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace fbx;

namespace {

// Builds a skinned tube in memory: a 64-bone chain, and 200 rings × 100 segments = 20,000 control
// points. It carries per-polygon materials, per-corner normals, indexed UVs, a skin, two blend
// shapes, and 120 cubic keys on each rotation axis of each bone. Everything is created under
// `manager`, which owns it.
FbxScene* makeCharacter(FbxManager* manager) {
    const int rings = 200, segments = 100, bones = 64, keys = 120;
    FbxScene* scene = FbxScene::Create(manager, "Character");
    std::vector<FbxNode*> chain;
    FbxNode* parent = scene->GetRootNode();
    for (int b = 0; b < bones; ++b) {
        FbxNode* bone = FbxNode::Create(scene, ("Bone" + std::to_string(b)).c_str());
        FbxSkeleton* s = FbxSkeleton::Create(scene, ("BoneSkel" + std::to_string(b)).c_str());
        s->SetSkeletonType(b == 0 ? FbxSkeleton::eRoot : FbxSkeleton::eLimbNode);
        bone->SetNodeAttribute(s);
        bone->LclTranslation.Set(FbxDouble3(0, b == 0 ? 0.0 : 100.0 / bones, 0));
        parent->AddChild(bone);
        parent = bone;
        chain.push_back(bone);
    }
    FbxNode* body = FbxNode::Create(scene, "Body");
    scene->GetRootNode()->AddChild(body);
    FbxMesh* mesh = FbxMesh::Create(scene, "BodyMesh");
    body->SetNodeAttribute(mesh);
    mesh->InitControlPoints(rings * segments);
    // Control point r × 100 + s lies on a radius-10 circle at angle 2πs / 100, at height 100r /
    // 199. The rings therefore run from height 0 up to 100.
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            double a = 2 * 3.14159265358979 * s / segments;
            mesh->SetControlPointAt(FbxVector4(10 * std::cos(a), 100.0 * r / (rings - 1), 10 * std::sin(a)),
                                    r * segments + s);
        }
    FbxGeometryElementMaterial* mat = mesh->CreateElementMaterial();
    mat->SetMappingMode(FbxLayerElement::eByPolygon);
    FbxGeometryElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    FbxGeometryElementUV* uv = mesh->CreateElementUV("map1");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Each ring gets segments + 1 UV columns, so the seam column s = 100 takes u = 1 instead of u
    // = 0. That makes 200 × 101 = 20,200 UVs.
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s <= segments; ++s)
            uv->GetDirectArray().Add(FbxVector2(double(s) / segments, double(r) / rings));
    // There are 199 bands of 100 quads, which gives 19,900 quads and 79,600 polygon vertices.
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The material index r × 3 / 200 splits the bands into thirds: rings 0 to 66 use 0,
            // rings 67 to 133 use 1, and rings 134 to 198 use 2.
            mesh->BeginPolygon(r * 3 / rings);
            int corners[4][2] = {{r, s}, {r, s + 1}, {r + 1, s + 1}, {r + 1, s}};
            for (auto& c : corners) {
                // The modulo sends s + 1 = 100 back to control point 0, so the last quad closes
                // the ring. The UV index below uses the column as is, so it reaches the seam
                // column instead.
                mesh->AddPolygon(c[0] * segments + c[1] % segments);
                double a = 2 * 3.14159265358979 * c[1] / segments;
                // Exactly one outward radial normal is added per polygon vertex, which matches the
                // by-polygon-vertex direct mapping.
                normals->GetDirectArray().Add(FbxVector4(std::cos(a), 0, std::sin(a)));
                uv->GetIndexArray().Add(c[0] * (segments + 1) + c[1]);
            }
            mesh->EndPolygon();
        }
    for (int m = 0; m < 3; ++m)
        body->AddMaterial(FbxSurfacePhong::Create(scene, ("Material" + std::to_string(m)).c_str()));
    FbxSkin* skin = FbxSkin::Create(scene, "Skin");
    mesh->AddDeformer(skin);
    for (int b = 0; b < bones; ++b) {
        FbxCluster* c = FbxCluster::Create(scene, ("Cluster" + std::to_string(b)).c_str());
        c->SetLink(chain[static_cast<size_t>(b)]);
        // Binds every cluster at the pose the scene has now: the body's global transform and the
        // linked bone's global transform.
        c->SetTransformMatrix(body->EvaluateGlobalTransform());
        c->SetTransformLinkMatrix(chain[static_cast<size_t>(b)]->EvaluateGlobalTransform());
        for (int r = 0; r < rings; ++r) {
            // Maps ring r onto the bone range 0 to 63, and the weight falls off linearly. Each
            // ring is therefore shared by at most two neighbouring bones, whose weights sum to 1.
            // Ring 100 gives pos ≈ 31.66, so bone 31 gets weight 0.34 and bone 32 gets 0.66. Bones
            // with w ≤ 0 skip the ring.
            double pos = double(r) / (rings - 1) * (bones - 1);
            double w = 1.0 - std::fabs(pos - b);
            if (w <= 0)
                continue;
            for (int s = 0; s < segments; ++s)
                c->AddControlPointIndex(r * segments + s, w);
        }
        skin->AddCluster(c);
    }
    FbxBlendShape* shapes = FbxBlendShape::Create(scene, "Shapes");
    mesh->AddDeformer(shapes);
    for (int ch = 0; ch < 2; ++ch) {
        FbxBlendShapeChannel* channel =
            FbxBlendShapeChannel::Create(scene, ("Channel" + std::to_string(ch)).c_str());
        shapes->AddBlendShapeChannel(channel);
        FbxShape* shape = FbxShape::Create(scene, ("Shape" + std::to_string(ch)).c_str());
        // Each target starts as a copy of the mesh's control points, with x then scaled by 1.1 for
        // channel 0 and 1.2 for channel 1.
        shape->controlPoints() = mesh->controlPoints();
        for (auto& p : shape->controlPoints())
            p[0] *= 1.1 + 0.1 * ch;
        channel->AddTargetShape(shape);
    }
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
    FbxTime stop;
    // The take ends at 120 / 30 = 4 s. The keys fall on frames 0 to 119 at 30 fps, so the last key
    // is at about 3.97 s.
    stop.SetSecondDouble(keys / 30.0);
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), stop));
    scene->SetCurrentAnimationStack(stack);
    for (FbxNode* bone : chain)
        for (const char* axis : {"X", "Y", "Z"}) {
            // Passing true creates the curve on this layer when it is missing.
            FbxAnimCurve* curve = bone->LclRotation.GetCurve(layer, axis, true);
            for (int k = 0; k < keys; ++k) {
                FbxTime t;
                t.SetFrame(k, FbxTime::eFrames30);
                int i = curve->KeyAdd(t);
                // Adding the axis letter's character code to the phase makes the X, Y and Z curves
                // differ.
                curve->KeySet(i, t, static_cast<float>(20 * std::sin(k * 0.1 + axis[0])),
                              FbxAnimCurveDef::eInterpolationCubic, FbxAnimCurveDef::eTangentAuto);
            }
        }
    return scene;
}

// Returns the run times sorted, so front() is the best run and [runs / 2] is the median. With 7
// runs that is index 3.
template <class F> std::vector<double> timeRuns(int runs, F f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    bool temporary = argc < 2;
    if (temporary) {
        // The process id is put in the temporary name so that concurrent runs write different
        // files. The file is removed before returning.
        path = "/tmp/bench_fbx_character_" + std::to_string(getpid()) + ".fbx";
        FbxManager* m = FbxManager::Create();
        std::vector<char> bytes = FbxWriteBinary(makeCharacter(m));
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Destroying the manager also destroys the scene, once its bytes have been written.
        m->Destroy();
    } else {
        path = argv[1];
    }
    // Opening at the end makes tellg the size in bytes, which is printed in units of 1,000,000
    // bytes.
    std::ifstream probe(path, std::ios::binary | std::ios::ate);
    std::printf("file: %s (%.1f MB)\n", path.c_str(), static_cast<double>(probe.tellg()) / 1e6);
    const int runs = 7;
    int ourPolygons = 0;
    // Each run times creating and destroying the manager as well as the parse. A failed import is
    // reported but still timed.
    auto ours = timeRuns(runs, [&] {
        FbxManager* m = FbxManager::Create();
        FbxImporter* imp = FbxImporter::Create(m, "");
        FbxScene* scene = FbxScene::Create(m, "My Scene");
        if (!imp->Initialize(path.c_str()) || !imp->Import(scene))
            std::printf("our import failed: %s\n", imp->GetStatus().GetErrorString());
        // The count is reset on each run, so the printed count comes from the last run.
        ourPolygons = 0;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxMesh>(); ++i)
            ourPolygons += scene->GetSrcObject<FbxMesh>(i)->GetPolygonCount();
        m->Destroy();
    });
    unsigned theirFaces = 0;
    auto theirs = timeRuns(runs, [&] {
        Assimp::Importer importer;
        const aiScene* s = importer.ReadFile(path, 0);
        if (!s)
            std::printf("Assimp import failed: %s\n", importer.GetErrorString());
        theirFaces = 0;
        for (unsigned i = 0; s && i < s->mNumMeshes; ++i)
            theirFaces += s->mMeshes[i]->mNumFaces;
    });
    std::printf("polygons: ours %d, Assimp %u\n", ourPolygons, theirFaces);
    std::printf("our reader:    best %8.2f ms  median %8.2f ms\n", ours.front(), ours[runs / 2]);
    std::printf("Assimp FBX:    best %8.2f ms  median %8.2f ms\n", theirs.front(), theirs[runs / 2]);
    // The ratio uses medians: above 1 means our reader was faster.
    std::printf("ratio (Assimp / ours, median): %.2fx (goal: at least 3x)\n",
                theirs[runs / 2] / ours[runs / 2]);
    if (temporary)
        std::remove(path.c_str());
    return 0;
}
