// Scene conversions: axis system and unit as applied to a scene, triangulation, split per material;
// and the vertex-cache files.
#include "tests/fbx/FbxFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace fbxtest;

namespace {

// Curve values are single precision in the format, so scaled curves agree to float precision.
void expectNear(const FbxAMatrix& a, const FbxAMatrix& b, const std::string& what, double tol = 1e-6) {
    // Each element may differ from the expected one by tol times the larger of 1 and its size, so
    // entries near zero are compared absolutely and large ones relatively: with the default 1e-6,
    // an expected 200 allows 2e-4 and an expected 0.01 allows 1e-6.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tol * std::max(1.0, std::fabs(b.Get(r, c))))
                << what << " element " << r << "," << c;
}

// The node's geometric translation, rotation and scaling as one matrix; the helpers below multiply
// it on the right of a global transform, so it moves the mesh without entering any node's global
// transform.
FbxAMatrix geometric(FbxNode* n) {
    return FbxAMatrix(n->GetGeometricTranslation(FbxNode::eSourcePivot),
                      n->GetGeometricRotation(FbxNode::eSourcePivot),
                      n->GetGeometricScaling(FbxNode::eSourcePivot));
}

// The vertex transform of a cluster as the character player computes it (normalize mode).
FbxAMatrix clusterMatrix(FbxNode* meshNode, FbxCluster* c, FbxTime t) {
    // The mesh's current world transform, including its geometric offset.
    FbxAMatrix G = meshNode->EvaluateGlobalTransform(t) * geometric(meshNode);
    FbxAMatrix R0, C0;
    c->GetTransformMatrix(R0);
    R0 = R0 * geometric(meshNode);
    c->GetTransformLinkMatrix(C0);
    FbxAMatrix C1 = c->GetLink()->EvaluateGlobalTransform(t);
    // Read right to left: R0 takes a mesh point to where it was bound, C0⁻¹ into the link's bind
    // space, C1 out by the link's current pose, and G⁻¹ back into the mesh's current space. When
    // the link and mesh both stand as they were bound (C1 = C0, G = R0), the product is the
    // identity.
    return (G.Inverse() * C1) * (C0.Inverse() * R0);
}

// Keyed by node name, with one matrix per entry of `times` in order, so scenes can be compared
// before and after a conversion; the root node is left out.
std::map<std::string, std::vector<FbxAMatrix>> globals(FbxScene* s, const std::vector<double>& times) {
    std::map<std::string, std::vector<FbxAMatrix>> out;
    for (int i = 0; i < s->GetNodeCount(); ++i)
        for (double t : times)
            if (s->GetNode(i) != s->GetRootNode())
                out[s->GetNode(i)->GetName()].push_back(s->GetNode(i)->EvaluateGlobalTransform(seconds(t)));
    return out;
}

// Each test gets a new manager, destroyed after it, so scenes never outlive their test; the times
// fall on, between and at the end of the animation keys used below.
class FbxConvert : public ::testing::Test {
  protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
    const std::vector<double> times{0.0, 0.4, 1.1, 2.0};
};

TEST_F(FbxConvert, AxisSystemTurnsTheWholeSceneAndKeepsSkinning) {
    FbxScene* s = skinnedScene(manager);
    FbxNode* hips = s->GetRootNode()->GetChild(0);
    FbxNode* body = s->GetRootNode()->GetChild(1);
    // A rotation pivot, a pre-rotation and an animated Z translation on the hips, so the
    // conversion must carry pivots, pre-rotations and curves, not only static transforms.
    hips->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(0.3, -0.2, 0.5));
    hips->SetPreRotation(FbxNode::eSourcePivot, FbxVector4(10, 0, -5));
    animate(hips->LclTranslation, s->GetCurrentAnimationStack()->GetMember<FbxAnimLayer>(0), "Z",
            {{0.0, 0.f}, {2.0, 4.f}}, FbxAnimCurveDef::eInterpolationLinear);
    s->GetGlobalSettings().SetAxisSystem(FbxAxisSystem::MayaZUp);
    // Cluster 1 of the body's skin, captured before conversion so its vertex transform can be
    // checked to be unchanged after.
    auto* cluster = static_cast<FbxSkin*>(body->GetMesh()->GetDeformer(0, FbxDeformer::eSkin))->GetCluster(1);
    std::vector<FbxAMatrix> skinBefore;
    for (double t : times)
        skinBefore.push_back(clusterMatrix(body, cluster, seconds(t)));
    auto before = globals(s, times);

