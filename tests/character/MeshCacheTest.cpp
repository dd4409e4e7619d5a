/*
 * Checks how bl::buildMeshArrays turns an FBX mesh into flat vertex, index and per-material range
 * arrays. It also checks how bl::fillPositions refills positions from moved control points, and
 * how material colours and texture names are read. Each test builds a small scene under the
 * fixture's manager, runs the code under test and compares exact floats or indices. The last test
 * must call bl::cacheTextures before bl::readMaterialChannel, because a channel reports a texture
 * name only once the texture carries one in its user data; bl::releaseSceneCaches then clears that
 * data again.
 */
#include <gtest/gtest.h>

#include "kit/log/Log.h"
#include "src/character/MeshCache.h"
#include "tests/character/CharacterFixtures.h"

namespace {

using namespace chartest;

class MeshArraysTest : public ::testing::Test {
  protected:
    // Destroying the manager releases the scenes each test creates under it, including the
    // per-case scenes of the range test, so no test frees its own.
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "Scene");
};

struct RangeCase {
    const char* name;
    FbxLayerElement::EMappingMode mode;
    // Material index per polygon, or a single entry for eAllSame; the last case gives three
    // entries for four polygons.
    std::vector<int> materials;
    // Expected ranges in material order, one per material index from 0 up to the highest used, so
    // an unused material still gets an empty {0, 0} entry.
    std::vector<bl::SubMeshRange> ranges;
    std::vector<int> firstCornerOfEachTriangleSlot; // control point at index 3k, in index-buffer order
};

// In "alternating", material 0 holds triangles 0 and 2, so range 0 is {0, 2}; material 1 starts
// after those six indices, giving {6, 2}, and the first corners read 0, 6, 3, 9. A negative index
// counts as material 0, eAllSame yields one range even for material 1, and an index array shorter
// than the polygon count leaves all four triangles in one range in their original order.
TEST_F(MeshArraysTest, TrianglesAreGroupedIntoOneRangePerMaterial) {
    const RangeCase cases[] = {
        {"alternating", FbxLayerElement::eByPolygon, {0, 1, 0, 1}, {{0, 2}, {6, 2}}, {0, 6, 3, 9}},
        {"all on material 2",
         FbxLayerElement::eByPolygon,
         {2, 2, 2, 2},
         {{0, 0}, {0, 0}, {0, 4}},
         {0, 3, 6, 9}},
        {"negative index is material 0",
         FbxLayerElement::eByPolygon,
         {1, -1, 1, 0},
         {{0, 2}, {6, 2}},
         {3, 9, 0, 6}},
        {"whole-mesh mapping", FbxLayerElement::eAllSame, {1}, {{0, 4}}, {0, 3, 6, 9}},
        {"index array of the wrong length", FbxLayerElement::eByPolygon, {0, 1, 0}, {{0, 4}}, {0, 3, 6, 9}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene per case keeps meshes from earlier cases out of this one.
        FbxScene* s = FbxScene::Create(manager, c.name);
        FbxMesh* mesh = stripMesh(s, 4);
        setMaterials(mesh, c.mode, c.materials);
        bl::MeshArrays a;
        ASSERT_TRUE(bl::buildMeshArrays(mesh, a));
        ASSERT_EQ(a.subMeshes.size(), c.ranges.size());
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(a.subMeshes[i].indexOffset, c.ranges[i].indexOffset) << "range " << i;
            EXPECT_EQ(a.subMeshes[i].triangleCount, c.ranges[i].triangleCount) << "range " << i;
        }
        ASSERT_EQ(a.indices.size(), 12u);
        // Only the first corner of each slot is compared; since triangle k starts at control point
        // 3k, that corner tells which triangle landed in slot k.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(a.indices[3 * k], uint32_t(c.firstCornerOfEachTriangleSlot[k])) << "slot " << k;
    }
}

// Positions come out as four floats per vertex, so {10, 4, -2} becomes {5, 2, -1, 1}.
TEST_F(MeshArraysTest, PositionsAreHalvedWithWOne) {
    FbxMesh* mesh = triangleMesh(scene, {{10, 4, -2}, {0, 0, 0}, {1, 1, 1}}, {{0, 1, 2}});
    bl::MeshArrays a;
    ASSERT_TRUE(bl::buildMeshArrays(mesh, a));
    // With no attribute mapped per polygon corner, there is one vertex per control point and the
    // indices name control points directly.
    ASSERT_TRUE(a.byControlPoint);
    ASSERT_EQ(a.vertexCount, 3);
    EXPECT_EQ(std::vector<float>(a.positions.begin(), a.positions.begin() + 4),
              (std::vector<float>{5.0f, 2.0f, -1.0f, 1.0f}));
    EXPECT_EQ((std::vector<uint32_t>(a.indices.begin(), a.indices.end())), (std::vector<uint32_t>{0, 1, 2}));
}

