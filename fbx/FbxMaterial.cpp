/*
 * Gives materials and textures their class registrations and their built-in properties with
 * defaults. Each constructor adds its class's property table after the base constructor has added
 * its own, so a Phong material holds the surface, Lambert and Phong properties in that order. A
 * derived constructor also overwrites ShadingModel after the base sets it, so a Phong reads
 * "Phong" and a Lambert reads "Lambert". The tables are function-local statics, built once on the
 * first construction of each class and shared by every instance.
 */
#include "fbx/FbxScene.h"

namespace fbx {

// Each class is registered together with the base class it derives from in the constructors below.
FBX_CLASS_IMPL(FbxSurfaceMaterial, FbxObject)
FBX_CLASS_IMPL(FbxSurfaceLambert, FbxSurfaceMaterial)
FBX_CLASS_IMPL(FbxSurfacePhong, FbxSurfaceLambert)
FBX_CLASS_IMPL(FbxTexture, FbxObject)
FBX_CLASS_IMPL(FbxFileTexture, FbxTexture)

namespace {
// These are shared defaults: black colours and zero vectors, and unit scaling for textures.
const FbxDouble3 kZero(0, 0, 0), kOne(1, 1, 1);
}

FbxSurfaceMaterial::FbxSurfaceMaterial(FbxManager* m, const char* n) : FbxObject(m, n) {
    // By default the shading model is "Unknown" and MultiLayer is false; derived constructors
    // replace the shading model.
    static const FbxClassProperties<FbxSurfaceMaterial> properties = {
        FbxClassPropertyOf<&FbxSurfaceMaterial::ShadingModel>("ShadingModel", "KString",
                                                              FbxString("Unknown")),
        FbxClassPropertyOf<&FbxSurfaceMaterial::MultiLayer>("MultiLayer", "bool", false),
    };
    addClassProperties(*this, properties);
}

FbxSurfaceLambert::FbxSurfaceLambert(FbxManager* m, const char* n) : FbxSurfaceMaterial(m, n) {
    // This works because the base constructor has already added ShadingModel to the object.
    ShadingModel.Set(FbxString("Lambert"));
    // The defaults are ambient grey 0.2, diffuse grey 0.8 and a transparency factor of 0. Every
    // other factor defaults to 1, and emissive, bump and displacement are zero.
    static const FbxClassProperties<FbxSurfaceLambert> properties = {
        FbxClassPropertyOf<&FbxSurfaceLambert::Emissive>("EmissiveColor", "Color", kZero, "", "A"),
        FbxClassPropertyOf<&FbxSurfaceLambert::EmissiveFactor>("EmissiveFactor", "Number", 1.0, "", "A"),
        FbxClassPropertyOf<&FbxSurfaceLambert::Ambient>("AmbientColor", "Color", FbxDouble3(0.2, 0.2, 0.2),
                                                        "", "A"),
        FbxClassPropertyOf<&FbxSurfaceLambert::AmbientFactor>("AmbientFactor", "Number", 1.0, "", "A"),
        FbxClassPropertyOf<&FbxSurfaceLambert::Diffuse>("DiffuseColor", "Color", FbxDouble3(0.8, 0.8, 0.8),
                                                        "", "A"),
        FbxClassPropertyOf<&FbxSurfaceLambert::DiffuseFactor>("DiffuseFactor", "Number", 1.0, "", "A"),
        FbxClassPropertyOf<&FbxSurfaceLambert::NormalMap>("NormalMap", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxSurfaceLambert::Bump>("Bump", "Vector3D", kZero, "Vector"),
        FbxClassPropertyOf<&FbxSurfaceLambert::BumpFactor>("BumpFactor", "double", 1.0, "Number"),
        FbxClassPropertyOf<&FbxSurfaceLambert::TransparentColor>("TransparentColor", "Color", kZero, "", "A"),
        FbxClassPropertyOf<&FbxSurfaceLambert::TransparencyFactor>("TransparencyFactor", "Number", 0.0, "",
                                                                   "A"),
        FbxClassPropertyOf<&FbxSurfaceLambert::DisplacementColor>("DisplacementColor", "ColorRGB", kZero,
                                                                  "Color"),
        FbxClassPropertyOf<&FbxSurfaceLambert::DisplacementFactor>("DisplacementFactor", "double", 1.0,
                                                                   "Number"),
        FbxClassPropertyOf<&FbxSurfaceLambert::VectorDisplacementColor>("VectorDisplacementColor", "ColorRGB",
                                                                        kZero, "Color"),
        FbxClassPropertyOf<&FbxSurfaceLambert::VectorDisplacementFactor>("VectorDisplacementFactor", "double",
                                                                         1.0, "Number"),
    };
    addClassProperties(*this, properties);
}

FbxSurfacePhong::FbxSurfacePhong(FbxManager* m, const char* n) : FbxSurfaceLambert(m, n) {
    // This runs after the Lambert constructor has set "Lambert", so a Phong material reads
    // "Phong".
    ShadingModel.Set(FbxString("Phong"));
    // Specular defaults to grey 0.2, with factor 1 and a shininess exponent of 20; reflection is
    // black.
    static const FbxClassProperties<FbxSurfacePhong> properties = {
        FbxClassPropertyOf<&FbxSurfacePhong::Specular>("SpecularColor", "Color", FbxDouble3(0.2, 0.2, 0.2),
                                                       "", "A"),
        FbxClassPropertyOf<&FbxSurfacePhong::SpecularFactor>("SpecularFactor", "Number", 1.0, "", "A"),
        FbxClassPropertyOf<&FbxSurfacePhong::Shininess>("ShininessExponent", "Number", 20.0, "", "A"),
        FbxClassPropertyOf<&FbxSurfacePhong::Reflection>("ReflectionColor", "Color", kZero, "", "A"),
        FbxClassPropertyOf<&FbxSurfacePhong::ReflectionFactor>("ReflectionFactor", "Number", 1.0, "", "A"),
    };
    addClassProperties(*this, properties);
}

FbxTexture::FbxTexture(FbxManager* m, const char* n) : FbxObject(m, n) {
    // A new texture uses UV set "default" with both wrap modes 0 and an identity placement: no
    // translation, no rotation and unit scaling.
    static const FbxClassProperties<FbxTexture> properties = {
        FbxClassPropertyOf<&FbxTexture::UVSet>("UVSet", "KString", FbxString("default")),
        FbxClassPropertyOf<&FbxTexture::WrapModeU>("WrapModeU", "enum", 0),
        FbxClassPropertyOf<&FbxTexture::WrapModeV>("WrapModeV", "enum", 0),
        FbxClassPropertyOf<&FbxTexture::Translation>("Translation", "Vector", kZero, "", "A"),
        FbxClassPropertyOf<&FbxTexture::Rotation>("Rotation", "Vector", kZero, "", "A"),
        FbxClassPropertyOf<&FbxTexture::Scaling>("Scaling", "Vector", kOne, "", "A"),
    };
    addClassProperties(*this, properties);
}

// A file texture adds no properties; it has exactly FbxTexture's.
FbxFileTexture::FbxFileTexture(FbxManager* m, const char* n) : FbxTexture(m, n) {}

} // namespace fbx
