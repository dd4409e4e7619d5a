// The FBX layer: scene model, import, export and conversions.
#pragma once

#include "fbx/FbxConvert.h"
#include "fbx/FbxIO.h"
#include "fbx/FbxObject.h"
#include "fbx/FbxScene.h"
#include "fbx/FbxTypes.h"
