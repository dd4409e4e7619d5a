// FBX 6.x documents rewritten into the 7.x record layout (see FbxLegacy.h).
#include "fbx/FbxLegacy.h"
#include "fbx/FbxScene.h"
#include "fbx/FbxTreeMaker.h"

#include <cstring>
#include <unordered_map>

namespace fbx {

namespace {

// Every format error in this file ends here as an FbxFormatError, so a malformed key list or a
// non-numeric array record aborts the whole translation.
[[noreturn]] void fail(const std::string& what) {
    throw FbxFormatError(what);
}

// Records that hold one array in 7.x and a plain list of numbers in 6.x.
bool holdsArray(std::string_view name) {
    // The set is built once, on the first call. Its string_views point at literals, so they stay
    // valid for the life of the program.
    static const std::unordered_set<std::string_view> names = {"Vertices",
                                                               "PolygonVertexIndex",
                                                               "Edges",
                                                               "Normals",
                                                               "NormalsW",
                                                               "NormalsIndex",
                                                               "Binormals",
                                                               "BinormalsW",
                                                               "BinormalsIndex",
                                                               "Tangents",
                                                               "TangentsW",
                                                               "TangentsIndex",
                                                               "UV",
                                                               "UVIndex",
                                                               "Colors",
                                                               "ColorIndex",
                                                               "Smoothing",
                                                               "SmoothingIndex",
                                                               "Materials",
                                                               "TextureId",
                                                               "EdgeCrease",
                                                               "Visibility",
                                                               "Indexes",
                                                               "Weights",
                                                               "BlendWeights",
                                                               "Transform",
                                                               "TransformLink",
                                                               "TransformAssociateModel",
                                                               "FullWeights"};
    return names.count(name) != 0;
}

// Records of a 6.x mesh Model that belong to its geometry.
bool isGeometryRecord(std::string_view name) {
    // rfind(prefix, 0) == 0 is a prefix test, so every LayerElement record a mesh carries moves
    // into the Geometry along with the fixed names.
    return name == "Vertices" || name == "PolygonVertexIndex" || name == "Edges" ||
           name == "GeometryVersion" || name == "Shape" || name == "Layer" ||
           name.rfind("LayerElement", 0) == 0;
}

// 6.x key lists hold their interpolation as letters: bare words in text files, one-byte values in binary
// ones.
bool isLetter(const FbxValue& v) {
    // A one-byte 'C' value counts as a letter only when its byte is non-zero. That matters later,
    // because strchr on a zero byte would match the terminator of "narl".
    return (v.type == 'N' || v.type == 'C') && v.data && v.size > 0 && v.data[0] != 0;
}
bool isNumber(const FbxValue& v) {
    // 'C' values are excluded so that interpolation bytes in binary files are never taken as key
    // times, values or tangents.
    return v.isNumber() && v.type != 'C';
}

// Returns an empty string when the record is null or has no value at index i. Callers rely on this
// for optional subtypes and names.
std::string str(const FbxRecord* r, size_t i = 0) {
    return r && i < r->values.size() ? r->values[i].asString() : std::string();
}

// A tangent weight as the 7.x key data packs it: ten-thousandths in 16 bits.
uint32_t packWeight(double w) {
    // The weight is clamped to [0.0001, 0.99]; the negated test also sends NaN to the floor.
    // Example: 1/3 gives 3333.33 + 0.5, which truncates to 3333. The maximum, 0.99, gives 9900,
    // which fits in 16 bits.
    if (!(w > 0.0001))
        w = 0.0001;
    if (w > 0.99)
        w = 0.99;
    return static_cast<uint32_t>(w * 10000.0 + 0.5);
}

// The keys of a channel in the 7.x layout: a flag word and four data slots per key.
struct LegacyKeys {
    // times, values and flags hold one entry per key, while data holds four floats per key. This
    // is the layout curve() writes straight into the KeyTime, KeyValueFloat, KeyAttrFlags and
    // KeyAttrDataFloat arrays.
    std::vector<int64_t> times;
    std::vector<float> values, data;
    std::vector<int> flags;
};

// One key of a 6.x list: time, value, then the interpolation in letters and numbers:
//   C s|n           constant (standard or next)
//   L               linear
//   U s|b|a|t <slopes or TCB values> n|a|r|l <weights>   cubic: smooth (user), broken, auto or TCB
//                   tangents, then no weights, both, right or next-left weighted
// The numbers after the weight letter run up to the next key's time and value.
class KeyListReader {
  public:
    // mProperty is kept as a reference, so the string passed in must outlive the reader. curve()
    // satisfies this by building and using the reader within one expression.
    KeyListReader(FbxList<FbxValue> values, const std::string& property)
        : v(values), n(values.size()), mProperty(property) {}

