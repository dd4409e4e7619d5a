// What Maya, 3ds Max and MotionBuilder really write, in small documents written by hand: rotation
// settings that are off, segment scale compensation, key data printed as bit patterns, vertex caches
// beside the file, computed tangents, extrapolation, layer blending, and records other readers accept.
#include "fbx/FbxRecord.h"
#include "tests/fbx/FbxFixtures.h"
#include "tests/fbx/SceneInvariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace fbxtest;

namespace {

namespace fs = std::filesystem;

// Each test gets its own manager from SetUp; import creates its importers and scenes under it and
// does not destroy the scenes it returns, and TearDown destroys the manager after the test.
class FbxToolFiles : public ::testing::Test {
  protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }

    // Imports bytes (or a file when `path` is given); fails the test with the importer's text.
    FbxScene* import(const std::vector<char>& bytes, const std::string& path = "") {
        // A fresh importer is used for each call, so no status or settings carry over from one
        // import to the next.
        FbxImporter* importer = FbxImporter::Create(manager, "");
        // An empty path selects the memory import, and then `bytes` is the input; when a path is
        // given, `bytes` is ignored, which is why file imports pass {}.
        if (path.empty())
            importer->InitializeFromMemory(bytes.data(), bytes.size());
        else
            importer->Initialize(path.c_str());
        FbxScene* scene = FbxScene::Create(manager, "s");
        const bool ok = importer->Import(scene);
        // EXPECT rather than ASSERT, so execution goes on and the importer is destroyed even on
        // failure; the importer's error text is printed with the failure.
        EXPECT_TRUE(ok) << importer->GetStatus().GetErrorString();
        importer->Destroy();
        // On a failed import the caller gets nullptr, which each test then stops on with
        // ASSERT_TRUE.
        if (!ok)
            return nullptr;
        // The invariant check runs only on scenes that imported; a non-empty result fails the test
        // with the reported text.
        EXPECT_EQ(sceneInvariantError(scene), "");
        return scene;
    }
    // Builds a minimal text document: a header with the given FBXVersion, then Definitions,
    // Objects and Connections sections whose bodies are inserted verbatim, so callers must pass
    // balanced braces.
    FbxScene* text(int version, const std::string& definitions, const std::string& objects,
                   const std::string& connections = "") {
        const std::string doc = "FBXHeaderExtension:  {\n FBXVersion: " + std::to_string(version) +
                                "\n}\nDefinitions:  {\n" + definitions + "\n}\nObjects:  {\n" + objects +
                                "\n}\nConnections:  {\n" + connections + "\n}\n";
        return import(std::vector<char>(doc.begin(), doc.end()));
    }
    FbxManager* manager = nullptr;
};

// Linear search by exact, case-sensitive name over the scene's node list; returns the first match,
// or nullptr when none matches.
FbxNode* named(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetNodeCount(); ++i)
        if (std::strcmp(scene->GetNode(i)->GetName(), name) == 0)
            return scene->GetNode(i);
    return nullptr;
}

// Compares only the upper-left 3×3 block, so translations are never checked here; each element
// that differs by more than 1e-9 is reported with its row and column.
void expectLinearNear(const FbxAMatrix& a, const FbxAMatrix& b, const std::string& what) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.Get(r, c), b.Get(r, c), 1e-9) << what << " (" << r << ", " << c << ")";
}

// ------------------------------------------------------------------ properties

TEST_F(FbxToolFiles, TemplatePropertiesAreEachObjectsOwn) {
    // Two nodes take the template's values, one made by the node class and two it does not know;
    // writing them on one node leaves the other as the template had them.
    const std::string templ = "ObjectType: \"Model\" {\n PropertyTemplate: \"FbxNode\" {\n Properties70:  {\n"
                              "  P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n"
                              "  P: \"Custom\", \"double\", \"Number\", \"AU\",3\n"
                              "  P: \"Note\", \"KString\", \"\", \"\", \"from the template\"\n }\n }\n}";
    // Neither node has a Properties70 block of its own, so every value they hold must come from
    // the template above.
    const std::string nodes = "Model: 1, \"Model::A\", \"Null\" {\n}\nModel: 2, \"Model::B\", \"Null\" {\n}";
    // Both models are connected to object 0, the scene root.
    FbxScene* s = text(7500, templ, nodes, "C: \"OO\",1,0\nC: \"OO\",2,0");
    ASSERT_TRUE(s);
    FbxNode* a = named(s, "A");
    FbxNode* b = named(s, "B");
    ASSERT_TRUE(a && b);
    // Both nodes must end up with the same properties in the same order; the loop then checks that
    // each property belongs to its own node and not to a shared template object.
    ASSERT_EQ(a->GetPropertyCount(), b->GetPropertyCount());
    for (int i = 0; i < a->GetPropertyCount(); ++i) {
        EXPECT_STREQ(a->GetPropertyAt(i).GetName(), b->GetPropertyAt(i).GetName());
        EXPECT_EQ(a->GetPropertyAt(i).GetFbxObject(), a);
        EXPECT_EQ(b->GetPropertyAt(i).GetFbxObject(), b);
    }
    // "Custom" is not a property the node class makes itself, so its type, label and flags can
    // only have come from the template's P record.
    FbxProperty custom = a->FindProperty("Custom");
    ASSERT_TRUE(custom.IsValid());
    EXPECT_STREQ(custom.GetPropertyDataTypeName(), "double");
    EXPECT_EQ(custom.data()->label, "Number");
    EXPECT_EQ(custom.data()->flags, "AU");
    // These three writes go to A only; the checks below show B still reads the template's 3, its
    // note and its translation 1, 2, 3.
    custom.Set<double>(7);
    a->FindProperty("Note").Set<FbxString>(FbxString("written on A"));
    a->LclTranslation.Set(FbxDouble3(4, 5, 6));

    EXPECT_EQ(a->FindProperty("Custom").Get<double>(), 7.0);
    EXPECT_EQ(b->FindProperty("Custom").Get<double>(), 3.0);
    EXPECT_STREQ(b->FindProperty("Note").Get<FbxString>().Buffer(), "from the template");
    EXPECT_EQ(b->LclTranslation.Get(), FbxDouble3(1, 2, 3));
}

