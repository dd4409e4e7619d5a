// The readers' count and size checks, tried systematically on whole files: every count, length,
// encoding and offset field of each seed set to the values at the edges of what it may hold, and
// each seed cut at every record boundary. Each result must be refused with a format error, or read
// with every name, string and array inside the file's bytes and every array holding its count.
// Each file is read from a buffer of exactly its size, so that the sanitizers see any read past it.
#include "fbx/FbxIO.h"
#include "fbx/FbxRecord.h"
#include "fbx/FbxRecordIO.h"
#include "tests/fbx/FbxFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace fbxtest;

namespace {

std::vector<char> seedBytes(const std::string& name) {
    std::ifstream in(std::string(BL_FUZZ_CORPUS) + "/" + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A box written as binary 7.5: 64-bit record headers, compressed and raw arrays.
std::vector<char> writtenBytes() {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "Box");
    FbxNode* node = FbxNode::Create(scene, "Box");
    node->SetNodeAttribute(boxMesh(scene, "BoxMesh"));
    scene->GetRootNode()->AddChild(node);
    std::vector<char> bytes = FbxWriteBinary(scene, 7500);
    manager->Destroy();
    return bytes;
}

struct Seed {
    const char* name;
    std::vector<char> (*bytes)();
};

std::ostream& operator<<(std::ostream& os, const Seed& s) {
    return os << s.name;
}

// What is wrong with a document the reader accepted ("" when nothing is): a name, string or array
// outside the file, or an array that does not read as its count of elements.
std::string readError(const FbxDocumentTree& tree, const FbxRecord& record) {
    const char* begin = tree.bytes.data();
    const size_t size = tree.bytes.size();
    auto inside = [&](const char* p, size_t n) {
        return p >= begin && size_t(p - begin) <= size && n <= size - size_t(p - begin);
    };
    const std::string where = "record '" + std::string(record.name.substr(0, 40)) + "': ";
    if (!record.name.empty() && !inside(record.name.data(), record.name.size()))
        return where + "its name lies outside the file";
    for (const FbxValue& v : record.values) {
        if ((v.type == 'S' || v.type == 'R' || v.isArray()) && v.size != 0 && !inside(v.data, v.size))
            return where + "a value of " + std::to_string(v.size) + " bytes lies outside the file";
        if (!v.isArray())
            continue;
        // Decoding makes count elements: a raw payload holds them all, a compressed one no more than
        // deflate can give, a text one at least a character for each.
        const uint64_t bytes = uint64_t(v.count) * recordio::elemSize(v.type);
        const bool fits = v.type == 'a'     ? v.count <= uint64_t(v.size) + 1
                          : v.encoding == 0 ? bytes == v.size
                                            : bytes <= uint64_t(v.size) * recordio::kMaxInflateRatio + 64;
        if (!fits)
            return where + "an array of " + std::to_string(v.count) + " elements was accepted in " +
                   std::to_string(v.size) + " bytes (encoding " + std::to_string(v.encoding) + ")";
        std::vector<double> out;
        try {
            FbxReadArray(v, out);
        } catch (const FbxFormatError&) {
            continue;
        }
        if (out.size() != v.count)
            return where + "an array of " + std::to_string(v.count) + " elements read as " +
                   std::to_string(out.size());
    }
    for (const FbxRecord& child : record.children) {
        const std::string e = readError(tree, child);
        if (!e.empty())
            return e;
    }
    return "";
}

// "" when the bytes are refused with a format error naming the cause, or read soundly.
std::string verdict(const std::vector<char>& bytes, bool* refused = nullptr) {
    auto tree = std::make_unique<FbxDocumentTree>();
    tree->bytes.assign(bytes.begin(), bytes.end()); // exactly as large as the file
    try {
        FbxParse(*tree);
    } catch (const FbxFormatError& e) {
        if (refused)
            *refused = true;
        return std::strlen(e.what()) > 0 ? "" : "refused without a reason";
    } catch (const std::exception& e) {
        return std::string("threw ") + typeid(e).name() + ": " + e.what();
    }
    if (refused)
        *refused = false;
    return readError(*tree, tree->root);
}

// A field of the file: where it is, how many bytes it takes, what it is.
struct Field {
    size_t at;
    int width;
    std::string what;
};

uint64_t readField(const std::vector<char>& b, const Field& f) {
    uint64_t v = 0;
    std::memcpy(&v, &b[f.at], static_cast<size_t>(f.width));
    return v;
}

// Writes the low bytes of v that the field holds.
void writeField(std::vector<char>& b, const Field& f, uint64_t v) {
    std::memcpy(&b[f.at], &v, static_cast<size_t>(f.width));
}

// The values at the edges of what a field may hold, beside its own value n.
std::set<uint64_t> edgesOf(uint64_t n, int width) {
    const uint64_t mask = width == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width)) - 1;
    std::set<uint64_t> edges;
    for (uint64_t v : {uint64_t(0), uint64_t(1), n - 1, n + 1, uint64_t(0x7fffffff), uint64_t(0xffffffff),
                       ~uint64_t(0) >> 1, ~uint64_t(0)})
        if ((v & mask) != n)
            edges.insert(v & mask);
    return edges;
}