    // Each pass takes a time and a value, then an optional mode letter, defaulting to linear.
    // Example: values 0, 1.5, C, n, 10, 2 give key 0 = 1.5 with constant-next interpolation, then
    // key 10 = 2 with linear interpolation.
    LegacyKeys read() {
        LegacyKeys keys;
        while (i < n) {
            // bad() never returns, so the pushes below always see two numbers.
            if (i + 1 >= n || !isNumber(v[i]) || !isNumber(v[i + 1]))
                bad(i, "lacks a key's time and value");
            keys.times.push_back(v[i].asInt());
            keys.values.push_back(static_cast<float>(v[i + 1].asDouble()));
            i += 2;
            int f = FbxAnimCurveDef::eInterpolationLinear;
            float d[4] = {0, 0, 0, 0};
            const char mode = i < n && isLetter(v[i]) ? v[i++].data[0] : 'L';
            if (mode == 'C') {
                f = FbxAnimCurveDef::eInterpolationConstant;
                if (i < n && isLetter(v[i]))
                    f |= v[i++].data[0] == 'n' ? FbxAnimCurveDef::eConstantNext : 0;
            } else if (mode == 'U') {
                f = cubic(d);
            } else if (mode != 'L') {
                // i - 1 points at the mode letter just consumed, so the error names its position.
                bad(i - 1, ("has the unknown interpolation '" + std::string(1, mode) + "'").c_str());
            }
            keys.flags.push_back(f);
            // Linear and constant keys leave all four data slots zero.
            keys.data.insert(keys.data.end(), d, d + 4);
        }
        return keys;
    }

  private:
    const FbxList<FbxValue> v;
    const size_t n;
    const std::string& mProperty;
    // This is the shared cursor: read(), numbers(), cubic() and giveBackNextKey() all advance it,
    // or step it back.
    size_t i = 0;

    [[noreturn]] void bad(size_t at, const char* what) const {
        fail("key list of the '" + mProperty + "' channel " + what + " at value " + std::to_string(at));
    }

    // Reading is greedy: it takes every number up to the next letter or the end of the list, which
    // may include the next key's time and value.
    void numbers(std::vector<double>& out) {
        out.clear();
        while (i < n && isNumber(v[i]))
            out.push_back(v[i++].asDouble());
    }

    // The numbers read last run into the next key's time and value when more keys follow.
    void giveBackNextKey(std::vector<double>& numbers) {
        // This is only called when a letter follows, meaning another key starts. The last two
        // numbers taken were that key's time and value, so they are dropped and the cursor steps
        // back over them. Example: U s 0.5 -0.5 n 0.3 0.3 20 3 L gives weights {0.3, 0.3, 20, 3},
        // trimmed to {0.3, 0.3}, and read() resumes at 20.
        if (numbers.size() < 2)
            bad(i, "has a cubic key without its next key's time and value");
        numbers.resize(numbers.size() - 2);
        i -= 2;
    }

