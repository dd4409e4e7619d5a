// What the FBX fuzz target does with one input, shared with the regression tests of its findings:
// import; when that works, convert, triangulate, split, evaluate, write, and import the output again.
#pragma once

#include "fbx/Fbx.h"
#include "tests/fbx/SceneInvariants.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fbxfuzz {

// Every channel of a cache at times before, between and after its samples, and every frame around.
inline void readCache(const std::string& path, fbx::FbxCache::EFileFormat format) {
    using namespace fbx;
    FbxManager* manager = FbxManager::Create();
    FbxCache* cache = FbxCache::Create(manager, "fuzz");
    cache->SetCacheFileName(path.c_str(), path.c_str());
    cache->SetCacheFileFormat(format);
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
}

// Bytes that start like a vertex cache (Maya's IFF or a 3ds Max point cache) are read as one.
inline void readAsCache(const uint8_t* data, size_t size) {
    const bool pc2 = size >= 11 && std::memcmp(data, "POINTCACHE2", 11) == 0;
    const std::string path =
        std::string(P_tmpdir) + "/fbxfuzz" + std::to_string(getpid()) + (pc2 ? ".pc2" : ".mcx");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    readCache(path, pc2 ? fbx::FbxCache::eMaxPointCacheV2 : fbx::FbxCache::eMayaCache);
    std::remove(path.c_str());
}

// Bytes that start with '<' are a Maya cache description, c.xml, with the files beside it: the XML up
// to the first NUL, then for each file the length of its name (one byte), the name, a little-endian
// 32-bit length and that many bytes (fewer where the input ends). A name keeps its letters, digits,
// '.', '-' and '_'; one left empty or made of dots is skipped.
inline void readAsDescribedCache(const uint8_t* data, size_t size) {
    const std::string folder = std::string(P_tmpdir) + "/fbxfuzz" + std::to_string(getpid());
    ::mkdir(folder.c_str(), 0700);
    std::vector<std::string> written;
    auto write = [&](const std::string& name, const uint8_t* bytes, size_t count) {
        const std::string path = folder + "/" + name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes, 1, count, f);
            std::fclose(f);
            written.push_back(path);
        }
    };
    const uint8_t* end = data + size;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const uint8_t* p = nul ? nul : end;
    write("c.xml", data, size_t(p - data));
    for (p += p < end; p < end && written.size() < 16;) {
        const size_t nameLength = std::min<size_t>(*p, size_t(end - p) - 1);
        ++p;
        std::string name;
        for (size_t i = 0; i < nameLength; ++i)
            if (std::isalnum(p[i]) || p[i] == '.' || p[i] == '-' || p[i] == '_')
                name += char(p[i]);
        p += nameLength;
        uint32_t length = 0;
        if (end - p >= 4)
            std::memcpy(&length, p, 4);
        p += std::min<size_t>(4, size_t(end - p));
        const size_t count = std::min<size_t>(length, size_t(end - p));
        if (name.find_first_not_of('.') != std::string::npos && name != "c.xml")
            write(name, p, count);
        p += count;
    }
    readCache(folder + "/c.xml", fbx::FbxCache::eMayaCache);
    for (const std::string& path : written)
        std::remove(path.c_str());
    ::rmdir(folder.c_str());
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
    if (size >= 1 && data[0] == '<') {
        readAsDescribedCache(data, size);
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