    FbxAxisSystem target(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded);
    // Asserting that the target differs makes sure ConvertScene has real work to do.
    ASSERT_TRUE(s->GetGlobalSettings().GetAxisSystem() != target);
    target.ConvertScene(s);
    EXPECT_TRUE(s->GetGlobalSettings().GetAxisSystem() == target);
    // Z up becomes Y up: (x, y, z) -> (x, z, -y).
    FbxAMatrix C;
    // FbxAMatrix rows: row 1 maps y to -z and row 2 maps z to y, with rows 0 and 3 left as
    // identity.
    C[1] = FbxVector4(0, 0, -1, 0);
    C[2] = FbxVector4(0, 1, 0, 0);
    auto after = globals(s, times);
    // Every node's global transform must become C times the old one: the whole scene turns as a
    // single piece.
    for (auto& [name, list] : before)
        for (size_t i = 0; i < times.size(); ++i)
            expectNear(after[name][i], C * list[i], name + " at " + std::to_string(times[i]));
    // When every global and bind matrix is premultiplied by the same C, the factors cancel inside
    // clusterMatrix, so a correct conversion leaves each cluster's vertex transform equal to what
    // it was.
    for (size_t i = 0; i < times.size(); ++i)
        expectNear(clusterMatrix(body, cluster, seconds(times[i])), skinBefore[i], "cluster");
    // A second conversion to the same system changes nothing.
    target.ConvertScene(s);
    // Entry 2 of the list is time 1.1, the same time evaluated here.
    expectNear(hips->EvaluateGlobalTransform(seconds(1.1)), after["Hips"][2], "idempotent");
}

// World positions of a skinned mesh's corners, and the facing of each polygon against its normal.
struct Skinned {
    // Each polygon's corners in polygon order, all polygons flattened one after another.
    std::vector<FbxVector4> corners;
    // One value per polygon: the triangle normal of its first three corners dotted with its first
    // corner's normal in world space; the sign says whether the winding agrees with the normal.
    std::vector<double> facing;
};

// Linear blend skinning: each control point's matrix is the weighted sum of its clusters' vertex
// transforms, starting from a zero matrix, so a point in no cluster is sent to the origin.
Skinned skinnedWorld(FbxNode* body, FbxTime t) {
    Skinned out;
    FbxMesh* mesh = body->GetMesh();
    auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    const FbxAMatrix G = body->EvaluateGlobalTransform(t) * geometric(body);
    std::vector<FbxAMatrix> sum(static_cast<size_t>(mesh->GetControlPointsCount()), FbxAMatrix() * 0.0);
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
        FbxCluster* cl = skin->GetCluster(c);
        FbxAMatrix M = clusterMatrix(body, cl, t);
        for (size_t k = 0; k < cl->mIndices.size(); ++k)
            sum[static_cast<size_t>(cl->mIndices[k])] += M * cl->mWeights[k];
    }
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        FbxVector4 w[3], n;
        for (int k = 0; k < mesh->GetPolygonSize(p); ++k) {
            int cp = mesh->GetPolygonVertex(p, k);
            // Skinned in mesh space by the blended matrix, then carried to world by the mesh's
            // global transform.
            FbxVector4 world = G.MultT(sum[static_cast<size_t>(cp)].MultT(mesh->GetControlPoints()[cp]));
            out.corners.push_back(world);
            if (k < 3)
                w[k] = world;
        }
        mesh->GetPolygonVertexNormal(p, 0, n);
        // MultR applies only the rotation part, which is what a direction such as a normal needs.
        out.facing.push_back((w[1] - w[0]).CrossProduct(w[2] - w[0]).DotProduct(G.MultR(n)));
    }
    return out;
}