    // The rest of a cubic key: its flags, its slopes (or TCB values) and packed weights into d.
    int cubic(float d[4]) {
        std::vector<double> tangent, weights;
        // A cubic key without a slope letter is treated as smooth ('s').
        const char slope = i < n && isLetter(v[i]) ? v[i++].data[0] : 's';
        numbers(tangent);
        char weighting = 'n';
        // A letter outside "narl" is the next key's mode. The tangent numbers then swallowed the
        // next key's time and value, so they are given back. The second numbers() call then reads
        // those two again, and they are given back once more, which leaves weights empty.
        if (i < n && isLetter(v[i]) && std::strchr("narl", v[i].data[0]) != nullptr)
            weighting = v[i++].data[0];
        else if (i < n) // no weight letter
            giveBackNextKey(tangent);
        numbers(weights);
        // On the last key, i == n, so nothing is given back and every trailing number counts.
        if (i < n)
            giveBackNextKey(weights);
        int f = FbxAnimCurveDef::eInterpolationCubic;
        if (slope == 't') {
            f |= FbxAnimCurveDef::eTangentTCB;
            // TCB keys store up to three values in d[0..2]. Values missing from the list stay 0.
            for (size_t k = 0; k < 3 && k < tangent.size(); ++k)
                d[k] = static_cast<float>(tangent[k]);
        } else {
            // The file holds the slopes the tool evaluated, also for its auto tangents.
            f |= slope == 'b' ? FbxAnimCurveDef::eTangentBreak : FbxAnimCurveDef::eTangentUser;
            // The two slopes go to d[0] and d[1]; a missing slope stays 0.
            for (size_t k = 0; k < 2 && k < tangent.size(); ++k)
                d[k] = static_cast<float>(tangent[k]);
        }
        if (weighting == 'a' || weighting == 'r' || weighting == 'l') {
            // Weights not present in the list default to 1/3.
            double right = 1.0 / 3, nextLeft = 1.0 / 3;
            // A single 'l' weight is the next-left one. Otherwise the first weight is the right
            // weight (except for 'l') and the second is next-left (except for 'r'). Example: 'r'
            // with {0.25} gives right 0.25 and next-left 1/3, which packs as 2500 | 3333 << 16.
            if (weighting == 'l' && weights.size() == 1)
                nextLeft = weights[0];
            else {
                if (!weights.empty() && weighting != 'l')
                    right = weights[0];
                if (weights.size() >= 2 && weighting != 'r')
                    nextLeft = weights[1];
            }
            f |= weighting == 'a'   ? FbxAnimCurveDef::eWeightedAll
                 : weighting == 'r' ? FbxAnimCurveDef::eWeightedRight
                                    : FbxAnimCurveDef::eWeightedNextLeft;
            // The right weight sits in the low 16 bits and next-left in the high 16 bits. memcpy
            // stores the raw bits in float slots 2 and 3's storage, not a numeric float value.
            const uint32_t packed = packWeight(right) | (packWeight(nextLeft) << 16);
            std::memcpy(&d[2], &packed, 4);
        }
        return f;
    }
};

struct LegacyObject {
    // id is the new 7.x id; family and cls decide how connect() routes links to and from the
    // object.
    int64_t id;
    std::string family;      // the 7.x record name: Model, Geometry, Deformer, Material, ...
    std::string cls;         // the class in the object's name: Model, Deformer, SubDeformer, ...
    const FbxRecord* source; // the object's 6.x record
};

class LegacyTranslator {
  public:
    explicit LegacyTranslator(FbxDocumentTree& tree) : mTree(tree), mMake(tree) {}

