/*
 * Checks the deformation functions directly on small scenes built in memory: world and pivot
 * matrices, blend-shape weights, linear, dual-quaternion and blend skinning, cluster matrices and
 * a point cache. Each test builds a mesh with the fixture's pointMesh, attaches deformers through
 * skin and cluster, adds bones that hang from the root so their local transform is their global
 * one, then reads the points that deformMesh or applyMorphTargets leave behind. One manager serves
 * the whole test; tests needing several scenes create them on it and point scene at the newest so
 * the helpers build there, and TearDown destroys everything together.
 */
#include <cmath>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "src/character/Deformation.h"
#include "tests/character/CharacterFixtures.h"

namespace {

using namespace chartest;

// Compares x, y and z to within 1e-9; the fourth component is not checked here.
void expectNear(const FbxVector4& actual, const FbxVector4& expected, const char* what) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], 1e-9) << what << " component " << c;
}

class Deformation : public ::testing::Test {
  protected:
    void TearDown() override { manager->Destroy(); }

    // A single-point mesh at `p` on a node at the origin.
    FbxMesh* pointMesh(const std::vector<FbxVector4>& points) {
        // With no triangles the mesh has only control points; its node is kept in meshNode.
        std::vector<std::vector<int>> none;
        FbxMesh* mesh = triangleMesh(scene, points, none, &meshNode);
        return mesh;
    }
    // A bone bound at the origin whose current global transform is translation `t`, rotation `r`.
    FbxNode* bone(const FbxVector4& t, const FbxVector4& r = FbxVector4(0, 0, 0, 0)) {
        // Bones hang straight from the scene root, so their local translation and rotation are
        // also their global transform.
        FbxNode* b = FbxNode::Create(scene, "Bone");
        FbxSkeleton* s = FbxSkeleton::Create(scene, "BoneSkeleton");
        s->SetSkeletonType(FbxSkeleton::eLimbNode);
        b->SetNodeAttribute(s);
        b->LclTranslation.Set(FbxDouble3(t));
        b->LclRotation.Set(FbxDouble3(r));
        scene->GetRootNode()->AddChild(b);
        return b;
    }
    FbxSkin* skin(FbxMesh* mesh, FbxSkin::EType type) {
        FbxSkin* s = FbxSkin::Create(scene, "Skin");
        s->SetSkinningType(type);
        mesh->AddDeformer(s);
        return s;
    }
    // Every entry is added even if its index or weight is unusable, so tests can check how
    // deformMesh skips them.
    FbxCluster* cluster(FbxSkin* s, FbxNode* link, FbxCluster::ELinkMode mode,
                        const std::vector<std::pair<int, double>>& entries) {
        FbxCluster* c = FbxCluster::Create(scene, "Cluster");
        c->SetLink(link);
        c->SetLinkMode(mode);
        for (const auto& [i, w] : entries)
            c->AddControlPointIndex(i, w);
        s->AddCluster(c);
        return c;
    }
    // Copies the rest control points and deforms them with an identity global matrix at time 0;
    // the layer matters only where blend shapes are animated.
    std::vector<FbxVector4> deformed(FbxMesh* mesh, FbxAnimLayer* layer = nullptr) {
        std::vector<FbxVector4> p(mesh->GetControlPoints(),
                                  mesh->GetControlPoints() + mesh->GetControlPointsCount());
        bl::deformMesh(FbxAMatrix(), mesh, FbxTime(0), layer, p.data());
        return p;
    }

    // Created with the fixture and destroyed in TearDown, so every scene made during a test lives
    // until the test ends.
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "Scene");
    FbxNode* meshNode = nullptr;
};

TEST_F(Deformation, PivotOffsetIsTheGeometricTranslationRotationAndScaling) {
    FbxNode* n = FbxNode::Create(scene, "N");
    n->SetGeometricTranslation(FbxNode::eSourcePivot, FbxVector4(1, 2, 3));
    n->SetGeometricRotation(FbxNode::eSourcePivot, FbxVector4(0, 0, 90));
    n->SetGeometricScaling(FbxNode::eSourcePivot, FbxVector4(2, 2, 2));
    n->LclTranslation.Set(FbxDouble3(50, 0, 0)); // not part of the offset
    // Scaling, then rotation, then translation: (1, 0, 0) scales to (2, 0, 0), turns 90 degrees
    // about z to (0, 2, 0) and moves to (1, 4, 3).
    expectNear(bl::pivotOffsetMatrix(n).MultT(FbxVector4(1, 0, 0)), FbxVector4(1, 4, 3), "offset");
    scene->GetRootNode()->AddChild(n);
    FbxAnimLayer* layer = addLayer(scene);
    // The held Y curve replaces the static 0, so at time 0 the world translation is (50, 7, 0).
    holdCurve(n->LclTranslation, layer, "Y", 7.0);
    expectNear(bl::nodeWorldMatrix(n, FbxTime(0)).GetT(), FbxVector4(50, 7, 0), "world follows the curves");
}