TEST_F(FbxConvert, LeftHandedSceneIsMirroredIntoTheTarget) {
    FbxScene* s = skinnedScene(manager);
    FbxNode* body = s->GetRootNode()->GetChild(1);
    body->LclRotation.Set(FbxDouble3(10, 20, 30));
    body->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(0.1, 0.2, 0.3));
    // DirectX to OpenGL changes handedness, so the conversion must mirror the scene.
    s->GetGlobalSettings().SetAxisSystem(FbxAxisSystem::DirectX);
    std::vector<Skinned> before;
    for (double t : times)
        before.push_back(skinnedWorld(body, seconds(t)));
    FbxAxisSystem::OpenGL.ConvertScene(s);
    EXPECT_TRUE(s->GetGlobalSettings().GetAxisSystem() == FbxAxisSystem::OpenGL);
    FbxAMatrix to, from;
    FbxAxisSystem::OpenGL.GetMatrix(to);
    FbxAxisSystem::DirectX.GetMatrix(from);
    const FbxAMatrix C = to * from.Inverse();
    // A negative determinant confirms C is a reflection and the winding check below has meaning.
    ASSERT_LT(C.Determinant(), 0);
    for (size_t i = 0; i < times.size(); ++i) {
        Skinned after = skinnedWorld(body, seconds(times[i]));
        ASSERT_EQ(after.corners.size(), before[i].corners.size());
        // The polygons' corners are turned: corner k of the mirrored polygon is corner -k of the old one.
        FbxMesh* mesh = body->GetMesh();
        for (int p = 0, base = 0; p < mesh->GetPolygonCount(); base += mesh->GetPolygonSize(p), ++p) {
            int n = mesh->GetPolygonSize(p);
            for (int k = 0; k < n; ++k) {
                // Mirroring reverses winding, so the converted polygon keeps corner 0 and runs the
                // rest backwards: for a quad, corners 0, 1, 2, 3 come from old corners 0, 3, 2, 1.
                FbxVector4 expected = C.MultT(before[i].corners[static_cast<size_t>(base + (n - k) % n)]);
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(after.corners[static_cast<size_t>(base + k)][a], expected[a], 1e-6);
            }
            // A positive product means the polygon's winding and its normal were flipped together,
            // so front faces still face out.
            EXPECT_GT(after.facing[static_cast<size_t>(p)] * before[i].facing[static_cast<size_t>(p)], 0.0)
                << "polygon " << p << " keeps its facing";
        }
    }
}

TEST_F(FbxConvert, MetresBecomeCentimetres) {
    FbxScene* s = pivotScene(manager);
    FbxNode* n = s->GetRootNode()->GetChild(0);
    // A child that inherits rotation but not its parent's scale (Rrs) under a parent that inherits
    // RrSs, so unit conversion is checked across both inheritance types.
    FbxNode* rrs = FbxNode::Create(s, "NoParentScale");
    rrs->LclTranslation.Set(FbxDouble3(1, 1, 1));
    rrs->LclScaling.Set(FbxDouble3(2, 2, 2));
    rrs->SetTransformationInheritType(FbxNode::eInheritRrs);
    n->AddChild(rrs);
    n->SetTransformationInheritType(FbxNode::eInheritRrSs);
    n->LclScaling.Set(FbxDouble3(1.5, 1.5, 1.5));
    animate(n->LclTranslation, s->GetCurrentAnimationStack()->GetMember<FbxAnimLayer>(0), "X",
            {{0.0, 1.f}, {1.0, 3.f}}, FbxAnimCurveDef::eInterpolationLinear);
    s->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::m);
    auto before = globals(s, times);
    FbxSystemUnit::cm.ConvertScene(s);
    // A scale factor of 1 is the centimetre in this unit system.
    EXPECT_EQ(s->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 1.0);
    const FbxAMatrix F = FbxScalingMatrix(FbxVector4(100, 100, 100));
    auto after = globals(s, times);
    // Every global must equal a uniform ×100 scale of the old one, in world space.
    for (auto& [name, list] : before)
        for (size_t i = 0; i < times.size(); ++i)
            expectNear(after[name][i], F * list[i], name + " at " + std::to_string(times[i]));
    // Already in centimetres: nothing changes.
    FbxSystemUnit::cm.ConvertScene(s);
    // Entry 1 is time 0.4.
    expectNear(n->EvaluateGlobalTransform(seconds(0.4)), after["Pivoted"][1], "idempotent");
}

