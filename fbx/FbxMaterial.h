// Surface materials and textures.
#pragma once

#include "fbx/FbxObject.h"

namespace fbx {

class FbxSurfaceMaterial : public FbxObject {
    FBX_CLASS_BASE(FbxSurfaceMaterial)
    FbxPropertyT<FbxString> ShadingModel;
    FbxPropertyT<FbxBool> MultiLayer;
};

// Each colour channel except NormalMap has a matching scalar factor; FbxSurfacePhong adds specular
// and reflection on top of these.
class FbxSurfaceLambert : public FbxSurfaceMaterial {
    FBX_CLASS_BASE(FbxSurfaceLambert)
    FbxPropertyT<FbxDouble3> Emissive, Ambient, Diffuse, NormalMap, Bump, TransparentColor, DisplacementColor,
        VectorDisplacementColor;
    FbxPropertyT<FbxDouble> EmissiveFactor, AmbientFactor, DiffuseFactor, BumpFactor, TransparencyFactor,
        DisplacementFactor, VectorDisplacementFactor;
};

class FbxSurfacePhong : public FbxSurfaceLambert {
    FBX_CLASS_BASE(FbxSurfacePhong)
    FbxPropertyT<FbxDouble3> Specular, Reflection;
    FbxPropertyT<FbxDouble> SpecularFactor, Shininess, ReflectionFactor;
};

class FbxTexture : public FbxObject {
    FBX_CLASS_BASE(FbxTexture)
    FbxPropertyT<FbxString> UVSet;
    FbxPropertyT<int> WrapModeU, WrapModeV;
    FbxPropertyT<FbxDouble3> Translation, Rotation, Scaling;
};

class FbxFileTexture : public FbxTexture {
    FBX_CLASS_BASE(FbxFileTexture)
    bool SetFileName(const char* name) {
        mFileName = name ? name : "";
        return true;
    }
    const char* GetFileName() const { return mFileName.c_str(); }
    bool SetRelativeFileName(const char* name) {
        mRelativeFileName = name ? name : "";
        return true;
    }
    const char* GetRelativeFileName() const { return mRelativeFileName.c_str(); }

  private:
    // The two paths are independent; setting one never updates the other.
    std::string mFileName, mRelativeFileName;
};

} // namespace fbx