TEST_F(FbxToolFiles, PropertiesStayFoundInOrderAsAnObjectGrows) {
    FbxNode* node = FbxNode::Create(manager, "n");
    const int before = node->GetPropertyCount();
    // 300 extra properties, enough to check that lookup by name keeps working and keeps creation
    // order as the node's property list grows.
    for (int i = 0; i < 300; ++i) {
        std::string name = "p" + std::to_string(i); // the object keeps its own copy of the texts
        ASSERT_TRUE(node->CreateProperty(name.c_str(), "double", "", "U").Set<double>(i));
        // Scrambles the caller's buffer right after creation, so the later lookups of "pN" succeed
        // only if the node stored the characters themselves.
        name.assign(name.size(), '?');
    }
    ASSERT_EQ(node->GetPropertyCount(), before + 300);
    for (int i = 0; i < 300; ++i) {
        const std::string name = "p" + std::to_string(i);
        FbxProperty p = node->FindProperty(name.c_str());
        ASSERT_TRUE(p.IsValid()) << name;
        // The property found by name must be the very one at position before + i, so the added
        // properties stay in the order they were created.
        EXPECT_EQ(p.data(), node->GetPropertyAt(before + i).data());
        EXPECT_EQ(p.Get<double>(), i);
        EXPECT_EQ(node->CreateProperty(name.c_str(), "int").data(), p.data())
            << "an existing name is returned";
    }
    // The 300 repeated CreateProperty calls with existing names, each asking for a different type,
    // added nothing.
    EXPECT_EQ(node->GetPropertyCount(), before + 300);
    // With the second argument false the lookup ignores case and returns the stored name "p17";
    // the default lookup on the next line is case-sensitive and finds nothing.
    EXPECT_STREQ(node->FindProperty("P17", false).GetName(), "p17");
    EXPECT_FALSE(node->FindProperty("P17").IsValid());
    // Names run p0 to p299, so p300 was never created.
    EXPECT_FALSE(node->FindProperty("p300").IsValid());
    EXPECT_TRUE(node->FindProperty("Lcl Translation").IsValid());
}

// ------------------------------------------------------------------ transforms

TEST_F(FbxToolFiles, RotationOrderAndPreRotationCountOnlyWhileRotationActive) {
    // Rotation 0/90/45 in the order XZY with a pre-rotation: with RotationActive 0 the SDK turns in XYZ
    // order and leaves the pre-rotation out (element (0, 1) is then -0.7071); so it does when the
    // rotation space is kept for the rotation limits only.
    const std::string node = "Model: 1, \"Model::N\", \"Null\" {\n Properties70:  {\n"
                             "  P: \"RotationOrder\", \"enum\", \"\", \"\",1\n"
                             "  P: \"PreRotation\", \"Vector3D\", \"Vector\", \"\",0,0,30\n"
                             "  P: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0,90,45\n";
    // The template makes RotationActive 0 the default for every model that does not set it itself.
    const std::string templ = "ObjectType: \"Model\" {\n PropertyTemplate: \"FbxNode\" {\n Properties70:  {\n"
                              "  P: \"RotationActive\", \"bool\", \"\", \"\",0\n }\n }\n}";
    // The expected result whenever the rotation settings count: the pre-rotation of 30 degrees
    // about Z applied after the rotation in XZY order.
    const FbxAMatrix ordered =
        FbxEulerToMatrix(FbxVector4(0, 0, 30)) * FbxEulerToMatrix(FbxVector4(0, 90, 45), eEulerXZY);
    struct {
        const char* what;
        std::string definitions, own;
        FbxAMatrix expected;
    } cases[] = {
        {"off by the template", templ, "", FbxEulerToMatrix(FbxVector4(0, 90, 45))},
        {"on in the object", templ, "  P: \"RotationActive\", \"bool\", \"\", \"\",1\n", ordered},
        {"never mentioned", "", "", ordered},
        {"kept for the limits", templ,
         "  P: \"RotationActive\", \"bool\", \"\", \"\",1\n"
         "  P: \"RotationSpaceForLimitOnly\", \"bool\", \"\", \"\",1\n",
         FbxEulerToMatrix(FbxVector4(0, 90, 45))},
    };
    for (auto& c : cases) {
        // The node string leaves Properties70 and the Model record open; each case's own P records
        // go inside, and " }\n}" closes both.
        FbxScene* s = text(7500, c.definitions, node + c.own + " }\n}", "C: \"OO\",1,0");
        ASSERT_TRUE(s);
        // Only the linear part is compared, because the node has no translation to check.
        const FbxAMatrix g = named(s, "N")->EvaluateGlobalTransform();
        expectLinearNear(g, c.expected, c.what);
    }
    // Pins the value that the comment at the top of this test quotes for the XYZ matrix.
    EXPECT_NEAR(FbxEulerToMatrix(FbxVector4(0, 90, 45)).Get(0, 1), -0.70710678, 1e-8);
}