    // The order matters. Objects fill mByName before connections resolve names. Connections fill
    // the texture tables that attachTextures() reads. Takes find their targets by name, so they
    // also come after objects.
    void run() {
        mTree.binary = true; // what is made here is in the binary form
        const FbxList<FbxRecord> old = mTree.root.children;
        const FbxRecord *objects = nullptr, *connections = nullptr, *takes = nullptr;
        for (const FbxRecord& r : old) {
            if (r.name == "Objects")
                objects = &r;
            else if (r.name == "Connections")
                connections = &r;
            else if (r.name == "Takes")
                takes = &r;
        }
        if (objects)
            for (const FbxRecord& r : objects->children)
                object(r);
        if (connections)
            for (const FbxRecord& c : connections->children)
                connect(c);
        attachTextures();
        if (takes)
            for (const FbxRecord& t : takes->children)
                if (t.name == "Take")
                    take(t);
        // Other top-level records keep their file order. The old Objects, Connections and
        // GlobalSettings are dropped. The translated GlobalSettings is appended only if one was
        // seen, followed by the new Objects and Connections.
        std::vector<FbxRecord> top;
        for (const FbxRecord& r : old)
            if (r.name != "Objects" && r.name != "Connections" && r.name != "GlobalSettings")
                top.push_back(r);
        if (mGlobalSettings.name == "GlobalSettings")
            top.push_back(mGlobalSettings);
        top.push_back(mMake.record("Objects", {}, mObjects));
        top.push_back(mMake.record("Connections", {}, mConnections));
        mTree.root.children = mMake.list(top);
    }

  private:
    FbxDocumentTree& mTree;
    FbxTreeMaker mMake;
    std::vector<FbxRecord> mObjects, mConnections;
    FbxRecord mGlobalSettings;
    // emplace never overwrites, so when two objects share a class and name, every lookup resolves
    // to the first one.
    std::unordered_map<std::string, LegacyObject> mByName; // "Class::Name"
    // connect() uses this to redirect skin deformers from a mesh Model to its Geometry.
    std::unordered_map<int64_t, int64_t> mGeometryOf;      // mesh Model -> its Geometry
    // This holds (Model id, texture id) pairs from texture-to-Model OO links, kept until
    // attachTextures().
    std::vector<std::pair<int64_t, int64_t>> mModelTextures;
    // Filled by emplace, so the first material connected to a Model wins.
    std::unordered_map<int64_t, int64_t> mFirstMaterial; // of a Model
    // These are textures that already have a property connection; attachTextures() skips them.
    std::unordered_set<int64_t> mBoundTextures;

    static std::string key(const std::string& cls, const std::string& name) { return cls + "::" + name; }

    // Returns null for names never remembered, including every family object() drops, so links and
    // animation on those are skipped.
    const LegacyObject* find(const FbxValue& v) const {
        auto [cls, name] = FbxTreeMaker::splitName(v);
        auto it = mByName.find(key(cls, name));
        return it == mByName.end() ? nullptr : &it->second;
    }

    int64_t remember(const FbxRecord& source, const std::string& family, const std::string& cls,
                     const std::string& name) {
        // A duplicate name still gets its own id and record, but it can never be the source or
        // target of a connection.
        const int64_t id = mMake.newId();
        mByName.emplace(key(cls, name),
                        LegacyObject{id, family, cls, &source}); // the first of a name keeps it
        return id;
    }

    // Properties60 (`Property: name, type, flags, values...`) as Properties70 (`P: name, type, label, flags,
    // values...`).
    FbxRecord properties(const FbxRecord* p60) {
        // An empty label is inserted as the third value. Children that are not Property records,
        // or that have fewer than three values, are dropped. Example: Property "Lcl Translation",
        // "Lcl Translation", "A", 1, 2, 3 becomes P "Lcl Translation", "Lcl Translation", "", "A",
        // 1, 2, 3. A null p60 gives an empty Properties70.
        std::vector<FbxRecord> out;
        if (p60)
            for (const FbxRecord& p : p60->children) {
                if (p.name != "Property" || p.values.size() < 3)
                    continue;
                std::vector<FbxValue> values = {p.values[0], p.values[1], mMake.text(""), p.values[2]};
                values.insert(values.end(), p.values.begin() + 3, p.values.end());
                out.push_back(mMake.record("P", values));
            }
        return mMake.record("Properties70", {}, out);
    }

