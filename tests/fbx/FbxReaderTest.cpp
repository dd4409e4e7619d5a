// The container readers: binary 7.4 and 7.5 records, every value type, raw and compressed arrays,
// ASCII files; and failures that must end in a clear import error.
#include "fbx/FbxNumberText.h"
#include "fbx/FbxRecord.h"
#include "tests/fbx/FbxFixtures.h"
#include "tests/fbx/SceneInvariants.h"
#include "tests/support/Fifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace fbxtest;

namespace {

// Takes the bytes by value and moves them into the tree. FbxParse's FbxFormatError is not caught
// here, so a test that feeds bad bytes through this helper fails with that exception.
FbxDocumentTree parse(std::vector<char> bytes) {
    FbxDocumentTree t;
    t.bytes = std::move(bytes);
    FbxParse(t);
    return t;
}

// Imports bytes; returns the error text ("" on success).
std::string importError(const std::vector<char>& bytes, FbxManager* manager, FbxScene** out = nullptr) {
    // Every object is made in the caller's manager, and the scene is made before the import
    // whatever the outcome, so *out is set even on failure. An import that succeeds must also pass
    // sceneInvariantError. A failing one returns the importer's status text, which the tests
    // search for a fragment.
    FbxImporter* imp = FbxImporter::Create(manager, "");
    imp->InitializeFromMemory(bytes.data(), bytes.size());
    FbxScene* scene = FbxScene::Create(manager, "s");
    bool ok = imp->Import(scene);
    std::string text = ok ? "" : imp->GetStatus().GetErrorString();
    if (ok) {
        EXPECT_EQ(sceneInvariantError(scene), "");
    }
    imp->Destroy();
    if (out)
        *out = scene;
    return text;
}

// Gives each test a fresh manager, destroyed in TearDown. Scenes handed out by importError live in
// it and stay usable until then.
class FbxReader : public ::testing::Test {
  protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
};

// Runs once with 7400 records and once with 7500 (64-bit headers). Each value is read back at the
// index it was written at: eight scalars, strings and raw values, then four arrays, twelve in all.
TEST_F(FbxReader, EveryValueTypeInBothRecordWidths) {
    for (int version : {7400, 7500}) {
        FbxBinaryWriter w(version);
        w.begin("Values");
        w.i16(-7);
        w.b(true);
        w.i32(-123456);
        w.f32(1.5f);
        w.f64(-2.25);
        w.i64(-(int64_t(1) << 40));
        // The string holds a NUL and a 0x01 byte, so it reads back whole only if the reader uses
        // the stored length rather than a terminator.
        w.str(std::string("a\0\1b", 4));
        w.raw(std::string("\xff\x00\x10", 3));
        std::vector<double> big(100);
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<double>(i) * 0.5;
        // 100 doubles are 800 bytes, over the writer's 128-byte threshold, so this array is
        // deflated (encoding 1 checked below). The two floats are 8 bytes and stay raw.
        w.arr(big);                          // compressed (more than 128 bytes)
        w.arr(std::vector<float>{1.f, 2.f}); // raw
        w.arr(std::vector<int>{-1, 2, -3});
        w.arr(std::vector<int64_t>{int64_t(1) << 50});
        w.begin("Child");
        w.end();
        w.end();
        FbxDocumentTree t = parse(w.finish());
        ASSERT_EQ(t.version, version);
        ASSERT_EQ(t.root.children.size(), 1u);
        const FbxRecord& r = t.root.children[0];
        ASSERT_EQ(r.values.size(), 12u);
        EXPECT_EQ(r.values[0].asInt(), -7);
        EXPECT_EQ(r.values[1].asInt(), 1);
        EXPECT_EQ(r.values[2].asInt(), -123456);
        // 1.5 and -2.25 are exact in binary, so exact equality is a fair test here.
        EXPECT_EQ(r.values[3].asDouble(), 1.5);
        EXPECT_EQ(r.values[4].asDouble(), -2.25);
        EXPECT_EQ(r.values[5].asInt(), -(int64_t(1) << 40));
        EXPECT_EQ(r.values[6].asString(), std::string("a\0\1b", 4));
        EXPECT_EQ(r.values[7].type, 'R');
        EXPECT_EQ(r.values[7].size, 3u);
        EXPECT_EQ(r.values[8].encoding, 1u);
        std::vector<double> d;
        FbxReadArray(r.values[8], d);
        EXPECT_EQ(d, big);
        std::vector<double> f;
        // The float array is read into doubles, so FbxReadArray converts element types as it
        // decodes.
        FbxReadArray(r.values[9], f);
        EXPECT_EQ(f, (std::vector<double>{1, 2}));
        std::vector<int> i;
        FbxReadArray(r.values[10], i);
        EXPECT_EQ(i, (std::vector<int>{-1, 2, -3}));
        std::vector<int64_t> l;
        FbxReadArray(r.values[11], l);
        EXPECT_EQ(l[0], int64_t(1) << 50);
        ASSERT_EQ(r.children.size(), 1u);
        EXPECT_EQ(r.children[0].name, "Child");
    }
}

TEST_F(FbxReader, ByteAndBoolArrays) {
    // 'b' and 'c' arrays are not written by our writer: assemble one record by hand (7400 layout).
    std::vector<char> f(27, 0);
    // 23 magic bytes, then the little-endian version at byte 23, make a 27-byte header.
    std::memcpy(f.data(), "Kaydara FBX Binary  \0\x1a\0", 23);
    uint32_t version = 7400;
    std::memcpy(&f[23], &version, 4);
    std::vector<char> props;
    // Each value is a type code, a 12-byte header (count 3, encoding 0 = raw, byte length 3), then
    // three one-byte elements: 16 bytes each, 32 for both.
    for (char code : {'b', 'c'}) {
        props.push_back(code);
        uint32_t hdr[3] = {3, 0, 3};
        props.insert(props.end(), reinterpret_cast<char*>(hdr), reinterpret_cast<char*>(hdr) + 12);
        props.insert(props.end(), {1, 0, 5});
    }
    // End offset = 27 header bytes + 13 (the 12-byte record header and the name-length byte) + 1
    // name byte + 32 value bytes = 73, just past the values, since X has no children.
    uint32_t end = static_cast<uint32_t>(f.size() + 13 + 1 + props.size());
    uint32_t head[3] = {end, 2, static_cast<uint32_t>(props.size())};
    f.insert(f.end(), reinterpret_cast<char*>(head), reinterpret_cast<char*>(head) + 12);
    f.push_back(1);
    f.push_back('X');
    f.insert(f.end(), props.begin(), props.end());
    // Thirteen zero bytes form the 7400-width empty record that ends the document.
    f.resize(f.size() + 13, 0);
    FbxDocumentTree t = parse(f);
    std::vector<int> b, c;
    FbxReadArray(t.root.children[0].values[0], b);
    FbxReadArray(t.root.children[0].values[1], c);
    EXPECT_EQ(b, (std::vector<int>{1, 0, 5}));
    EXPECT_EQ(c, b);
}

// The store hands out blocks that double from 16 KB to 1 MB, and lists above 256 KB get a block of
// their own: lists just below, at and above each of those sizes, after a short one that leaves the
// current block nearly full, each kept whole beside the others.
TEST(FbxRecordStore, ListsAroundEveryBlockSizeAreKeptWhole) {
    // Seven block sizes from 16 KB to 1 MB, each tried one value below, at, and one above its size
    // in FbxValues: 21 list lengths.
    std::vector<size_t> sizes;
    for (size_t block = size_t(16) << 10; block <= size_t(1) << 20; block *= 2)
        for (size_t n : {block / sizeof(FbxValue) - 1, block / sizeof(FbxValue), block / sizeof(FbxValue) + 1})
            sizes.push_back(n);
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        FbxRecordStore store;
        std::vector<FbxList<FbxValue>> lists;
        // Lengths 1, n, n, 1, n. The one-value lists leave a block nearly full before the next
        // long list must be placed.
        for (size_t count : {size_t(1), n, n, size_t(1), n}) {
            std::vector<FbxValue> values(count);
            for (size_t i = 0; i < count; ++i)
                values[i].i = static_cast<int64_t>(lists.size() << 32 | i);
            lists.push_back(store.keep(values));
        }
        // Checked only after every list is kept, so a later keep that overwrote or moved an
        // earlier list shows up here.
        for (size_t l = 0; l < lists.size(); ++l)
            for (size_t i = 0; i < lists[l].size(); ++i)
                ASSERT_EQ(lists[l][i].i, static_cast<int64_t>(l << 32 | i)) << "list " << l << " value " << i;
    }
}