TEST_F(FbxConvert, UnitConversionKeepsSkinning) {
    FbxScene* s = skinnedScene(manager);
    FbxNode* body = s->GetRootNode()->GetChild(1);
    auto* skin = static_cast<FbxSkin*>(body->GetMesh()->GetDeformer(0, FbxDeformer::eSkin));
    s->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::Inch);
    FbxAMatrix before = clusterMatrix(body, skin->GetCluster(0), seconds(0.8));
    FbxSystemUnit::cm.ConvertScene(s);
    expectNear(clusterMatrix(body, skin->GetCluster(0), seconds(0.8)), before, "cluster");
    // The expected value shows the body at x = 0.5 in the inch scene, which must become 0.5 × 2.54
    // = 1.27 cm.
    EXPECT_NEAR(body->EvaluateGlobalTransform().GetT()[0], 0.5 * 2.54, 1e-12);
}

TEST_F(FbxConvert, TriangulationKeepsCornerData) {
    FbxScene* s = skinnedScene(manager);
    FbxMesh* mesh = s->GetRootNode()->GetChild(1)->GetMesh();
    // Per-edge smoothing needs the edge array; values 1 to E give each original edge a distinct
    // nonzero value, so edges added by triangulation (value 0) can be told apart.
    mesh->BuildMeshEdgeArray();
    FbxGeometryElementSmoothing* edges = mesh->CreateElementSmoothing();
    edges->SetMappingMode(FbxLayerElement::eByEdge);
    for (size_t e = 0; e < mesh->edges().size(); ++e)
        edges->GetDirectArray().Add(static_cast<int>(e) + 1);
    // Corner data before: (control point, normal, uv) per corner of each polygon.
    struct Corner {
        int cp;
        FbxVector4 n;
        FbxVector2 uv;
    };
    std::vector<std::vector<Corner>> polys;
    // Material index of each polygon, copied before triangulation changes the array.
    std::vector<int> materials = mesh->GetElementMaterial(0)->GetIndexArray().vec();
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        polys.emplace_back();
        for (int k = 0; k < mesh->GetPolygonSize(p); ++k) {
            Corner c{mesh->GetPolygonVertex(p, k), {}, {}};
            bool unmapped;
            mesh->GetPolygonVertexNormal(p, k, c.n);
            mesh->GetPolygonVertexUV(p, k, "map1", c.uv, unmapped);
            polys.back().push_back(c);
        }
    }
    FbxGeometryConverter conv(manager);
    ASSERT_TRUE(conv.Triangulate(s, true, true));
    // With the replace flag, the same mesh object is rewritten rather than a new one made.
    ASSERT_EQ(s->GetRootNode()->GetChild(1)->GetMesh(), mesh) << "replaced in place";
    ASSERT_EQ(mesh->GetPolygonCount(), 12);
    EXPECT_TRUE(mesh->IsTriangleMesh());
    for (int t = 0; t < 12; ++t) {
        // The box's 6 quads become 12 triangles: triangle t comes from quad t / 2, and even
        // triangles use corners 0, 1, 2, odd ones 0, 2, 3.
        const auto& src = polys[static_cast<size_t>(t / 2)];
        const int fan[2][3] = {{0, 1, 2}, {0, 2, 3}};
        EXPECT_EQ(mesh->GetElementMaterial(0)->GetIndexArray()[t], materials[static_cast<size_t>(t / 2)]);
        // Element 0 is the scene's per-polygon smoothing, whose expected values alternate 0, 1 by
        // quad; each triangle inherits its quad's value.
        EXPECT_EQ(mesh->GetElementSmoothing(0)->GetDirectArray()[t], (t / 2) % 2);
        for (int k = 0; k < 3; ++k) {
            const Corner& c = src[static_cast<size_t>(fan[t % 2][k])];
            FbxVector4 n;
            FbxVector2 uv;
            bool unmapped;
            EXPECT_EQ(mesh->GetPolygonVertex(t, k), c.cp);
            ASSERT_TRUE(mesh->GetPolygonVertexNormal(t, k, n));
            ASSERT_TRUE(mesh->GetPolygonVertexUV(t, k, "map1", uv, unmapped));
            EXPECT_TRUE(n == c.n && uv == c.uv) << "triangle " << t << " corner " << k;
        }
    }
    // Edges: the 12 box edges keep their values, the 6 new diagonals get none.
    ASSERT_EQ(mesh->edges().size(), 18u);
    int kept = 0;
    for (int v : mesh->GetElementSmoothing(1)->GetDirectArray().vec())
        kept += v > 0 ? 1 : 0;
    // Element 1 is the per-edge smoothing added above; only the original edges hold nonzero
    // values.
    EXPECT_EQ(kept, 12);
}