// A channel's FullWeights: Maya writes the full weight of each target, Blender a weight (percent) for
// each index of the channel's one shape, by which that point's offset counts.
TEST_F(FbxToolFiles, FullWeightsAreOnePerTargetOrOnePerShapePoint) {
    // A shape geometry that moves only points 0 and 1 of the triangle, three coordinates each;
    // point 2 is left out of Indexes.
    auto shape = [](int id, const char* offsets) {
        return " Geometry: " + std::to_string(id) + ", \"Geometry::S" + std::to_string(id) +
               "\", \"Shape\" {\n  Indexes: *2 {\n   a: 0,1\n  }\n  Vertices: *6 {\n   a: " + offsets +
               "\n  }\n }\n";
    };
    // A triangle of three points with blend shape deformer 2; the cases add channel 3 and shape
    // 10, and for in-between targets also shape 11.
    const std::string base =
        " Geometry: 1, \"Geometry::M\", \"Mesh\" {\n  Vertices: *9 {\n"
        "   a: 0,0,0, 1,0,0, 0,1,0\n  }\n  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n"
        " Deformer: 2, \"Deformer::B\", \"BlendShape\" {\n }\n";
    // DeformPercent 0 makes the channel contribute nothing, so the checks read the shapes' stored
    // points and not a deformed mesh; `count` must match the number of weights in `fullWeights`.
    auto channel = [](const char* fullWeights, int count) {
        return " Deformer: 3, \"SubDeformer::C\", \"BlendShapeChannel\" {\n  DeformPercent: 0\n"
               "  FullWeights: *" +
               std::to_string(count) + " {\n   a: " + fullWeights + "\n  }\n }\n";
    };
    // Blend shape 2 on mesh 1, channel 3 on the blend shape, shape 10 on the channel.
    const std::string links = "C: \"OO\",2,1\nC: \"OO\",3,2\nC: \"OO\",10,3\n";
    struct {
        const char* what;
        std::string objects, connections;
        std::vector<double> fullWeights;
        // In the Blender case, weights 25 and 100 leave one target with full weight 100, and point
        // 0's offset of 2 counts at 25 % (0.5) while point 1's offset of 4 counts fully.
        double moved[2][2]; // z offset of points 0 and 1 in each target
    } cases[] = {
        {"one per target (Maya)", base + channel("50", 1) + shape(10, "0,0,2, 0,0,4"), links, {50}, {{2, 4}}},
        {"one per shape point (Blender)",
         base + channel("25,100", 2) + shape(10, "0,0,2, 0,0,4"),
         links,
         {100},
         {{0.5, 4}}},
        {"in-between targets",
         base + channel("50,100", 2) + shape(10, "0,0,1, 0,0,1") + shape(11, "0,0,2, 0,0,2"),
         links + "C: \"OO\",11,3\n",
         {50, 100},
         {{1, 1}, {2, 2}}},
    };
    // Each case runs twice, so what the reader makes of the file must also survive our writer's
    // binary output.
    for (auto& c : cases)
        for (bool saved : {false, true}) { // as read, and as written by our writer and read again
            SCOPED_TRACE(std::string(c.what) + (saved ? ", saved" : ""));
            FbxScene* s = text(7400, "", c.objects, c.connections);
            ASSERT_TRUE(s);
            if (saved)
                s = import(FbxWriteBinary(s));
            ASSERT_TRUE(s);
            FbxBlendShapeChannel* ch = nullptr;
            // Keeps the last channel seen; each document holds exactly one.
            for (FbxObject* o : s->objects())
                ch = o->Is<FbxBlendShapeChannel>() ? static_cast<FbxBlendShapeChannel*>(o) : ch;
            ASSERT_TRUE(ch);
            ASSERT_EQ(ch->GetTargetShapeCount(), int(c.fullWeights.size()));
            for (int t = 0; t < ch->GetTargetShapeCount(); ++t) {
                EXPECT_EQ(ch->GetTargetShapeFullWeights()[t], c.fullWeights[size_t(t)]) << "target " << t;
                const FbxShape* target = ch->GetTargetShape(t);
                // A target holds all three mesh points even though its Indexes name only two; the
                // check on point 2 below expects offset 0 there.
                ASSERT_EQ(target->GetControlPointsCount(), 3);
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(target->GetControlPoints()[i][2], c.moved[t][i])
                        << "target " << t << " point " << i;
                EXPECT_EQ(target->GetControlPoints()[2][2], 0.0) << "target " << t;
            }
        }
}

TEST_F(FbxToolFiles, SegmentScaleCompensationTakesOffTheParentsScaleAlongItsAxes) {
    FbxScene* s = FbxScene::Create(manager, "s");
    FbxNode* parent = FbxNode::Create(s, "parent");
    s->GetRootNode()->AddChild(parent);
    parent->LclRotation.Set(FbxDouble3(0, 0, 90));
    parent->LclScaling.Set(FbxDouble3(2, 1, 1));
    FbxNode* child = FbxNode::Create(s, "child");
    parent->AddChild(child);
    // eInheritRrs is the inheritance the test name calls segment scale compensation: the parent's
    // scale reaches the child's position but not its axes.
    child->SetTransformationInheritType(FbxNode::eInheritRrs);
    child->LclTranslation.Set(FbxDouble3(1, 0, 0));
    child->LclRotation.Set(FbxDouble3(0, 90, 0));
    child->LclScaling.Set(FbxDouble3(1, 1, 3));
    // The parent's scale still moves the child (1 along its scaled X, turned onto Y), but the child's
    // own axes keep only the parent's rotation: no factor 2 along any of them.
    const FbxAMatrix g = child->EvaluateGlobalTransform();
    // Expected axes: the parent's rotation, then the child's rotation and the child's own scale,
    // with the parent's (2, 1, 1) left out.
    expectLinearNear(g,
                     FbxEulerToMatrix(FbxVector4(0, 0, 90)) * FbxEulerToMatrix(FbxVector4(0, 90, 0)) *
                         FbxScalingMatrix(FbxVector4(1, 1, 3)),
                     "Rrs");
    // The child's offset (1, 0, 0) is scaled by the parent's X factor 2 to (2, 0, 0) and then
    // turned 90 degrees about Z to (0, 2, 0).
    EXPECT_NEAR(g.GetT()[0], 0.0, 1e-12);
    EXPECT_NEAR(g.GetT()[1], 2.0, 1e-12);
}