// The same skinned scene is imported from 32-bit and 64-bit record headers. Matrices are compared
// exactly, node by node at the same index, so both imports must build the same nodes in the same
// order.
TEST_F(FbxReader, WideRecordsImportLikeNarrowOnes) {
    FbxScene* s = skinnedScene(manager);
    FbxScene *a = nullptr, *b = nullptr;
    ASSERT_EQ(importError(FbxWriteBinary(s, 7400), manager, &a), "");
    ASSERT_EQ(importError(FbxWriteBinary(s, 7500), manager, &b), "");
    ASSERT_EQ(a->GetNodeCount(), b->GetNodeCount());
    for (int i = 0; i < a->GetNodeCount(); ++i) {
        FbxAMatrix x = a->GetNode(i)->EvaluateGlobalTransform(seconds(0.7));
        FbxAMatrix y = b->GetNode(i)->EvaluateGlobalTransform(seconds(0.7));
        EXPECT_TRUE(x == y) << a->GetNode(i)->GetName();
    }
}

// A hand-written 7.4 text document. It has comment lines (one inside Connections), an array split
// over two lines that ends in 1.#INF, a UV layer, and a cubic animation curve on the model's X
// translation.
const char* kAscii = R"(; FBX 7.4.0 project file
; comment line
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",2
		P: "FrontAxis", "int", "Integer", "",1
		P: "FrontAxisSign", "int", "Integer", "",-1
		P: "UnitScaleFactor", "double", "Number", "",100
	}
}
Objects:  {
	Geometry: 10, "Geometry::Tri", "Mesh" {
		Vertices: *9 {
			a: 0,0,0,1,0,0,
			0,1,1.#INF
		}
		PolygonVertexIndex: *3 {
			a: 0,1,-3
		}
		LayerElementUV: 0 {
			Version: 101
			Name: "map1"
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "IndexToDirect"
			UV: *4 {
				a: 0.5,0.25,1,1
			}
			UVIndex: *3 {
				a: 0,1,0
			}
		}
	}
	Model: 20, "Model::Tri", "Mesh" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",1,2,3
		}
		Shading: T
		Culling: "CullingOff"
	}
	Material: 30, "Material::Red", "" {
		ShadingModel: "lambert"
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",1,0,0
		}
	}
	AnimationStack: 40, "AnimStack::Take", "" {
	}
	AnimationLayer: 41, "AnimLayer::Base", "" {
	}
	AnimationCurveNode: 42, "AnimCurveNode::T", "" {
		Properties70:  {
			P: "d|X", "Number", "", "A",1
		}
	}
	AnimationCurve: 43, "AnimCurve::", "" {
		Default: 0
		KeyVer: 4008
		KeyTime: *2 {
			a: 0,46186158000
		}
		KeyValueFloat: *2 {
			a: 1,5
		}
		KeyAttrFlags: *1 {
			a: 24840
		}
		KeyAttrDataFloat: *4 {
			a: 0,0,218434821,0
		}
		KeyAttrRefCount: *1 {
			a: 2
		}
	}
}
Connections:  {
	;Model::Tri, Model::RootNode
	C: "OO",20,0
	C: "OO",10,20
	C: "OO",30,20
	C: "OO",41,40
	C: "OO",42,41
	C: "OP",42,20, "Lcl Translation"
	C: "OP",43,42, "d|X"
}
)";