    FbxValue packed(const FbxRecord& r) {
        // A single array value, as binary 6.x files hold it, is passed through unchanged.
        if (r.values.size() == 1 && r.values[0].isArray())
            return r.values[0];
        bool integral = true;
        for (const FbxValue& v : r.values) {
            if (!v.isNumber())
                fail("record '" + std::string(r.name) + "' holds a value that is not a number");
            // One 'F' or 'D' value makes the whole array double. Example: 1, 2.5, 3 becomes a
            // double array {1, 2.5, 3}.
            integral = integral && v.type != 'F' && v.type != 'D';
        }
        if (integral) {
            std::vector<int64_t> a;
            a.reserve(r.values.size());
            for (const FbxValue& v : r.values)
                a.push_back(v.asInt());
            return mMake.array(a);
        }
        std::vector<double> a;
        a.reserve(r.values.size());
        for (const FbxValue& v : r.values)
            a.push_back(v.asDouble());
        return mMake.array(a);
    }

    // A child record of an object, with its number lists packed into arrays.
    FbxRecord converted(const FbxRecord& r) {
        // Properties60 is renamed at any depth. The recursion below converts grandchildren too,
        // such as LayerElement contents.
        if (r.name == "Properties60")
            return properties(&r);
        FbxRecord out = r;
        if (holdsArray(r.name) && !r.values.empty())
            out.values = mMake.list(std::vector<FbxValue>{packed(r)});
        std::vector<FbxRecord> children;
        for (const FbxRecord& c : r.children)
            children.push_back(converted(c));
        out.children = mMake.list(children);
        return out;
    }

    void object(const FbxRecord& r) {
        // A GlobalSettings record inside Objects is lifted out; run() places it at the top level.
        // A later one replaces an earlier one.
        if (r.name == "GlobalSettings") {
            mGlobalSettings =
                mMake.record("GlobalSettings", {}, {properties(r.find("Properties60"))});
            return;
        }
        if (r.values.empty())
            return;
        auto [cls, name] = FbxTreeMaker::splitName(r.values[0]);
        const std::string family(r.name);
        // A name without a class part takes the record name as its class. Example: a Material
        // named "Red" is found as "Material::Red".
        if (cls.empty())
            cls = family;
        if (family == "Model") {
            model(r, name);
            return;
        }
        // Records of other families are neither emitted nor remembered, so connections naming them
        // are dropped.
        if (family != "Deformer" && family != "Material" && family != "Texture" && family != "Video" &&
            family != "Geometry" && family != "Cache")
            return; // scene info, poses and the like carry nothing the scene uses
        const int64_t id = remember(r, family, cls, name);
        const std::vector<FbxValue> values = {FbxTreeMaker::integer(id), mMake.objectName(name, cls),
                                              mMake.text(str(&r, 1))};
        std::vector<FbxRecord> children;
        for (const FbxRecord& c : r.children)
            children.push_back(converted(c));
        mObjects.push_back(mMake.record(r.name, values, children));
    }

