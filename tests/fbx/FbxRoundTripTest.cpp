// Scenes built in code, written as binary FBX, read back: geometry, layer elements, deformers and
// global transforms at several times must come back within 1e-9 relative.
#include "tests/fbx/FbxFixtures.h"
#include "tests/fbx/SceneInvariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace fbxtest;

namespace {

void near(double a, double b, const std::string& what) {
    EXPECT_LE(std::fabs(a - b), 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b))))
        << what << ": " << a << " vs " << b;
}

// Checks only the first n components; the default of 3 leaves out w for points and normals, while
// matrices pass 4.
void nearVec(const FbxVector4& a, const FbxVector4& b, const std::string& what, int n = 3) {
    for (int i = 0; i < n; ++i)
        near(a[i], b[i], what + "[" + std::to_string(i) + "]");
}

// Covers all 16 entries, comparing the four vectors given by operator[] four components at a time.
void nearMatrix(const FbxAMatrix& a, const FbxAMatrix& b, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        nearVec(a[c], b[c], what + " column " + std::to_string(c), 4);
}

// Writes the scene to binary bytes, imports them from memory into a new scene named "Back" on the
// same manager, and checks the scene invariants on the result. The failures are EXPECTs, so the
// caller still gets the scene back even when the import failed. The importer is destroyed here,
// but the returned scene is left to the manager.
FbxScene* roundTrip(FbxManager* manager, FbxScene* scene) {
    std::vector<char> bytes = FbxWriteBinary(scene);
    FbxImporter* importer = FbxImporter::Create(manager, "");
    EXPECT_TRUE(importer->InitializeFromMemory(bytes.data(), bytes.size()));
    FbxScene* back = FbxScene::Create(manager, "Back");
    EXPECT_TRUE(importer->Import(back)) << importer->GetStatus().GetErrorString();
    EXPECT_EQ(sceneInvariantError(back), "");
    importer->Destroy();
    return back;
}

// Nodes are keyed by name, so if two nodes share a name only the later one in GetNode order is
// kept; the tests look nodes up by unique names.
std::map<std::string, FbxNode*> nodesByName(FbxScene* s) {
    std::map<std::string, FbxNode*> out;
    for (int i = 0; i < s->GetNodeCount(); ++i)
        out[s->GetNode(i)->GetName()] = s->GetNode(i);
    return out;
}

// Works for any layer element type, with cmp comparing each direct-array value. Its ASSERTs return
// only from this helper, so a null element or a count mismatch stops the check of this element but
// not of the whole test. Index arrays must match exactly.
template <class E, class Cmp> void compareElement(const E* a, const E* b, const std::string& what, Cmp cmp) {
    ASSERT_TRUE(a && b) << what;
    EXPECT_EQ(a->GetMappingMode(), b->GetMappingMode()) << what;
    EXPECT_EQ(a->GetReferenceMode(), b->GetReferenceMode()) << what;
    EXPECT_STREQ(a->GetName(), b->GetName()) << what;
    EXPECT_EQ(a->GetIndexArray().vec(), b->GetIndexArray().vec()) << what;
    ASSERT_EQ(a->GetDirectArray().GetCount(), b->GetDirectArray().GetCount()) << what;
    for (int i = 0; i < a->GetDirectArray().GetCount(); ++i)
        cmp(a->GetDirectArray()[i], b->GetDirectArray()[i], what + " value " + std::to_string(i));
}

