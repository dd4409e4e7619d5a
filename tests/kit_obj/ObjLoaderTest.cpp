/*
 * Tests ObjLoader together with TriMesh::create. The `load` helper wraps OBJ text in a DataSource,
 * parses it and moves the result into a mesh. Meshes are compared with a reference parse
 * (tinyObjParse followed by deduplicate). Every coordinate is compared bit for bit with the float
 * std::from_chars gives. The tests also cover relative indices, polygon fans, face-vertex forms,
 * the three option flags, how create empties the loader, error messages naming label, line and
 * fault, random byte damage, and the embedded MESH resources.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "kit/geom/ObjLoader.h"
#include "kit/geom/TriMesh.h"
#include "tests/kit_obj/ExportShapedObj.h"
#include "tests/kit_obj/TinyObjReference.h"

namespace bl {
void registerResources();
}

namespace {

using kit::DataSource;
using kit::ObjLoader;
using kit::ObjLoadExc;
using kit::TriMesh;

// All three flags default to true. `label` is the name that error messages must quote. `create`
// takes the loader's arrays, so each call needs a fresh loader.
kit::TriMeshRef load(const std::string& text, bool normals = true, bool texCoords = true,
                     bool optimize = true, const std::string& label = "objects/test.obj") {
    ObjLoader loader(DataSource::fromString(text, label), normals, texCoords, optimize);
    return TriMesh::create(loader);
}

// A unit cube: 8 positions, 6 normals and 4 texture coordinates shared by 12 triangles, so every
// corner appears in several faces; 24 distinct (position, uv, normal) triples. Also carries the
// statements a reader skips, CRLF endings, tabs and trailing blanks.
const char* const kCube = "# cube\r\n"
                          "mtllib cube.mtl\r\n"
                          "o Cube\r\n"
                          "v -1 -1 -1\r\nv 1 -1 -1\r\nv 1 1 -1\r\nv -1 1 -1\r\n"
                          "v -1 -1 1\r\nv 1 -1 1\r\nv 1 1 1\r\nv -1 1 1\r\n"
                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1 0\n"
                          "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n"
                          "g sides\nusemtl stone\ns 1\n"
                          "f 1/1/1 4/4/1 3/3/1\nf 1/1/1 3/3/1 2/2/1\n"
                          "f 5/1/2 6/2/2 7/3/2\nf 5/1/2 7/3/2 8/4/2\n"
                          "f 1/1/3 5/2/3 8/3/3\nf 1/1/3 8/3/3 4/4/3\n"
                          "\tf 2/1/4 3/4/4 7/3/4   \n"
                          "f 2/1/4 7/3/4 6/2/4\n"
                          "s off\n\n"
                          "f 1/1/5 2/2/5 6/3/5\nf 1/1/5 6/3/5 5/4/5\n"
                          "f 4/1/6 8/4/6 7/3/6\nf 4/1/6 7/3/6 3/2/6";

// The same cube with relative indices (positions 1..8 are -8..-1 after the last "v").
std::string relativeCube() {
    std::string text = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1 0\n"
                       "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n";
    // The same twelve triangles as kCube, each corner written as (position, texture coordinate,
    // normal), one-based.
    const int faces[12][3][3] = {{{1, 1, 1}, {4, 4, 1}, {3, 3, 1}}, {{1, 1, 1}, {3, 3, 1}, {2, 2, 1}},
                                 {{5, 1, 2}, {6, 2, 2}, {7, 3, 2}}, {{5, 1, 2}, {7, 3, 2}, {8, 4, 2}},
                                 {{1, 1, 3}, {5, 2, 3}, {8, 3, 3}}, {{1, 1, 3}, {8, 3, 3}, {4, 4, 3}},
                                 {{2, 1, 4}, {3, 4, 4}, {7, 3, 4}}, {{2, 1, 4}, {7, 3, 4}, {6, 2, 4}},
                                 {{1, 1, 5}, {2, 2, 5}, {6, 3, 5}}, {{1, 1, 5}, {6, 3, 5}, {5, 4, 5}},
                                 {{4, 1, 6}, {8, 4, 6}, {7, 3, 6}}, {{4, 1, 6}, {7, 3, 6}, {3, 2, 6}}};
    for (const auto& f : faces) {
        text += "f";
        // Subtracting 9, 5 and 7 turns index k into k - (count + 1) for 8 positions, 4 texture
        // coordinates and 6 normals. Position 1 becomes -8, texture coordinate 4 becomes -1 and
        // normal 6 becomes -1.
        for (const auto& c : f)
            text += " " + std::to_string(c[0] - 9) + "/" + std::to_string(c[1] - 5) + "/" +
                    std::to_string(c[2] - 7);
        text += "\n";
    }
    return text;
}

// Indices must be identical, and attributes are compared with exact float equality. Normals and
// texture coordinates are checked only when the reference has them.
void expectSameMesh(const TriMesh& m, const bltest::ReferenceMesh& r) {
    ASSERT_EQ(m.indices, r.indices);
    ASSERT_EQ(m.positions.size(), r.positions.size());
    ASSERT_EQ(m.normals.size(), r.normals.size());
    ASSERT_EQ(m.texCoords.size(), r.texCoords.size());
    for (size_t i = 0; i < m.positions.size(); ++i) {
        EXPECT_EQ(m.positions[i], r.positions[i]) << "vertex " << i;
        if (!r.normals.empty()) {
            EXPECT_EQ(m.normals[i], r.normals[i]) << "vertex " << i;
        }
        if (!r.texCoords.empty()) {
            EXPECT_EQ(m.texCoords[i], r.texCoords[i]) << "vertex " << i;
        }
    }
}

// A failed reference parse is recorded with EXPECT, not ASSERT, so the deduplicated result is
// still returned and compared.
bltest::ReferenceMesh reference(const std::string& text) {
    bltest::TinyObjResult r;
    bltest::tinyObjParse(text.data(), text.size(), r);
    EXPECT_TRUE(r.ok) << r.err;
    return bltest::deduplicate(r);
}

TEST(ObjLoader, RepeatedCornersAreStoredOnceAndMatchTinyObjLoader) {
    const auto mesh = load(kCube);
    EXPECT_EQ(mesh->getNumTriangles(), 12u);
    // 12 triangles give 36 corners, of which 24 (position, uv, normal) triples are distinct.
    EXPECT_EQ(mesh->getNumVertices(), 24u); // 36 corners, 24 distinct triples
    ASSERT_TRUE(mesh->hasNormals());
    ASSERT_TRUE(mesh->hasTexCoords0());
    expectSameMesh(*mesh, reference(kCube));

    // Every stored vertex is a distinct triple of values, and each triangle faces its normal.
    std::set<std::tuple<float, float, float, float, float, float, float, float>> seen;
    for (size_t i = 0; i < mesh->getNumVertices(); ++i) {
        const auto &p = mesh->positions[i], &n = mesh->normals[i];
        const auto& t = mesh->texCoords[i];
        // `emplace` returns false in `.second` when an identical eight-float tuple is already in
        // the set.
        EXPECT_TRUE(seen.emplace(p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y).second)
            << "vertex " << i << " repeated";
    }
}

TEST(ObjLoader, RelativeIndicesGiveTheSameMesh) {
    const auto relative = load(relativeCube());
    const auto absolute = load(kCube);
    // Identical arrays mean each negative index resolved against the number of elements defined at
    // that point in the text.
    EXPECT_EQ(relative->indices, absolute->indices);
    EXPECT_EQ(relative->positions, absolute->positions);
    EXPECT_EQ(relative->normals, absolute->normals);
    EXPECT_EQ(relative->texCoords, absolute->texCoords);
    expectSameMesh(*relative, reference(relativeCube()));
}

// Every number token of the "v", "vt" and "vn" lines of an OBJ text.
std::vector<std::string> numbersOf(const std::string& text) {
    std::vector<std::string> numbers;
    std::istringstream lines(text);
    std::string line, word;
    // `getline` leaves a trailing '\r' in `line`. `>>` skips it as whitespace, just as it skips
    // tabs.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        if (words >> word && (word == "v" || word == "vt" || word == "vn"))
            while (words >> word)
                numbers.push_back(word);
    }
    return numbers;
}

// Reads the numbers as the coordinates of positions ("v a b c", one triangle over each three) and
// checks each is bit for bit the float std::from_chars gives.
void expectRoundedAsFromChars(std::vector<std::string> numbers) {
    // Padding with "0" up to a multiple of 9 fills whole triangles of three vertices: 47 numbers
    // become 54, so 18 positions and 6 faces.
    while (numbers.size() % 9)
        numbers.push_back("0");
    std::string text;
    for (size_t i = 0; i < numbers.size(); i += 3)
        text += "v " + numbers[i] + " " + numbers[i + 1] + "\t" + numbers[i + 2] + "\n";
    for (size_t v = 1; v <= numbers.size() / 3; v += 3)
        text += "f " + std::to_string(v) + " " + std::to_string(v + 1) + " " + std::to_string(v + 2) + "\n";
    // Optimisation is off so vertices stay one per "v" line in order, keeping positions[i / 3]
    // aligned with numbers[i].
    const auto mesh = load(text, false, false, false);
    ASSERT_EQ(mesh->positions.size() * 3, numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const std::string& n = numbers[i];
        float expected = 0.0f;
        // A leading '+' is skipped because std::from_chars rejects it, while the OBJ text keeps
        // it.
        const char* start = n.data() + (n[0] == '+');
        const auto [end, ec] = std::from_chars(start, n.data() + n.size(), expected);
        ASSERT_TRUE(ec == std::errc() && end == n.data() + n.size()) << n;
        const float got = mesh->positions[i / 3][int(i % 3)];
        // memcmp compares bit patterns, so -0 must stay negative zero, which == would not check.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << n << ": " << got << " instead of " << expected;
    }
}

TEST(ObjLoader, NumbersAreTheCorrectlyRoundedFloat) {
    const std::vector<std::string> hard = {
        // short, signed, zero, with and without integer or fraction digits
        "0", "-0", "+0", "-0.0", "1", "+1.5", "-.5", "7.", "0.1", "-12.3456", "99999999",
        // long mantissas, as exporters write them
        "0.1234567890", "-0.9999999999", "123.4567890123", "3.14159265358979", "-2.718281828459045",
        "0.30000000000000004", "9007199254740993", "1234567890123456789", "12345678901234567890",
        "0.000000000000000000000123", "1.00000000000000000000000000000000000000000001",
        // halfway between two floats: exactly (ties to even), and just beside it
        "16777217", "16777219", "12413.03662109375", "0.000000059604644775390625",
        "1.000000059604644775390625", "1.0000000596046447753906251", "1.0000000596046447753906249",
        // decimals whose nearest double is a float halfway point while they are not
        "51.19095420837402", "41.41135215759277", "12.34107255935669", "-10.48285722732544",
        "3.088009238243103", "17.18220806121826",
        // exponents, the largest float and the subnormals
        "1e5", "1E-5", "-2.5e+3", "6.02214076e23", "1.17549435e-38", "1.4e-45", "-1e-45", "7.1e-46",
        "3.4028234e38", "3.40282356e38", "1.1754942e-38", "0.00000000000000000000000000000000000001"};
    expectRoundedAsFromChars(hard);
    // Overflow, and nonzero values that round to zero, must be rejected with "is out of range". A
    // zero mantissa with any exponent, as on the next check, is an exact zero and loads.
    for (const char* n : {"1e-50", "-7e-46", "3.5e38", "1e999", "0.1e40"}) {
        try {
            load("v " + std::string(n) + " 0 0\n");
            ADD_FAILURE() << n;
        } catch (const ObjLoadExc& e) {
            EXPECT_NE(std::string(e.what()).find("is out of range"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(load("v 0e-99 0.000e5 -0e0\nf 1 1 1\n")->positions[0], glm::vec3(0.0f));
}

TEST(ObjLoader, EveryNumberOfTheMeshFilesIsTheCorrectlyRoundedFloat) {
    bl::registerResources();
    for (int id = 301; id <= 305; ++id) {
        SCOPED_TRACE("MESH " + std::to_string(id));
        const auto source = kit::app::loadResource("objects/room.obj", id, "MESH");
        expectRoundedAsFromChars(
            numbersOf(std::string(reinterpret_cast<const char*>(source->data()), source->size())));
    }
    // 60 rows give 3600 vertices and 2 * 59 * 59 = 6962 triangles, each number written with ten
    // decimals.
    const std::string exported = bltest::exportShapedObj(60);
    SCOPED_TRACE("export-shaped");
    expectRoundedAsFromChars(numbersOf(exported));
    expectSameMesh(*load(exported), reference(exported));
}

TEST(ObjLoader, PolygonsAreSplitIntoFans) {
    struct Case {
        const char* face;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"f 1 2 3", {0, 1, 2}},
        {"f 1 2 3 4", {0, 1, 2, 0, 2, 3}},
        {"f 1 2 3 4 5", {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"f 5 4 3 2 1 6", {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}},
    };
    const std::string positions = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0.5 1.5 0\nv 0 1 0\nv -1 0.5 0\n";
    for (const Case& c : cases) {
        const auto mesh = load(positions + c.face + "\n");
        // A polygon with n corners becomes n - 2 triangles (0, k, k + 1). Five corners give 0 1 2,
        // 0 2 3 and 0 3 4.
        EXPECT_EQ(mesh->indices, c.indices) << c.face;
        // vertices in order of first use: the face's own order
        std::vector<int> order;
        // Reads the face's indices as single digits, which holds for every case here. "f 5 4 3 2 1
        // 6" gives order 4 3 2 1 0 5, the first-use order in which the mesh's vertices must
        // appear.
        for (const char* p = c.face + 2; *p; ++p)
            if (*p != ' ')
                order.push_back(*p - '1');
        ASSERT_EQ(mesh->getNumVertices(), order.size()) << c.face;
        const glm::vec3 all[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 1.5f, 0}, {0, 1, 0}, {-1, 0.5f, 0}};
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(mesh->positions[i], all[order[i]]) << c.face;
        // No "vt" or "vn" lines exist, so neither attribute array is produced.
        EXPECT_FALSE(mesh->hasNormals());
        EXPECT_FALSE(mesh->hasTexCoords0());
    }
}

TEST(ObjLoader, FaceVertexFormsKeepWhatTheyReferTo) {
    const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.5\nvn 0 0 1\n";
    struct Case {
        const char* face;
        bool normals, texCoords;
    };
    const Case cases[] = {
        {"f 1 2 3", false, false},
        {"f 1/1 2/1 3/1", false, true},
        {"f 1//1 2//1 3//1", true, false},
        {"f 1/1/1 2/1/1 3/1/1", true, true},
    };
    for (const Case& c : cases) {
        const auto mesh = load(head + c.face);
        EXPECT_EQ(mesh->hasNormals(), c.normals) << c.face;
        EXPECT_EQ(mesh->hasTexCoords0(), c.texCoords) << c.face;
        EXPECT_EQ(mesh->getNumVertices(), 3u);
        if (c.normals) {
            EXPECT_EQ(mesh->normals[2], glm::vec3(0, 0, 1));
        }
        if (c.texCoords) {
            EXPECT_EQ(mesh->texCoords[1], glm::vec2(0.25f, 0.5f));
        }
    }
    // Leading zeros, also in indices of eight digits and more.
    EXPECT_EQ(load(head + "f 01 002 00000003\n")->indices, load(head + "f 1 2 3\n")->indices);
    // Ten- and twelve-digit indices with leading zeros must still resolve to positions 2 and 3.
    EXPECT_EQ(load(head + "f 1 0000000002 000000000003\n")->positions, load(head + "f 1 2 3\n")->positions);
    // A comment may end a statement.
    EXPECT_EQ(load(head + "f 1/1/1 2/1/1 3/1/1 # note\nv 1 1 1 # note\n")->indices,
              load(head + "f 1/1/1 2/1/1 3/1/1")->indices);
    // A mesh where only some faces carry normals: the others get zero normals, one per vertex.
    const auto mixed = load(head + "f 1 2 3\nf 1//1 2//1 3//1\n");
    ASSERT_EQ(mixed->normals.size(), mixed->positions.size());
    EXPECT_EQ(mixed->getNumVertices(), 6u);
    EXPECT_EQ(mixed->normals[0], glm::vec3(0));
    EXPECT_EQ(mixed->normals[3], glm::vec3(0, 0, 1));
    // Normals declared after faces that used none.
    const auto late = load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nvn 0 1 0\nf 1//1 2//1 3//1\n");
    ASSERT_EQ(late->normals.size(), late->positions.size());
    // Index 5 is the third corner of the second face, the first face using the normal declared
    // late.
    EXPECT_EQ(late->normals[5], glm::vec3(0, 1, 0));
}

TEST(ObjLoader, OptionsDropAttributesAndOptimisation) {
    const auto noNormals = load(kCube, false, true, true);
    EXPECT_FALSE(noNormals->hasNormals());
    // Without normals, distinct (position, uv) pairs give 16; positions alone give the 8 corners.
    // Without optimisation, every one of the 36 corners is its own vertex.
    EXPECT_EQ(noNormals->getNumVertices(), 16u); // distinct (position, uv) pairs of the cube
    const auto noTexCoords = load(kCube, true, false, true);
    EXPECT_FALSE(noTexCoords->hasTexCoords0());
    EXPECT_EQ(noTexCoords->getNumVertices(), 24u); // (position, normal) pairs
    const auto positionsOnly = load(kCube, false, false, true);
    EXPECT_EQ(positionsOnly->getNumVertices(), 8u);
    const auto unoptimised = load(kCube, true, true, false);
    EXPECT_EQ(unoptimised->getNumVertices(), 36u);
    const auto optimised = load(kCube);
    // Optimisation must not change what any of the 36 corners draws, only how the vertices are
    // shared.
    for (size_t k = 0; k < 36; ++k) {
        EXPECT_EQ(unoptimised->positions[unoptimised->indices[k]],
                  optimised->positions[optimised->indices[k]]);
        EXPECT_EQ(unoptimised->normals[unoptimised->indices[k]], optimised->normals[optimised->indices[k]]);
    }
}

TEST(ObjLoader, CreateTakesTheLoadersArrays) {
    ObjLoader loader(DataSource::fromString(kCube, "cube.obj"));
    // The loader parses when constructed, so its counts exist before create; default flags give
    // the 24 triples.
    EXPECT_EQ(loader.getNumVertices(), 24u);
    const auto mesh = TriMesh::create(loader);
    EXPECT_EQ(mesh->getNumVertices(), 24u);
    // `create` leaves the loader empty, so a second create from the same loader would give an
    // empty mesh.
    EXPECT_EQ(loader.getNumVertices(), 0u);
    EXPECT_EQ(loader.getNumTriangles(), 0u);
}

TEST(ObjLoader, MalformedInputNamesTheLineAndTheFault) {
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        std::string text;
        int line;
        const char* fault;
    };
    const Case cases[] = {
        {tri + "f 1 2\n", 4, "face with 2 vertices"},
        {tri + "f\n", 4, "face with 0 vertices"},
        {tri + "f 1 2 4\n", 4, "position index 4 is out of range (3 defined so far)"},
        {tri + "f 1 x 3\n", 4, "bad position index \"x\""},
        {tri + "f 0 1 2\n", 4, "index 0"},
        {tri + "\n\nf -4 -2 -1\n", 6, "position index -4 is out of range"},
        {tri + "f 1/1 2/1 3/1\n", 4, "texture coordinate index 1 is out of range (0 defined so far)"},
        {tri + "vn 0 0 1\nf 1//1 2//2 3//1\n", 5, "normal index 2 is out of range"},
        {tri + "f 1/ 2/ 3/\n", 4, "bad texture coordinate index"},
        {tri + "f 1x 2 3\n", 4, "bad face vertex \"1x\""},
        {tri + "f 99999999999 1 2\n", 4, "out of range"},
        {tri + "f 1.5 2 3\n", 4, "bad face vertex \"1.5\""},
        {"v 1 2 abc\n", 1, "\"abc\" is not a number"},
        {"v 1 2 3\nv 1 2\n", 2, "vertex needs 3 numbers, found 2"},
        {"v 1 2 3-\n", 1, "is not a number"},
        {"v 1e999 0 0\n", 1, "out of range"},
        {"vn 1 2 3 4\n", 1, "unexpected \"4\""},
        {"vt\n", 1, "texture coordinate needs 1 numbers, found 0"},
        {"v 1 2 3\n\x01\x02garbage\n", 2, "unknown statement"},
        {"v 0 0 0\r\n\r\n3 4 5\r\n", 3, "unknown statement \"3\""},
    };
    for (const Case& c : cases) {
        try {
            load(c.text, true, true, true, "objects/broken.obj");
            ADD_FAILURE() << "no exception for: " << c.text;
        } catch (const ObjLoadExc& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("objects/broken.obj"), std::string::npos) << what;
            EXPECT_NE(what.find("line " + std::to_string(c.line) + ":"), std::string::npos) << what;
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
        }
    }
}

// Random byte damage must end in a mesh whose indices are all valid, or in ObjLoadExc.
TEST(ObjLoader, DamagedTextNeverBreaksTheLoader) {
    // A fixed seed makes the 3000 damaged texts the same on every run.
    std::mt19937 rng(5);
    const std::string base = std::string(kCube) + "\n" + relativeCube() + "f 1 2 3 4 5 6 7 8\n";
    // `sizeof - 1` leaves out the string's terminating zero byte, so it is never picked.
    const char alphabet[] = "0123456789 -+/.\n\rfvtne#\t\x01\xff";
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % text.size();
            const char c = alphabet[rng() % (sizeof(alphabet) - 1)];
            switch (rng() % 3) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(text.begin() + long(at), c);
                break;
            default:
                text.erase(at, 1 + rng() % 8);
                break;
            }
        }
        // In a quarter of the rounds the text is also cut to a random length, which can be empty.
        if (rng() % 4 == 0)
            text.resize(rng() % text.size());
        try {
            // The three option flags are drawn at random, so every combination meets damaged text.
            const auto mesh = load(text, rng() % 2, rng() % 2, rng() % 2);
            ++parsed;
            // A mesh that loads must hold whole triangles, in-range indices, and attribute arrays
            // that are either empty or one per position.
            ASSERT_EQ(mesh->indices.size() % 3, 0u);
            for (uint32_t i : mesh->indices)
                ASSERT_LT(i, mesh->getNumVertices());
            ASSERT_TRUE(mesh->normals.empty() || mesh->normals.size() == mesh->positions.size());
            ASSERT_TRUE(mesh->texCoords.empty() || mesh->texCoords.size() == mesh->positions.size());
        } catch (const ObjLoadExc&) {
        }
    }
    // Checks that the damage did not make nearly every text fail, so the checks on loaded meshes
    // actually ran.
    EXPECT_GT(parsed, 100); // the damage leaves many files readable
}

// The embedded stand-in meshes: complete, consistent, and wound so that front faces look the way
// their normals point (the room inwards, the objects outwards).
TEST(StandInMeshes, LoadWithNormalsTexCoordsAndConsistentWinding) {
    bl::registerResources();
    for (int id = 301; id <= 305; ++id) {
        SCOPED_TRACE("MESH " + std::to_string(id));
        const auto source = kit::app::loadResource("objects/room.obj", id, "MESH");
        ObjLoader loader(source, true, true, true);
        const auto mesh = TriMesh::create(loader);
        ASSERT_GT(mesh->getNumTriangles(), 1000u);
        ASSERT_TRUE(mesh->hasNormals());
        ASSERT_TRUE(mesh->hasTexCoords0());
        size_t agree = 0, solid = 0;
        for (size_t t = 0; t < mesh->getNumTriangles(); ++t) {
            const uint32_t a = mesh->indices[3 * t], b = mesh->indices[3 * t + 1],
                           c = mesh->indices[3 * t + 2];
            ASSERT_LT(std::max({a, b, c}), mesh->getNumVertices());
            // The cross product of two edges points to the side from which the corners appear
            // counter-clockwise, and its length is twice the triangle's area.
            const glm::vec3 face =
                glm::cross(mesh->positions[b] - mesh->positions[a], mesh->positions[c] - mesh->positions[a]);
            if (glm::length(face) < 1e-9f)
                continue; // collapsed at a pole
            ++solid;
            // A triangle agrees when the sum of its three corner normals lies on the same side as
            // its face direction. At least 99% of the non-degenerate triangles must agree.
            agree += glm::dot(face, mesh->normals[a] + mesh->normals[b] + mesh->normals[c]) > 0.0f;
        }
        EXPECT_GT(double(agree), 0.99 * double(solid));
        if (id == 301) {
            // MESH 301 is the largest: about 37.6 MB of text, 570000 triangles and 300000
            // vertices, each within the given tolerance.
            EXPECT_NEAR(double(source->size()), 37.6e6, 2.0e6);
            EXPECT_NEAR(double(mesh->getNumTriangles()), 570000.0, 30000.0);
            EXPECT_NEAR(double(mesh->getNumVertices()), 300000.0, 20000.0);
        }
    }
}

} // namespace