// The fields and record boundaries of a binary document, found from the tree read from it: a
// record's header lies before its name, the count, encoding and length of a value before its bytes.
struct BinaryLayout {
    std::vector<Field> fields;
    std::set<size_t> boundaries;
    // Each string and array length with the value bytes of its record.
    std::vector<std::pair<Field, Field>> lengthsInRecords;
    // A cut inside a record's values, with the fields that make the cut file agree with itself: the
    // record's value bytes, and its own and its ancestors' end offsets.
    struct CutInValues {
        size_t at;
        size_t valuesAt;
        Field valueBytes;
        std::vector<Field> endOffsets;
    };
    std::vector<CutInValues> cutsInValues;

    BinaryLayout(const FbxDocumentTree& tree) : base(tree.bytes.data()), wide(tree.version >= 7500) {
        for (const FbxRecord& r : tree.root.children)
            add(tree.bytes, r, {});
    }

  private:
    void add(const std::vector<char>& bytes, const FbxRecord& r, std::vector<Field> endOffsets) {
        const int w = wide ? 8 : 4;
        const size_t nameAt = static_cast<size_t>(r.name.data() - base);
        const size_t headerAt = nameAt - 1 - 3 * static_cast<size_t>(w);
        const std::string name = " of '" + std::string(r.name) + "' at byte " + std::to_string(headerAt);
        const Field endOffset{headerAt, w, "end offset" + name},
            valueBytes{headerAt + 2 * w, w, "value bytes" + name};
        fields.push_back(endOffset);
        endOffsets.push_back(endOffset);
        fields.push_back({headerAt + w, w, "value count" + name});
        fields.push_back(valueBytes);
        fields.push_back({nameAt - 1, 1, "name length" + name});
        const size_t valuesAt = nameAt + r.name.size();
        // Its start, between and inside its header's fields, its name, its values, its end.
        for (uint64_t at :
             {uint64_t(headerAt), uint64_t(headerAt + 1), uint64_t(headerAt + w), uint64_t(headerAt + 2 * w),
              uint64_t(nameAt - 1), uint64_t(nameAt), uint64_t(valuesAt),
              valuesAt + readField(bytes, valueBytes), readField(bytes, endOffset)})
            if (at > 0 && at < bytes.size())
                boundaries.insert(static_cast<size_t>(at));
        for (const FbxValue& v : r.values) {
            if (v.type != 'S' && v.type != 'R' && !v.isArray())
                continue;
            const size_t dataAt = static_cast<size_t>(v.data - base);
            if (v.isArray()) {
                fields.push_back({dataAt - 12, 4, "array count" + name});
                fields.push_back({dataAt - 8, 4, "array encoding" + name});
            }
            fields.push_back({dataAt - 4, 4, (v.isArray() ? "array bytes" : "string length") + name});
            lengthsInRecords.emplace_back(fields.back(), valueBytes);
            boundaries.insert(dataAt - 4);
            boundaries.insert(dataAt);
            // Before its type code, inside and after its count, encoding and length fields.
            for (size_t back : {13, 12, 8, 5, 4, 1, 0})
                if (back <= (v.isArray() ? 13u : 5u))
                    cutsInValues.push_back({dataAt - back, valuesAt, valueBytes, endOffsets});
        }
        for (const FbxRecord& c : r.children)
            add(bytes, c, endOffsets);
    }
    const char* base;
    bool wide;
};

// The fields and record boundaries of a text document: each array's `*count`, each record's name,
// each brace.
struct TextLayout {
    struct Count {
        size_t at, length;
    };
    std::vector<Count> counts;
    std::set<size_t> boundaries;