TEST_F(FbxConvert, SplitPerMaterialGivesOneMeshPerMaterial) {
    FbxScene* s = skinnedScene(manager);
    FbxNode* body = s->GetRootNode()->GetChild(1);
    FbxGeometryConverter conv(manager);
    conv.Triangulate(s, true, true);
    ASSERT_TRUE(conv.SplitMeshesPerMaterial(s, true));
    // The 12 triangles use 3 materials, so the node gets 3 mesh attributes of 4 triangles each.
    ASSERT_EQ(body->GetNodeAttributeCount(), 3);
    int triangles = 0;
    for (int a = 0; a < 3; ++a) {
        auto* m = static_cast<FbxMesh*>(body->GetNodeAttributeByIndex(a));
        ASSERT_EQ(m->GetAttributeType(), FbxNodeAttribute::eMesh);
        EXPECT_EQ(m->GetNode(0), body);
        // Each split mesh keeps all 8 control points of the box and a skin of its own.
        EXPECT_EQ(m->GetControlPointsCount(), 8);
        EXPECT_EQ(m->GetPolygonCount(), 4);
        triangles += m->GetPolygonCount();
        for (int i : m->GetElementMaterial(0)->GetIndexArray().vec())
            EXPECT_EQ(i, a);
        // Four triangles of three corners give 12 normals.
        EXPECT_EQ(m->GetElementNormal(0)->GetDirectArray().GetCount(), 12);
        EXPECT_EQ(m->GetDeformerCount(FbxDeformer::eSkin), 1);
    }
    EXPECT_EQ(triangles, 12);
    EXPECT_EQ(s->GetGeometryCount(), 3) << "the original mesh is gone";
    // Already split meshes stay as they are.
    ASSERT_TRUE(conv.SplitMeshesPerMaterial(s, true));
    EXPECT_EQ(body->GetNodeAttributeCount(), 3);
}

// ------------------------------------------------------------------ vertex caches