// Unit and axis settings come from the GlobalSettings Properties70 rows: UnitScaleFactor 100, and
// UpAxis 2 with the front-axis rows giving MayaZUp.
TEST_F(FbxReader, AsciiDocument) {
    FbxScene* s = nullptr;
    ASSERT_EQ(importError(std::vector<char>(kAscii, kAscii + std::strlen(kAscii)), manager, &s), "");
    EXPECT_EQ(s->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 100.0);
    int up = 0;
    EXPECT_EQ(s->GetGlobalSettings().GetAxisSystem().GetUpVector(up), FbxAxisSystem::eZAxis);
    EXPECT_TRUE(s->GetGlobalSettings().GetAxisSystem() == FbxAxisSystem::MayaZUp);
    FbxNode* n = s->GetRootNode()->GetChild(0);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->GetName(), "Tri");
    FbxMesh* m = n->GetMesh();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetPolygonCount(), 1);
    // The ninth vertex value, the third point's z, was written as 1.#INF.
    EXPECT_TRUE(std::isinf(m->GetControlPoints()[2][2]));
    FbxVector2 uv;
    bool unmapped = true;
    // Polygon 0, vertex 1 has UVIndex 1. The UV array pairs into (0.5, 0.25) and (1, 1), so the UV
    // is (1, 1) and uv[0] is 1.
    ASSERT_TRUE(m->GetPolygonVertexUV(0, 1, "map1", uv, unmapped));
    EXPECT_FALSE(unmapped);
    EXPECT_EQ(uv[0], 1.0);
    ASSERT_EQ(n->GetMaterialCount(), 1);
    // The material's ShadingModel is "lambert", so it must not come in as a Phong surface.
    EXPECT_FALSE(n->GetMaterial(0)->Is<FbxSurfacePhong>());
    // The cubic key's packed weights arrive as the integer of their bit pattern: default weights,
    // so the curve is the plain Hermite between 1 and 5 with flat tangents.
    EXPECT_NEAR(n->EvaluateLocalTranslation(seconds(0.5))[0], 3.0, 1e-6);
    // Only d|X is animated, so Y keeps its static Lcl Translation of 2.
    EXPECT_EQ(n->EvaluateLocalTranslation(seconds(0.5))[1], 2.0);
}

