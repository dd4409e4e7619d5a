#pragma once
// An indexed triangle mesh on the CPU: positions with optional normals and texture coordinates,
// one entry per vertex, three indices per triangle.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

namespace kit {

class ObjLoader;

class TriMesh {
  public:
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;   // empty, or one per position
    std::vector<glm::vec2> texCoords; // empty, or one per position
    std::vector<uint32_t> indices;    // three per triangle

    size_t getNumVertices() const { return positions.size(); }
    size_t getNumTriangles() const { return indices.size() / 3; }
    bool hasNormals() const { return !normals.empty(); }
    bool hasTexCoords0() const { return !texCoords.empty(); }

    // Takes the loader's arrays (the loader is left empty).
    static std::shared_ptr<TriMesh> create(ObjLoader& loader);
};
using TriMeshRef = std::shared_ptr<TriMesh>;

} // namespace kit
