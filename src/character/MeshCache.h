#pragma once
// GPU caches of a character's meshes and colour records of its materials, hung on the SDK
// objects as their user data. All GL calls are direct.
#include <array>
#include <cstdint>
#include <vector>

#include "fbx/Fbx.h"

namespace bl {

struct SubMeshRange {
    int32_t indexOffset = 0; // in indices, not bytes
    int32_t triangleCount = 0;
};

// The vertex data of one mesh as it goes to the GL: what MeshBuffers::build uploads.
struct MeshArrays {
    std::vector<SubMeshRange> subMeshes; // indexed by material index
    bool hasNormals = false;
    bool hasUVs = false;
    bool byControlPoint = true;
    int vertexCount = 0;
    std::vector<float> positions; // 4 per vertex
    std::vector<float> normals;   // 3 per vertex, when hasNormals
    std::vector<float> uvs;       // 2 per vertex, when hasUVs
    std::vector<uint32_t> indices;
};

// Fills `out` from a triangulated mesh; false when the mesh belongs to no node. A negative
// per-polygon material index counts as material 0.
bool buildMeshArrays(fbx::FbxMesh* mesh, MeshArrays& out);
// Positions (x, y, z times 0.5, w = 1) for deformed control points, laid out as the mesh's
// vertices: one per control point, or one per triangle corner.
void fillPositions(fbx::FbxMesh* mesh, const fbx::FbxVector4* points, bool byControlPoint,
                   std::vector<float>& out);

class MeshBuffers {
  public:
    MeshBuffers() = default;
    ~MeshBuffers();
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;

    bool build(fbx::FbxMesh* mesh);
    void uploadPositions(fbx::FbxMesh* mesh, const fbx::FbxVector4* points);
    void bindAttributes() const;
    // Forgets the GL names without deleting them (for release after the context is gone).
    void abandonBuffers() { mBufferNames = {0, 0, 0, 0}; }

    std::array<uint32_t, 4> mBufferNames = {0, 0, 0, 0};
    std::vector<SubMeshRange> mSubMeshes;
    bool mHasNormals = false;
    bool mHasUVs = false;
    bool mByControlPoint = true;
};

struct MaterialChannel {
    uint32_t textureName = 0;
    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

class MaterialColors {
  public:
    bool build(const fbx::FbxSurfaceMaterial* material);
    MaterialChannel mEmissive, mAmbient, mDiffuse, mSpecular;
    float mShininess = 0.0f;
};

// The colour of a material channel scaled by its factor; the first file texture on the colour
// property passes its texture name to `textureName`.
fbx::FbxDouble3 readMaterialChannel(const fbx::FbxSurfaceMaterial* material, const char* colorProperty,
                                    const char* factorProperty, uint32_t& textureName);

void cacheTextures(fbx::FbxScene* scene);
void cacheNodeResources(fbx::FbxNode* node);
// Deletes every cache the scene's objects carry. With `deleteGlBuffers` false the GL names are
// left to die with their context.
void releaseSceneCaches(fbx::FbxScene* scene, bool deleteGlBuffers);

} // namespace bl