// Text numbers take a fast path; every form, plain or odd, must come out as strtod and strtoll give it.
TEST_F(FbxReader, AsciiNumbersReadBitForBitAsTheCLibraryReadsThem) {
    // Covers signs, a missing integer or fraction part, bare or half-written exponents, trailing
    // junk, hex floats, inf/nan words, leading space, overflow, underflow, denormals, a
    // halfway-rounding case, and 64-bit integer overflow.
    const char* cases[] = {"0.1", "-0.0", ".5", "5.", "1e5", "1E-7", "1e", "1e+", "-", "+", ".", "-.", "+1", "+-1",
                           "1-2", "1..2", "12abc", "0x1p3", "inf", "-nan", " 1.5", "1.#INF", "1e400", "-1e-400",
                           "4.9e-324", "2.4703282292062327e-324", "1.7976931348623159e308",
                           "1.00000000000000011102230246251565404236316680908203125", "123456789012345678",
                           "9223372036854775807", "9223372036854775808", "-9223372036854775809", "00012"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const char* e = c + std::strlen(c);
        char* stop = nullptr;
        const double want = std::strtod(c, &stop);
        double got = 0;
        // readReal must report success exactly when strtod consumes at least one character.
        EXPECT_EQ(fbx::recordio::readReal(c, e, got), stop != c);
        // Compared as bits, so -0.0 must keep its sign, and a NaN result (never equal to itself)
        // is still compared.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
        // strtoll saturates on overflow, so 9223372036854775808 must give INT64_MAX and
        // -9223372036854775809 INT64_MIN from readInteger too.
        EXPECT_EQ(fbx::recordio::readInteger(c, e), std::strtoll(c, nullptr, 10));
    }
}

struct BadCase {
    const char* name;
    std::string text; // an ASCII document, or empty for the raw bytes below
    std::vector<char> bytes;
    const char* expect; // a piece of the error text
};

// Wraps object records in a minimal 7400 header and an Objects scope.
std::vector<char> asciiBytes(const std::string& objects) {
    std::string s = "FBXHeaderExtension:  {\n FBXVersion: 7400\n}\nObjects:  {\n" + objects + "\n}\n";
    return std::vector<char>(s.begin(), s.end());
}

// A chain root - A - B - C, C listed first, with properties for C and for B.
std::vector<char> hierarchyBytes(const std::string& cProperty, const std::string& bProperty) {
    // Every model also gets Lcl Rotation 10,20,30, so the property given for C or B is the only
    // difference between cases.
    auto model = [](const char* id, const char* name, const std::string& property) {
        return std::string("Model: ") + id + ", \"Model::" + name + "\", \"Null\" {\n Properties70: {\n  " +
               property + "\n  P: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",10,20,30\n }\n}\n";
    };
    // C comes first in Objects. The connections link C to B, B to A, and A to the root (id 0).
    std::string s = "FBXHeaderExtension:  {\n FBXVersion: 7400\n}\nObjects:  {\n" +
                    model("3", "C", cProperty) + model("2", "B", bProperty) + model("1", "A", "") +
                    "}\nConnections: {\n C: \"OO\",3,2\n C: \"OO\",2,1\n C: \"OO\",1,0\n}\n";
    return std::vector<char>(s.begin(), s.end());
}

std::vector<char> textBytes(const std::string& s) {
    return std::vector<char>(s.begin(), s.end());
}