// The world matrix turns a node by its pre- and post-rotation and rotation order only while they
// are active and not kept for the rotation limits alone; otherwise by its angles in XYZ order.
TEST_F(Deformation, WorldMatrixTurnsByTheRotationSpaceOnlyWhereItCounts) {
    struct {
        const char* what;
        bool active, limitsOnly;
        FbxVector4 xAxisTo;
    } cases[] = {
        {"active", true, false, FbxVector4(0, 0, 1)}, // Z 90, then the pre-rotation X 90
        {"inactive", false, false, FbxVector4(0, 1, 0)},
        {"for the limits only", true, true, FbxVector4(0, 1, 0)},
    };
    for (const auto& c : cases) {
        FbxNode* n = FbxNode::Create(scene, c.what);
        scene->GetRootNode()->AddChild(n);
        // In the inactive and limits-only cases the pre-rotation is ignored, so only Z 90 acts and
        // the x axis goes to (0, 1, 0).
        n->SetRotationActive(c.active);
        n->SetUseRotationSpaceForLimitOnly(FbxNode::eSourcePivot, c.limitsOnly);
        n->SetPreRotation(FbxNode::eSourcePivot, FbxVector4(90, 0, 0));
        n->LclRotation.Set(FbxDouble3(0, 0, 90));
        expectNear(bl::nodeWorldMatrix(n, FbxTime(0)).MultT(FbxVector4(1, 0, 0)), c.xAxisTo, c.what);
    }
}

// The full weight of each target, the held DeformPercent and the expected x of a point that starts
// at 0.
struct ShapeCase {
    const char* name;
    std::vector<double> fullWeights;
    double weight;
    double expectedX; // of the one point; targets move it to x = 10 (and 30 for the second)
};

