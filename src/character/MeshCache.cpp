#include "src/character/MeshCache.h"

#include <cctype>
#include <cstdio>
#include <string>

#include <epoxy/gl.h>

namespace bl {

using namespace fbx;

namespace {

// The entry of a layer element that belongs to control point `i`.
int elementIndex(const FbxLayerElement& element, int i) {
    if (element.GetReferenceMode() == FbxLayerElement::eIndexToDirect) {
        const auto& index = element.GetIndexArray();
        return i < index.GetCount() ? index[i] : -1;
    }
    return i;
}

void putPosition(std::vector<float>& out, size_t vertex, const FbxVector4& p) {
    out[4 * vertex + 0] = float(p[0] * 0.5);
    out[4 * vertex + 1] = float(p[1] * 0.5);
    out[4 * vertex + 2] = float(p[2] * 0.5);
    out[4 * vertex + 3] = 1.0f;
}

void uploadBuffer(GLenum target, GLuint name, const void* data, size_t bytes) {
    glBindBuffer(target, name);
    glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
}

} // namespace

bool buildMeshArrays(FbxMesh* mesh, MeshArrays& out) {
    out = MeshArrays();
    if (!mesh || !mesh->GetNode(0))
        return false;
    const int P = mesh->GetPolygonCount();

    // Ranges by material: count the triangles of each, then lay the ranges out in order.
    const FbxGeometryElementMaterial* materials = mesh->GetElementMaterial(0);
    const bool perPolygon = materials && materials->GetMappingMode() == FbxLayerElement::eByPolygon &&
                            materials->GetIndexArray().GetCount() == P;
    auto materialOf = [&](int p) {
        const int m = materials->GetIndexArray()[p];
        return m < 0 ? 0 : m;
    };
    if (perPolygon) {
        for (int p = 0; p < P; ++p) {
            const size_t m = size_t(materialOf(p));
            if (out.subMeshes.size() < m + 1)
                out.subMeshes.resize(m + 1);
            out.subMeshes[m].triangleCount += 1;
        }
        int32_t offset = 0;
        for (SubMeshRange& range : out.subMeshes) {
            range.indexOffset = offset;
            offset += 3 * range.triangleCount;
            range.triangleCount = 0;
        }
    }
    if (out.subMeshes.empty())
        out.subMeshes.push_back(SubMeshRange());

    // Which attributes exist and whether they are shared per control point.
    out.hasNormals = mesh->GetElementNormalCount() > 0;
    out.hasUVs = mesh->GetElementUVCount() > 0;
    const FbxGeometryElementNormal* normals = out.hasNormals ? mesh->GetElementNormal(0) : nullptr;
    const FbxGeometryElementUV* uvs = out.hasUVs ? mesh->GetElementUV(0) : nullptr;
    if (normals) {
        if (normals->GetMappingMode() == FbxLayerElement::eNone)
            out.hasNormals = false;
        else if (normals->GetMappingMode() != FbxLayerElement::eByControlPoint)
            out.byControlPoint = false;
    }
    if (uvs) {
        if (uvs->GetMappingMode() == FbxLayerElement::eNone)
            out.hasUVs = false;
        else if (uvs->GetMappingMode() != FbxLayerElement::eByControlPoint)
            out.byControlPoint = false;
    }

    const int controlPoints = mesh->GetControlPointsCount();
    const int V = out.byControlPoint ? controlPoints : 3 * P;
    out.vertexCount = V;
    out.positions.assign(4 * size_t(V), 0.0f);
    out.indices.assign(3 * size_t(P), 0u);
    if (out.hasNormals)
        out.normals.assign(3 * size_t(V), 0.0f);
    if (out.hasUVs)
        out.uvs.assign(2 * size_t(V), 0.0f);
    FbxStringList uvSetNames;
    mesh->GetUVSetNames(uvSetNames);
    const char* uvSet = uvSetNames.GetCount() > 0 ? uvSetNames.GetStringAt(0) : "";

    const FbxVector4* cp = mesh->GetControlPoints();
    if (out.byControlPoint) {
        for (int i = 0; i < V; ++i) {
            putPosition(out.positions, size_t(i), cp[i]);
            if (out.hasNormals) {
                const int e = elementIndex(*normals, i);
                if (e >= 0 && e < normals->GetDirectArray().GetCount()) {
                    const FbxVector4& n = normals->GetDirectArray()[e];
                    for (int c = 0; c < 3; ++c)
                        out.normals[3 * size_t(i) + size_t(c)] = float(n[c]);
                }
            }
            if (out.hasUVs) {
                const int e = elementIndex(*uvs, i);
                if (e >= 0 && e < uvs->GetDirectArray().GetCount()) {
                    const FbxVector2& uv = uvs->GetDirectArray()[e];
                    out.uvs[2 * size_t(i)] = float(uv[0]);
                    out.uvs[2 * size_t(i) + 1] = float(uv[1]);
                }
            }
        }
    }

    uint32_t corner = 0;
    for (int p = 0; p < P; ++p) {
        SubMeshRange& range = out.subMeshes[perPolygon ? size_t(materialOf(p)) : 0];
        const size_t base = size_t(range.indexOffset) + 3 * size_t(range.triangleCount);
        for (int k = 0; k < 3; ++k) {
            const int c = mesh->GetPolygonVertex(p, k);
            if (out.byControlPoint) {
                out.indices[base + size_t(k)] = uint32_t(c);
                continue;
            }
            const uint32_t v = corner++;
            out.indices[base + size_t(k)] = v;
            if (c >= 0 && c < controlPoints)
                putPosition(out.positions, v, cp[c]);
            if (out.hasNormals) {
                FbxVector4 n;
                mesh->GetPolygonVertexNormal(p, k, n);
                for (int j = 0; j < 3; ++j)
                    out.normals[3 * size_t(v) + size_t(j)] = float(n[j]);
            }
            if (out.hasUVs) {
                FbxVector2 uv;
                bool unmapped = false;
                mesh->GetPolygonVertexUV(p, k, uvSet, uv, unmapped);
                out.uvs[2 * size_t(v)] = float(uv[0]);
                out.uvs[2 * size_t(v) + 1] = float(uv[1]);
            }
        }
        range.triangleCount += 1;
    }
    return true;
}

void fillPositions(FbxMesh* mesh, const FbxVector4* points, bool byControlPoint, std::vector<float>& out) {
    const int controlPoints = mesh->GetControlPointsCount();
    if (byControlPoint) {
        out.assign(4 * size_t(controlPoints), 0.0f);
        for (int i = 0; i < controlPoints; ++i)
            putPosition(out, size_t(i), points[i]);
        return;
    }
    const int P = mesh->GetPolygonCount();
    out.assign(12 * size_t(P), 0.0f);
    for (int p = 0; p < P; ++p)
        for (int k = 0; k < 3; ++k) {
            const int c = mesh->GetPolygonVertex(p, k);
            if (c >= 0 && c < controlPoints)
                putPosition(out, 3 * size_t(p) + size_t(k), points[c]);
        }
}

MeshBuffers::~MeshBuffers() {
    if (mBufferNames != std::array<uint32_t, 4>{0, 0, 0, 0})
        glDeleteBuffers(4, mBufferNames.data());
}

bool MeshBuffers::build(FbxMesh* mesh) {
    MeshArrays a;
    if (!buildMeshArrays(mesh, a))
        return false;
    mSubMeshes = a.subMeshes;
    mHasNormals = a.hasNormals;
    mHasUVs = a.hasUVs;
    mByControlPoint = a.byControlPoint;
    glGenBuffers(4, mBufferNames.data());
    uploadBuffer(GL_ARRAY_BUFFER, mBufferNames[0], a.positions.data(),
                 4 * sizeof(float) * size_t(a.vertexCount));
    if (mHasNormals)
        uploadBuffer(GL_ARRAY_BUFFER, mBufferNames[1], a.normals.data(),
                     3 * sizeof(float) * size_t(a.vertexCount));
    if (mHasUVs)
        uploadBuffer(GL_ARRAY_BUFFER, mBufferNames[2], a.uvs.data(),
                     2 * sizeof(float) * size_t(a.vertexCount));
    uploadBuffer(GL_ELEMENT_ARRAY_BUFFER, mBufferNames[3], a.indices.data(),
                 sizeof(uint32_t) * a.indices.size());
    return true;
}

void MeshBuffers::uploadPositions(FbxMesh* mesh, const FbxVector4* points) {
    std::vector<float> positions;
    fillPositions(mesh, points, mByControlPoint, positions);
    uploadBuffer(GL_ARRAY_BUFFER, mBufferNames[0], positions.data(), sizeof(float) * positions.size());
}

void MeshBuffers::bindAttributes() const {
    glBindBuffer(GL_ARRAY_BUFFER, mBufferNames[0]);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    if (mHasUVs) {
        glBindBuffer(GL_ARRAY_BUFFER, mBufferNames[2]);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(1);
    }
    if (mHasNormals) {
        glBindBuffer(GL_ARRAY_BUFFER, mBufferNames[1]);
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(2);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBufferNames[3]);
}

FbxDouble3 readMaterialChannel(const FbxSurfaceMaterial* material, const char* colorProperty,
                               const char* factorProperty, uint32_t& textureName) {
    FbxDouble3 result(0.0, 0.0, 0.0);
    const FbxProperty color = material->FindProperty(colorProperty);
    const FbxProperty factor = material->FindProperty(factorProperty);
    if (color.IsValid() && factor.IsValid()) {
        result = color.Get<FbxDouble3>();
        const double f = factor.Get<double>();
        if (f != 1.0)
            for (int i = 0; i < 3; ++i)
                result[i] *= f;
    }
    if (color.IsValid() && color.GetSrcObjectCount<FbxFileTexture>() > 0) {
        const FbxFileTexture* texture = color.GetSrcObject<FbxFileTexture>(0);
        if (texture && texture->GetUserDataPtr())
            textureName = *static_cast<const uint32_t*>(texture->GetUserDataPtr());
    }
    return result;
}

bool MaterialColors::build(const FbxSurfaceMaterial* material) {
    struct Pair {
        MaterialChannel* channel;
        const char* color;
        const char* factor;
    };
    const Pair pairs[4] = {{&mEmissive, "EmissiveColor", "EmissiveFactor"},
                           {&mAmbient, "AmbientColor", "AmbientFactor"},
                           {&mDiffuse, "DiffuseColor", "DiffuseFactor"},
                           {&mSpecular, "SpecularColor", "SpecularFactor"}};
    for (const Pair& p : pairs) {
        const FbxDouble3 c = readMaterialChannel(material, p.color, p.factor, p.channel->textureName);
        for (int i = 0; i < 3; ++i)
            p.channel->color[i] = float(c[i]);
    }
    const FbxProperty shininess = material->FindProperty("ShininessExponent");
    if (shininess.IsValid())
        mShininess = float(shininess.Get<double>());
    return true;
}

void cacheTextures(FbxScene* scene) {
    for (int i = 0; i < scene->GetTextureCount(); ++i) {
        FbxTexture* texture = scene->GetTexture(i);
        if (!texture || !texture->GetClassId().Is(FbxFileTexture::ClassId) || texture->GetUserDataPtr())
            continue;
        const std::string name = static_cast<FbxFileTexture*>(texture)->GetFileName();
        std::string suffix = name.size() >= 3 ? name.substr(name.size() - 3) : name;
        for (char& ch : suffix)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (suffix != "TGA") {
            std::printf("Only TGA textures are supported now: %s\n", name.c_str());
            continue;
        }
        // No image is loaded: every accepted texture is named 0.
        texture->SetUserDataPtr(new uint32_t(0));
    }
    cacheNodeResources(scene->GetRootNode());
}

void cacheNodeResources(FbxNode* node) {
    if (!node)
        return;
    for (int i = 0; i < node->GetMaterialCount(); ++i) {
        FbxSurfaceMaterial* material = node->GetMaterial(i);
        if (!material || material->GetUserDataPtr())
            continue;
        auto* colors = new MaterialColors();
        colors->build(material);
        material->SetUserDataPtr(colors);
    }
    // The split per material leaves one mesh per material on the node: each gets its cache.
    if (node->GetNodeAttribute() && node->GetNodeAttribute()->GetAttributeType() == FbxNodeAttribute::eMesh) {
        for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
            FbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
            if (!attribute || attribute->GetAttributeType() != FbxNodeAttribute::eMesh ||
                attribute->GetUserDataPtr())
                continue;
            auto* buffers = new MeshBuffers();
            if (buffers->build(static_cast<FbxMesh*>(attribute)))
                attribute->SetUserDataPtr(buffers);
            else
                delete buffers;
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        cacheNodeResources(node->GetChild(i));
}

void releaseSceneCaches(FbxScene* scene, bool deleteGlBuffers) {
    if (!scene)
        return;
    for (FbxObject* object : scene->objects()) {
        void* data = object->GetUserDataPtr();
        if (!data)
            continue;
        if (object->Is<FbxMesh>()) {
            auto* buffers = static_cast<MeshBuffers*>(data);
            if (!deleteGlBuffers)
                buffers->abandonBuffers();
            delete buffers;
        } else if (object->Is<FbxSurfaceMaterial>()) {
            delete static_cast<MaterialColors*>(data);
        } else if (object->Is<FbxFileTexture>()) {
            delete static_cast<uint32_t*>(data);
        }
        object->SetUserDataPtr(nullptr);
    }
}

} // namespace bl
