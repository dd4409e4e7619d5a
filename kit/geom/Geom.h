#pragma once
// Procedural geometry sources (sphere, cube, rectangle), the vertex attribute names meshes are
// described with, and the layout of one vertex buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace kit::geom {

enum class Attrib {
    POSITION,
    NORMAL,
    TEX_COORD_0,
    COLOR,
    CUSTOM_0,
    CUSTOM_1,
    CUSTOM_2,
    CUSTOM_3,
    CUSTOM_4,
    CUSTOM_5,
    CUSTOM_6,
    CUSTOM_7,
    CUSTOM_8,
    CUSTOM_9,
};

// One attribute inside a buffer: `dims` floats per element (16 = a 4x4 matrix, 9 = a 3x3 matrix),
// `stride` bytes between elements (0 = tightly packed), `offset` bytes to the first element,
// advanced once per vertex (divisor 0) or once per `divisor` instances.
struct AttribInfo {
    Attrib attrib;
    int dims;
    size_t stride;
    size_t offset;
    uint32_t divisor;
};

class BufferLayout {
  public:
    BufferLayout& append(Attrib attrib, int dims, size_t stride, size_t offset, uint32_t divisor = 0);
    const std::vector<AttribInfo>& getAttribs() const { return mAttribs; }
    const AttribInfo* find(Attrib attrib) const;

  private:
    std::vector<AttribInfo> mAttribs;
};

// Triangle lists, counter-clockwise seen from the side the normals point to.
struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;   // empty or one per position
    std::vector<glm::vec2> texCoords; // empty or one per position
    std::vector<glm::vec4> colors;    // empty or one per position
    std::vector<uint32_t> indices;    // three per triangle
};

class Source {
  public:
    virtual ~Source() = default;
    virtual MeshData build() const = 0;
    virtual size_t getNumVertices() const = 0;
    virtual size_t getNumIndices() const = 0;
};

// UV sphere centred at the origin with s segments around the y axis and s/2 + 1 rings from the
// south pole (v = 0) to the north pole (v = 1): (s/2 + 1) * (s + 1) vertices. Subdivisions below
// 4 are raised to 4. Normals point outwards (also for radius 0).
class Sphere : public Source {
  public:
    Sphere& radius(float r) {
        mRadius = r;
        return *this;
    }
    Sphere& subdivisions(int s) {
        mSubdivisions = s;
        return *this;
    }
    float getRadius() const { return mRadius; }
    int getSegments() const;
    int getRings() const;

    MeshData build() const override;
    size_t getNumVertices() const override;
    size_t getNumIndices() const override;

  private:
    float mRadius = 1.0f;
    int mSubdivisions = 18;
};

// Axis-aligned box centred at the origin, four vertices per face with the face normal and
// texture coordinates 0..1 per face.
class Cube : public Source {
  public:
    Cube& size(const glm::vec3& s) {
        mSize = s;
        return *this;
    }
    Cube& size(float x, float y, float z) {
        mSize = {x, y, z};
        return *this;
    }
    const glm::vec3& getSize() const { return mSize; }

    MeshData build() const override;
    size_t getNumVertices() const override { return 24; }
    size_t getNumIndices() const override { return 36; }

  private:
    glm::vec3 mSize{1.0f};
};

// One quad in the z = 0 plane from -0.5 to 0.5 in x and y, normal +z. Texture coordinate
// (x + 0.5, 0.5 - y): under window matrices with the origin at the top left (y down), the quad's
// top edge samples v = 1, so drawing a render target's texture over the target copies it unflipped.
class Rect : public Source {
  public:
    MeshData build() const override;
    size_t getNumVertices() const override { return 4; }
    size_t getNumIndices() const override { return 6; }
};

} // namespace kit::geom