    // The Model record keeps only its properties. Geometry children move to a separate Geometry
    // object, and TypeFlags moves to a NodeAttribute.
    void model(const FbxRecord& r, const std::string& name) {
        const int64_t id = remember(r, "Model", "Model", name);
        const std::string sub = str(&r, 1);
        mObjects.push_back(mMake.record(
            "Model", {FbxTreeMaker::integer(id), mMake.objectName(name, "Model"), mMake.text(sub)},
            {properties(r.find("Properties60"))}));
        std::string attributeName = name;
        // The attribute takes the name part of NodeAttributeName, falling back to the Model's own
        // name.
        if (const FbxRecord* a = r.find("NodeAttributeName"); a && !a->values.empty()) {
            std::string n = FbxTreeMaker::splitName(a->values[0]).second;
            if (!n.empty())
                attributeName = n;
        }
        // A record counts as a mesh if its subtype is Mesh or it has Vertices, even under another
        // subtype.
        if (sub == "Mesh" || r.find("Vertices")) {
            const int64_t g = mMake.newId();
            std::vector<FbxRecord> children;
            for (const FbxRecord& c : r.children)
                if (isGeometryRecord(c.name))
                    children.push_back(converted(c));
            mObjects.push_back(mMake.record(
                "Geometry",
                {FbxTreeMaker::integer(g), mMake.objectName(attributeName, "Geometry"), mMake.text("Mesh")},
                children));
            mConnections.push_back(mMake.connection("OO", g, id));
            mGeometryOf[id] = g;
        } else if (!sub.empty()) {
            const int64_t a = mMake.newId();
            std::vector<FbxRecord> children;
            if (const FbxRecord* flags = r.find("TypeFlags"))
                children.push_back(converted(*flags));
            mObjects.push_back(mMake.record("NodeAttribute",
                                            {FbxTreeMaker::integer(a),
                                             mMake.objectName(attributeName, "NodeAttribute"), mMake.text(sub)},
                                            children));
            mConnections.push_back(mMake.connection("OO", a, id));
        }
    }

    void connect(const FbxRecord& c) {
        // Connections with fewer than three values, or with a source that was never remembered,
        // are ignored.
        if (c.name != "Connect" || c.values.size() < 3)
            return;
        const std::string kind = c.values[0].asString();
        const LegacyObject* src = find(c.values[1]);
        if (!src)
            return;
        int64_t dst = 0;
        const LegacyObject* to = nullptr;
        const auto [dstClass, dstName] = FbxTreeMaker::splitName(c.values[2]);
        // Model::Scene is never looked up; it maps to id 0.
        if (!(dstClass == "Model" && dstName == "Scene")) { // the root node
            to = find(c.values[2]);
            if (!to)
                return;
            dst = to->id;
        }
        if (kind == "OO") {
            if (to && to->family == "Model") {
                // Deformers of a mesh Model act on its geometry; textures of a Model go to its material.
                auto g = mGeometryOf.find(dst);
                // Only objects whose class is Deformer are moved to the geometry; SubDeformer
                // links stay as they are.
                if (src->family == "Deformer" && src->cls == "Deformer" && g != mGeometryOf.end())
                    dst = g->second;
                if (src->family == "Texture") {
                    mModelTextures.emplace_back(dst, src->id);
                    return;
                }
                if (src->family == "Material")
                    mFirstMaterial.emplace(dst, src->id);
            }
            mConnections.push_back(mMake.connection("OO", src->id, dst));
        } else if (kind == "OP" && c.values.size() >= 4) {
            if (src->family == "Texture")
                mBoundTextures.insert(src->id);
            mConnections.push_back(mMake.connection("OP", src->id, dst, c.values[3].asString()));
        }
    }

    // Older files connect textures to the Model; they colour the diffuse of its first material.
    void attachTextures() {
        // Links go out in connection order. Once a texture is bound, it is skipped for later
        // Models, so a texture shared by two Models colours only the first one's material.
        for (const auto& [model, texture] : mModelTextures) {
            auto material = mFirstMaterial.find(model);
            if (mBoundTextures.count(texture) || material == mFirstMaterial.end())
                continue;
            mConnections.push_back(mMake.connection("OP", texture, material->second, "DiffuseColor"));
            mBoundTextures.insert(texture);
        }
    }

    // ------------------------------------------------------------------ takes

