#pragma once
// A mesh in GPU buffers: one or more vertex buffers, each with its layout, plus an optional
// index buffer (32-bit indices, triangles).
#include <memory>
#include <utility>
#include <vector>

#include <epoxy/gl.h>

#include "kit/geom/Geom.h"
#include "kit/geom/TriMesh.h"
#include "kit/gl/Buffer.h"

namespace kit::gl {

class VboMesh;
using VboMeshRef = std::shared_ptr<VboMesh>;

class VboMesh {
  public:
    // Positions, normals, texture coordinates and colours the source provides, one planar buffer.
    static VboMeshRef create(const geom::Source& source);
    // Positions, and normals and texture coordinates where the mesh has them.
    static VboMeshRef create(const TriMesh& mesh);
    static VboMeshRef create(const geom::MeshData& data);

    // Adds a vertex buffer (per-instance data, for example). Batches made before this call do not
    // see it.
    void appendVbo(const geom::BufferLayout& layout, const VboRef& vbo);

    size_t getNumVertices() const { return mNumVertices; }
    size_t getNumIndices() const { return mNumIndices; }
    GLenum getPrimitive() const { return mPrimitive; }
    bool hasAttrib(geom::Attrib attrib) const;
    const std::vector<std::pair<geom::BufferLayout, VboRef>>& getVertexArrayVbos() const { return mVbos; }
    const VboRef& getIndexVbo() const { return mIndices; }

  private:
    VboMesh() = default;
    std::vector<std::pair<geom::BufferLayout, VboRef>> mVbos;
    VboRef mIndices;
    size_t mNumVertices = 0;
    size_t mNumIndices = 0;
    GLenum mPrimitive = GL_TRIANGLES;
};

} // namespace kit::gl