// Tools write infinity and NaN in several spellings; a 7.7 file writes `inf` for a limit it leaves
// open. A value and an array element of each spelling read as what it means; another word is refused
// with the word named.
TEST_F(FbxReader, AsciiInfinitiesAndNaNsReadAsTheToolsMeanThem) {
    // HUGE_VAL is positive infinity wherever the C library supports infinities.
    const double inf = HUGE_VAL, nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* text;
        double want;
    } cases[] = {{"inf", inf},    {"-inf", -inf},    {"+inf", inf},     {"Infinity", inf},  {"INF", inf},
                 {"1.#INF", inf}, {"-1.#INF", -inf}, {"1.#INF00", inf}, {"nan", nan},       {"-nan", nan},
                 {"NaN", nan},    {"1.#QNAN", nan},  {"-1.#IND", nan},  {"-1.#IND00", nan}, {"1.#SNAN", nan}};
    // The value appears twice in a P row (values 5 and 6, after name, type, label, flags and 0)
    // and as the first element of the Limits array. FBXVersion 7700 is used because that version
    // writes inf for an open limit.
    auto document = [](const std::string& value) {
        return textBytes(
            "FBXHeaderExtension:  {\n FBXVersion: 7700\n}\nObjects:  {\n Model: 1, \"Model::M\", "
            "\"Null\" {\n  Properties70:  {\n   P: \"ScalingMax\", \"Vector3D\", \"Vector\", \"\",0," +
            value + "," + value + "\n  }\n  Limits: *2 {\n   a: " + value + ",1\n  }\n }\n}\n");
    };
    // NaN never compares equal, so any NaN passes where a NaN is wanted; the sign of -nan is not
    // checked.
    auto same = [](double got, double want) { return std::isnan(want) ? std::isnan(got) : got == want; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FbxDocumentTree t;
        try {
            // A refused spelling is reported and skipped, so the other spellings still run.
            t = parse(document(c.text));
        } catch (const FbxFormatError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const FbxRecord* model = t.root.find("Objects")->find("Model");
        const FbxRecord& p = model->find("Properties70")->children[0];
        ASSERT_EQ(p.values.size(), 7u);
        EXPECT_TRUE(same(p.values[5].asDouble(), c.want)) << p.values[5].asDouble();
        EXPECT_TRUE(same(p.values[6].asDouble(), c.want)) << p.values[6].asDouble();
        std::vector<double> limits;
        FbxReadArray(model->find("Limits")->values[0], limits);
        ASSERT_EQ(limits.size(), 2u);
        EXPECT_TRUE(same(limits[0], c.want)) << limits[0];
        // The full import must accept the value too, not just the record parser.
        EXPECT_EQ(importError(document(c.text), manager), "");
    }
    // Each word must be refused with the text "bad number '<word>'", naming the word as written.
    for (const char* word : {"-infinite", "+x", "1.#INFINITE", "1.#XYZ", "-1.#"}) {
        const std::string err = importError(document(word), manager);
        EXPECT_NE(err.find(std::string("bad number '") + word + "'"), std::string::npos)
            << word << ": " << err;
    }
}