TEST_F(Deformation, BlendShapeWeightsFallIntoTheScopesOfTheirTargets) {
    // In-between traces: 25 is half of the first scope 0 to 50, so half of 10 gives 5; 75 is
    // half-way from 50 to 100, so half-way from 10 to 30 gives 20. Weights of 120, 130 and -10
    // leave the point at 0.
    const ShapeCase cases[] = {
        {"one target, full", {100}, 100, 10},        {"one target, half", {100}, 50, 5},
        {"one target, zero", {100}, 0, 0},           {"one target, above", {100}, 120, 0},
        {"in-between, 25", {50, 100}, 25, 5},        {"in-between, 75", {50, 100}, 75, 20},
        {"in-between, 100", {50, 100}, 100, 0},      {"in-between, above", {50, 100}, 130, 0},
        {"in-between, negative", {50, 100}, -10, 0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own scene on the shared manager, so channels and layers from earlier
        // cases cannot reach it.
        FbxScene* s = FbxScene::Create(manager, c.name);
        FbxMesh* mesh = triangleMesh(s, {{0, 0, 0}}, {});
        FbxBlendShape* bs = FbxBlendShape::Create(s, "Shapes");
        mesh->AddDeformer(bs);
        FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(s, "Channel");
        bs->AddBlendShapeChannel(ch);
        for (size_t t = 0; t < c.fullWeights.size(); ++t) {
            FbxShape* shape = FbxShape::Create(s, "Target");
            shape->InitControlPoints(1);
            shape->SetControlPointAt(FbxVector4(t == 0 ? 10 : 30, 0, 0), 0);
            ch->AddTargetShape(shape, c.fullWeights[t]);
        }
        FbxAnimLayer* layer = addLayer(s);
        holdCurve(ch->DeformPercent, layer, "DeformPercent", c.weight);
        FbxVector4 p(0, 0, 0);
        // Channels are read from the mesh but the result is written into p, the single point
        // passed in, which starts at the rest position.
        bl::applyMorphTargets(mesh, FbxTime(0), layer, &p);
        EXPECT_NEAR(p[0], c.expectedX, 1e-9);
    }
}

TEST_F(Deformation, TheLastChannelInScopeDecidesAndChannelsWithoutCurvesAreSkipped) {
    FbxMesh* mesh = pointMesh({{0, 0, 0}});
    FbxBlendShape* bs = FbxBlendShape::Create(scene, "Shapes");
    mesh->AddDeformer(bs);
    FbxAnimLayer* layer = addLayer(scene);
    const double targets[3] = {10, 20, 40};
    const double weights[3] = {100, 50, -1}; // the third has a curve but no scope
    // The first channel alone would give 10; the second gives 50 percent of 20, also 10; a sum
    // would have given 20, so the result 10 shows the later channel replaced the earlier one.
    for (int i = 0; i < 4; ++i) {
        FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(scene, "Channel");
        bs->AddBlendShapeChannel(ch);
        FbxShape* shape = FbxShape::Create(scene, "Target");
        shape->InitControlPoints(1);
        shape->SetControlPointAt(FbxVector4(0, i < 3 ? targets[i] : 99.0, 0), 0);
        ch->AddTargetShape(shape);
        if (i < 3) // the fourth channel has no curve
            holdCurve(ch->DeformPercent, layer, "DeformPercent", weights[i]);
    }
    FbxVector4 p(0, 0, 0);
    bl::applyMorphTargets(mesh, FbxTime(0), layer, &p);
    EXPECT_NEAR(p[1], 10.0, 1e-9); // half of the second channel's target, not added to the first
}

TEST_F(Deformation, LinearSkinningAccumulatesByTheFirstClustersLinkMode) {
    // M: a quarter turn about z then a move by (10, 0, 0); point (1, 0, 0) goes to (10, 1, 0).
    const FbxVector4 p(1, 0, 0);
    const FbxVector4 moved(10, 1, 0);
    struct Case {
        const char* name;
        FbxCluster::ELinkMode mode;
        std::vector<double> weights; // one cluster per weight, all moving like M
        FbxVector4 expected;
    } cases[] = {
        // 0.25 M with 0.75 on the diagonal: 0.25 (M p) + 0.75 p.
        {"additive", FbxCluster::eAdditive, {0.25}, moved * 0.25 + p * 0.75},
        // (0.2 M + 0.2 M) p / 0.4.
        {"normalize", FbxCluster::eNormalize, {0.2, 0.2}, moved},
        // 0.6 (M p) + 0.4 p.
        {"total one", FbxCluster::eTotalOne, {0.6}, moved * 0.6 + p * 0.4},
    };
    // Additive with 0.25 gives 0.25 times (10, 1, 0) plus 0.75 times (1, 0, 0), that is (3.25,
    // 0.25, 0); normalize divides the total 0.4 back out to give (10, 1, 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbxScene* s = FbxScene::Create(manager, c.name);
        // Pointing scene at the new one makes pointMesh, bone and skin build into this case's
        // scene.
        scene = s;
        FbxMesh* mesh = pointMesh({p});
        FbxSkin* sk = skin(mesh, FbxSkin::eLinear);
        // Rotation (0, 0, 90) then translation (10, 0, 0): (1, 0, 0) turns to (0, 1, 0) and moves
        // to (10, 1, 0), the moved point.
        FbxNode* b = bone(FbxVector4(10, 0, 0), FbxVector4(0, 0, 90));
        for (double w : c.weights)
            cluster(sk, b, c.mode, {{0, w}});
        expectNear(deformed(mesh)[0], c.expected, c.name);
    }
}

TEST_F(Deformation, ClusterEntriesOutsideThePointsOrWithZeroWeightAndUnlinkedClustersAreSkipped) {
    FbxMesh* mesh = pointMesh({{1, 0, 0}, {2, 0, 0}});
    FbxSkin* sk = skin(mesh, FbxSkin::eLinear);
    FbxNode* b = bone(FbxVector4(0, 5, 0));
    // Entries 7 and -1 lie outside the two points and entry 1 has weight 0, so only point 0 is
    // weighted by the linked cluster; point 1's other weight comes from a cluster with no link.
    cluster(sk, b, FbxCluster::eNormalize, {{0, 1.0}, {1, 0.0}, {7, 1.0}, {-1, 1.0}});
    cluster(sk, nullptr, FbxCluster::eNormalize, {{1, 1.0}});
    const auto out = deformed(mesh);
    expectNear(out[0], FbxVector4(1, 5, 0), "moved");
    expectNear(out[1], FbxVector4(2, 0, 0), "no usable entry");
}

TEST_F(Deformation, DualQuaternionSkinningFlipsAContributionFromTheOppositeHemisphere) {
    // Turns of +170 and -170 degrees about z: their quaternions have a negative dot product. The
    // even blend is the half-way turn through 180 degrees, not a cancelled rotation.
    FbxMesh* mesh = pointMesh({{1, 0, 0}});
    FbxSkin* sk = skin(mesh, FbxSkin::eDualQuaternion);
    cluster(sk, bone(FbxVector4(0, 0, 0), FbxVector4(0, 0, 170)), FbxCluster::eNormalize, {{0, 0.5}});
    cluster(sk, bone(FbxVector4(0, 0, 0), FbxVector4(0, 0, -170)), FbxCluster::eNormalize, {{0, 0.5}});
    // Either turn alone sends (1, 0, 0) to about (-0.985, plus or minus 0.174, 0); the even blend
    // of the two lands exactly on (-1, 0, 0).
    expectNear(deformed(mesh)[0], FbxVector4(-1, 0, 0), "half-way turn");
}

