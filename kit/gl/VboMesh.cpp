/*
 * Builds VboMesh objects. Each create overload reduces its input to geom::MeshData, which is
 * packed into one vertex buffer with a contiguous block per attribute, plus a 32-bit index buffer
 * when indices exist. appendVbo attaches further buffers, and hasAttrib searches every attached
 * layout.
 */
#include "kit/gl/VboMesh.h"

#include <cstring>

namespace kit::gl {

VboMeshRef VboMesh::create(const geom::Source& source) {
    return create(source.build());
}

VboMeshRef VboMesh::create(const TriMesh& mesh) {
    geom::MeshData data;
    data.positions = mesh.positions;
    // Normals and texture coordinates are kept only when there is exactly one per position.
    if (mesh.normals.size() == mesh.positions.size())
        data.normals = mesh.normals;
    if (mesh.texCoords.size() == mesh.positions.size())
        data.texCoords = mesh.texCoords;
    data.indices = mesh.indices;
    return create(data);
}

VboMeshRef VboMesh::create(const geom::MeshData& data) {
    const size_t n = data.positions.size();
    VboMeshRef mesh(new VboMesh());
    mesh->mNumVertices = n;
    mesh->mNumIndices = data.indices.size();

    // One buffer, one block per attribute.
    geom::BufferLayout layout;
    std::vector<uint8_t> bytes;
    // Appends a block only when its count equals the vertex count, so mismatched or empty arrays
    // are skipped. With 10 positions and normals, positions fill bytes 0 to 119 and normals start
    // at offset 120.
    auto add = [&](geom::Attrib attrib, int dims, const void* src, size_t count) {
        if (count != n || n == 0)
            return;
        const size_t offset = bytes.size(), size = n * size_t(dims) * sizeof(float);
        bytes.resize(offset + size);
        std::memcpy(bytes.data() + offset, src, size);
        layout.append(attrib, dims, 0, offset);
    };
    add(geom::Attrib::POSITION, 3, data.positions.data(), data.positions.size());
    add(geom::Attrib::NORMAL, 3, data.normals.data(), data.normals.size());
    add(geom::Attrib::TEX_COORD_0, 2, data.texCoords.data(), data.texCoords.size());
    add(geom::Attrib::COLOR, 4, data.colors.data(), data.colors.size());
    // A mesh with no vertices gets no vertex buffer at all.
    if (!bytes.empty())
        mesh->mVbos.emplace_back(layout,
                                 Vbo::create(GL_ARRAY_BUFFER, bytes.size(), bytes.data(), GL_STATIC_DRAW));
    // Sized at 4 bytes per index.
    if (!data.indices.empty())
        mesh->mIndices = Vbo::create(GL_ELEMENT_ARRAY_BUFFER, data.indices.size() * sizeof(uint32_t),
                                     data.indices.data(), GL_STATIC_DRAW);
    return mesh;
}

void VboMesh::appendVbo(const geom::BufferLayout& layout, const VboRef& vbo) {
    mVbos.emplace_back(layout, vbo);
}

bool VboMesh::hasAttrib(geom::Attrib attrib) const {
    for (const auto& [layout, vbo] : mVbos)
        if (layout.find(attrib))
            return true;
    return false;
}

} // namespace kit::gl