TEST_F(FbxReader, BadFilesGiveClearErrors) {
    // The Geometry scope is left open; each case appends its own records and the closing brace.
    const std::string triangle =
        "Geometry: 1, \"Geometry::G\", \"Mesh\" {\n Vertices: *9 { a: 0,0,0,1,0,0,0,1,0 }\n";
    struct {
        const char* name;
        std::vector<char> bytes;
        const char* expect;
    } cases[] = {
        {"empty", {}, "not an FBX file"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "expected a record name"},
        {"nul bytes", {'a', 0, 'b'}, "not an FBX file"},
        {"index out of range", asciiBytes(triangle + " PolygonVertexIndex: *3 { a: 0,1,-4 }\n}"),
         "control point 3 of 3"},
        {"vertices not triples",
         asciiBytes("Geometry: 1, \"Geometry::G\", \"Mesh\" {\n Vertices: *4 { a: 0,0,0,1 }\n}"),
         "not a multiple of 3"},
        {"uv index out of range",
         asciiBytes(
             triangle +
             " PolygonVertexIndex: *3 { a: 0,1,-3 }\n LayerElementUV: 0 {\n"
             "  MappingInformationType: \"ByPolygonVertex\"\n ReferenceInformationType: \"IndexToDirect\"\n"
             "  UV: *2 { a: 0,0 }\n  UVIndex: *3 { a: 0,0,1 }\n }\n}"),
         "refers to value 1 of 1"},
        {"too few normals",
         asciiBytes(triangle +
                    " PolygonVertexIndex: *3 { a: 0,1,-3 }\n LayerElementNormal: 0 {\n"
                    "  MappingInformationType: \"ByPolygonVertex\"\n ReferenceInformationType: \"Direct\"\n"
                    "  Normals: *3 { a: 0,0,1 }\n }\n}"),
         "3 expected"},
        {"cluster weights",
         asciiBytes("Deformer: 5, \"SubDeformer::C\", \"Cluster\" {\n Indexes: *2 { a: 0,1 }\n Weights: *1 { "
                    "a: 1 }\n}"),
         "2 indices but 1 weights"},
        {"curve keys",
         asciiBytes("AnimationCurve: 6, \"AnimCurve::\", \"\" {\n KeyTime: *2 { a: 0,1 }\n KeyValueFloat: *1 "
                    "{ a: 0 }\n}"),
         "2 key times but 1 values"},
        {"array length",
         asciiBytes("Geometry: 1, \"Geometry::G\", \"Mesh\" {\n Vertices: *6 { a: 0,0,0 }\n}"),
         "holds 3 values, not 6"},
        {"duplicate id",
         asciiBytes("Model: 7, \"Model::A\", \"Null\" {\n}\nModel: 7, \"Model::B\", \"Null\" {\n}"),
         "share the id 7"},
        {"unclosed scope", asciiBytes("Model: 7, \"Model::A\", \"Null\" {\n"), "missing '}'"},
        // Line numbers count every line end before the fault: inside strings (also ones whose &quot;
        // shrink them) and arrays, but not twice.
        {"line after a string", textBytes("A: \"a&quot;b\n\nc&quot;\"\n}\n"), "unexpected '}' on line 4"},
        {"line after an array comment", textBytes("A: *2 { a: 1, ; } {\n 2 }\n}\n"),
         "unexpected '}' on line 3"},
        {"unterminated string", textBytes("A: 1\nB: \"b\n\n"), "unterminated string on line 4"},
        // Nodes are checked in the scene's order, not from the root down: C, a child of the broken B,
        // comes first; a broken leaf deep down is found as well.
        {"transform not finite below",
         hierarchyBytes("P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,1e400", ""),
         "node 'C' has a transform that is not finite"},
        {"transform not finite above",
         hierarchyBytes("", "P: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1,1e400,1"),
         "node 'C' has a transform that is not finite"},
    };
    // importError returns "" on success, which never contains the fragment, so a file that imports
    // cleanly fails its case.
    for (auto& c : cases) {
        std::string err = importError(c.bytes, manager);
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.name << ": " << err;
    }
}

// A binary header of the given version, the byte before it, and an empty document.
std::vector<char> binaryHeader(uint32_t version, char beforeVersion = 0) {
    // Forty zero bytes with the magic at 0 to 22. Byte 22, the last magic byte, is replaced by
    // beforeVersion, and the version goes at 23 in host byte order. The same version word is
    // refused as big-endian when byte 22 is 1, and merely as out of range when it is 0.
    std::vector<char> f(40, 0);
    std::memcpy(f.data(), "Kaydara FBX Binary  \0\x1a\0", 23);
    f[22] = beforeVersion;
    std::memcpy(&f[23], &version, 4);
    return f;
}

// A binary document whose header and FBXHeaderExtension give different versions.
std::vector<char> binaryWithHeaderExtension(int headerVersion, int fbxVersion) {
    // The file header and the FBXVersion record disagree, so the test can check which one the
    // refusal names.
    FbxBinaryWriter w(headerVersion);
    w.begin("FBXHeaderExtension");
    w.begin("FBXVersion");
    w.i32(fbxVersion);
    w.end();
    w.end();
    return w.finish();
}

TEST_F(FbxReader, FilesOfOtherVersionsAreRefusedForWhatTheyAre) {
    struct {
        const char* name;
        std::vector<char> bytes;
        const char* expect;
    } cases[] = {
        {"big-endian 6.1", binaryHeader(0xd4170000u, 1), "big-endian binary FBX (version 6100) is not supported"},
        {"binary 5.x", binaryWithHeaderExtension(3000, 5800), "binary FBX 5.x (version 5800) is not supported"},
        {"binary 5.0", binaryWithHeaderExtension(3000, 5000), "binary FBX 5.x (version 5000) is not supported"},
        {"older binary without records", binaryHeader(3000), "binary FBX older than 6.0 (header version 3000)"},
        {"older binary, header only", binaryHeader(5800), "binary FBX older than 6.0 (header version 5800)"},
        {"newer binary", binaryHeader(8100), "binary FBX 8.x (version 8100) is not supported"},
        {"binary version out of any range", binaryHeader(0xd4170000u),
         "binary FBX version 3558277120 is not supported"},
        {"text 5.x", textBytes("FBXHeaderExtension:  {\n FBXVersion: 5800\n}\n"),
         "text FBX 5.x (version 5800) is not supported"},
        {"negative text version", textBytes("FBXHeaderExtension:  {\n FBXVersion: -7\n}\n"),
         "text FBX version -7 is not supported"},
    };
    // Every refusal must begin with "Invalid FBX file " and the name given to
    // InitializeFromMemory. rfind at position 0 is a prefix test.
    for (auto& c : cases) {
        FbxImporter* imp = FbxImporter::Create(manager, "");
        imp->InitializeFromMemory(c.bytes.data(), c.bytes.size(), "old.fbx");
        EXPECT_FALSE(imp->Import(FbxScene::Create(manager, "s"))) << c.name;
        const std::string err = imp->GetStatus().GetErrorString();
        EXPECT_EQ(err.rfind("Invalid FBX file old.fbx: ", 0), 0u) << c.name << ": " << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.name << ": " << err;
        imp->Destroy();
    }
    // The manager's version string must name the versions this reader accepts.
    const std::string reader = FbxManager::GetVersion();
    EXPECT_NE(reader.find("FBX 6.x and 7.x reader"), std::string::npos) << reader;
}