    TextLayout(const FbxDocumentTree& tree) {
        const std::vector<char>& b = tree.bytes;
        bool quoted = false;
        for (size_t k = 0; k < b.size(); ++k) {
            if (b[k] == ';' && !quoted)
                while (k + 1 < b.size() && b[k + 1] != '\n')
                    ++k;
            else if (b[k] == '"')
                quoted = !quoted;
            else if (!quoted && (b[k] == '{' || b[k] == '}'))
                boundaries.insert(k);
            else if (!quoted && b[k] == '*') {
                size_t e = k + 1;
                while (e < b.size() && b[e] >= '0' && b[e] <= '9')
                    ++e;
                counts.push_back({k + 1, e - k - 1});
            }
        }
        addNames(tree.bytes.data(), tree.root);
    }

  private:
    void addNames(const char* base, const FbxRecord& r) {
        for (const FbxRecord& c : r.children) {
            boundaries.insert(static_cast<size_t>(c.name.data() - base));
            addNames(base, c);
        }
    }
};

const Seed kBinarySeeds[] = {
    {"Binary74", [] { return seedBytes("blendshape74.fbx"); }},
    {"Binary75", [] { return seedBytes("pivots75.fbx"); }},
    {"Binary61", [] { return seedBytes("legacy61_binary.fbx"); }},
    {"Binary75Compressed", writtenBytes},
};
const Seed kText74{"Text74", [] { return seedBytes("ascii.fbx"); }};
const Seed kText61{"Text61", [] { return seedBytes("legacy61.fbx"); }}; // arrays without counts

class FbxReaderBounds : public ::testing::TestWithParam<Seed> {
  protected:
    void SetUp() override {
        bytes = GetParam().bytes();
        ASSERT_FALSE(bytes.empty());
        tree.bytes = bytes;
        FbxParse(tree);
        ASSERT_EQ(verdict(bytes), "");
    }
    // Collects what went wrong, a few shown in full.
    void expectSound(const std::vector<char>& file, const std::string& change) {
        report(change, verdict(file));
    }
    void report(const std::string& change, const std::string& e) {
        if (!e.empty() && ++faults <= 10)
            ADD_FAILURE() << GetParam().name << ", " << change << ": " << e;
    }
    void TearDown() override { EXPECT_EQ(faults, 0) << "files read unsoundly"; }

    std::vector<char> bytes;
    FbxDocumentTree tree;
    int faults = 0;
};

class FbxReaderFields : public FbxReaderBounds {};
class FbxReaderCuts : public FbxReaderBounds {};
class FbxReaderCutsInValues : public FbxReaderBounds {};

TEST_P(FbxReaderFields, EveryCountLengthAndOffsetAtItsEdges) {
    if (tree.binary) {
        const BinaryLayout layout(tree);
        ASSERT_GT(layout.fields.size(), 20u);
        for (const Field& f : layout.fields) {
            const uint64_t n = readField(bytes, f);
            for (uint64_t v : edgesOf(n, f.width)) {
                std::vector<char> patched = bytes;
                writeField(patched, f, v);
                expectSound(patched,
                            f.what + " set to " + std::to_string(v) + " (was " + std::to_string(n) + ")");
            }
        }
        // A value made longer in a record whose value bytes agree: it still ends where its header says.
        for (const auto& [length, recordBytes] : layout.lengthsInRecords) {
            for (uint64_t more : {uint64_t(1), uint64_t(0x7fffffff)}) {
                std::vector<char> patched = bytes;
                writeField(patched, length, readField(bytes, length) + more);
                writeField(patched, recordBytes, readField(bytes, recordBytes) + more);
                expectSound(patched,
                            length.what + " and its record's value bytes raised by " + std::to_string(more));
            }
        }
    } else {
        const TextLayout layout(tree);
        ASSERT_GT(layout.counts.size(), 3u);
        for (const TextLayout::Count& c : layout.counts) {
            const std::string was(&bytes[c.at], c.length);
            const uint64_t n = std::stoull(was);
            auto withCount = [&](const std::string& text) {
                std::vector<char> patched(bytes.begin(), bytes.begin() + static_cast<long>(c.at));
                patched.insert(patched.end(), text.begin(), text.end());
                patched.insert(patched.end(), bytes.begin() + static_cast<long>(c.at + c.length),
                               bytes.end());
                return patched;
            };
            const std::string change = "array count at byte " + std::to_string(c.at) + " set to ";
            for (uint64_t v : edgesOf(n, 4))
                for (const std::string& text : {std::to_string(v), "-" + std::to_string(v)})
                    expectSound(withCount(text), change + text + " (was " + was + ")");
            // A count beyond 32 bits would read as its low bits (as the file's own count when those
            // are n), and a count that is no whole number as some other: each must be refused.
            for (const std::string& text :
                 {std::to_string(uint64_t(1) << 32), std::to_string((uint64_t(1) << 32) + n),
                  std::to_string((uint64_t(1) << 33) + n), std::to_string(~uint64_t(0)),
                  std::string("18446744073709551616") /* 2^64 */, was + ".0", was + "e0"}) {
                bool refused = false;
                const std::string e = verdict(withCount(text), &refused);
                report(change + text + " (was " + was + ")", !e.empty() ? e : refused ? "" : "accepted");
            }
        }
    }
}

