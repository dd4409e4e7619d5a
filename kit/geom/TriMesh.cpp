/*
 * Builds a shared TriMesh by moving the four arrays out of an ObjLoader; create reaches the
 * loader's private arrays as a friend.
 */
#include "kit/geom/TriMesh.h"

#include "kit/geom/ObjLoader.h"

namespace kit {

std::shared_ptr<TriMesh> TriMesh::create(ObjLoader& loader) {
    auto mesh = std::make_shared<TriMesh>();
    mesh->positions = std::move(loader.mPositions);
    mesh->normals = std::move(loader.mNormals);
    mesh->texCoords = std::move(loader.mTexCoords);
    mesh->indices = std::move(loader.mIndices);
    // A moved-from vector is only guaranteed to be valid, so clear() is what actually leaves the
    // loader empty.
    loader.mPositions.clear();
    loader.mNormals.clear();
    loader.mTexCoords.clear();
    loader.mIndices.clear();
    return mesh;
}

} // namespace kit
