/*
 * Connects a VboMesh's vertex buffers to a GlslProg's inputs through a vertex array object, then
 * draws through it. Any GL binding these steps change is read first and put back before they
 * return. Batch::create builds its vertex array once, and the destructor deletes it. Draws never
 * rebuild it, so changing the mapping later needs a new Batch.
 */
#include "kit/gl/Batch.h"

#include "kit/gl/Context.h"

namespace kit::gl {

// A mapped name always wins, even over the four default names. An attribute with no mapping and no
// default gets an empty string, and buildVertexArray skips it.
std::string attribName(geom::Attrib attrib, const AttributeMapping& mapping) {
    auto it = mapping.find(attrib);
    if (it != mapping.end())
        return it->second;
    switch (attrib) {
    case geom::Attrib::POSITION:
        return "ciPosition";
    case geom::Attrib::NORMAL:
        return "ciNormal";
    case geom::Attrib::TEX_COORD_0:
        return "ciTexCoord0";
    case geom::Attrib::COLOR:
        return "ciColor";
    default:
        return std::string();
    }
}

GLuint buildVertexArray(const VboMesh& mesh, const GlslProg& program, const AttributeMapping& mapping) {
    // These two bindings are saved here and restored at the end, so building a batch leaves the
    // caller's vertex array and array buffer untouched.
    GLint prevVao = 0, prevArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &prevArray);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    for (const auto& [layout, vbo] : mesh.getVertexArrayVbos()) {
        // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER when it is
        // called. Each vbo therefore has to be bound before its attributes are described.
        glBindBuffer(GL_ARRAY_BUFFER, vbo->getId());
        for (const geom::AttribInfo& info : layout.getAttribs()) {
            const std::string name = attribName(info.attrib, mapping);
            // Location -1 stands for both an unnamed attribute and a name the program does not
            // have. The program may also have optimised the input away. Either way the attribute
            // is skipped.
            const GLint location = name.empty() ? -1 : program.getAttribLocation(name);
            if (location < 0)
                continue;
            // A matrix takes one location per column.
            int columns = 1, rows = info.dims;
            // For example, dims 16 gives 4 columns of 4 floats at location, location+1, location+2
            // and location+3, and column c starts at offset + c*16 bytes. Any other dims is one
            // column of dims floats.
            if (info.dims == 16)
                columns = rows = 4;
            else if (info.dims == 9)
                columns = rows = 3;
            // This rejects dims 0, and dims 5 to 8 or above 9 apart from 16, because one location
            // holds at most 4 components.
            if (rows < 1 || rows > 4)
                continue;
            // A stride of 0 means tightly packed. A 3-float normal steps 12 bytes, and a mat4
            // steps 64, so consecutive instances' matrices follow each other.
            const size_t stride = info.stride ? info.stride : size_t(info.dims) * sizeof(float);
            for (int c = 0; c < columns; ++c) {
                const GLuint l = GLuint(location + c);
                glEnableVertexAttribArray(l);
                glVertexAttribPointer(
                    l, rows, GL_FLOAT, GL_FALSE, GLsizei(stride),
                    reinterpret_cast<const void*>(info.offset + size_t(c * rows) * sizeof(float)));
                glVertexAttribDivisor(l, info.divisor);
            }
        }
    }
    // The element buffer binding is part of the vertex array's state. It has to be bound while the
    // new vao is current to be captured.
    if (mesh.getIndexVbo())
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.getIndexVbo()->getId());
    // Restoring the previous vertex array also brings back that array's own element buffer.
    glBindVertexArray(GLuint(prevVao));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(prevArray));
    return vao;
}

// Indexed meshes are drawn with 32-bit indices starting at byte 0 of the element buffer. Meshes
// without an index buffer draw vertices 0 to getNumVertices()-1.
void drawVertexArray(const VboMesh& mesh, const GlslProg& program, GLuint vao, GLsizei instanceCount) {
    GLint prevProgram = 0, prevVao = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prevProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glUseProgram(program.getHandle());
    // The program is already current at this point, so setDefaultShaderVars finds no program to
    // switch and just uploads the matrices and colour.
    setDefaultShaderVars(program);
    glBindVertexArray(vao);
    if (mesh.getIndexVbo())
        glDrawElementsInstanced(mesh.getPrimitive(), GLsizei(mesh.getNumIndices()), GL_UNSIGNED_INT, nullptr,
                                instanceCount);
    else
        glDrawArraysInstanced(mesh.getPrimitive(), 0, GLsizei(mesh.getNumVertices()), instanceCount);
    glBindVertexArray(GLuint(prevVao));
    glUseProgram(GLuint(prevProgram));
}

BatchRef Batch::create(const VboMeshRef& mesh, const GlslProgRef& program, const AttributeMapping& mapping) {
    if (!mesh || !program)
        throw Exception("Batch::create needs a mesh and a program");
    // The constructor is private, so std::make_shared cannot call it and plain new is used.
    BatchRef batch(new Batch());
    batch->mMesh = mesh;
    batch->mProgram = program;
    batch->mMapping = mapping;
    batch->mVao = buildVertexArray(*mesh, *program, mapping);
    return batch;
}

Batch::~Batch() {
    // mVao stays 0 if the batch was never given a vertex array; GL name 0 is not one it created.
    if (mVao)
        glDeleteVertexArrays(1, &mVao);
}

} // namespace kit::gl