// Each count is asserted equal before its loop indexes into b, so a mismatch stops here instead of
// reading out of range. Point positions use the tolerance, while polygon vertex indices must match
// exactly.
void compareMesh(FbxMesh* a, FbxMesh* b) {
    const std::string m = a->GetName();
    ASSERT_EQ(a->GetControlPointsCount(), b->GetControlPointsCount()) << m;
    for (int i = 0; i < a->GetControlPointsCount(); ++i)
        nearVec(a->GetControlPoints()[i], b->GetControlPoints()[i], m + " point " + std::to_string(i));
    ASSERT_EQ(a->GetPolygonCount(), b->GetPolygonCount()) << m;
    for (int p = 0; p < a->GetPolygonCount(); ++p) {
        ASSERT_EQ(a->GetPolygonSize(p), b->GetPolygonSize(p));
        for (int k = 0; k < a->GetPolygonSize(p); ++k)
            EXPECT_EQ(a->GetPolygonVertex(p, k), b->GetPolygonVertex(p, k));
    }
    // Three comparers are passed to compareElement: normals compare xyz, UVs compare both
    // components (the comma runs both checks), and smoothing compares integers exactly.
    auto v4 = [](const FbxVector4& x, const FbxVector4& y, const std::string& w) { nearVec(x, y, w); };
    auto v2 = [](const FbxVector2& x, const FbxVector2& y, const std::string& w) {
        near(x[0], y[0], w), near(x[1], y[1], w);
    };
    auto i1 = [](int x, int y, const std::string& w) { EXPECT_EQ(x, y) << w; };
    ASSERT_EQ(a->GetElementNormalCount(), b->GetElementNormalCount());
    for (int i = 0; i < a->GetElementNormalCount(); ++i)
        compareElement(a->GetElementNormal(i), b->GetElementNormal(i), m + " normals", v4);
    ASSERT_EQ(a->GetElementUVCount(), b->GetElementUVCount());
    for (int i = 0; i < a->GetElementUVCount(); ++i)
        compareElement(a->GetElementUV(i), b->GetElementUV(i), m + " uv", v2);
    ASSERT_EQ(a->GetElementSmoothingCount(), b->GetElementSmoothingCount());
    for (int i = 0; i < a->GetElementSmoothingCount(); ++i)
        compareElement(a->GetElementSmoothing(i), b->GetElementSmoothing(i), m + " smoothing", i1);
    // Material elements are checked only on mapping mode and index array, not on direct-array
    // values.
    ASSERT_EQ(a->GetElementMaterialCount(), b->GetElementMaterialCount());
    for (int i = 0; i < a->GetElementMaterialCount(); ++i) {
        EXPECT_EQ(a->GetElementMaterial(i)->GetMappingMode(), b->GetElementMaterial(i)->GetMappingMode());
        EXPECT_EQ(a->GetElementMaterial(i)->GetIndexArray().vec(),
                  b->GetElementMaterial(i)->GetIndexArray().vec());
    }
    // UV set names must match in count and in order.
    FbxStringList an, bn;
    a->GetUVSetNames(an), b->GetUVSetNames(bn);
    ASSERT_EQ(an.GetCount(), bn.GetCount());
    for (int i = 0; i < an.GetCount(); ++i)
        EXPECT_STREQ(an.GetStringAt(i), bn.GetStringAt(i));
}

// Nodes are matched by name, not by position. Scene a's current animation stack is dereferenced
// without a check, so a must always have one. For each node it checks the children count, material
// names, parent name, attribute and skeleton type, the global transform at every given time, the
// geometric offsets and any mesh.
void compareScenes(FbxScene* a, FbxScene* b, const std::vector<double>& times) {
    auto an = nodesByName(a), bn = nodesByName(b);
    ASSERT_EQ(an.size(), bn.size());
    ASSERT_NE(b->GetCurrentAnimationStack(), nullptr);
    EXPECT_STREQ(a->GetCurrentAnimationStack()->GetName(), b->GetCurrentAnimationStack()->GetName());
    for (auto& [name, na] : an) {
        ASSERT_TRUE(bn.count(name)) << name;
        FbxNode* nb = bn[name];
        EXPECT_EQ(na->GetChildCount(), nb->GetChildCount()) << name;
        EXPECT_EQ(na->GetMaterialCount(), nb->GetMaterialCount()) << name;
        for (int i = 0; i < na->GetMaterialCount(); ++i)
            EXPECT_STREQ(na->GetMaterial(i)->GetName(), nb->GetMaterial(i)->GetName());
        // The root has no parent, so the parent is compared only when a's node has one.
        if (na->GetParent()) {
            EXPECT_STREQ(na->GetParent()->GetName(), nb->GetParent()->GetName()) << name;
        }
        // Both nodes must agree on having an attribute before b's attribute is dereferenced below.
        ASSERT_EQ(na->GetNodeAttribute() != nullptr, nb->GetNodeAttribute() != nullptr) << name;
        if (na->GetNodeAttribute()) {
            EXPECT_EQ(na->GetNodeAttribute()->GetAttributeType(), nb->GetNodeAttribute()->GetAttributeType());
            if (na->GetSkeleton()) {
                EXPECT_EQ(na->GetSkeleton()->GetSkeletonType(), nb->GetSkeleton()->GetSkeletonType());
            }
        }
        // Evaluating at several times covers both the static hierarchy and the animation that
        // drives it.
        for (double t : times)
            nearMatrix(na->EvaluateGlobalTransform(seconds(t)), nb->EvaluateGlobalTransform(seconds(t)),
                       name + " at " + std::to_string(t));
        // Loops over pointers to the three geometric getters, all read at the source pivot.
        for (auto g : {&FbxNode::GetGeometricTranslation, &FbxNode::GetGeometricRotation,
                       &FbxNode::GetGeometricScaling})
            nearVec((na->*g)(FbxNode::eSourcePivot), (nb->*g)(FbxNode::eSourcePivot), name + " geometric");
        // b's mesh is assumed to exist whenever a's node has one.
        if (FbxMesh* ma = na->GetMesh())
            compareMesh(ma, nb->GetMesh());
    }
}

