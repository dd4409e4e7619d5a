// Geometry conversions: triangulation and the split of meshes per material.
#pragma once

#include "fbx/FbxScene.h"

namespace fbx {

class FbxGeometryConverter {
  public:
    explicit FbxGeometryConverter(FbxManager* manager) : mManager(manager) {}
    // Every polygon of every mesh of the scene becomes triangles (a fan from the first corner).
    bool Triangulate(FbxScene* scene, bool replace, bool legacy = false);
    // The triangulated attribute: the same one when replace is set, else a new one.
    FbxNodeAttribute* Triangulate(FbxNodeAttribute* attribute, bool replace, bool legacy = false);
    // Meshes with several materials become one mesh per material, added to their nodes.
    bool SplitMeshesPerMaterial(FbxScene* scene, bool replace);
    bool SplitMeshPerMaterial(FbxMesh* mesh, bool replace);

  private:
    FbxManager* mManager;
};

} // namespace fbx
