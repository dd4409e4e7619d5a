#pragma once
// tinyobjloader's reading of OBJ text (triangulated), with ObjLoader's de-duplication applied to
// its index triples: the independent reference our loader is checked and measured against.
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <tiny_obj_loader.h>

#include "kit/geom/ObjLoader.h"

namespace bltest {

struct ReferenceMesh {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> texCoords;
    std::vector<uint32_t> indices;
};

// Reads bytes in place through an istream, without a copy.
class MemoryBuffer : public std::streambuf {
  public:
    MemoryBuffer(const char* data, size_t size) {
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
    }
};

// tinyobjloader's arrays, as it leaves them after parsing and triangulating.
struct TinyObjResult {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    bool ok = false;
};

inline void tinyObjParse(const char* data, size_t size, TinyObjResult& r) {
    MemoryBuffer buffer(data, size);
    std::istream in(&buffer);
    r.ok = tinyobj::LoadObj(&r.attrib, &r.shapes, &r.materials, &r.warn, &r.err, &in, nullptr,
                            true); // no mtllib is read
}

// Each distinct (position, texture coordinate, normal) triple once, in order of first use.
inline ReferenceMesh deduplicate(const TinyObjResult& r) {
    ReferenceMesh m;
    size_t corners = 0;
    for (const auto& s : r.shapes)
        corners += s.mesh.indices.size();
    kit::detail::VertexTripleTable table(r.attrib.vertices.size() / 3, corners / 4);
    m.indices.reserve(corners);
    const bool hasNormals = !r.attrib.normals.empty(), hasTexCoords = !r.attrib.texcoords.empty();
    const auto& v = r.attrib.vertices;
    const auto& n = r.attrib.normals;
    const auto& t = r.attrib.texcoords;
    for (const auto& s : r.shapes)
        for (const tinyobj::index_t& i : s.mesh.indices) {
            const uint32_t ti = i.texcoord_index < 0 ? table.kNone : uint32_t(i.texcoord_index);
            const uint32_t ni = i.normal_index < 0 ? table.kNone : uint32_t(i.normal_index);
            bool inserted = false;
            const uint32_t vertex = table.findOrAdd(uint32_t(i.vertex_index), ti, ni, inserted);
            if (inserted) {
                const size_t p = size_t(i.vertex_index) * 3;
                m.positions.emplace_back(v[p], v[p + 1], v[p + 2]);
                if (hasNormals)
                    m.normals.push_back(ni == table.kNone
                                            ? glm::vec3(0.0f)
                                            : glm::vec3(n[ni * 3], n[ni * 3 + 1], n[ni * 3 + 2]));
                if (hasTexCoords)
                    m.texCoords.push_back(ti == table.kNone ? glm::vec2(0.0f)
                                                            : glm::vec2(t[ti * 2], t[ti * 2 + 1]));
            }
            m.indices.push_back(vertex);
        }
    return m;
}

} // namespace bltest