void putBe32(std::string& s, uint32_t v) {
    // Appends v big-endian, most significant byte first.
    for (int i = 3; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Tag, big-endian body size, body, then zeros until the string's length is a multiple of 4; the
// size excludes the padding, e.g. "CHNM" with "other\0" records 6 and adds 2 zero bytes.
void chunk(std::string& s, const char* tag, const std::string& body) {
    s += tag;
    putBe32(s, static_cast<uint32_t>(body.size()));
    s += body;
    while (s.size() % 4)
        s.push_back(0);
}

// The chunks of one channel of a sample: its name, its point count and the points' floats.
void channelChunks(std::string& sample, const char* name, std::initializer_list<float> values) {
    std::string size, data;
    chunk(sample, "CHNM", std::string(name) + '\0');
    // SIZE holds the point count: three floats per point.
    putBe32(size, static_cast<uint32_t>(values.size() / 3));
    chunk(sample, "SIZE", size);
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putBe32(data, bits);
    }
    chunk(sample, "FVCA", data);
}

TEST(FbxCacheFiles, PointCacheByFrameAndMayaCacheByChannelAndTime) {
    const std::string dir = ::testing::TempDir() + "fbxcache" + std::to_string(getpid());
    const std::string pc2 = dir + ".pc2", mc = dir + ".mc";
    {
        std::ofstream f(pc2, std::ios::binary);
        // 12-byte signature, then version, point count, start frame, sample rate and sample count
        // in host byte order, 32 bytes in all; each sample's points follow as float triples with
        // value 10 × sample + index.
        f.write("POINTCACHE2\0", 12);
        int32_t version = 1, points = 2, samples = 3;
        float start = 0, rate = 1;
        f.write(reinterpret_cast<char*>(&version), 4).write(reinterpret_cast<char*>(&points), 4);
        f.write(reinterpret_cast<char*>(&start), 4).write(reinterpret_cast<char*>(&rate), 4);
        f.write(reinterpret_cast<char*>(&samples), 4);
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 6; ++i) {
                float v = static_cast<float>(10 * s + i);
                f.write(reinterpret_cast<char*>(&v), 4);
            }
    }
    {
        // A header group with version and start time 0, then per sample a MYCH group with its time
        // at 6000 ticks a second and channels "other" and "pointsShape" of one point each, values
        // 100 × t, +1, +2; all inside one outer FOR4 group.
        std::string body = "CACH";
        chunk(body, "VRSN", std::string("0.1\0", 4));
        chunk(body, "STIM", std::string("\0\0\0\0", 4));
        for (int t = 0; t < 2; ++t) {
            std::string ch = "MYCH";
            std::string time;
            putBe32(time, static_cast<uint32_t>(t * 6000));
            chunk(ch, "TIME", time);
            for (const char* name : {"other", "pointsShape"})
                channelChunks(ch, name, {t * 100.f, t * 100.f + 1, t * 100.f + 2});
            std::string group;
            chunk(group, "FOR4", ch);
            body += group;
        }
        std::string file;
        chunk(file, "FOR4", body);
        std::ofstream(mc, std::ios::binary) << file;
    }
    FbxManager* manager = FbxManager::Create();
    FbxCache* cache = FbxCache::Create(manager, "pc");
    cache->SetCacheFileName("x.pc2", pc2.c_str());
    cache->SetCacheFileFormat(FbxCache::eMaxPointCacheV2);
    double buf[6];
    // Frame 2 is sample 2: point 0's x is 20 and point 1's z is 10 × 2 + 5 = 25.
    ASSERT_TRUE(cache->Read(2u, buf, 2));
    EXPECT_EQ(buf[0], 20.0);
    EXPECT_EQ(buf[5], 25.0);
    buf[0] = -1;
    ASSERT_TRUE(cache->Read(3u, buf, 2)) << "a frame past the last sample holds it";
    EXPECT_EQ(buf[0], 20.0);
    EXPECT_FALSE(cache->Read(2u, buf, 3)) << "more points than the cache holds";
    int channel = -1;
    EXPECT_FALSE(cache->GetChannelIndex("pointsShape", channel)) << "a point cache has no named channels";

    FbxCache* maya = FbxCache::Create(manager, "mc");
    maya->SetCacheFileName("x.mc", mc.c_str());
    maya->SetCacheFileFormat(FbxCache::eMayaCache);
    ASSERT_TRUE(maya->GetChannelIndex("pointsShape", channel));
    // pointsShape is the second channel written, so index 1.
    EXPECT_EQ(channel, 1);
    EXPECT_FALSE(maya->GetChannelIndex("missing", channel));
    ASSERT_TRUE(maya->Read(1, seconds(1.5), buf, 1));
    EXPECT_EQ(buf[0], 100.0);
    EXPECT_EQ(buf[2], 102.0);
    ASSERT_TRUE(maya->Read(1, seconds(0.2), buf, 1)) << "a fifth of the way from the sample at 0 s to 1 s";
    // Point 0's y is 1 at 0 s and 101 at 1 s: 1 + 0.2 × 100 = 21.
    EXPECT_DOUBLE_EQ(buf[1], 21.0);
    ASSERT_TRUE(maya->Read(1, seconds(-1), buf, 1)) << "before the first sample";
    EXPECT_EQ(buf[1], 1.0);
    EXPECT_FALSE(maya->Read(1, seconds(0.2), buf, 2)) << "more points than the channel holds";
    EXPECT_FALSE(maya->Read(0u, buf, 1)) << "a Maya cache is not read by frame";
    manager->Destroy();
    std::remove(pc2.c_str());
    std::remove(mc.c_str());
}