// ------------------------------------------------------------------ curves

std::string curve(const std::string& flags, const std::string& data,
                  const std::string& times = "0,46186158000", const std::string& values = "0,10",
                  const std::string& extra = "") {
    // Key count is one more than the number of commas in `times`, so `times` must not be empty or
    // end in a comma.
    const size_t keys = std::count(times.begin(), times.end(), ',') + 1;
    const size_t groups = std::count(flags.begin(), flags.end(), ',') + 1;
    std::string refs;
    // Every flag group but the last covers one key and the last covers the rest: 3 keys in 2
    // groups give refs "1,2", 3 keys in 1 group give "3", and 3 in 3 give "1,1,1".
    for (size_t g = 0; g < groups; ++g)
        refs += (g ? "," : "") + std::to_string(g + 1 < groups ? 1 : keys - g);
    // The curve has id 9 and no connections, so onlyCurve finds it among the scene's objects and
    // not through a node; `data` must hold four numbers per flag group.
    return "AnimationCurve: 9, \"AnimCurve::\", \"\" {\n Default: 0\n KeyVer: 4009\n KeyTime: *" +
           std::to_string(keys) + " {\n a: " + times + "\n }\n KeyValueFloat: *" + std::to_string(keys) +
           " {\n a: " + values + "\n }\n KeyAttrFlags: *" + std::to_string(groups) + " {\n a: " + flags +
           "\n }\n KeyAttrDataFloat: *" + std::to_string(4 * groups) + " {\n a: " + data +
           "\n }\n KeyAttrRefCount: *" + std::to_string(groups) + " {\n a: " + refs + "\n }\n" + extra + "}";
}

// Returns the first animation curve in the scene's object list, or nullptr when there is none.
FbxAnimCurve* onlyCurve(FbxScene* s) {
    for (FbxObject* o : s->objects())
        if (o->Is<FbxAnimCurve>())
            return static_cast<FbxAnimCurve*>(o);
    return nullptr;
}

TEST_F(FbxToolFiles, TextKeyDataIsBitPatternsFrom7200AndNumbersBefore) {
    // Slopes 2.717 and -0.0, weights 0.3333/0.3333 packed: 218434821 as an integer, 4.099946e-31 as a float.
    const std::string cubicUser = std::to_string(
        FbxAnimCurveDef::eInterpolationCubic | FbxAnimCurveDef::eTangentUser | FbxAnimCurveDef::eWeightedAll);
    // From 7200 on, the reader takes each data slot as the integer bit pattern of a float.
    FbxScene* modern = text(7500, "", curve(cubicUser, "1076749140,-2147483648,218434821,0"));
    // Before 7200 the same slots are printed as decimal floats, the packed weights included.
    FbxScene* old = text(7100, "", curve(cubicUser, "2.717,-0,4.099946e-31,0"));
    ASSERT_TRUE(modern && old);
    for (FbxScene* s : {modern, old}) {
        const FbxAnimCurveKey& k = onlyCurve(s)->KeyGet(0);
        EXPECT_EQ(k.data[0], 2.717f);
        // -0.0 == 0.0 holds for any zero, so signbit is what shows the sign of the stored -0
        // survived.
        EXPECT_EQ(k.data[1], 0.0f);
        EXPECT_TRUE(std::signbit(k.data[1]));
        uint32_t packed;
        // Slot 2 is read back as its raw bits, because the packed weights appear as a tiny float
        // whose exact value is not compared.
        std::memcpy(&packed, &k.data[2], 4);
        EXPECT_EQ(packed, 218434821u);
    }
}