    void take(const FbxRecord& t) {
        // Each take gets its own stack and layer, and the stack is named after the take's first
        // value. Every layer is named BaseLayer.
        const std::string name = str(&t);
        const int64_t stack = mMake.newId(), layer = mMake.newId();
        std::vector<FbxRecord> spans;
        auto span = [&](const char* record, const char* start, const char* stop) {
            const FbxRecord* r = t.find(record);
            // A time record needs both a start and a stop; otherwise neither property is written.
            if (!r || r->values.size() < 2)
                return;
            spans.push_back(mMake.record("P", {mMake.text(start), mMake.text("KTime"), mMake.text("Time"),
                                               mMake.text(""), FbxTreeMaker::integer(r->values[0].asInt())}));
            spans.push_back(mMake.record("P", {mMake.text(stop), mMake.text("KTime"), mMake.text("Time"),
                                               mMake.text(""), FbxTreeMaker::integer(r->values[1].asInt())}));
        };
        span("LocalTime", "LocalStart", "LocalStop");
        span("ReferenceTime", "ReferenceStart", "ReferenceStop");
        mObjects.push_back(mMake.record(
            "AnimationStack",
            {FbxTreeMaker::integer(stack), mMake.objectName(name, "AnimStack"), mMake.text("")},
            {mMake.record("Properties70", {}, spans)}));
        mObjects.push_back(mMake.record(
            "AnimationLayer",
            {FbxTreeMaker::integer(layer), mMake.objectName("BaseLayer", "AnimLayer"), mMake.text("")}));
        mConnections.push_back(mMake.connection("OO", layer, stack));
        for (const FbxRecord& animated : t.children) {
            // Only children whose first value is a string name can be targets, and names without a
            // remembered object are skipped.
            if (animated.values.empty() || animated.values[0].type != 'S')
                continue;
            const LegacyObject* target = find(animated.values[0]);
            if (!target)
                continue;
            for (const FbxRecord& channel : animated.children) {
                if (channel.name != "Channel")
                    continue;
                const std::string property = str(&channel);
                // Transform holds T, R and S sub-channels, which map to the Lcl properties; any
                // other sub-channel is ignored.
                if (property == "Transform") {
                    for (const FbxRecord& trs : channel.children) {
                        const std::string part = str(&trs);
                        if (trs.name != "Channel")
                            continue;
                        if (part == "T")
                            animate(trs, *target, "Lcl Translation", layer);
                        else if (part == "R")
                            animate(trs, *target, "Lcl Rotation", layer);
                        else if (part == "S")
                            animate(trs, *target, "Lcl Scaling", layer);
                    }
                } else {
                    animate(channel, *target, property, layer);
                }
            }
        }
    }

    // A channel with keys, or with component channels that have keys, becomes a curve node on the
    // property. A node's transform always gets its X, Y and Z, in that order.
    void animate(const FbxRecord& channel, const LegacyObject& target, const std::string& property,
                 int64_t layer) {
        std::vector<std::pair<std::string, const FbxRecord*>>
            components; // name, channel (null: not in the file)
        // Lcl properties always get X, Y and Z components; a missing one is null, and the first
        // matching channel wins. Other properties use their child channels in file order, or the
        // channel itself when it has none.
        if (property.rfind("Lcl ", 0) == 0) {
            for (const char* axis : {"X", "Y", "Z"}) {
                const FbxRecord* found = nullptr;
                for (const FbxRecord& c : channel.children)
                    if (!found && c.name == "Channel" && str(&c) == axis)
                        found = &c;
                components.emplace_back(axis, found);
            }
        } else {
            for (const FbxRecord& c : channel.children)
                if (c.name == "Channel")
                    components.emplace_back(str(&c), &c);
            if (components.empty())
                components.emplace_back(property, &channel);
        }
        bool keyed = false;
        for (const auto& component : components)
            keyed = keyed || (component.second && hasKeys(*component.second));
        // A property with no keys in any component produces no node and no connections.
        if (!keyed)
            return;
        const int64_t node = mMake.newId();
        std::vector<FbxRecord> defaults;
        std::vector<std::pair<int64_t, std::string>> curves;
        for (size_t k = 0; k < components.size(); ++k) {
            const auto& [name, c] = components[k];
            const std::string component = "d|" + name;
            const FbxRecord* d = c ? c->find("Default") : nullptr;
            // Unkeyed or missing components still get a default, from Default or else from the
            // object's own value.
            const double value =
                d && !d->values.empty() ? d->values[0].asDouble() : staticValue(target, property, k);
            defaults.push_back(mMake.numberProperty(component, value));
            if (c && hasKeys(*c))
                curves.emplace_back(curve(*c, property), component);
        }
        mObjects.push_back(mMake.record(
            "AnimationCurveNode",
            {FbxTreeMaker::integer(node), mMake.objectName(str(&channel), "AnimCurveNode"), mMake.text("")},
            {mMake.record("Properties70", {}, defaults)}));
        // The node links to the layer and to the target property, and each curve links to the node
        // under its "d|" component name.
        mConnections.push_back(mMake.connection("OO", node, layer));
        mConnections.push_back(mMake.connection("OP", node, target.id, property));
        for (const auto& [id, component] : curves)
            mConnections.push_back(mMake.connection("OP", id, node, component));
    }

