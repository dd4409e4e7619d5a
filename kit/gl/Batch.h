#pragma once
// A mesh paired with a program. The vertex-array set-up is fixed when the batch is created:
// each attribute of the mesh feeds the program input named by the mapping (default names
// ciPosition, ciNormal, ciTexCoord0, ciColor; CUSTOM_n only when mapped). A 16-float attribute
// feeds a mat4 input over four consecutive locations, a 9-float one a mat3 over three; the
// divisor applies to every location.
#include <map>
#include <memory>
#include <string>

#include <epoxy/gl.h>

#include "kit/geom/Geom.h"
#include "kit/gl/GlslProg.h"
#include "kit/gl/VboMesh.h"

namespace kit::gl {

using AttributeMapping = std::map<geom::Attrib, std::string>;

// The input name an attribute feeds under `mapping` (empty when none).
std::string attribName(geom::Attrib attrib, const AttributeMapping& mapping = {});

// Builds a vertex array binding `mesh` to `program`'s inputs (used by Batch and gl::draw).
GLuint buildVertexArray(const VboMesh& mesh, const GlslProg& program, const AttributeMapping& mapping);
// Draws `mesh` through `vao` with `program` and the kit's matrices and colour; restores the
// previous program and vertex array.
void drawVertexArray(const VboMesh& mesh, const GlslProg& program, GLuint vao, GLsizei instanceCount);

class Batch;
using BatchRef = std::shared_ptr<Batch>;

class Batch {
  public:
    static BatchRef create(const VboMeshRef& mesh, const GlslProgRef& program,
                           const AttributeMapping& mapping = AttributeMapping());
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Draws with the program, the kit's matrices and current colour; the previous program and
    // vertex-array bindings are restored afterwards.
    void draw() const { drawVertexArray(*mMesh, *mProgram, mVao, 1); }
    void drawInstanced(GLsizei instanceCount) const {
        drawVertexArray(*mMesh, *mProgram, mVao, instanceCount);
    }

    const GlslProgRef& getGlslProg() const { return mProgram; }
    const VboMeshRef& getVboMesh() const { return mMesh; }
    GLuint getVao() const { return mVao; }

  private:
    Batch() = default;

    VboMeshRef mMesh;
    GlslProgRef mProgram;
    AttributeMapping mMapping;
    GLuint mVao = 0;
};

} // namespace kit::gl