// The normal's index array {0, 1, 1, 0} is resolved per control point, so control points 1 and 2
// both get (0, 1, 0). The UVs are direct, with control point i holding (0.25 i, 1 - 0.25 i).
// Normals come out as three floats per vertex and UVs as two.
TEST_F(MeshArraysTest, ControlPointAttributesShareVerticesThroughTheirIndexArrays) {
    FbxMesh* mesh = triangleMesh(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    FbxGeometryElementNormal* n = mesh->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByControlPoint);
    n->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    n->GetDirectArray().Add(FbxVector4(0, 0, 1));
    n->GetDirectArray().Add(FbxVector4(0, 1, 0));
    for (int i : {0, 1, 1, 0})
        n->GetIndexArray().Add(i);
    FbxGeometryElementUV* uv = mesh->CreateElementUV("map1");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 4; ++i)
        uv->GetDirectArray().Add(FbxVector2(0.25 * i, 1.0 - 0.25 * i));
    bl::MeshArrays a;
    ASSERT_TRUE(bl::buildMeshArrays(mesh, a));
    EXPECT_TRUE(a.byControlPoint);
    EXPECT_EQ(a.vertexCount, 4);
    EXPECT_EQ(a.normals, (std::vector<float>{0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(a.uvs, (std::vector<float>{0, 1, 0.25f, 0.75f, 0.5f, 0.5f, 0.75f, 0.25f}));
    EXPECT_EQ(a.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
}

// One attribute mapped by polygon corner turns every corner into its own vertex, and the
// control-point UVs are then looked up through each corner's control point.
TEST_F(MeshArraysTest, NormalsByPolygonVertexExpandTheWholeMeshToThreeVerticesPerTriangle) {
    FbxMesh* mesh = triangleMesh(scene, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {{0, 1, 2}, {2, 1, 3}});
    setMaterials(mesh, FbxLayerElement::eByPolygon, {1, 0});
    FbxGeometryElementNormal* n = mesh->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int k = 0; k < 6; ++k)
        n->GetDirectArray().Add(FbxVector4(0, 0, k + 1));
    FbxGeometryElementUV* uv = mesh->CreateElementUV("map1");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 4; ++i)
        uv->GetDirectArray().Add(FbxVector2(i, 0));
    bl::MeshArrays a;
    ASSERT_TRUE(bl::buildMeshArrays(mesh, a));
    EXPECT_FALSE(a.byControlPoint);
    ASSERT_EQ(a.vertexCount, 6);
    // Corner v of polygon p is vertex 3p + k; the ranges put polygon 1 (material 0) first.
    EXPECT_EQ(a.indices, (std::vector<uint32_t>{3, 4, 5, 0, 1, 2}));
    // Vertex 4 is corner 1 of polygon 1, which is control point 1 at (2, 0, 0); at four floats per
    // vertex, its floats start at 16.
    const std::vector<float> corner4 = {a.positions[16], a.positions[17], a.positions[18], a.positions[19]};
    EXPECT_EQ(corner4, (std::vector<float>{1, 0, 0, 1})); // control point 1 repeated, halved
    // Normals hold three floats per vertex, so the z of vertex 4 sits at 14 and carries the normal
    // added for k = 4, whose z is 5.
    EXPECT_EQ(a.normals[3 * 4 + 2], 5.0f);
    EXPECT_EQ(a.uvs[2 * 5], 3.0f); // corner 2 of polygon 1 is control point 3
    std::vector<FbxVector4> moved = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}};
    std::vector<float> positions;
    // fillPositions rebuilds the same corner-expanded layout from a replacement control-point
    // array: 6 vertices of 4 floats give the 24 floats checked.
    bl::fillPositions(mesh, moved.data(), false, positions);
    ASSERT_EQ(positions.size(), 24u);
    EXPECT_EQ(positions[16], 2.0f);
    EXPECT_EQ(positions[20], 2.0f); // corner 5: control point 3 at x 4, halved
}

// A normal element mapped to eNone counts as no normals and does not force per-corner vertices.
TEST_F(MeshArraysTest, NormalsMappedToNothingAreAbsent) {
    FbxMesh* mesh = stripMesh(scene, 1);
    mesh->CreateElementNormal()->SetMappingMode(FbxLayerElement::eNone);
    bl::MeshArrays a;
    ASSERT_TRUE(bl::buildMeshArrays(mesh, a));
    EXPECT_FALSE(a.hasNormals);
    EXPECT_TRUE(a.normals.empty());
    EXPECT_TRUE(a.byControlPoint);
    EXPECT_FALSE(a.hasUVs);
}

