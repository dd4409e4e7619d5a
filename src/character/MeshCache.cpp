/*
 * Turns an FBX scene into cached GPU data stored in each object's user data pointer: a uint32
 * texture name per accepted file texture, MaterialColors per material and MeshBuffers per mesh.
 * cacheTextures runs first and then walks the nodes, so materials can read the texture names
 * already stored. buildMeshArrays gathers the material ranges and attributes, decides whether
 * vertices are shared per control point or made per triangle corner, then sizes and packs the
 * arrays with positions halved. MeshBuffers keeps four GL buffers (positions, normals, UVs,
 * indices), and uploadPositions refills the positions in the same layout for deformed points.
 * releaseSceneCaches frees each pointer according to its object's type.
 */
#include "src/character/MeshCache.h"

#include <cctype>
#include <string>

#include <epoxy/gl.h>

#include "kit/log/Log.h"

namespace bl {

using namespace fbx;

namespace {

// The entry of a layer element that belongs to control point `i`.
int elementIndex(const FbxLayerElement& element, int i) {
    // An index-to-direct element is looked up through its index array, and an index past the
    // array's end gives -1. Any other reference mode uses the control point number directly.
    if (element.GetReferenceMode() == FbxLayerElement::eIndexToDirect) {
        const auto& index = element.GetIndexArray();
        return i < index.GetCount() ? index[i] : -1;
    }
    return i;
}

void putPosition(std::vector<float>& out, size_t vertex, const FbxVector4& p) {
    // Positions are halved and given w=1. For example, (2, 4, 6) is stored as (1, 2, 3, 1).
    out[4 * vertex + 0] = float(p[0] * 0.5);
    out[4 * vertex + 1] = float(p[1] * 0.5);
    out[4 * vertex + 2] = float(p[2] * 0.5);
    out[4 * vertex + 3] = 1.0f;
}

void uploadBuffer(GLenum target, GLuint name, const void* data, size_t bytes) {
    glBindBuffer(target, name);
    glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
}

// The layer elements a mesh's vertex arrays are read from.
struct MeshSources {
    // Kept only when mapped per polygon with one index per polygon; otherwise every triangle goes
    // to range 0.
    const FbxGeometryElementMaterial* materials = nullptr; // per polygon, or null: one range for all
    const FbxGeometryElementNormal* normals = nullptr;
    const FbxGeometryElementUV* uvs = nullptr;
};

// Only layer 0 of each element is read, and normals and UVs are looked up only if the mesh has
// any.
MeshSources gatherSources(FbxMesh* mesh, const MeshArrays& out) {
    MeshSources sources;
    const FbxGeometryElementMaterial* materials = mesh->GetElementMaterial(0);
    if (materials && materials->GetMappingMode() == FbxLayerElement::eByPolygon &&
        materials->GetIndexArray().GetCount() == mesh->GetPolygonCount())
        sources.materials = materials;
    sources.normals = out.hasNormals ? mesh->GetElementNormal(0) : nullptr;
    sources.uvs = out.hasUVs ? mesh->GetElementUV(0) : nullptr;
    return sources;
}

// The range polygon `p` belongs to: its material, a negative one counting as 0.
size_t rangeOf(const FbxGeometryElementMaterial* materials, int p) {
    if (!materials)
        return 0;
    const int m = materials->GetIndexArray()[p];
    return m < 0 ? 0 : size_t(m);
}

// One range per material, laid out in material order, with its triangle count zeroed: packing the
// triangles counts them again as it fills each range.
void gatherSubMeshes(FbxMesh* mesh, const FbxGeometryElementMaterial* materials,
                     std::vector<SubMeshRange>& ranges) {
    // The first pass counts triangles per material, and the second turns the counts into index
    // offsets. For example, counts {2, 1} give offsets 0 and 6. A material number never used gets
    // an empty range at the next offset.
    if (materials) {
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const size_t m = rangeOf(materials, p);
            if (ranges.size() < m + 1)
                ranges.resize(m + 1);
            ranges[m].triangleCount += 1;
        }
        int32_t offset = 0;
        for (SubMeshRange& range : ranges) {
            range.indexOffset = offset;
            offset += 3 * range.triangleCount;
            range.triangleCount = 0;
        }
    }
    // A mesh without per-polygon materials, or with no polygons, still gets one
    // default-constructed range.
    if (ranges.empty())
        ranges.push_back(SubMeshRange());
}

// Drops an attribute mapped to nothing; one mapped other than per control point makes the
// vertices per triangle corner.
void gatherAttribute(const FbxLayerElement* element, bool& has, bool& byControlPoint) {
    if (!element)
        return;
    if (element->GetMappingMode() == FbxLayerElement::eNone)
        has = false;
    else if (element->GetMappingMode() != FbxLayerElement::eByControlPoint)
        byControlPoint = false;
}

// The vertex count is the control point count when vertices are shared, or three per polygon
// otherwise. The index array always has three entries per polygon.
void allocateArrays(MeshArrays& out, int vertexCount, int polygonCount) {
    out.vertexCount = vertexCount;
    out.positions.assign(4 * size_t(vertexCount), 0.0f);
    out.indices.assign(3 * size_t(polygonCount), 0u);
    if (out.hasNormals)
        out.normals.assign(3 * size_t(vertexCount), 0.0f);
    if (out.hasUVs)
        out.uvs.assign(2 * size_t(vertexCount), 0.0f);
}

// Vertices shared per control point: each attribute read through its element's index.
void packControlPoints(FbxMesh* mesh, const MeshSources& sources, MeshArrays& out) {
    const FbxVector4* cp = mesh->GetControlPoints();
    for (int i = 0; i < out.vertexCount; ++i) {
        putPosition(out.positions, size_t(i), cp[i]);
        if (out.hasNormals) {
            const int e = elementIndex(*sources.normals, i);
            // A missing or out-of-range normal or UV entry leaves the zero written by
            // allocateArrays.
            if (e >= 0 && e < sources.normals->GetDirectArray().GetCount()) {
                const FbxVector4& n = sources.normals->GetDirectArray()[e];
                for (int c = 0; c < 3; ++c)
                    out.normals[3 * size_t(i) + size_t(c)] = float(n[c]);
            }
        }
        if (out.hasUVs) {
            const int e = elementIndex(*sources.uvs, i);
            if (e >= 0 && e < sources.uvs->GetDirectArray().GetCount()) {
                const FbxVector2& uv = sources.uvs->GetDirectArray()[e];
                out.uvs[2 * size_t(i)] = float(uv[0]);
                out.uvs[2 * size_t(i) + 1] = float(uv[1]);
            }
        }
    }
}

// Vertex `v` of its own for corner `k` of polygon `p`.
void packCorner(FbxMesh* mesh, int p, int k, uint32_t v, const char* uvSet, MeshArrays& out) {
    const int c = mesh->GetPolygonVertex(p, k);
    // A corner with an invalid control point keeps a zero position.
    if (c >= 0 && c < mesh->GetControlPointsCount())
        putPosition(out.positions, v, mesh->GetControlPoints()[c]);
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

// Each triangle's indices into its material's range; per triangle corner, its vertex as well.
void packTriangles(FbxMesh* mesh, const MeshSources& sources, MeshArrays& out) {
    FbxStringList uvSetNames;
    mesh->GetUVSetNames(uvSetNames);
    // UVs come from the first UV set, or from an empty set name when the mesh lists none.
    const char* uvSet = uvSetNames.GetCount() > 0 ? uvSetNames.GetStringAt(0) : "";
    uint32_t corner = 0;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        SubMeshRange& range = out.subMeshes[rangeOf(sources.materials, p)];
        // Each triangle goes to its range's next free slot. For example, a range at offset 6 that
        // already holds one triangle gets base 9.
        const size_t base = size_t(range.indexOffset) + 3 * size_t(range.triangleCount);
        // Only three corners of each polygon are read, so polygons are taken to be triangles.
        for (int k = 0; k < 3; ++k) {
            if (out.byControlPoint) {
                out.indices[base + size_t(k)] = uint32_t(mesh->GetPolygonVertex(p, k));
                continue;
            }
            // Corner vertices are numbered in polygon order across all ranges, so vertex order
            // follows the polygons while index order follows the materials. fillPositions relies
            // on that polygon order.
            const uint32_t v = corner++;
            out.indices[base + size_t(k)] = v;
            packCorner(mesh, p, k, v, uvSet, out);
        }
        range.triangleCount += 1;
    }
}

} // namespace

