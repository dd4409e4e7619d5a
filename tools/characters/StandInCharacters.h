#pragma once
// The show's three stand-in characters, built as FBX scenes: "spline" (a skinned tube waving on a
// bone chain, linear skinning), "eagle4" (a bird flapping its wings, dual-quaternion skinning) and
// "elve" (a small figure walking in place with blended skinning and a blend-shape head).
#include <string>

#include "fbx/Fbx.h"

namespace standin {

fbx::FbxScene* buildSpline(fbx::FbxManager* manager);
fbx::FbxScene* buildEagle(fbx::FbxManager* manager);
fbx::FbxScene* buildElve(fbx::FbxManager* manager);

// Builds the character of that file name ("spline.fbx", "eagle4.fbx", "elve.fbx") and writes it
// as binary FBX; false on an unknown name or a write failure.
bool writeCharacter(const std::string& fileName, const std::string& path);

} // namespace standin
