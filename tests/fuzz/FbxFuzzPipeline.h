// What the FBX fuzz target does with one input, shared with the regression tests of its findings:
// import; when that works, convert, triangulate, split, evaluate, write, and import the output again.
#pragma once

#include "fbx/Fbx.h"
#include "tests/fbx/SceneInvariants.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fbxfuzz {

// False only when a scene that imported breaks an invariant or could not be written and read back;
// `error` tells why.
inline bool runPipeline(const uint8_t* data, size_t size, std::string* error = nullptr) {
    using namespace fbx;
    FbxManager* manager = FbxManager::Create();
    FbxImporter* importer = FbxImporter::Create(manager, "");
    importer->InitializeFromMemory(data, size, "fuzz.fbx");
    FbxScene* scene = FbxScene::Create(manager, "My Scene");
    bool ok = true;
    if (importer->Import(scene)) {
        auto sound = [&](const char* when) {
            const std::string broken = fbxtest::sceneInvariantError(scene);
            if (!broken.empty() && error)
                *error = std::string("the scene ") + when + " breaks an invariant: " + broken;
            return broken.empty();
        };
        if (!sound("as imported")) {
            manager->Destroy();
            return false;
        }
        FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded)
            .ConvertScene(scene);
        FbxSystemUnit::cm.ConvertScene(scene);
        FbxGeometryConverter converter(manager);
        converter.Triangulate(scene, true, true);
        converter.SplitMeshesPerMaterial(scene, true);
        if (!sound("after the conversions")) {
            manager->Destroy();
            return false;
        }
        FbxTime t;
        t.SetSecondDouble(0.5);
        for (int i = 0; i < scene->GetNodeCount() && i < 64; ++i) {
            FbxNode* n = scene->GetNode(i);
            n->EvaluateGlobalTransform(t);
            for (int a = 0; a < n->GetNodeAttributeCount(); ++a) {
                FbxNodeAttribute* attr = n->GetNodeAttributeByIndex(a);
                if (attr->GetAttributeType() != FbxNodeAttribute::eMesh)
                    continue;
                auto* m = static_cast<FbxMesh*>(attr);
                FbxVector4 normal;
                FbxVector2 uv;
                bool unmapped;
                for (int p = 0; p < m->GetPolygonCount() && p < 256; ++p)
                    for (int k = 0; k < m->GetPolygonSize(p); ++k) {
                        m->GetPolygonVertexNormal(p, k, normal);
                        m->GetPolygonVertexUV(p, k, nullptr, uv, unmapped);
                    }
            }
        }
        std::vector<char> out = FbxWriteBinary(scene);
        FbxImporter* again = FbxImporter::Create(manager, "");
        again->InitializeFromMemory(out.data(), out.size());
        FbxScene* back = FbxScene::Create(manager, "back");
        ok = again->Import(back);
        if (!ok && error)
            *error = again->GetStatus().GetErrorString();
    } else if (error) {
        *error = importer->GetStatus().GetErrorString();
    }
    manager->Destroy();
    return ok;
}

} // namespace fbxfuzz
