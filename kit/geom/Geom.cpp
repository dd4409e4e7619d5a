/*
 * Builds triangle meshes for a UV sphere, an axis-aligned box and a unit quad, and records
 * per-attribute buffer layouts. Each build returns exactly the vertex and index counts its getters
 * report, with positions, normals and texture coordinates one per vertex.
 */
#include "kit/geom/Geom.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

namespace kit::geom {

BufferLayout& BufferLayout::append(Attrib attrib, int dims, size_t stride, size_t offset, uint32_t divisor) {
    mAttribs.push_back({attrib, dims, stride, offset, divisor});
    return *this;
}

// Linear search returning the first attribute appended under that name; the pointer is invalidated
// by a later append.
const AttribInfo* BufferLayout::find(Attrib attrib) const {
    for (const auto& a : mAttribs)
        if (a.attrib == attrib)
            return &a;
    return nullptr;
}

int Sphere::getSegments() const {
    return std::max(mSubdivisions, 4);
}
int Sphere::getRings() const {
    return getSegments() / 2 + 1;
}

// With the default 18 subdivisions: 18 segments, 10 rings, 190 vertices and 972 indices.
size_t Sphere::getNumVertices() const {
    return size_t(getRings()) * size_t(getSegments() + 1);
}
size_t Sphere::getNumIndices() const {
    return size_t(getRings() - 1) * size_t(getSegments()) * 6;
}

MeshData Sphere::build() const {
    const int segments = getSegments(), rings = getRings();
    MeshData m;
    m.positions.reserve(getNumVertices());
    m.normals.reserve(getNumVertices());
    m.texCoords.reserve(getNumVertices());
    for (int r = 0; r < rings; ++r) {
        const float v = float(r) / float(rings - 1);
        const float lat = (v - 0.5f) * glm::pi<float>(); // -pi/2 at the south pole
        // Runs to segments inclusive, so the seam has two columns at the same place, one with u =
        // 0 and one with u = 1.
        for (int s = 0; s <= segments; ++s) {
            const float u = float(s) / float(segments);
            const float lon = u * glm::two_pi<float>();
            // u grows to the right of a viewer outside the sphere.
            const glm::vec3 n(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
            m.normals.push_back(n);
            m.positions.push_back(n * mRadius);
            m.texCoords.emplace_back(u, v);
        }
    }
    m.indices.reserve(getNumIndices());
    const uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r + 1 < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // Each quad between rings r and r + 1 becomes two triangles; in the first and last
            // band two of a quad's corners coincide at the pole.
            const uint32_t a = uint32_t(r) * row + uint32_t(s), b = a + 1, c = a + row, d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    }
    return m;
}

MeshData Cube::build() const {
    // Each face: normal, then the axes its u and v run along (u x v = normal).
    struct Face {
        glm::vec3 n, u, v;
    };
    static const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    const glm::vec3 half = mSize * 0.5f;
    MeshData m;
    for (const Face& f : faces) {
        const uint32_t base = uint32_t(m.positions.size());
        const glm::vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const glm::vec2& c : corners) {
            // Corners span -1..1 along u and v on the face's plane, then are scaled by half the
            // size: the +x face's corner (0,0) becomes (1,-1,1) times half.
            const glm::vec3 p = f.n + f.u * (c.x * 2 - 1) + f.v * (c.y * 2 - 1);
            m.positions.push_back(p * half);
            m.normals.push_back(f.n);
            m.texCoords.push_back(c);
        }
        // The corners run counterclockwise in u, v, so with u x v = n both triangles face
        // outwards.
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

MeshData Rect::build() const {
    MeshData m;
    const glm::vec2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const glm::vec2& c : corners) {
        m.positions.emplace_back(c, 0.0f);
        m.normals.emplace_back(0.0f, 0.0f, 1.0f);
        // Corner (-0.5,-0.5) maps to (0,1) and (0.5,0.5) to (1,0).
        m.texCoords.emplace_back(c.x + 0.5f, 0.5f - c.y);
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

} // namespace kit::geom