// Each test gets a fresh manager, and destroying it in TearDown releases every scene created on
// it.
class FbxRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
};

TEST_F(FbxRoundTrip, SkinnedAnimatedMeshWithMaterials) {
    FbxScene* a = skinnedScene(manager);
    FbxScene* b = roundTrip(manager, a);
    // The times run from 0 to 2.0 s, which is the stop of the "Walk" take checked below.
    compareScenes(a, b, {0.0, 0.3, 0.75, 1.2, 1.5, 2.0});
    FbxMesh* ma = nodesByName(a)["Body"]->GetMesh();
    FbxMesh* mb = nodesByName(b)["Body"]->GetMesh();
    // The read-back mesh must have exactly one skin with two clusters; a's skin is assumed to line
    // up with it cluster by cluster.
    ASSERT_EQ(mb->GetDeformerCount(FbxDeformer::eSkin), 1);
    auto* sa = static_cast<FbxSkin*>(ma->GetDeformer(0, FbxDeformer::eSkin));
    auto* sb = static_cast<FbxSkin*>(mb->GetDeformer(0, FbxDeformer::eSkin));
    EXPECT_EQ(sb->GetSkinningType(), sa->GetSkinningType());
    ASSERT_EQ(sb->GetClusterCount(), 2);
    for (int c = 0; c < 2; ++c) {
        FbxCluster *ca = sa->GetCluster(c), *cb = sb->GetCluster(c);
        EXPECT_STREQ(ca->GetLink()->GetName(), cb->GetLink()->GetName());
        // Indices and weights are compared exactly, not within a tolerance.
        EXPECT_EQ(ca->mIndices, cb->mIndices);
        EXPECT_EQ(ca->mWeights, cb->mWeights);
        FbxAMatrix x, y;
        // x and y are only output buffers; each result is used at once, so reusing them for the
        // link matrices is fine.
        nearMatrix(ca->GetTransformMatrix(x), cb->GetTransformMatrix(y), "transform");
        nearMatrix(ca->GetTransformLinkMatrix(x), cb->GetTransformLinkMatrix(y), "transform link");
    }
    // Material colours, the texture on the diffuse channel and its file name.
    FbxNode* body = nodesByName(b)["Body"];
    // The expected material types and the diffuse colour of material 1 come from the skinnedScene
    // fixture.
    EXPECT_TRUE(body->GetMaterial(0)->Is<FbxSurfacePhong>());
    EXPECT_FALSE(body->GetMaterial(2)->Is<FbxSurfacePhong>());
    FbxDouble3 d = body->GetMaterial(1)->FindProperty("DiffuseColor").Get<FbxDouble3>();
    EXPECT_EQ(d, FbxDouble3(0.5, 0.5, 0.75));
    FbxProperty diffuse = body->GetMaterial(0)->FindProperty("DiffuseColor");
    // Exactly one file texture hangs off material 0's diffuse channel, and the scene holds only
    // that one texture.
    ASSERT_EQ(diffuse.GetSrcObjectCount<FbxFileTexture>(), 1);
    EXPECT_STREQ(diffuse.GetSrcObject<FbxFileTexture>(0)->GetFileName(), "textures/skin.tga");
    ASSERT_EQ(b->GetTextureCount(), 1);
    // Take information and the animation stack spans.
    FbxTakeInfo* take = b->GetTakeInfo("Walk");
    ASSERT_NE(take, nullptr);
    // The take's local stop is compared in FbxTime ticks and must equal exactly two seconds.
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 2 * FbxTime::kSecond);
    FbxArray<FbxString> names;
    b->FillAnimStackNameArray(names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(names[0], "Walk");
}

