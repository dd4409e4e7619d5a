#pragma once
// The depth-first walk that deforms and draws a character's meshes at a time. It binds no
// program and sets no uniform: it draws with whatever program, matrices and colour are current.
#include "fbx/Fbx.h"

namespace bl {

class ModelScene;

void renderNodeTree(fbx::FbxNode* node, fbx::FbxTime time, fbx::FbxAnimLayer* layer,
                    const fbx::FbxAMatrix& parentGlobal);
// Draws one mesh of the node (after the split per material a node carries one mesh per material).
void renderMeshNode(fbx::FbxNode* node, fbx::FbxMesh* mesh, fbx::FbxTime time, fbx::FbxAnimLayer* layer,
                    const fbx::FbxAMatrix& global);
void renderLimb(fbx::FbxNode* node);

// Walks the character's scene at its current time inside a vertex array of its own (a core
// context has no default one), restoring the caller's vertex array afterwards.
void drawModelScene(const ModelScene& model);

} // namespace bl