bool buildMeshArrays(FbxMesh* mesh, MeshArrays& out) {
    // The arrays are reset first, so a failure returns them empty.
    out = MeshArrays();
    if (!mesh || !mesh->GetNode(0))
        return false;

    // Gather: the ranges by material, which attributes exist and how vertices are shared.
    out.hasNormals = mesh->GetElementNormalCount() > 0;
    out.hasUVs = mesh->GetElementUVCount() > 0;
    const MeshSources sources = gatherSources(mesh, out);
    gatherSubMeshes(mesh, sources.materials, out.subMeshes);
    // This runs after gatherSources, which used the initial flags. It can clear an attribute's
    // flag, or switch the mesh to per-corner vertices.
    gatherAttribute(sources.normals, out.hasNormals, out.byControlPoint);
    gatherAttribute(sources.uvs, out.hasUVs, out.byControlPoint);

    // Pack: the arrays sized for the layout, then filled.
    const int polygonCount = mesh->GetPolygonCount();
    allocateArrays(out, out.byControlPoint ? mesh->GetControlPointsCount() : 3 * polygonCount, polygonCount);
    if (out.byControlPoint)
        packControlPoints(mesh, sources, out);
    packTriangles(mesh, sources, out);
    return true;
}

// The layout must match the one packed by buildMeshArrays: four floats per control point, or
// twelve per polygon (three corners of four floats) in polygon order.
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
    // All four names are generated even when normals or UVs are absent, and those buffers are then
    // never given data.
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