// A mesh attached to no node makes buildMeshArrays return false.
TEST_F(MeshArraysTest, AMeshOnNoNodeGetsNoArrays) {
    FbxMesh* mesh = FbxMesh::Create(scene, "Loose");
    mesh->InitControlPoints(3);
    bl::MeshArrays a;
    EXPECT_FALSE(bl::buildMeshArrays(mesh, a));
}

// Each channel is the colour property times its factor: diffuse (1, 0.8, 0.6) at 0.5 gives (0.5,
// 0.4, 0.3). MaterialColors stores the colour with alpha 1 as a fourth float.
TEST_F(MeshArraysTest, MaterialChannelsAreScaledByTheirFactor) {
    FbxSurfacePhong* m = FbxSurfacePhong::Create(scene, "Paint");
    m->Diffuse.Set(FbxDouble3(1.0, 0.8, 0.6));
    m->DiffuseFactor.Set(0.5);
    m->Emissive.Set(FbxDouble3(0.1, 0.2, 0.3));
    m->EmissiveFactor.Set(1.0);
    m->Shininess.Set(12.5);
    uint32_t name = 7;
    const FbxDouble3 d = bl::readMaterialChannel(m, "DiffuseColor", "DiffuseFactor", name);
    EXPECT_DOUBLE_EQ(d[0], 0.5);
    EXPECT_DOUBLE_EQ(d[1], 0.4);
    EXPECT_DOUBLE_EQ(d[2], 0.3);
    EXPECT_EQ(name, 7u); // no texture on the colour: the name passes through
    bl::MaterialColors colors;
    EXPECT_TRUE(colors.build(m));
    EXPECT_EQ(std::vector<float>(colors.mDiffuse.color, colors.mDiffuse.color + 4),
              (std::vector<float>{0.5f, 0.4f, 0.3f, 1.0f}));
    EXPECT_EQ(std::vector<float>(colors.mEmissive.color, colors.mEmissive.color + 3),
              (std::vector<float>{0.1f, 0.2f, 0.3f})); // factor 1.0 leaves the colour as read
    EXPECT_FLOAT_EQ(colors.mShininess, 12.5f);

    // A plain surface material has none of the pairs: black, alpha 1, shininess 0.
    bl::MaterialColors bare;
    bare.build(FbxSurfaceMaterial::Create(scene, "Bare"));
    EXPECT_EQ(std::vector<float>(bare.mSpecular.color, bare.mSpecular.color + 4),
              (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(bare.mShininess, 0.0f);
}

// The extension check ignores case, so bark.TgA is named like skin.tga, while sky.png gets no user
// data and one warning. Names are kept as a uint32_t behind the texture's user data pointer;
// skin.tga holds 0.
TEST_F(MeshArraysTest, OnlyTgaTexturesGetANameAndTheirNameReachesTheChannel) {
    const char* files[] = {"skin.tga", "bark.TgA", "sky.png"};
    std::vector<FbxFileTexture*> textures;
    for (const char* f : files) {
        textures.push_back(FbxFileTexture::Create(scene, f));
        textures.back()->SetFileName(f);
    }
    FbxSurfaceLambert* m = FbxSurfaceLambert::Create(scene, "Textured");
    m->Diffuse.ConnectSrcObject(textures[0]);
    m->Ambient.ConnectSrcObject(textures[2]);
    // Standard output is captured only to show that the warning does not go there; the log capture
    // collects it.
    testing::internal::CaptureStdout();
    kit::log::ScopedCapture log;
    bl::cacheTextures(scene);
    // A note in the log, not on standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].meta.level, kit::log::Level::Warning);
    EXPECT_EQ(log.entries()[0].text, "Only TGA textures are supported now: sky.png");
    ASSERT_NE(textures[0]->GetUserDataPtr(), nullptr);
    ASSERT_NE(textures[1]->GetUserDataPtr(), nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(textures[0]->GetUserDataPtr()), 0u);
    EXPECT_EQ(textures[2]->GetUserDataPtr(), nullptr);
    uint32_t name = 99;
    bl::readMaterialChannel(m, "DiffuseColor", "DiffuseFactor", name);
    EXPECT_EQ(name, 0u);
    name = 99;
    bl::readMaterialChannel(m, "AmbientColor", "AmbientFactor", name);
    EXPECT_EQ(name, 99u); // the png texture carries no name
    // Releasing the caches clears the user data pointers the names were kept in.
    bl::releaseSceneCaches(scene, false);
    EXPECT_EQ(textures[0]->GetUserDataPtr(), nullptr);
}

} // namespace