TEST_F(FbxToolFiles, AutomaticTangentsComeFromTheNeighbouringKeys) {
    // Keys 0, 4, 10 at 0, 1 and 3 seconds (then 0, 10, 0 and 0, 0, 10 for the clamps).
    const int cubicAuto = FbxAnimCurveDef::eInterpolationCubic | FbxAnimCurveDef::eTangentAuto;
    const int independent = cubicAuto | FbxAnimCurveDef::eTangentGenericTimeIndependent;
    // Key times 0, 1 and 3 seconds in file ticks, the middle one 46186158000.
    const std::string times = "0,46186158000,138558474000";
    // The left bias of the middle key sits in the first key's next-left slot, its right bias in its own
    // slot 0 (here 50 and -50 as float bit patterns).
    const std::string none = "0,0,0,0,0,0,0,0,0,0,0,0", bias = "0,-1035468800,0,0,1112014848,0,0,0,0,0,0,0";
    struct {
        const char* what;
        int flags;
        std::string values, data;
        float slope; // of the middle key, both sides
    } cases[] = {
        {"time independent", independent, "0,4,10", none, 10.f / 3},
        {"weighted by the key's place", cubicAuto, "0,4,10", none, 3.5f},
        {"bias 50 towards the right", independent, "0,4,10", bias, 19.f / 6},
        {"clamped beside an equal key", independent | FbxAnimCurveDef::eTangentGenericClamp, "0,0,10", none,
         0},
        {"progressive clamp at a peak", cubicAuto | 0x4000, "0,10,0", none, 0},
        {"progressive clamp keeps the left handle below the key", independent | 0x4000, "0,1,10", none, 3},
    };
    // Worked slopes: time independent is the chord between the neighbours, 10/3; weighted by place
    // is the mean of the chords 4 and 3, 3.5; bias 50 moves 10/3 halfway towards the right chord
    // 3, giving 19/6.
    for (auto& c : cases) {
        const std::string f = std::to_string(c.flags);
        // Three flag groups, so each key gets its own group with a reference count of 1.
        FbxScene* s = text(7500, "", curve(f + "," + f + "," + f, c.data, times, c.values));
        ASSERT_TRUE(s);
        FbxAnimCurve* a = onlyCurve(s);
        EXPECT_NEAR(a->KeyGetLeftDerivative(1), c.slope, 1e-5) << c.what;
        EXPECT_NEAR(a->KeyGetRightDerivative(1), c.slope, 1e-5) << c.what;
        // Only the 0, 4, 10 cases check the end keys, whose slopes are their one chord: 4 at the
        // start and 3 at the end.
        if (c.values == "0,4,10") {
            EXPECT_NEAR(a->KeyGetRightDerivative(0), 4.0, 1e-5) << c.what << ": one-sided at the start";
            EXPECT_NEAR(a->KeyGetLeftDerivative(2), 3.0, 1e-5) << c.what << ": one-sided at the end";
        }
    }
}

TEST_F(FbxToolFiles, CurvesGoOnOutsideTheirKeysAsTheirExtrapolationSays) {
    // Linear keys 0 at 0 s and 10 at 1 s.
    const std::string linear = std::to_string(FbxAnimCurveDef::eInterpolationLinear);
    struct {
        const char* pre;
        const char* post;
        double at, expected;
    } cases[] = {
        {"C", "R", 1.25, 2.5},   {"C", "A", 1.25, 12.5},  {"C", "M", 1.25, 7.5}, {"C", "K", 2.0, 20.0},
        {"A", "C", -0.25, -2.5}, {"K", "C", -1.0, -10.0}, {"C", "C", -1.0, 0.0}, {"M", "C", -0.25, 2.5},
    };
    // Worked values for the line from 0 to 10 over 1 s: R at 1.25 repeats to 2.5; A adds 10 per
    // cycle, giving 12.5; M mirrors 0.25 back to 7.5; K keeps slope 10, giving 20 at 2 s; before
    // the keys, C holds 0.
    for (auto& c : cases) {
        const std::string extra = std::string(" Pre-Extrapolation:  {\n  Type: ") + c.pre +
                                  "\n  Repetition: -1\n }\n Post-Extrapolation:  {\n  Type: " + c.post +
                                  "\n  Repetition: -1\n }\n";
        // The flag group of 0 is ignored here because linear keys have no slopes, and the
        // extrapolation records go inside the curve record before its closing brace.
        FbxScene* s = text(7500, "", curve(linear, "0,0,0,0", "0,46186158000", "0,10", extra));
        ASSERT_TRUE(s);
        EXPECT_NEAR(onlyCurve(s)->evaluateDouble(seconds(c.at)), c.expected, 1e-6)
            << c.pre << "/" << c.post << " at " << c.at;
    }
    // Counted repetitions: after one repetition the curve holds where it got to.
    const std::string counted = " Post-Extrapolation:  {\n  Type: A\n  Repetition: 1\n }\n";
    FbxScene* s = text(7500, "", curve(linear, "0,0,0,0", "0,46186158000", "0,10", counted));
    ASSERT_TRUE(s);
    // At 1.5 s the one repetition is half done: 10 + 5; at 7.5 s the repetition is over and the
    // curve holds its end value of 20.
    EXPECT_NEAR(onlyCurve(s)->evaluateDouble(seconds(1.5)), 15.0, 1e-6);
    EXPECT_NEAR(onlyCurve(s)->evaluateDouble(seconds(7.5)), 20.0, 1e-6);
}