// Changes the fixture before writing it, adding settings the default scene lacks: blend skinning
// with per-point weights, cluster link modes, an associate model, a vertex cache deformer, vertex
// colours, a hand-built camera attribute and a custom property.
TEST_F(FbxRoundTrip, DeformerSettingsCachesAndExtraData) {
    FbxScene* a = skinnedScene(manager);
    FbxNode* body = nodesByName(a)["Body"];
    FbxNode* hips = nodesByName(a)["Hips"];
    FbxMesh* mesh = body->GetMesh();
    auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    skin->SetSkinningType(FbxSkin::eBlend);
    // The weights are i/8, that is 0, 0.125, ..., 0.875. Eighths are exact in binary, so the later
    // exact check of index 3 against 0.375 is reliable.
    for (int i = 0; i < 8; ++i)
        skin->AddControlPointIndex(i, i / 8.0);
    FbxCluster* cluster = skin->GetCluster(1);
    cluster->SetLinkMode(FbxCluster::eAdditive);
    cluster->SetAssociateModel(hips);
    // Translation (1,2,3), 90 degrees about Y and unit scale. After the round trip it is compared
    // with this same cluster's matrix in scene a.
    cluster->SetTransformAssociateModelMatrix(
        FbxAMatrix(FbxVector4(1, 2, 3), FbxVector4(0, 90, 0), FbxVector4(1, 1, 1)));
    skin->GetCluster(0)->SetLinkMode(FbxCluster::eTotalOne);
    FbxVertexCacheDeformer* vc = FbxVertexCacheDeformer::Create(a, "Cache");
    vc->Active.Set(false); // not the class default
    vc->Channel.Set(FbxString("bodyShape"));
    FbxCache* cache = FbxCache::Create(a, "CacheFile");
    // Both the relative and the absolute file name must come back unchanged.
    cache->SetCacheFileName("cache/body.xml", "/abs/cache/body.xml");
    cache->SetCacheFileFormat(FbxCache::eMayaCache);
    vc->SetCache(cache);
    mesh->AddDeformer(vc);
    FbxGeometryElementVertexColor* colors = mesh->CreateElementVertexColor();
    colors->SetMappingMode(FbxLayerElement::eByControlPoint);
    // Eight colours with red at i/8; index 5 (red 0.625) is checked later with exact equality.
    for (int i = 0; i < 8; ++i)
        colors->GetDirectArray().Add(FbxColor(i / 8.0, 0.5, 1.0, 0.25));
    // The camera attribute is built generically, with its type name and type set by hand, to see
    // that the type and its FieldOfView property survive the round trip.
    FbxNodeAttribute* camera = FbxNodeAttribute::Create(a, "Cam");
    camera->mTypeName = "Camera";
    camera->mType = FbxNodeAttribute::eCamera;
    camera->CreateProperty("FieldOfView", "FieldOfView", "", "A").Set<double>(42.5);
    FbxNode* camNode = FbxNode::Create(a, "CamNode");
    camNode->SetNodeAttribute(camera);
    a->GetRootNode()->AddChild(camNode);
    body->CreateProperty("Custom", "double", "Number", "U").Set<double>(7.25);

    FbxScene* b = roundTrip(manager, a);
    FbxNode* bb = nodesByName(b)["Body"];
    FbxMesh* mb = bb->GetMesh();
    auto* sb = static_cast<FbxSkin*>(mb->GetDeformer(0, FbxDeformer::eSkin));
    EXPECT_EQ(sb->GetSkinningType(), FbxSkin::eBlend);
    ASSERT_EQ(sb->GetControlPointIndicesCount(), 8);
    EXPECT_EQ(sb->GetControlPointBlendWeights()[3], 3 / 8.0);
    EXPECT_EQ(sb->GetCluster(0)->GetLinkMode(), FbxCluster::eTotalOne);
    EXPECT_EQ(sb->GetCluster(1)->GetLinkMode(), FbxCluster::eAdditive);
    ASSERT_NE(sb->GetCluster(1)->GetAssociateModel(), nullptr);
    EXPECT_STREQ(sb->GetCluster(1)->GetAssociateModel()->GetName(), "Hips");
    FbxAMatrix m1, m2;
    nearMatrix(sb->GetCluster(1)->GetTransformAssociateModelMatrix(m1),
               cluster->GetTransformAssociateModelMatrix(m2), "associate model matrix");
    // Deformer indices count within each type, so index 0 here is the vertex cache, separate from
    // skin index 0.
    ASSERT_EQ(mb->GetDeformerCount(FbxDeformer::eVertexCache), 1);
    auto* vcb = static_cast<FbxVertexCacheDeformer*>(mb->GetDeformer(0, FbxDeformer::eVertexCache));
    EXPECT_FALSE(vcb->Active.Get());
    EXPECT_EQ(vcb->Channel.Get(), "bodyShape");
    ASSERT_NE(vcb->GetCache(), nullptr);
    EXPECT_EQ(vcb->GetCache()->GetCacheFileFormat(), FbxCache::eMayaCache);
    FbxString rel, abs;
    vcb->GetCache()->GetCacheFileName(rel, abs);
    EXPECT_EQ(rel, "cache/body.xml");
    EXPECT_EQ(abs, "/abs/cache/body.xml");
    ASSERT_EQ(mb->GetElementVertexColorCount(), 1);
    EXPECT_TRUE(mb->GetElementVertexColor(0)->GetDirectArray()[5] == FbxColor(5 / 8.0, 0.5, 1.0, 0.25));
    FbxNodeAttribute* cb = nodesByName(b)["CamNode"]->GetNodeAttribute();
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->GetAttributeType(), FbxNodeAttribute::eCamera);
    EXPECT_EQ(cb->FindProperty("FieldOfView").Get<double>(), 42.5);
    EXPECT_EQ(bb->FindProperty("Custom").Get<double>(), 7.25);
}

