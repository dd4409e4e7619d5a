/*
 * Draws a character's scene at one time by a depth-first walk from the root. drawModelScene wraps
 * the walk in a temporary vertex array. renderNodeTree evaluates each node's world matrix, passes
 * skeleton nodes to renderLimb and hands every mesh attribute to renderMeshNode. renderMeshNode
 * needs the MeshBuffers cached as the mesh's user data: it deforms a copy of the control points
 * when the mesh is deformed, re-uploads the positions and draws one index range per material.
 */
#include "src/character/NodeTree.h"

#include <vector>

#include <epoxy/gl.h>

#include "src/character/Deformation.h"
#include "src/character/MeshCache.h"
#include "src/character/ModelScene.h"

namespace bl {

using namespace fbx;

namespace {
// A forward-compatible core context rejects line widths above 1 with an error and changes nothing.
bool wideLinesAccepted() {
    // Reads the current context's flags; any context without the forward-compatible bit is taken
    // to accept wide lines.
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    return (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) == 0;
}
} // namespace

void renderNodeTree(FbxNode* node, FbxTime time, FbxAnimLayer* layer, const FbxAMatrix& parentGlobal) {
    (void)parentGlobal; // world matrices come from evaluation alone
    // Children receive this world matrix; only the mesh draw adds the pivot offset.
    const FbxAMatrix world = nodeWorldMatrix(node, time);
    if (FbxNodeAttribute* attribute = node->GetNodeAttribute()) {
        const FbxAMatrix global = world * pivotOffsetMatrix(node);
        if (attribute->GetAttributeType() == FbxNodeAttribute::eSkeleton) {
            renderLimb(node);
        } else if (attribute->GetAttributeType() == FbxNodeAttribute::eMesh) {
            // Every mesh attribute of the node is drawn, not only the first one.
            for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
                FbxNodeAttribute* each = node->GetNodeAttributeByIndex(a);
                if (each && each->GetAttributeType() == FbxNodeAttribute::eMesh)
                    renderMeshNode(node, static_cast<FbxMesh*>(each), time, layer, global);
            }
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        renderNodeTree(node->GetChild(i), time, layer, world);
}

void renderLimb(FbxNode* node) {
    const FbxSkeleton* skeleton = node->GetSkeleton();
    const FbxNode* parent = node->GetParent();
    if (skeleton && skeleton->GetSkeletonType() == FbxSkeleton::eLimbNode && parent &&
        parent->GetNodeAttribute() &&
        parent->GetNodeAttribute()->GetAttributeType() == FbxNodeAttribute::eSkeleton)
        if (wideLinesAccepted())
            glLineWidth(2.0f);
}

void renderMeshNode(FbxNode* node, FbxMesh* mesh, FbxTime time, FbxAnimLayer* layer,
                    const FbxAMatrix& global) {
    if (!mesh)
        return;
    const int V = mesh->GetControlPointsCount();
    if (V == 0)
        return;
    auto* buffers = static_cast<MeshBuffers*>(mesh->GetUserDataPtr());
    // A mesh without cached buffers is skipped, as is one with no control points.
    if (!buffers)
        return;
    if (meshIsDeformed(mesh)) {
        // A copy of the control points is deformed, so the mesh's own points stay as modelled for
        // the next frame.
        std::vector<FbxVector4> points(mesh->GetControlPoints(), mesh->GetControlPoints() + V);
        deformMesh(global, mesh, time, layer, points.data());
        buffers->uploadPositions(mesh, points.data());
    }
    buffers->bindAttributes();
    for (size_t i = 0; i < buffers->mSubMeshes.size(); ++i) {
        // Sub-mesh i belongs to the node's material i.
        const FbxSurfaceMaterial* material = node->GetMaterial(int(i));
        if (!material || material->GetUserDataPtr())
            glBindTexture(GL_TEXTURE_2D, 0);
        const SubMeshRange& range = buffers->mSubMeshes[i];
        // The offset is in bytes, four per 32-bit index: an indexOffset of 300 with 100 triangles
        // draws 300 indices starting at byte 1200.
        glDrawElements(GL_TRIANGLES, 3 * range.triangleCount, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(4 * range.indexOffset)));
    }
    // Leaves no buffer bound and attributes 0 to 3 disabled for the next draw.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLuint a = 0; a < 4; ++a)
        glDisableVertexAttribArray(a);
}

void drawModelScene(const ModelScene& model) {
    if (!model.mScene || !model.mScene->GetRootNode())
        return;
    GLint previous = 0;
    // The caller's vertex array is saved so it can be rebound after the walk.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    renderNodeTree(model.mScene->GetRootNode(), model.mCurrentTime, model.mAnimLayer, FbxAMatrix());
    glBindVertexArray(GLuint(previous));
    glDeleteVertexArrays(1, &vao);
}

} // namespace bl