// The written file must import whole before any of its cuts is tried.
TEST_F(FbxReader, EveryTruncationFailsCleanly) {
    FbxScene* s = blendShapeScene(manager);
    std::vector<char> full = FbxWriteBinary(s);
    ASSERT_EQ(importError(full, manager), "");
    // The footer (after the top-level end record) carries no data; any cut before it must fail.
    size_t footer = full.size() - (16 + 4 + 16 + 4 + 120 + 16);
    for (size_t cut = 0; cut < footer - 13; cut += 7) {
        std::vector<char> part(full.begin(), full.begin() + static_cast<long>(cut));
        std::string err = importError(part, manager);
        EXPECT_NE(err, "") << "cut at " << cut;
    }
}

// An array element count near 2^31 in a small file must be refused by a size check, not by a
// failed allocation.
TEST_F(FbxReader, ImpossibleSizesAreRejectedWithoutAllocating) {
    FbxBinaryWriter w(7400);
    w.begin("Geometry");
    w.i64(1);
    w.str(std::string("G\0\1Geometry", 10));
    w.str("Mesh");
    w.begin("Vertices");
    w.arr(std::vector<double>(64, 1.0)); // compressed: patch its element count to 2^31 below
    w.end();
    w.end();
    std::vector<char> bytes = w.finish();
    const char name[] = "Vertices";
    auto it = std::search(bytes.begin(), bytes.end(), name, name + 8);
    ASSERT_NE(it, bytes.end());
    // The count follows the 8-byte name and the array's one-byte type code. The search finds the
    // record name because the earlier strings do not contain "Vertices".
    size_t countAt = static_cast<size_t>(it - bytes.begin()) + 8 + 1;
    uint32_t huge = 0x7fffffff;
    std::memcpy(&bytes[countAt], &huge, 4);
    std::string err = importError(bytes, manager);
    EXPECT_NE(err.find("impossible size"), std::string::npos) << err;
}

TEST_F(FbxReader, CompressedArraysMustInflateToExactlyTheirCountAndChecksum) {
    // 96 doubles, values 0.25 × (i mod 7), make 32 control points.
    std::vector<double> points(96);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = 0.25 * static_cast<double>(i % 7);
    FbxBinaryWriter w(7400);
    w.begin("Objects");
    w.begin("Geometry");
    w.i64(1);
    w.str(std::string("G\0\1Geometry", 10));
    w.str("Mesh");
    w.begin("Vertices");
    w.arr(points); // compressed
    w.end();
    w.end();
    w.end();
    const std::vector<char> good = w.finish();
    const char name[] = "Vertices";
    const size_t countAt =
        static_cast<size_t>(std::search(good.begin(), good.end(), name, name + 8) - good.begin()) + 9;
    ASSERT_LT(countAt, good.size());
    uint32_t encoding = 0, length = 0;
    std::memcpy(&encoding, &good[countAt + 4], 4);
    std::memcpy(&length, &good[countAt + 8], 4);
    ASSERT_EQ(encoding, 1u);
    const size_t payload = countAt + 12;

    FbxScene* s = nullptr;
    // The unpatched file must import, with the last point's z equal to points[95].
    ASSERT_EQ(importError(good, manager, &s), "");
    FbxMesh* mesh = s->GetSrcObject<FbxMesh>();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetControlPointsCount(), 32);
    EXPECT_EQ(mesh->GetControlPoints()[31][2], points[95]);

    auto withCount = [&](uint32_t count) {
        std::vector<char> b = good;
        std::memcpy(&b[countAt], &count, 4);
        return b;
    };
    // XOR with 0x5a changes the byte whatever its value, so each case really corrupts the payload.
    auto flipped = [&](size_t at) {
        std::vector<char> b = good;
        b[at] = static_cast<char>(b[at] ^ 0x5a);
        return b;
    };
    struct {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"one element more than the data", withCount(97)},
        {"one element less than the data", withCount(95)},
        {"checksum", flipped(payload + length - 1)},
        {"deflate data", flipped(payload + length / 2)},
    };
    for (auto& c : cases) {
        const std::string err = importError(c.bytes, manager);
        // Wrong counts, a bad checksum and bad deflate data must all end in the same message.
        EXPECT_NE(err.find("compressed array does not inflate to its declared size"), std::string::npos)
            << c.what << ": " << err;
    }
}