    // Component k of the object's own value of a property.
    static double staticValue(const LegacyObject& target, const std::string& property, size_t k) {
        // The value sits at index 3 + k, after the name, type and flags. The loop does not stop at
        // a match, so the last matching Property wins. Example: "Lcl Rotation", ..., "A", 0, 90, 0
        // with k = 1 gives 90; with no match, scaling gives 1.
        double value = property == "Lcl Scaling" ? 1.0 : 0.0;
        if (const FbxRecord* p60 = target.source->find("Properties60"))
            for (const FbxRecord& p : p60->children)
                if (p.name == "Property" && p.values.size() > 3 + k && p.values[3 + k].isNumber() &&
                    p.values[0].asString() == property)
                    value = p.values[3 + k].asDouble();
        return value;
    }

    static bool hasKeys(const FbxRecord& channel) {
        const FbxRecord* k = channel.find("Key");
        return k && !k->values.empty();
    }

    int64_t curve(const FbxRecord& channel, const std::string& property) {
        // curve() is called only after hasKeys() succeeds, so find("Key") is non-null here.
        const LegacyKeys keys = KeyListReader(channel.find("Key")->values, property).read();
        const int64_t id = mMake.newId();
        std::vector<FbxRecord> children;
        if (const FbxRecord* d = channel.find("Default"); d && !d->values.empty())
            children.push_back(mMake.record("Default", {FbxTreeMaker::real(d->values[0].asDouble())}));
        children.push_back(mMake.record("KeyTime", {mMake.array(keys.times)}));
        children.push_back(mMake.record("KeyValueFloat", {mMake.array(keys.values)}));
        children.push_back(mMake.record("KeyAttrFlags", {mMake.array(keys.flags)}));
        children.push_back(mMake.record("KeyAttrDataFloat", {mMake.array(keys.data)}));
        // The five arrays run in parallel, one entry per key, with four data floats per key.
        children.push_back(
            mMake.record("KeyAttrRefCount", {mMake.array(std::vector<int>(keys.flags.size(), 1))}));
        // A channel keeps its extrapolation records as a 7.x curve does.
        for (const char* ends : {"Pre-Extrapolation", "Post-Extrapolation"})
            if (const FbxRecord* e = channel.find(ends))
                children.push_back(*e);
        mObjects.push_back(mMake.record(
            "AnimationCurve", {FbxTreeMaker::integer(id), mMake.objectName("", "AnimCurve"), mMake.text("")},
            children));
        return id;
    }
};

} // namespace

void FbxTranslateLegacy(FbxDocumentTree& tree) {
    // Documents whose version is 7000 or higher are returned untouched.
    if (tree.version >= 7000)
        return;
    LegacyTranslator(tree).run();
}

} // namespace fbx
