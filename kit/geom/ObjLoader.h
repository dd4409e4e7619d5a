#pragma once
// Wavefront OBJ reader: positions, normals and texture coordinates of every face, polygons split
// into triangles (fan), optionally with each distinct (position, texture coordinate, normal)
// index triple stored once. Groups, objects, materials and smoothing groups are not kept.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <glm/glm.hpp>

#include "kit/resources/Resources.h"

namespace kit {

// Malformed OBJ text; the message names the source's label, the line number and the fault.
class ObjLoadExc : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// Open-addressing map from an OBJ index triple to the number of the vertex made from it.
class VertexTripleTable {
  public:
    static constexpr uint32_t kNone = 0xffffffffu;

    explicit VertexTripleTable(size_t expectedCount = 0);
    // The vertex number of (p, t, n); when the triple is new it gets `next` and `inserted` is set.
    uint32_t findOrAdd(uint32_t p, uint32_t t, uint32_t n, uint32_t next, bool& inserted);
    size_t size() const { return mCount; }
    size_t bytes() const { return mSlots.capacity() * sizeof(Slot); }

  private:
    struct Slot {
        uint32_t p, t, n, vertex;
    };
    void rehash(size_t capacity);

    std::vector<Slot> mSlots;
    size_t mMask = 0;
    size_t mCount = 0;
};

} // namespace detail

class ObjLoader {
  public:
    // Parses the whole source; throws ObjLoadExc on malformed text. Normals and texture
    // coordinates are kept when asked for and the faces refer to them; `optimize` stores each
    // distinct index triple once instead of one vertex per face corner.
    explicit ObjLoader(const DataSourceRef& source, bool includeNormals = true, bool includeTexCoords = true,
                       bool optimize = true);

    size_t getNumVertices() const { return mPositions.size(); }
    size_t getNumTriangles() const { return mIndices.size() / 3; }
    const std::vector<glm::vec3>& getPositions() const { return mPositions; }
    const std::vector<glm::vec3>& getNormals() const { return mNormals; }
    const std::vector<glm::vec2>& getTexCoords() const { return mTexCoords; }
    const std::vector<uint32_t>& getIndices() const { return mIndices; }

  private:
    friend class TriMesh;

    std::vector<glm::vec3> mPositions;
    std::vector<glm::vec3> mNormals;
    std::vector<glm::vec2> mTexCoords;
    std::vector<uint32_t> mIndices;
};

} // namespace kit
