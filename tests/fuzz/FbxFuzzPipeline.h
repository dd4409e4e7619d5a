// What the FBX fuzz target does with one input, shared with the regression tests of its findings:
// import; when that works, convert, triangulate, split, evaluate, write, and import the output again.
#pragma once

#include "fbx/Fbx.h"
#include "tests/fbx/SceneInvariants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace fbxfuzz {

// Bytes that start like a vertex cache (Maya's IFF or a 3ds Max point cache) are read as one: every
// channel at times before, between and after its samples.
inline void readAsCache(const uint8_t* data, size_t size) {
    using namespace fbx;
    const bool pc2 = size >= 11 && std::memcmp(data, "POINTCACHE2", 11) == 0;
    const std::string path =
        std::string(P_tmpdir) + "/fbxfuzz" + std::to_string(getpid()) + (pc2 ? ".pc2" : ".mcx");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    FbxManager* manager = FbxManager::Create();
    FbxCache* cache = FbxCache::Create(manager, "fuzz");
    cache->SetCacheFileName(path.c_str(), path.c_str());
    cache->SetCacheFileFormat(pc2 ? FbxCache::eMaxPointCacheV2 : FbxCache::eMayaCache);
    std::vector<double> points(3 * 64);
    for (double seconds : {-1.0, 0.0, 0.04, 0.45, 1.0, 100.0}) {
        FbxTime t;
        t.SetSecondDouble(seconds);
        for (unsigned n : {1u, 64u}) {
            for (int c = 0; c < cache->GetChannelCount() && c < 8; ++c)
                cache->Read(c, t, points.data(), n);
            cache->Read(static_cast<unsigned>(seconds < 0 ? 0 : seconds * 30), points.data(), n);
        }
    }
    manager->Destroy();
    std::remove(path.c_str());
}

// False only when a scene that imported breaks an invariant or could not be written and read back;
// `error` tells why.
inline bool runPipeline(const uint8_t* data, size_t size, std::string* error = nullptr) {
    using namespace fbx;
    if (size >= 4 && (std::memcmp(data, "FOR4", 4) == 0 || std::memcmp(data, "FOR8", 4) == 0 ||
                      (size >= 11 && std::memcmp(data, "POINTCACHE2", 11) == 0))) {
        readAsCache(data, size);
        return true;
    }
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