TEST_F(FbxReader, SparseShapesCannotAskForUnboundedMemory) {
    // A compressed base mesh of 50,000 points and 40 one-point targets: a small file whose targets
    // would expand to two million points.
    FbxBinaryWriter w(7400);
    auto object = [&](const char* family, int64_t id, const char* name, const char* sub) {
        w.begin(family);
        w.i64(id);
        w.str(name);
        w.str(sub);
    };
    auto connect = [&](int64_t src, int64_t dst) {
        w.begin("C");
        w.str("OO");
        w.i64(src);
        w.i64(dst);
        w.end();
    };
    w.begin("Objects");
    object("Geometry", 1, "Base", "Mesh");
    w.begin("Vertices");
    // 150,000 zero doubles are 50,000 points. They compress to almost nothing, which keeps the
    // file small.
    w.arr(std::vector<double>(150000, 0.0));
    w.end();
    w.end();
    object("Deformer", 2, "Shapes", "BlendShape");
    w.end();
    object("Deformer", 3, "Channel", "BlendShapeChannel");
    w.end();
    // Forty targets of 50,000 points each would be 2,000,000 points, from one index and one offset
    // each.
    for (int i = 0; i < 40; ++i) {
        object("Geometry", 100 + i, "Target", "Shape");
        w.begin("Indexes");
        w.arr(std::vector<int>{0});
        w.end();
        w.begin("Vertices");
        w.arr(std::vector<double>{1, 0, 0});
        w.end();
        w.end();
    }
    w.end();
    w.begin("Connections");
    // Links the blend shape to the base mesh, the channel to the blend shape, and every target to
    // the channel.
    connect(2, 1);
    connect(3, 2);
    for (int i = 0; i < 40; ++i)
        connect(100 + i, 3);
    w.end();
    std::vector<char> bytes = w.finish();
    // Confirms the file really is small before checking that the importer refuses the expansion.
    ASSERT_LT(bytes.size(), 16000u);
    std::string err = importError(bytes, manager);
    EXPECT_NE(err.find("more points than the file can describe"), std::string::npos) << err;
}

TEST_F(FbxReader, AFifoInPlaceOfAVertexCacheIsRefusedWithoutWaitingOnIt) {
    // The process id in the directory name keeps concurrent runs apart. mkdir must succeed, so a
    // directory left over from an earlier run fails the test.
    const std::string dir = ::testing::TempDir() + "fbxfifo" + std::to_string(getpid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string fifo = dir + "/cache.pc2";
    ASSERT_TRUE(bltest::makeFifo(fifo));
    FbxCache* cache = FbxCache::Create(manager, "pc");
    cache->SetCacheFileName("cache.pc2", fifo.c_str());
    cache->SetCacheFileFormat(FbxCache::eMaxPointCacheV2);
    FbxStatus status;
    // The open is run through bltest::readWithoutWaitingOn. It must return false, and the status
    // must say the path is a FIFO.
    EXPECT_FALSE(bltest::readWithoutWaitingOn(fifo, [&] { return cache->OpenFileForRead(&status); }));
    const std::string error = status.GetErrorString();
    EXPECT_NE(error.find(fifo + ": it is a FIFO, not a regular file"), std::string::npos) << error;
    std::remove(fifo.c_str());
    ::rmdir(dir.c_str());
}

TEST_F(FbxReader, MissingFileFailsAtInitialize) {
    FbxImporter* imp = FbxImporter::Create(manager, "");
    // A missing path must fail at Initialize, with the path in the error, and Import must fail
    // after it too.
    EXPECT_FALSE(imp->Initialize("/nonexistent/dir/x.fbx"));
    EXPECT_NE(std::string(imp->GetStatus().GetErrorString()).find("/nonexistent/dir/x.fbx"),
              std::string::npos);
    FbxScene* s = FbxScene::Create(manager, "s");
    EXPECT_FALSE(imp->Import(s));
}

} // namespace