// `points` must hold the deformed control points of the same mesh that was built. The whole
// position buffer is specified again on every call.
void MeshBuffers::uploadPositions(FbxMesh* mesh, const FbxVector4* points) {
    std::vector<float> positions;
    fillPositions(mesh, points, mByControlPoint, positions);
    uploadBuffer(GL_ARRAY_BUFFER, mBufferNames[0], positions.data(), sizeof(float) * positions.size());
}

// Attribute locations are 0 for the vec4 position, 1 for the UV and 2 for the normal, and the
// index buffer is left bound for drawing.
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
    // The colour is scaled by its factor only when both properties exist, and black is returned
    // otherwise. For example, colour (1, 0.5, 0) with factor 0.5 gives (0.5, 0.25, 0).
    if (color.IsValid() && factor.IsValid()) {
        result = color.Get<FbxDouble3>();
        const double f = factor.Get<double>();
        if (f != 1.0)
            for (int i = 0; i < 3; ++i)
                result[i] *= f;
    }
    // The texture name comes from the uint32 stored by cacheTextures. Without such a texture,
    // textureName is left as the caller had it.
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
    // If the shininess property is absent, mShininess keeps its previous value.
    const FbxProperty shininess = material->FindProperty("ShininessExponent");
    if (shininess.IsValid())
        mShininess = float(shininess.Get<double>());
    return true;
}

void cacheTextures(FbxScene* scene) {
    for (int i = 0; i < scene->GetTextureCount(); ++i) {
        FbxTexture* texture = scene->GetTexture(i);
        // Textures that already carry user data are skipped, so a repeated call does not allocate
        // again.
        if (!texture || !texture->GetClassId().Is(FbxFileTexture::ClassId) || texture->GetUserDataPtr())
            continue;
        const std::string name = static_cast<FbxFileTexture*>(texture)->GetFileName();
        // The suffix check is case-insensitive on the last three characters, so "hair.tga" passes.
        // A name shorter than three characters is compared whole.
        std::string suffix = name.size() >= 3 ? name.substr(name.size() - 3) : name;
        for (char& ch : suffix)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (suffix != "TGA") {
            KIT_LOG_W("Only TGA textures are supported now: " << name);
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
        // A material shared by several nodes is built once, because the user data check skips it
        // after the first node.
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
            // A mesh that fails to build keeps no user data and is tried again on the next call.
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
        // The cached type is inferred from the object's type, matching what was stored for
        // textures, materials and meshes.
        if (object->Is<FbxMesh>()) {
            auto* buffers = static_cast<MeshBuffers*>(data);
            // When GL buffers are not to be deleted, abandonBuffers runs before the delete. The
            // destructor deletes GL buffers only while some name is non-zero.
            if (!deleteGlBuffers)
                buffers->abandonBuffers();
            delete buffers;
        } else if (object->Is<FbxSurfaceMaterial>()) {
            delete static_cast<MaterialColors*>(data);
        } else if (object->Is<FbxFileTexture>()) {
            delete static_cast<uint32_t*>(data);
        }
        // Clearing the pointer keeps a second release, or a later caching pass, from touching
        // freed memory.
        object->SetUserDataPtr(nullptr);
    }
}

} // namespace bl
