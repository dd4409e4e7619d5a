#include "fbx/FbxScene.h"

namespace fbx {

FBX_CLASS_IMPL(FbxSurfaceMaterial, FbxObject)
FBX_CLASS_IMPL(FbxSurfaceLambert, FbxSurfaceMaterial)
FBX_CLASS_IMPL(FbxSurfacePhong, FbxSurfaceLambert)
FBX_CLASS_IMPL(FbxTexture, FbxObject)
FBX_CLASS_IMPL(FbxFileTexture, FbxTexture)

namespace {
const FbxDouble3 kZero(0, 0, 0), kOne(1, 1, 1);
}

FbxSurfaceMaterial::FbxSurfaceMaterial(FbxManager* m, const char* n) : FbxObject(m, n) {
    ShadingModel = AddProperty<FbxString>("ShadingModel", "KString", FbxString("Unknown"));
    MultiLayer = AddProperty<FbxBool>("MultiLayer", "bool", false);
}

FbxSurfaceLambert::FbxSurfaceLambert(FbxManager* m, const char* n) : FbxSurfaceMaterial(m, n) {
    ShadingModel.Set(FbxString("Lambert"));
    Emissive = AddProperty<FbxDouble3>("EmissiveColor", "Color", kZero, "", "A");
    EmissiveFactor = AddProperty<FbxDouble>("EmissiveFactor", "Number", 1.0, "", "A");
    Ambient = AddProperty<FbxDouble3>("AmbientColor", "Color", FbxDouble3(0.2, 0.2, 0.2), "", "A");
    AmbientFactor = AddProperty<FbxDouble>("AmbientFactor", "Number", 1.0, "", "A");
    Diffuse = AddProperty<FbxDouble3>("DiffuseColor", "Color", FbxDouble3(0.8, 0.8, 0.8), "", "A");
    DiffuseFactor = AddProperty<FbxDouble>("DiffuseFactor", "Number", 1.0, "", "A");
    NormalMap = AddProperty<FbxDouble3>("NormalMap", "Vector3D", kZero, "Vector");
    Bump = AddProperty<FbxDouble3>("Bump", "Vector3D", kZero, "Vector");
    BumpFactor = AddProperty<FbxDouble>("BumpFactor", "double", 1.0, "Number");
    TransparentColor = AddProperty<FbxDouble3>("TransparentColor", "Color", kZero, "", "A");
    TransparencyFactor = AddProperty<FbxDouble>("TransparencyFactor", "Number", 0.0, "", "A");
    DisplacementColor = AddProperty<FbxDouble3>("DisplacementColor", "ColorRGB", kZero, "Color");
    DisplacementFactor = AddProperty<FbxDouble>("DisplacementFactor", "double", 1.0, "Number");
    VectorDisplacementColor = AddProperty<FbxDouble3>("VectorDisplacementColor", "ColorRGB", kZero, "Color");
    VectorDisplacementFactor = AddProperty<FbxDouble>("VectorDisplacementFactor", "double", 1.0, "Number");
}

FbxSurfacePhong::FbxSurfacePhong(FbxManager* m, const char* n) : FbxSurfaceLambert(m, n) {
    ShadingModel.Set(FbxString("Phong"));
    Specular = AddProperty<FbxDouble3>("SpecularColor", "Color", FbxDouble3(0.2, 0.2, 0.2), "", "A");
    SpecularFactor = AddProperty<FbxDouble>("SpecularFactor", "Number", 1.0, "", "A");
    Shininess = AddProperty<FbxDouble>("ShininessExponent", "Number", 20.0, "", "A");
    Reflection = AddProperty<FbxDouble3>("ReflectionColor", "Color", kZero, "", "A");
    ReflectionFactor = AddProperty<FbxDouble>("ReflectionFactor", "Number", 1.0, "", "A");
}

FbxTexture::FbxTexture(FbxManager* m, const char* n) : FbxObject(m, n) {
    UVSet = AddProperty<FbxString>("UVSet", "KString", FbxString("default"));
    WrapModeU = AddProperty<int>("WrapModeU", "enum", 0);
    WrapModeV = AddProperty<int>("WrapModeV", "enum", 0);
    Translation = AddProperty<FbxDouble3>("Translation", "Vector", kZero, "", "A");
    Rotation = AddProperty<FbxDouble3>("Rotation", "Vector", kZero, "", "A");
    Scaling = AddProperty<FbxDouble3>("Scaling", "Vector", kOne, "", "A");
}

FbxFileTexture::FbxFileTexture(FbxManager* m, const char* n) : FbxTexture(m, n) {}

} // namespace fbx
