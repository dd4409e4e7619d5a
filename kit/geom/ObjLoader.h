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

// Allocates blocks of 1 MB and more on 2 MB boundaries with huge pages asked for. A large array
// filled once then takes a handful of page faults instead of one per 4 KB, which on some systems
// is much of the cost of reading a large file.
void* allocateLarge(size_t bytes);
void releaseLarge(void* p, size_t bytes);
template <class T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { releaseLarge(p, n * sizeof(T)); }
    template <class U> bool operator==(const LargeAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const LargeAllocator<U>&) const { return false; }
};
template <class T> using LargeVector = std::vector<T, LargeAllocator<T>>;

// Numbers each distinct OBJ index triple (position, texture coordinate, normal) in order of first
// use. Triples are found through their position: the vertices made from one position form a short
// chain, so look-ups follow the file's locality; a position with very many variants spills into a
// hashed open-addressing table, which keeps every look-up short.
class VertexTripleTable {
  public:
    static constexpr uint32_t kNone = 0xffffffffu;

    explicit VertexTripleTable(size_t expectedPositions = 0, size_t expectedVertices = 0);
    // The number of (p, t, n); a new triple gets the next number and sets `inserted`.
    uint32_t findOrAdd(uint32_t p, uint32_t t, uint32_t n, bool& inserted);
    size_t size() const { return mVertices.size(); }

  private:
    static constexpr int kMaxChain = 8;
    struct Vertex {
        uint32_t t, n, next; // next: the previous vertex of the same position
    };
    struct Slot {
        uint32_t p, t, n, vertex;
    };
    uint32_t spill(uint32_t p, uint32_t t, uint32_t n, bool& inserted);
    void growHeads(uint32_t p);
    void rehash(size_t capacity);

    LargeVector<uint32_t> mHead; // per position: its newest vertex
    LargeVector<Vertex> mVertices;
    std::vector<Slot> mSpill; // open addressing, empty until a chain is full
    size_t mSpillCount = 0;
};

inline uint32_t VertexTripleTable::findOrAdd(uint32_t p, uint32_t t, uint32_t n, bool& inserted) {
    if (p >= mHead.size())
        growHeads(p);
    int length = 0;
    for (uint32_t v = mHead[p]; v != kNone; v = mVertices[v].next, ++length)
        if (mVertices[v].t == t && mVertices[v].n == n) {
            inserted = false;
            return v;
        }
    if (length >= kMaxChain)
        return spill(p, t, n, inserted);
    const uint32_t v = uint32_t(mVertices.size());
    mVertices.push_back(Vertex{t, n, mHead[p]});
    mHead[p] = v;
    inserted = true;
    return v;
}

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