TEST_F(Deformation, DualQuaternionSkinningIsRigidWhateverTheWeightSum) {
    // Weights 0.2 and 0.2 of the same move: the normalised blend is that move.
    FbxMesh* mesh = pointMesh({{1, 0, 0}, {3, 0, 0}});
    FbxSkin* sk = skin(mesh, FbxSkin::eDualQuaternion);
    FbxNode* b = bone(FbxVector4(0, 4, 0), FbxVector4(0, 0, 90));
    // Point 0 gets 0.2 from each cluster of the same bone, 0.4 in total, and point 1 gets 1.0 from
    // the first only; both still get the full move, a quarter turn about z then up 4.
    cluster(sk, b, FbxCluster::eNormalize, {{0, 0.2}, {1, 1.0}});
    cluster(sk, b, FbxCluster::eNormalize, {{0, 0.2}});
    const auto out = deformed(mesh);
    expectNear(out[0], FbxVector4(0, 5, 0), "normalize");
    expectNear(out[1], FbxVector4(0, 7, 0), "single full weight");

    FbxScene* s = FbxScene::Create(manager, "TotalOne");
    scene = s;
    FbxMesh* mesh2 = pointMesh({{1, 0, 0}});
    FbxSkin* sk2 = skin(mesh2, FbxSkin::eDualQuaternion);
    // The expected value gives the missing 0.75 of weight to the rest position: a quarter of (0,
    // 5, 0) plus three quarters of (1, 0, 0).
    cluster(sk2, bone(FbxVector4(0, 4, 0), FbxVector4(0, 0, 90)), FbxCluster::eTotalOne, {{0, 0.25}});
    expectNear(deformed(mesh2)[0], FbxVector4(0, 5, 0) * 0.25 + FbxVector4(1, 0, 0) * 0.75, "total one");
}