// A file cut inside a record's values, its headers made to end where it ends: only the checks of
// each value stand between the reader and the bytes past the end.
TEST_P(FbxReaderCutsInValues, EveryCutWithItsHeadersToMatch) {
    const BinaryLayout layout(tree);
    ASSERT_GT(layout.cutsInValues.size(), 20u);
    for (const BinaryLayout::CutInValues& cut : layout.cutsInValues) {
        std::vector<char> part(bytes.begin(), bytes.begin() + static_cast<long>(cut.at));
        writeField(part, cut.valueBytes, cut.at - cut.valuesAt);
        for (const Field& end : cut.endOffsets)
            writeField(part, end, cut.at);
        expectSound(part, "cut at byte " + std::to_string(cut.at) + " with its headers to match");
    }
}

TEST_P(FbxReaderCuts, EveryCutAtARecordBoundary) {
    const std::set<size_t> cuts = tree.binary ? BinaryLayout(tree).boundaries : TextLayout(tree).boundaries;
    ASSERT_GT(cuts.size(), 20u);
    for (size_t cut : cuts) {
        const std::vector<char> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        bool refused = false;
        std::string e = verdict(part, &refused);
        // Every binary record lies before the document's end record, which a cut file lacks.
        if (e.empty() && tree.binary && !refused)
            e = "read, though it lacks the document's end record";
        report("cut at byte " + std::to_string(cut), e);
    }
}

std::string seedName(const ::testing::TestParamInfo<Seed>& info) {
    return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Binary, FbxReaderFields, ::testing::ValuesIn(kBinarySeeds), seedName);
INSTANTIATE_TEST_SUITE_P(Text, FbxReaderFields, ::testing::Values(kText74), seedName);
INSTANTIATE_TEST_SUITE_P(Binary, FbxReaderCuts, ::testing::ValuesIn(kBinarySeeds), seedName);
INSTANTIATE_TEST_SUITE_P(Text, FbxReaderCuts, ::testing::Values(kText74, kText61), seedName);
INSTANTIATE_TEST_SUITE_P(Binary, FbxReaderCutsInValues, ::testing::ValuesIn(kBinarySeeds), seedName);

// A document whose records nest `levels` deep, binary of the given version or text (0).
std::vector<char> nestedDocument(int version, int levels) {
    if (version == 0) {
        std::string s = "FBXHeaderExtension: {\n FBXVersion: 7400\n}\n";
        for (int k = 0; k < levels; ++k)
            s += "A: {\n";
        s += std::string(static_cast<size_t>(levels), '}');
        return std::vector<char>(s.begin(), s.end());
    }
    FbxBinaryWriter w(version);
    w.begin("FBXHeaderExtension");
    w.begin("FBXVersion");
    w.i32(version);
    w.end();
    w.end();
    for (int k = 0; k < levels; ++k)
        w.begin("A");
    for (int k = 0; k < levels; ++k)
        w.end();
    return w.finish();
}

TEST(FbxReaderNesting, RecordsNestToTheLimitAndNoDeeper) {
    // A text record's braces open a level even when they hold nothing.
    const struct {
        int version; // 0: text
        int deepest;
    } forms[] = {{7400, recordio::kMaxDepth + 1}, {7500, recordio::kMaxDepth + 1}, {0, recordio::kMaxDepth}};
    for (const auto& form : forms) {
        for (int levels : {form.deepest, form.deepest + 1, 100000}) {
            SCOPED_TRACE("version " + std::to_string(form.version) + ", " + std::to_string(levels) +
                         " levels");
            FbxDocumentTree tree;
            tree.bytes = nestedDocument(form.version, levels);
            try {
                FbxParse(tree);
                EXPECT_EQ(levels, form.deepest) << "read";
            } catch (const FbxFormatError& e) {
                EXPECT_GT(levels, form.deepest) << e.what();
                EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
            }
        }
    }
}

} // namespace
