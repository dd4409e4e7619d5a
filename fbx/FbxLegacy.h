// Older record layouts rewritten into the 7.x layout the scene builder reads.
#pragma once

#include "fbx/FbxRecord.h"

namespace fbx {

// Rewrites an FBX 6.x document (named objects, Properties60, geometry inside its Model, connections
// by name, animation in Takes) into the 7.x layout: numbered objects, Properties70, Geometry and
// NodeAttribute objects beside their Model, connections by id, and one AnimationStack with one
// AnimationLayer per take. Leaves 7.x documents alone. Throws FbxFormatError.
void FbxTranslateLegacy(FbxDocumentTree& tree);

// Blend-shape targets kept as `Shape` records inside a mesh (FBX 6.x and 7.1) become Shape objects,
// each driven by a BlendShapeChannel of one BlendShape on the mesh, whose weight is the mesh's (or
// its Model's) property named after the shape.
void FbxSplitInlineShapes(FbxDocumentTree& tree);

} // namespace fbx