// A Maya cache written one file per sample, 250 ticks a frame: "cFrame1.mc" holds frame 1 (tick 250),
// "cFrame1Tick125.mc" the sample 125 ticks later. Files of other names beside them are not samples.
TEST(FbxCacheFiles, MayaCacheOfOneFilePerSample) {
    const std::string dir = ::testing::TempDir() + "fbxcachefiles" + std::to_string(getpid()) + "/";
    // An existing folder from an earlier run is accepted.
    ASSERT_TRUE(mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
    auto sample = [&](const std::string& name, uint32_t ticks, float x) {
        std::string body = "CACH", stim, ch = "MYCH", file;
        chunk(body, "VRSN", std::string("0.1\0", 4));
        putBe32(stim, ticks);
        chunk(body, "STIM", stim);
        // Start and end time are both the sample's tick, which matches the time its file name
        // gives: frame 1 is 250, frame 1 tick 125 is 375.
        chunk(body, "ETIM", stim);
        channelChunks(ch, "pShape", {x, 0.f, 0.f});
        std::string group;
        chunk(group, "FOR4", ch);
        body += group;
        chunk(file, "FOR4", body);
        std::ofstream(dir + name, std::ios::binary) << file;
    };
    sample("cFrame1.mc", 250, 1);
    sample("cFrame1Tick125.mc", 375, 3);
    sample("cFrame3.mc", 750, 7);
    sample("otherFrame2.mc", 500, 100);
    sample("cFrame2.txt", 500, 100);
    std::ofstream(dir + "c.xml") << "<?xml version=\"1.0\"?>\n<Autodesk_Cache_File>\n"
                                    "  <cacheType Type=\"OneFilePerFrame\" Format=\"mcc\"/>\n"
                                    "  <cacheTimePerFrame TimePerFrame=\"250\"/>\n</Autodesk_Cache_File>\n";
    FbxManager* manager = FbxManager::Create();
    FbxCache* cache = FbxCache::Create(manager, "files");
    cache->SetCacheFileName("c.xml", (dir + "c.xml").c_str());
    cache->SetCacheFileFormat(FbxCache::eMayaCache);
    int channel = -1;
    ASSERT_TRUE(cache->GetChannelIndex("pShape", channel));
    struct {
        double ticks, x;
    } reads[] = {{0, 1}, {250, 1}, {312.5, 2}, {375, 3}, {562.5, 5}, {750, 7}, {2000, 7}};
    for (auto& r : reads) {
        // Starting at -1 makes a read that leaves the buffer untouched fail the comparison.
        double p[3] = {-1, -1, -1};
        ASSERT_TRUE(cache->Read(channel, seconds(r.ticks / 6000), p, 1)) << r.ticks << " ticks";
        EXPECT_NEAR(p[0], r.x, 1e-6) << r.ticks << " ticks";
    }
    manager->Destroy();
    for (const char* name :
         {"cFrame1.mc", "cFrame1Tick125.mc", "cFrame3.mc", "otherFrame2.mc", "cFrame2.txt", "c.xml"})
        std::remove((dir + name).c_str());
    std::remove(dir.c_str());
}

} // namespace
