#pragma once
// The kit's OpenGL layer in one include.
#include "kit/gl/Batch.h"
#include "kit/gl/Buffer.h"
#include "kit/gl/Context.h"
#include "kit/gl/Draw.h"
#include "kit/gl/Exception.h"
#include "kit/gl/Fbo.h"
#include "kit/gl/GlslProg.h"
#include "kit/gl/ReadPixels.h"
#include "kit/gl/Scoped.h"
#include "kit/gl/Texture.h"
#include "kit/gl/VboMesh.h"