// The Face mesh is expected to hold three target shapes spread over two channels, one of them an
// in-between.
TEST_F(FbxRoundTrip, BlendShapeWithInBetweenTargets) {
    FbxScene* a = blendShapeScene(manager);
    FbxScene* b = roundTrip(manager, a);
    compareScenes(a, b, {0.0, 1.0});
    FbxMesh* mb = nodesByName(b)["Face"]->GetMesh();
    FbxMesh* ma = nodesByName(a)["Face"]->GetMesh();
    EXPECT_EQ(mb->GetShapeCount(), 3);
    auto* ba = static_cast<FbxBlendShape*>(ma->GetDeformer(0, FbxDeformer::eBlendShape));
    auto* bb = static_cast<FbxBlendShape*>(mb->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_EQ(bb->GetBlendShapeChannelCount(), 2);
    for (int c = 0; c < 2; ++c) {
        FbxBlendShapeChannel *ca = ba->GetBlendShapeChannel(c), *cb = bb->GetBlendShapeChannel(c);
        EXPECT_STREQ(ca->GetName(), cb->GetName());
        ASSERT_EQ(ca->GetTargetShapeCount(), cb->GetTargetShapeCount());
        for (int t = 0; t < ca->GetTargetShapeCount(); ++t) {
            near(ca->GetTargetShapeFullWeights()[t], cb->GetTargetShapeFullWeights()[t], "full weight");
            // Only the first four control points of each target are compared, so every fixture
            // shape needs at least four.
            for (int i = 0; i < 4; ++i)
                nearVec(ca->GetTargetShape(t)->GetControlPoints()[i],
                        cb->GetTargetShape(t)->GetControlPoints()[i], "shape point");
        }
    }
    // Channel 0 of blend shape 0 must be animated to 37.5 at 0.75 s, and channel 1 must have no
    // curve on this layer.
    FbxAnimLayer* layer = b->GetCurrentAnimationStack()->GetMember<FbxAnimLayer>(0);
    FbxAnimCurve* curve = mb->GetShapeChannel(0, 0, layer);
    ASSERT_NE(curve, nullptr);
    EXPECT_FLOAT_EQ(curve->Evaluate(seconds(0.75)), 37.5f);
    EXPECT_EQ(mb->GetShapeChannel(0, 1, layer), nullptr);
}

// Each case gets three cubic keys at 0, 0.4 and 1.0 s plus its own pre- and post-extrapolation
// mode and count, including counts of -1 and 0.
TEST_F(FbxRoundTrip, CurvesKeepHowTheyGoOnOutsideTheirKeys) {
    using E = FbxAnimCurve;
    FbxScene* a = FbxScene::Create(manager, "a");
    FbxNode* n = FbxNode::Create(a, "Moved");
    a->GetRootNode()->AddChild(n);
    FbxAnimLayer* layer = addStack(a, "Take", 1.0)->GetMember<FbxAnimLayer>(0);
    struct {
        FbxPropertyT<FbxDouble3>* property;
        const char* channel;
        E::EExtrapolationType pre;
        int preCount;
        E::EExtrapolationType post;
        int postCount;
    } cases[] = {
        {&n->LclTranslation, "X", E::eRelativeRepetition, 2, E::eMirrorRepetition, -1},
        {&n->LclTranslation, "Y", E::eKeepSlope, -1, E::eRepetition, 0},
        {&n->LclTranslation, "Z", E::eMirrorRepetition, 1, E::eRelativeRepetition, 3},
        {&n->LclRotation, "X", E::eConstant, -1, E::eKeepSlope, -1},
        {&n->LclScaling, "Y", E::eRepetition, 4, E::eConstant, -1},
    };
    for (auto& c : cases) {
        FbxAnimCurve* curve = animate(*c.property, layer, c.channel, {{0.0, 1.f}, {0.4, 3.f}, {1.0, 2.f}},
                                      FbxAnimCurveDef::eInterpolationCubic);
        // The comma operator only runs the two setters in sequence.
        curve->SetPreExtrapolation(c.pre), curve->SetPreExtrapolationCount(c.preCount);
        curve->SetPostExtrapolation(c.post), curve->SetPostExtrapolationCount(c.postCount);
    }
    FbxScene* b = roundTrip(manager, a);
    // Every time lies outside the 0 to 1 s key range, so the extrapolation settings alone decide
    // the values.
    const std::vector<double> outside = {-3.7, -2.2, -1.5, -0.3, 1.2, 1.9, 2.6, 4.1, 9.5};
    compareScenes(a, b, outside);
    FbxNode* nb = nodesByName(b)["Moved"];
    FbxAnimLayer* lb = b->GetCurrentAnimationStack()->GetMember<FbxAnimLayer>(0);
    for (auto& c : cases) {
        const std::string what = std::string(c.property->GetName()) + " " + c.channel;
        FbxAnimCurve* ca = c.property->GetCurve(layer, c.channel);
        // c.property points into scene a, so the read-back curve is found by property name on b's
        // node.
        FbxAnimCurve* cb = nb->FindProperty(c.property->GetName()).GetCurve(lb, c.channel);
        ASSERT_TRUE(ca && cb) << what;
        EXPECT_EQ(cb->GetPreExtrapolation(), c.pre) << what;
        EXPECT_EQ(cb->GetPostExtrapolation(), c.post) << what;
        // Counts are checked only for non-constant modes; a count under eConstant is not required
        // to survive.
        if (c.pre != E::eConstant) {
            EXPECT_EQ(cb->GetPreExtrapolationCount(), c.preCount) << what;
        }
        if (c.post != E::eConstant) {
            EXPECT_EQ(cb->GetPostExtrapolationCount(), c.postCount) << what;
        }
        // Values must also agree at every outside time, not just the stored settings.
        for (double t : outside)
            near(ca->evaluateDouble(seconds(t)), cb->evaluateDouble(seconds(t)),
                 what + " at " + std::to_string(t));
    }
}

TEST_F(FbxRoundTrip, PivotsPreRotationAndGeometricOffsets) {
    FbxScene* a = pivotScene(manager);
    FbxScene* b = roundTrip(manager, a);
    compareScenes(a, b, {0.0, 0.25, 0.5, 1.0});
    FbxNode* n = nodesByName(b)["Pivoted"];
    // The read-back node must keep the ZXY rotation order at the source pivot.
    EXPECT_EQ(n->GetRotationOrder(FbxNode::eSourcePivot), eEulerZXY);
    // The inherit type is returned through the out parameter.
    FbxNode::EInheritType t;
    nodesByName(b)["Child"]->GetTransformationInheritType(t);
    EXPECT_EQ(t, FbxNode::eInheritRrSs);
}

} // namespace