TEST_F(Deformation, BlendSkinningStartsFromTheControlPointsAndDropsTheBlendShapes) {
    // Three points; the blend-shape target lifts them all by 10; the bone moves them by (0, 0, 4).
    FbxMesh* mesh = pointMesh({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    FbxBlendShapeChannel* ch = shapeChannel(mesh, {{1, 10, 0}, {2, 10, 0}, {3, 10, 0}});
    FbxAnimLayer* layer = addLayer(scene);
    holdCurve(ch->DeformPercent, layer, "DeformPercent", 100.0);
    FbxSkin* sk = skin(mesh, FbxSkin::eBlend);
    cluster(sk, bone(FbxVector4(0, 0, 4)), FbxCluster::eNormalize, {{0, 1.0}, {1, 1.0}, {2, 1.0}});
    sk->AddControlPointIndex(0, 0.0); // blend weights for the first two points only
    sk->AddControlPointIndex(1, 1.0);
    // The layer is passed so the blend shape acts; it is what lifts point 2 to y = 10.
    const auto out = deformed(mesh, layer);
    expectNear(out[0], FbxVector4(1, 0, 4), "linear share, shape dropped");
    expectNear(out[1], FbxVector4(2, 0, 4), "dual-quaternion share, shape dropped");
    expectNear(out[2], FbxVector4(3, 10, 0), "past the blend list: the incoming (shaped) point");

    // On linear skinning the point starts from its shaped position (1, 10, 0) and gains (0, 0, 4).
    sk->SetSkinningType(FbxSkin::eLinear);
    expectNear(deformed(mesh, layer)[0], FbxVector4(1, 10, 4), "linear skinning keeps the shape");
}

TEST_F(Deformation, AnAdditiveClusterWithAnAssociateModelComposesItsMatrices) {
    FbxMesh* mesh = pointMesh({{0, 0, 0}});
    FbxSkin* sk = skin(mesh, FbxSkin::eLinear);
    FbxNode* link = bone(FbxVector4(0, 3, 0));
    FbxNode* associate = bone(FbxVector4(5, 0, 0));
    FbxCluster* c = cluster(sk, link, FbxCluster::eAdditive, {{0, 1.0}});
    // The associate's bind matrix is a move by (1, 0, 0) while its current transform moves by (5,
    // 0, 0); these enter only for the additive cluster, as the eNormalize result below shows.
    FbxAMatrix associateBind;
    associateBind.SetT(FbxVector4(1, 0, 0));
    c->SetTransformAssociateModelMatrix(associateBind);
    c->SetAssociateModel(associate);
    // R0^-1 A0 A1^-1 C1 C0^-1 R0 with R0 = C0 = identity: (1 - 5 + 0, 3, 0).
    expectNear(bl::clusterMatrix(FbxAMatrix(), mesh, c, FbxTime(0)).GetT(), FbxVector4(-4, 3, 0),
               "associate");
    c->SetLinkMode(FbxCluster::eNormalize);
    expectNear(bl::clusterMatrix(FbxAMatrix(), mesh, c, FbxTime(0)).GetT(), FbxVector4(0, 3, 0), "plain");
    // The plain branch is taken relative to the mesh's global matrix G.
    FbxAMatrix g;
    g.SetT(FbxVector4(0, 1, 0));
    // The bone's (0, 3, 0) taken relative to a mesh at (0, 1, 0) leaves (0, 2, 0).
    expectNear(bl::clusterMatrix(g, mesh, c, FbxTime(0)).GetT(), FbxVector4(0, 2, 0), "relative to G");
}

TEST_F(Deformation, AnActiveVertexCacheAloneMovesThePoints) {
    // A 3ds Max point cache of two points and two frames at 30 frames per second.
    const std::string path = std::string(BL_TEST_OUTPUT_DIR) + "/two_points.pc2";
    {
        // After the 12-byte tag come version, point count, start, rate and sample count, then each
        // sample's x, y, z for both points, so the first sample is all zeros and the second holds
        // (1, 2, 3) and (4, 5, 6).
        std::ofstream f(path, std::ios::binary);
        f.write("POINTCACHE2\0", 12);
        const int32_t version = 1, points = 2, samples = 2;
        const float start = 0.0f, rate = 1.0f;
        f.write(reinterpret_cast<const char*>(&version), 4);
        f.write(reinterpret_cast<const char*>(&points), 4);
        f.write(reinterpret_cast<const char*>(&start), 4);
        f.write(reinterpret_cast<const char*>(&rate), 4);
        f.write(reinterpret_cast<const char*>(&samples), 4);
        const float data[12] = {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
        f.write(reinterpret_cast<const char*>(data), sizeof data);
    }
    FbxMesh* mesh = pointMesh({{9, 9, 9}, {8, 8, 8}});
    shapeChannel(mesh, {{0, 0, 0}, {0, 0, 0}}); // ignored while the cache is active
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "Cache");
    FbxCache* cache = FbxCache::Create(scene, "CacheFile");
    cache->SetCacheFileName(path.c_str(), path.c_str());
    cache->SetCacheFileFormat(FbxCache::eMaxPointCacheV2);
    deformer->SetCache(cache);
    deformer->Active.Set(true);
    mesh->AddDeformer(deformer);
    // The global time mode decides how time maps to frames; at 30 per second, 1/30 s is frame 1.
    // It is reset at the end so later tests keep the default.
    FbxTime::SetGlobalTimeMode(FbxTime::eFrames30);
    std::vector<FbxVector4> p(mesh->GetControlPoints(), mesh->GetControlPoints() + 2);
    // A marker value in w that the cache must leave untouched.
    p[0][3] = 0.5;
    ASSERT_TRUE(bl::meshIsDeformed(mesh));
    // No layer is passed, so the cache alone supplies the points.
    bl::deformMesh(FbxAMatrix(), mesh, fbxtest::seconds(1.0 / 30.0), nullptr, p.data());
    expectNear(p[0], FbxVector4(1, 2, 3), "frame 1, point 0");
    expectNear(p[1], FbxVector4(4, 5, 6), "frame 1, point 1");
    EXPECT_EQ(p[0][3], 0.5); // the fourth component is left alone

    FbxVector4 beyond[2] = {{9, 9, 9}, {8, 8, 8}};
    // frame 150, past the cache: the last pose holds
    bl::applyPointCache(mesh, fbxtest::seconds(5.0), beyond);
    expectNear(beyond[0], FbxVector4(1, 2, 3), "past the cache, point 0");
    expectNear(beyond[1], FbxVector4(4, 5, 6), "past the cache, point 1");

    // With the cache off the mesh still counts as deformed because its blend-shape channel
    // remains.
    deformer->Active.Set(false);
    EXPECT_TRUE(bl::meshIsDeformed(mesh)); // still has shapes
    FbxTime::SetGlobalTimeMode(FbxTime::eDefaultMode);
}

} // namespace
