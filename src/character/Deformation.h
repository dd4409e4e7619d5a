#pragma once
// CPU deformation of a character mesh's control points at a time: vertex caches, blend shapes,
// and linear, dual-quaternion or blended skinning. No GL: tests call these directly.
#include "fbx/Fbx.h"

namespace bl {

// The node's global transform at the time under the scene's current animation stack.
fbx::FbxAMatrix nodeWorldMatrix(fbx::FbxNode* node, fbx::FbxTime time);
// The node's geometric translation, rotation and scaling as one matrix.
fbx::FbxAMatrix pivotOffsetMatrix(fbx::FbxNode* node);

void applyPointCache(fbx::FbxMesh* mesh, fbx::FbxTime time, fbx::FbxVector4* points);
void applyMorphTargets(fbx::FbxMesh* mesh, fbx::FbxTime time, fbx::FbxAnimLayer* layer,
                       fbx::FbxVector4* points);
void applySkinning(const fbx::FbxAMatrix& global, fbx::FbxMesh* mesh, fbx::FbxTime time,
                   fbx::FbxVector4* points);
void skinLinear(const fbx::FbxAMatrix& global, fbx::FbxMesh* mesh, fbx::FbxTime time,
                fbx::FbxVector4* points);
void skinDualQuaternion(const fbx::FbxAMatrix& global, fbx::FbxMesh* mesh, fbx::FbxTime time,
                        fbx::FbxVector4* points);
fbx::FbxAMatrix clusterMatrix(const fbx::FbxAMatrix& global, fbx::FbxMesh* mesh, fbx::FbxCluster* cluster,
                              fbx::FbxTime time);

// Whether the mesh has anything to deform (an active vertex cache, shapes or a skin).
bool meshIsDeformed(fbx::FbxMesh* mesh);
// Deforms `points` (a copy of the control points) in the drawing's order: the vertex cache alone,
// or blend shapes followed by skinning.
void deformMesh(const fbx::FbxAMatrix& global, fbx::FbxMesh* mesh, fbx::FbxTime time,
                fbx::FbxAnimLayer* layer, fbx::FbxVector4* points);

} // namespace bl