TEST_F(FbxToolFiles, LayersBlendRotationsAsRotationsAndMultiplyAdditiveScale) {
    FbxScene* s = FbxScene::Create(manager, "s");
    FbxNode* n = FbxNode::Create(s, "n");
    s->GetRootNode()->AddChild(n);
    // addStack also makes the base layer as the stack's first member, which
    // GetMember<FbxAnimLayer>(0) picks up.
    FbxAnimStack* stack = addStack(s, "Take", 1.0);
    FbxAnimLayer* base = stack->GetMember<FbxAnimLayer>(0);
    FbxAnimLayer* extra = FbxAnimLayer::Create(s, "Extra");
    stack->AddMember(extra);
    // One constant key at 0 s, so every evaluation time gives the same value and only the blending
    // is under test.
    auto hold = [](FbxProperty p, FbxAnimLayer* layer, const char* channel, float v) {
        animate(p, layer, channel, {{0.0, v}}, FbxAnimCurveDef::eInterpolationConstant);
    };
    hold(n->LclRotation, base, "Z", 90.f);
    hold(n->LclRotation, extra, "X", 90.f);
    hold(n->LclScaling, base, "X", 2.f);
    hold(n->LclScaling, extra, "X", 3.f);
    extra->BlendMode.Set(FbxAnimLayer::eBlendAdditive);
    // Additive: the X turn is applied after the base Z turn, and the scales multiply, 2 × 3 = 6.
    const FbxAMatrix g = n->EvaluateGlobalTransform(seconds(0.5));
    expectLinearNear(g,
                     FbxEulerToMatrix(FbxVector4(0, 0, 90)) * FbxEulerToMatrix(FbxVector4(90, 0, 0)) *
                         FbxScalingMatrix(FbxVector4(6, 1, 1)),
                     "additive");
    // Half an overriding layer: half way along the shortest turn between the two rotations.
    extra->BlendMode.Set(FbxAnimLayer::eBlendOverride);
    extra->Weight.Set(50.0);
    FbxQuaternion q = FbxEulerToMatrix(FbxVector4(0, 0, 90)).GetQ(),
                  r = FbxEulerToMatrix(FbxVector4(90, 0, 0)).GetQ();
    // For two unit quaternions with a non-negative dot product, their normalized sum is the point
    // halfway along the shortest turn between them.
    FbxQuaternion half = q + r;
    half.Normalize();
    FbxAMatrix expected;
    expected.SetQ(half);
    // Compares the local rotation only, because scale is checked on its own below.
    expectLinearNear(FbxEulerToMatrix(n->EvaluateLocalRotation(seconds(0.5))), expected, "override by half");
    // Multiplied scale moves by equal factors: half way from 2 to 3 is the square root of 6; with half an
    // additive layer, 2 times the square root of 3. A mirrored scale has no such way and moves evenly.
    EXPECT_NEAR(n->EvaluateLocalScaling(seconds(0.5))[0], std::sqrt(6.0), 1e-9);
    extra->BlendMode.Set(FbxAnimLayer::eBlendAdditive);
    // Half an additive factor 3 multiplies the base 2 by 3^0.5.
    EXPECT_NEAR(n->EvaluateLocalScaling(seconds(0.5))[0], 2 * std::sqrt(3.0), 1e-9);
    extra->BlendMode.Set(FbxAnimLayer::eBlendOverride);
    // With a base of -2 the factors change sign, so the blend goes evenly instead: halfway from -2
    // to 3 is 0.5.
    n->LclScaling.GetCurve(base, "X")->KeySetValue(0, -2.f);
    EXPECT_NEAR(n->EvaluateLocalScaling(seconds(0.5))[0], 0.5, 1e-9);
}

TEST(FbxMathEuler, AnglesOfAMatrixInEveryOrder) {
    // kMiddle below is indexed by the enum value, so this loop depends on the six orders numbering
    // 0 to 5 in the order XYZ, XZY, YZX, YXZ, ZXY, ZYX.
    for (int o = eEulerXYZ; o <= eEulerZYX; ++o) {
        const auto order = static_cast<EFbxRotationOrder>(o);
        for (FbxVector4 angles : {FbxVector4(20, -35, 150), FbxVector4(-170, 80, 5), FbxVector4(0, 0, 0)}) {
            const FbxAMatrix m = FbxEulerToMatrix(angles, order);
            // Matrices are compared rather than angles, since one rotation can come back as a
            // different but equal set of angles.
            expectLinearNear(FbxEulerToMatrix(FbxMatrixToEuler(m, order), order), m,
                             "order " + std::to_string(o));
        }
        // Gimbal lock: the middle axis at 90 degrees.
        static const int kMiddle[6] = {1, 2, 2, 0, 0, 1};
        FbxVector4 locked(30, 40, 50);
        locked[kMiddle[o]] = 90;
        const FbxAMatrix m = FbxEulerToMatrix(locked, order);
        expectLinearNear(FbxEulerToMatrix(FbxMatrixToEuler(m, order), order), m,
                         "locked " + std::to_string(o));
    }
}

// ------------------------------------------------------------------ vertex caches

void be(std::string& s, uint64_t v, int bytes) {
    // Appends the low `bytes` bytes of v, most significant first; higher bytes are dropped.
    for (int i = bytes - 1; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A chunk of a 64-bit Maya cache: tag, 4 bytes of padding, 8-byte size, body padded to 8 bytes.
void chunk8(std::string& s, const char* tag, const std::string& body) {
    s += tag;
    s.append(4, '\0');
    be(s, body.size(), 8);
    s += body;
    // Pads to the next multiple of 8: a 4-byte body gets 4 zero bytes, an 8-byte body none.
    s.append((8 - body.size() % 8) % 8, '\0');
}

TEST_F(FbxToolFiles, VertexCachesBesideTheFileWithWindowsPathsAndWideChunks) {
    // The process id keeps parallel runs from sharing one folder.
    const fs::path dir = fs::path(::testing::TempDir()) / ("toolcache" + std::to_string(getpid()));
    fs::create_directories(dir / "caches");
    {
        // Frames 40, 42, 44 of the scene: start frame 40, one sample every 2 frames.
        std::ofstream f(dir / "caches" / "box.pc2", std::ios::binary);
        // Eleven signature characters plus the embedded NUL make 12 bytes; the literal's own
        // terminator is not written.
        f.write("POINTCACHE2\0", 12);
        const int32_t version = 1, points = 1, samples = 3;
        const float start = 40, rate = 2;
        // Header fields and samples are written in native byte order, unlike the big-endian Maya
        // cache below.
        f.write(reinterpret_cast<const char*>(&version), 4).write(reinterpret_cast<const char*>(&points), 4);
        f.write(reinterpret_cast<const char*>(&start), 4).write(reinterpret_cast<const char*>(&rate), 4);
        f.write(reinterpret_cast<const char*>(&samples), 4);
        // Three samples of one point's x, y, z: all 1, then all 2, then all 3.
        for (float v : {1.f, 1.f, 1.f, 2.f, 2.f, 2.f, 3.f, 3.f, 3.f})
            f.write(reinterpret_cast<const char*>(&v), 4);
    }
    {
        // Two samples (at 0 and 1 s, 6000 ticks a second) of channel "pShape": one point each.
        std::string body = "CACH";
        std::string version = "0.1";
        version.push_back('\0');
        chunk8(body, "VRSN", version);
        for (int t = 0; t < 2; ++t) {
            std::string ch = "MYCH", time, size, data;
            // Time in ticks, 6000 a second, so the second sample sits at 1 s.
            be(time, uint32_t(t * 6000), 4);
            chunk8(ch, "TIME", time);
            chunk8(ch, "CHNM", std::string("pShape") + '\0');
            be(size, 1, 4);
            chunk8(ch, "SIZE", size);
            // Sample t holds 5 + t, 6 + t, 7 + t, each float written as big-endian bits.
            for (float v : {5.f + t, 6.f + t, 7.f + t}) {
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                be(data, bits, 4);
            }
            chunk8(ch, "FVCA", data);
            // A group header has the same layout as chunk8's but gets no padding; its size is
            // already a multiple of 8, since each chunk inside is padded.
            body += "FOR8";
            body.append(4, '\0');
            be(body, ch.size(), 8);
            body += ch;
        }
        // The outer group's size counts the body, including its leading "CACH".
        std::string file = "FOR8";
        file.append(4, '\0');
        be(file, body.size(), 8);
        std::ofstream(dir / "caches" / "shape.mcx", std::ios::binary) << file + body;
        std::ofstream(dir / "caches" / "shape.xml") << "<Autodesk_Cache_File/>\n";
    }
    // The box cache can only be found by resolving its relative name, with backslashes, against
    // the scene file's folder; the shape cache's relative name leads nowhere, so it must be found
    // through its absolute name, the real folder.
    const std::string doc =
        "FBXHeaderExtension:  {\n FBXVersion: 7500\n}\nObjects:  {\n"
        " Cache: 1, \"Cache::box\", \"\" {\n  Properties70:  {\n"
        "   P: \"CacheFileName\", \"KString\", \"\", \"\", \"caches\\box.pc2\"\n"
        "   P: \"CacheAbsoluteFileName\", \"KString\", \"\", \"\", \"D:\\work\\caches\\box.pc2\"\n"
        "   P: \"CacheFileType\", \"enum\", \"\", \"\",1\n  }\n }\n"
        " Cache: 2, \"Cache::shape\", \"\" {\n  Properties70:  {\n"
        "   P: \"CacheFileName\", \"KString\", \"\", \"\", \"elsewhere\\shape.xml\"\n"
        "   P: \"CacheAbsoluteFileName\", \"KString\", \"\", \"\", \"" +
        (dir / "caches").string() +
        "/shape.xml\"\n   P: \"CacheFileType\", \"enum\", \"\", \"\",2\n  }\n }\n}\n";
    std::ofstream(dir / "scene.fbx") << doc;
    // Imported by path rather than from memory, so there is a file location for relative cache
    // names to be resolved against.
    FbxScene* s = import({}, (dir / "scene.fbx").string());
    ASSERT_TRUE(s);
    FbxCache *box = nullptr, *shape = nullptr;
    for (FbxObject* o : s->objects())
        if (o->Is<FbxCache>())
            (std::strcmp(o->GetName(), "box") == 0 ? box : shape) = static_cast<FbxCache*>(o);
    ASSERT_TRUE(box && shape);
    double p[3];
    struct {
        unsigned frame;
        double x;
    } frames[] = {{40, 1}, {42, 2}, {44, 3}, {43, 3}, {0, 1}, {39, 1}, {46, 3}, {1000, 3}};
    for (auto& f : frames) { // frames outside the samples hold the first or the last one
        // The -1 written first shows that Read really filled p[0].
        p[0] = -1;
        EXPECT_TRUE(box->Read(f.frame, p, 1)) << "frame " << f.frame;
        EXPECT_EQ(p[0], f.x) << "frame " << f.frame;
    }
    int channel = -1;
    ASSERT_TRUE(shape->GetChannelIndex("pShape", channel));
    // At 1 s the second sample is read: 6, 7, 8.
    ASSERT_TRUE(shape->Read(channel, seconds(1.0), p, 1));
    EXPECT_EQ(p[0], 6.0);
    EXPECT_EQ(p[2], 8.0);
    // Reached only when every ASSERT above passes; an earlier failure leaves the folder in place.
    fs::remove_all(dir);
}

// Maya writes a cache deformer's channel name and nothing else; what it leaves out comes from the
// deformer's own template (the class's among the family's) or, without one, the class's defaults.
TEST_F(FbxToolFiles, CacheDeformersTakeTheirTemplateOrTheClassDefaults) {
    auto deformerTemplate = [](const std::string& cls, const std::string& property) {
        return " PropertyTemplate: \"" + cls + "\" {\n  Properties70:  {\n   " + property + "\n  }\n }\n";
    };
    const std::string inactive = "P: \"Active\", \"bool\", \"\", \"\",0";
    // A template of another deformer class is placed ahead of the cache deformer's, so the reader
    // must pick the template of the class it creates.
    const std::string skinTemplate = deformerTemplate("FbxSkin", "P: \"Link_DeformAcuracy\", \"double\", "
                                                                 "\"Number\", \"\",50");
    struct {
        const char* what;
        std::string templates, own;
        bool active;
        const char* cacheSet;
        int channelType;
    } cases[] = {
        {"no template", "", "", true, "FbxCacheExport", FbxVertexCacheDeformer::ePositions},
        {"the template's", deformerTemplate("FbxVertexCacheDeformer", inactive), "", false, "FbxCacheExport",
         FbxVertexCacheDeformer::ePositions},
        {"the class's template after another class's",
         skinTemplate + deformerTemplate("FbxVertexCacheDeformer", inactive), "", false, "FbxCacheExport",
         FbxVertexCacheDeformer::ePositions},
        {"the object's own", deformerTemplate("FbxVertexCacheDeformer", inactive),
         "   P: \"Active\", \"bool\", \"\", \"\",1\n   P: \"CacheSet\", \"KString\", \"\", \"\", \"Box\"\n"
         "   P: \"ChannelType\", \"enum\", \"\", \"\",1\n",
         true, "Box", FbxVertexCacheDeformer::eNormals},
    };
    for (auto& c : cases) {
        // Without templates the Definitions section is left empty.
        const std::string definitions =
            c.templates.empty() ? "" : "ObjectType: \"Deformer\" {\n" + c.templates + "}";
        // The deformer names only its channel unless the case adds its own P records; with no
        // template the expected values are the class defaults: active, set "FbxCacheExport",
        // positions.
        FbxScene* s = text(7500, definitions,
                           "Deformer: 1, \"Deformer::pCubeShape1\", \"VertexCacheDeformer\" {\n"
                           " Version: 100\n Properties70:  {\n"
                           "   P: \"ChannelName\", \"KString\", \"\", \"\", \"pCubeShape1\"\n" +
                               c.own + " }\n}");
        ASSERT_TRUE(s) << c.what;
        FbxVertexCacheDeformer* deformer = nullptr;
        for (FbxObject* o : s->objects())
            if (o->Is<FbxVertexCacheDeformer>())
                deformer = static_cast<FbxVertexCacheDeformer*>(o);
        ASSERT_TRUE(deformer) << c.what;
        EXPECT_EQ(deformer->Active.Get(), c.active) << c.what;
        EXPECT_EQ(deformer->Channel.Get(), "pCubeShape1") << c.what;
        EXPECT_EQ(deformer->CacheSet.Get(), c.cacheSet) << c.what;
        EXPECT_EQ(deformer->Type.Get(), c.channelType) << c.what;
    }
}

// ------------------------------------------------------------------ records other readers accept

TEST_F(FbxToolFiles, TextQuirksTheToolsWrite) {
    // Vertices spread over two lines with a ';' comment holding a brace and a whole comment line
    // between them, empty UV arrays, and a name with &quot; entities.
    const std::string mesh = "Geometry: 1, \"Geometry::G\", \"Mesh\" {\n"
                             " Vertices: *9 { a: 0,0,0, ; a comment with a } brace\n"
                             "; a comment line\n 1,0,0,0,1,0 }\n PolygonVertexIndex: *3 { a: 0,1,-3 }\n"
                             " LayerElementUV: 0 {\n  MappingInformationType: \"ByPolygonVertex\"\n"
                             "  ReferenceInformationType: \"IndexToDirect\"\n  UV: *0 {\n  a: \n  }\n"
                             "  UVIndex: *0 {\n  a: \n  }\n }\n}\n"
                             "Model: 2, \"Model::say &quot;hi&quot;\", \"Mesh\" {\n}";
    // Mesh 1 is attached to model 2, and the model to the root.
    FbxScene* s = text(7500, "", mesh, "C: \"OO\",1,2\nC: \"OO\",2,0");
    ASSERT_TRUE(s);
    // The entities in the name must be decoded to plain quotes.
    FbxNode* n = named(s, "say \"hi\"");
    ASSERT_TRUE(n && n->GetMesh());
    EXPECT_EQ(n->GetMesh()->GetControlPointsCount(), 3);
    // Point 2 is (0, 1, 0) and comes from the line after the comment, so reading went on past both
    // comments.
    EXPECT_EQ(n->GetMesh()->GetControlPointAt(2)[1], 1.0);
    EXPECT_EQ(n->GetMesh()->GetElementUVCount(), 0) << "the empty UV set is dropped";
}

TEST_F(FbxToolFiles, BinaryQuirksTheToolsWrite) {
    // A record without nested records whose end offset is 0 (Maya 2019), and a one-byte value of
    // type Z (Maya audio clips).
    FbxBinaryWriter w(7400);
    w.begin("Objects");
    w.begin("Model");
    w.i64(5);
    // The test expects a node named "Lone", so the reader must stop the name at the "\0\1" pair.
    w.str(std::string("Lone\0\1Model", 11));
    w.str("Null");
    w.end();
    w.end();
    w.begin("Audio");
    w.b(true);
    w.end();
    w.begin("Connections");
    w.begin("C");
    w.str("OO");
    w.i64(5);
    w.i64(0);
    w.end();
    w.end();
    std::vector<char> bytes = w.finish();
    // The name-length byte 5 followed by "Model"; the record's end offset lies 12 bytes before
    // that length byte.
    const char model[] = "\x05Model";
    auto at = std::search(bytes.begin(), bytes.end(), model, model + 6);
    ASSERT_NE(at, bytes.end());
    std::memset(&*at - 12, 0, 4); // the Model record's end offset
    // The literal is split in two so that 'A' is not taken into the \x05 escape; the 'C' after the
    // name is the type code of the bool written above, which is then replaced by 'Z'.
    const char audio[] = "\x05"
                         "AudioC";
    auto flag = std::search(bytes.begin(), bytes.end(), audio, audio + 7);
    ASSERT_NE(flag, bytes.end());
    *(flag + 6) = 'Z';
    // Both altered records must import without error.
    FbxScene* s = import(bytes);
    ASSERT_TRUE(s);
    EXPECT_TRUE(named(s, "Lone"));
}

} // namespace
