// Builds the scene from the record tree of an FBX 7.x document (older layouts are rewritten into it first).
#include "fbx/FbxIO.h"
#include "fbx/FbxLegacy.h"
#include "fbx/FbxRecord.h"
#include "kit/fs/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace fbx {

FBX_CLASS_IMPL(FbxImporter, FbxObject)

FbxImporter::FbxImporter(FbxManager* m, const char* n) : FbxObject(m, n) {}

bool FbxImporter::Initialize(const char* fileName, int, FbxIOSettings*) {
    mFileName = fileName ? fileName : "";
    mReady = false;
    mStatus.Clear();
    kit::fs::ReadFailure failure;
    if (!kit::fs::readRegularFile(mFileName, mBytes, failure)) {
        mStatus.SetCode(failure.code == ENOMEM ? FbxStatus::eInsufficientMemory : FbxStatus::eFailure,
                        ("Cannot read file " + mFileName + ": " + failure.reason).c_str());
        return false;
    }
    mReady = true;
    return true;
}

bool FbxImporter::InitializeFromMemory(const void* data, size_t size, const char* name) {
    mFileName = name ? name : "";
    mStatus.Clear();
    const char* c = static_cast<const char*>(data);
    mBytes.assign(c, c + size);
    mReady = true;
    return true;
}

void FbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
    major = mVersion / 1000;
    minor = (mVersion % 1000) / 100;
    revision = 0;
}

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw FbxFormatError(what);
}

FbxLayerElement::EMappingMode mappingOf(const std::string& s) {
    if (s == "ByVertice" || s == "ByVertex" || s == "ByControlPoint")
        return FbxLayerElement::eByControlPoint;
    if (s == "ByPolygonVertex")
        return FbxLayerElement::eByPolygonVertex;
    if (s == "ByPolygon")
        return FbxLayerElement::eByPolygon;
    if (s == "ByEdge")
        return FbxLayerElement::eByEdge;
    if (s == "AllSame")
        return FbxLayerElement::eAllSame;
    return FbxLayerElement::eNone;
}

FbxNodeAttribute::EType attributeTypeOf(const std::string& s) {
    static const std::pair<const char*, FbxNodeAttribute::EType> table[] = {
        {"Camera", FbxNodeAttribute::eCamera},     {"Light", FbxNodeAttribute::eLight},
        {"Marker", FbxNodeAttribute::eMarker},     {"CameraSwitcher", FbxNodeAttribute::eCameraSwitcher},
        {"LodGroup", FbxNodeAttribute::eLODGroup}, {"CameraStereo", FbxNodeAttribute::eCameraStereo}};
    for (auto& e : table)
        if (s == e.first)
            return e.second;
    return FbxNodeAttribute::eUnknown;
}

// Keys with automatic tangents (Auto without User or TCB) store a bias, not slopes: their slopes come
// from the neighbouring keys, computed as the authoring tools do. The left slope of key j is kept by
// key j - 1 (its next-left slot), where the file also keeps key j's left bias.
void solveAutoTangents(std::vector<FbxAnimCurveKey>& keys) {
    using Def = FbxAnimCurveDef;
    auto isAuto = [](int f) {
        return (f & Def::eInterpolationCubic) && (f & Def::eTangentAuto) &&
               !(f & (Def::eTangentUser | Def::eTangentTCB));
    };
    auto seconds = [](const FbxAnimCurveKey& k) {
        return static_cast<double>(k.time.Get()) / FbxTime::kSecond;
    };
    auto weight = [](const FbxAnimCurveKey& k, bool right) {
        uint32_t packed;
        std::memcpy(&packed, &k.data[2], 4);
        const int flag = right ? Def::eWeightedRight : Def::eWeightedNextLeft;
        return (k.flags & flag) ? (right ? packed & 0xFFFF : packed >> 16) / 10000.0 : 1.0 / 3.0;
    };
    const size_t n = keys.size();
    for (size_t j = 0; j < n; ++j) {
        FbxAnimCurveKey& key = keys[j];
        if (!isAuto(key.flags))
            continue;
        const double v = key.value, t = seconds(key);
        double left = 0, right = 0;
        if (n > 1 && (j == 0 || j + 1 == n)) {
            const FbxAnimCurveKey& other = keys[j == 0 ? 1 : j - 1];
            const double dt = t - seconds(other);
            left = right = dt != 0 ? (v - other.value) / dt : 0.0;
            if (key.flags & 0x4000) // progressive clamp: flat at the ends
                left = right = 0;
        } else if (n > 1) {
            const FbxAnimCurveKey &prev = keys[j - 1], &next = keys[j + 1];
            const double tp = seconds(prev), tn = seconds(next), vp = prev.value, vn = next.value;
            const double sl = t > tp ? (v - vp) / (t - tp) : 0.0, sr = tn > t ? (vn - v) / (tn - t) : 0.0;
            double s = tn > tp ? (vn - vp) / (tn - tp) : 0.0;
            if (!(key.flags & Def::eTangentGenericTimeIndependent)) {
                const double d = tn > tp ? (t - tp) / (tn - tp) : 0.5;
                s = 0.5 * s + 0.5 * (sl * (1 - d) + sr * d);
            }
            auto biased = [&](double bias) {
                const double amount = std::fabs(bias) / 100.0, towards = bias > 0 ? sr : sl;
                double out = s + (towards - s) * std::min(amount, 5.0);
                if (amount > 5.0)
                    out += (bias > 0 ? 1 : -1) * (amount - 5.0) * (amount - 5.0) * 40.0;
                return out;
            };
            const double rightBias = key.data[0], leftBias = prev.data[1];
            if (std::fabs(rightBias + leftBias) <= 1e-4)
                left = right = biased(rightBias);
            else
                left = biased(-leftBias), right = biased(rightBias);
            if ((key.flags & Def::eTangentGenericClamp) && (v == vp || v == vn))
                left = right = 0;
            if (key.flags & 0x4000) {
                // Each handle stays between the key's value and the neighbouring key's value.
                auto limit = [](double slope, double reach, double rise) {
                    if (reach <= 0 || slope * rise <= 0)
                        return 0.0;
                    const double most = std::fabs(rise) / reach;
                    return std::fabs(slope) > most ? (slope > 0 ? most : -most) : slope;
                };
                auto both = [&](double slope) {
                    const double r = limit(slope, weight(key, true) * (tn - t), vn - v),
                                 l = limit(slope, weight(prev, false) * (t - tp), v - vp);
                    return std::fabs(r) < std::fabs(l) ? r : l;
                };
                right = both(right);
                left = both(left);
            }
        }
        key.data[0] = static_cast<float>(right);
        if (j > 0)
            keys[j - 1].data[1] = static_cast<float>(left);
    }
}

struct PendingShape {
    FbxShape* shape;
    std::vector<int> indices;
    std::vector<double> offsets, normals;
};

class Builder {
  public:
    Builder(FbxScene* scene, const FbxDocumentTree& tree) : mScene(scene), mTree(tree) {}

    void run() {
        const FbxRecord& root = mTree.root;
        readDefinitions(root.find("Definitions"));
        if (const FbxRecord* gs = root.find("GlobalSettings"))
            applyProperties(&mScene->GetGlobalSettings(), gs->find("Properties70"));
        if (const FbxRecord* objects = root.find("Objects"))
            for (const FbxRecord& r : objects->children)
                readObject(r);
        if (const FbxRecord* connections = root.find("Connections"))
            for (const FbxRecord& c : connections->children)
                connect(c);
        resolveShapes();
        checkClusters();
        // A default attribute the file names but does not connect is none.
        for (int i = 0; i < mScene->GetNodeCount(); ++i) {
            FbxNode* node = mScene->GetNode(i);
            if (node->DefaultAttributeIndex.Get() >= node->GetNodeAttributeCount())
                node->DefaultAttributeIndex.Set(node->GetNodeAttributeCount() - 1);
        }
        resolveChannels();
        readTakes(root.find("Takes"));
        selectStack(root.find("Documents"));
        checkTransforms();
    }

  private:
    FbxScene* mScene;
    const FbxDocumentTree& mTree;
    std::unordered_map<int64_t, FbxObject*> mById;
    std::map<std::string, std::map<std::string, const FbxRecord*>> mTemplates;
    std::vector<PendingShape> mShapes;
    std::vector<std::pair<FbxBlendShapeChannel*, std::vector<double>>> mFullWeights;

    static std::string str(const FbxRecord* r, size_t i = 0) {
        return r && i < r->values.size() ? r->values[i].asString() : std::string();
    }

    template <class T> static void array(const FbxRecord* r, std::vector<T>& out) {
        out.clear();
        if (!r || r->values.empty())
            return;
        if (!r->values[0].isArray())
            fail("record '" + std::string(r->name) + "' does not hold an array");
        FbxReadArray(r->values[0], out);
    }

    void readDefinitions(const FbxRecord* defs) {
        if (!defs)
            return;
        for (const FbxRecord& t : defs->children) {
            if (t.name != "ObjectType")
                continue;
            for (const FbxRecord& pt : t.children)
                if (pt.name == "PropertyTemplate")
                    if (const FbxRecord* p70 = pt.find("Properties70"))
                        mTemplates[str(&t)][str(&pt)] = p70;
        }
    }

    const FbxRecord* templateFor(const std::string& family, const char* cls) {
        auto it = mTemplates.find(family);
        if (it == mTemplates.end() || it->second.empty())
            return nullptr;
        auto e = it->second.find(cls);
        return e != it->second.end() ? e->second : it->second.begin()->second;
    }

    static void applyProperty(FbxObject* obj, const FbxRecord& p) {
        if (p.values.size() < 4)
            return;
        // Names and types are looked at in place; a string is made only for a new property.
        auto text = [](const FbxValue& v) {
            std::string_view s =
                v.type == 'S' || v.type == 'R' || v.type == 'N' ? v.view() : std::string_view();
            return s.substr(0, s.find('\0'));
        };
        const std::string_view name = text(p.values[0]);
        if (name.empty())
            return;
        const std::string_view type = text(p.values[1]);
        FbxProperty prop;
        FbxAnimCurveNode* curveNode =
            obj->Is<FbxAnimCurveNode>() ? static_cast<FbxAnimCurveNode*>(obj) : nullptr;
        if (curveNode && name.substr(0, 2) == "d|") {
            curveNode->AddChannel(std::string(name.substr(2)).c_str(), 0.0);
            prop = FbxProperty(obj->findPropertyData(name));
        } else {
            prop = FbxProperty(obj->findPropertyData(name));
            if (!prop.IsValid()) {
                prop = obj->CreateProperty(std::string(name).c_str(), std::string(type).c_str(),
                                           std::string(text(p.values[2])).c_str(),
                                           std::string(text(p.values[3])).c_str());
                prop.data()->valueCount = 0;
                for (size_t i = 4; i < p.values.size(); ++i)
                    prop.data()->valueCount += p.values[i].isNumber() ? 1 : 0;
            }
        }
        FbxPropertyData* d = prop.data();
        int k = 0;
        for (size_t i = 4; i < p.values.size(); ++i) {
            const FbxValue& v = p.values[i];
            if (v.type == 'S' || v.type == 'R') {
                if (d->s.empty() || i == 4)
                    d->s = v.asString();
                continue;
            }
            if (k < 4) {
                if (v.type == 'L' || v.type == 'I' || v.type == 'Y' || v.type == 'C')
                    d->l = v.i;
                else
                    d->l = v.asInt();
                d->v[k++] = v.asDouble();
            }
        }
        if (k == 1 && d->integer64 == false && (type == "KTime" || type == "ULongLong"))
            d->integer64 = true;
    }

    static bool mentions(const FbxRecord* p70, std::string_view property) {
        if (p70)
            for (const FbxRecord& p : p70->children)
                if (!p.values.empty() && p.values[0].view() == property)
                    return true;
        return false;
    }

    static void applyProperties(FbxObject* obj, const FbxRecord* p70) {
        if (!p70)
            return;
        for (const FbxRecord& p : p70->children)
            if (p.name == "P")
                applyProperty(obj, p);
    }

    void readObject(const FbxRecord& r) {
        if (r.values.size() < 2)
            return;
        const int64_t id = r.values[0].asInt();
        std::string fullName = r.values[1].asString();
        std::string name = fullName;
        if (mTree.binary) {
            size_t sep = fullName.find(std::string("\0\1", 2));
            if (sep != std::string::npos)
                name = fullName.substr(0, sep);
        } else {
            size_t sep = fullName.find("::");
            if (sep != std::string::npos)
                name = fullName.substr(sep + 2);
        }
        const std::string sub = str(&r, 2);
        const std::string family(r.name);
        FbxObject* obj = nullptr;
        const char* cls = "";
        FbxObject* scene = mScene;
        const char* n = name.c_str();
        if (family == "Model") {
            obj = FbxNode::Create(scene, n), cls = "FbxNode";
        } else if (family == "NodeAttribute") {
            if (sub == "LimbNode" || sub == "Root" || sub == "Limb" || sub == "Effector") {
                auto* s = FbxSkeleton::Create(scene, n);
                s->SetSkeletonType(sub == "LimbNode" ? FbxSkeleton::eLimbNode
                                   : sub == "Root"   ? FbxSkeleton::eRoot
                                   : sub == "Limb"   ? FbxSkeleton::eLimb
                                                     : FbxSkeleton::eEffector);
                obj = s, cls = "FbxSkeleton";
            } else if (sub == "Null") {
                obj = FbxNull::Create(scene, n), cls = "FbxNull";
            } else {
                auto* a = FbxNodeAttribute::Create(scene, n);
                a->mTypeName = sub;
                a->mType = attributeTypeOf(sub);
                obj = a, cls = sub == "Camera" ? "FbxCamera" : sub == "Light" ? "FbxLight" : "";
            }
        } else if (family == "Geometry") {
            if (sub == "Mesh")
                obj = FbxMesh::Create(scene, n), cls = "FbxMesh";
            else if (sub == "Shape")
                obj = FbxShape::Create(scene, n), cls = "FbxShape";
        } else if (family == "Material") {
            std::string model = str(r.find("ShadingModel"));
            for (char& c : model)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (model == "lambert")
                obj = FbxSurfaceLambert::Create(scene, n), cls = "FbxSurfaceLambert";
            else
                obj = FbxSurfacePhong::Create(scene, n), cls = "FbxSurfacePhong";
        } else if (family == "Texture") {
            obj = FbxFileTexture::Create(scene, n), cls = "FbxFileTexture";
        } else if (family == "Deformer") {
            if (sub == "Skin")
                obj = FbxSkin::Create(scene, n);
            else if (sub == "Cluster")
                obj = FbxCluster::Create(scene, n);
            else if (sub == "BlendShape")
                obj = FbxBlendShape::Create(scene, n);
            else if (sub == "BlendShapeChannel")
                obj = FbxBlendShapeChannel::Create(scene, n);
            else if (sub == "VertexCacheDeformer")
                obj = FbxVertexCacheDeformer::Create(scene, n);
        } else if (family == "Cache") {
            obj = FbxCache::Create(scene, n);
        } else if (family == "AnimationStack") {
            obj = FbxAnimStack::Create(scene, n), cls = "FbxAnimStack";
        } else if (family == "AnimationLayer") {
            obj = FbxAnimLayer::Create(scene, n), cls = "FbxAnimLayer";
        } else if (family == "AnimationCurveNode") {
            obj = FbxAnimCurveNode::Create(scene, n), cls = "FbxAnimCurveNode";
        } else if (family == "AnimationCurve") {
            obj = FbxAnimCurve::Create(scene, n);
        }
        if (!obj)
            return;
        if (id == 0)
            fail("object '" + name + "' has the id 0 that belongs to the root node");
        if (!mById.emplace(id, obj).second)
            fail("two objects share the id " + std::to_string(id));
        const FbxRecord* own = r.find("Properties70");
        const FbxRecord* defaults = templateFor(family, cls);
        applyProperties(obj, defaults);
        applyProperties(obj, own);
        // A file that never mentions RotationActive was written by a tool that always applies the
        // rotation order and pre/post rotation.
        if (auto* node = dynamic_cast<FbxNode*>(obj))
            if (!mentions(own, "RotationActive") && !mentions(defaults, "RotationActive"))
                node->RotationActive.Set(true);
        if (auto* mesh = dynamic_cast<FbxMesh*>(obj))
            readMesh(*mesh, r);
        else if (auto* shape = dynamic_cast<FbxShape*>(obj))
            readShape(*shape, r);
        else if (auto* skin = dynamic_cast<FbxSkin*>(obj))
            readSkin(*skin, r);
        else if (auto* cluster = dynamic_cast<FbxCluster*>(obj))
            readCluster(*cluster, r);
        else if (auto* channel = dynamic_cast<FbxBlendShapeChannel*>(obj))
            readChannel(*channel, r);
        else if (auto* curve = dynamic_cast<FbxAnimCurve*>(obj))
            readCurve(*curve, r);
        else if (auto* tex = dynamic_cast<FbxFileTexture*>(obj))
            readTexture(*tex, r);
        else if (auto* cache = dynamic_cast<FbxCache*>(obj)) {
            // Names this reader's own writer once used.
            for (auto [old, now] :
                 {std::pair<const char*, FbxPropertyT<FbxString>*>{"CacheFile", &cache->CacheFile},
                  {"CacheFileAbsolutePath", &cache->CacheFileAbsolutePath}}) {
                FbxProperty legacy = cache->FindProperty(old);
                if (legacy.IsValid() && now->Get().IsEmpty())
                    now->Set(legacy.Get<FbxString>());
            }
        } else if (auto* vc = dynamic_cast<FbxVertexCacheDeformer*>(obj)) {
            FbxProperty legacy = vc->FindProperty("Channel");
            if (legacy.IsValid() && vc->Channel.Get().IsEmpty())
                vc->Channel.Set(legacy.Get<FbxString>());
        }
    }

    static void readPoints(const FbxRecord* r, std::vector<FbxVector4>& out, const char* what) {
        std::vector<double> v;
        array(r, v);
        if (v.size() % 3 != 0)
            fail(std::string(what) + " holds " + std::to_string(v.size()) + " numbers, not a multiple of 3");
        out.resize(v.size() / 3);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = FbxVector4(v[3 * i], v[3 * i + 1], v[3 * i + 2], 1.0);
    }

    void readMesh(FbxMesh& mesh, const FbxRecord& r) {
        readPoints(r.find("Vertices"), mesh.controlPoints(), "mesh vertex array");
        const int V = mesh.GetControlPointsCount();
        std::vector<int> pvi;
        array(r.find("PolygonVertexIndex"), pvi);
        auto& verts = mesh.polygonVertices();
        auto& starts = mesh.polygonStarts();
        verts.clear();
        starts.assign(1, 0);
        verts.reserve(pvi.size());
        for (size_t i = 0; i < pvi.size(); ++i) {
            int v = pvi[i];
            bool last = v < 0;
            if (last)
                v = ~v;
            if (v >= V)
                fail("mesh '" + std::string(mesh.GetName()) + "' refers to control point " +
                     std::to_string(v) + " of " + std::to_string(V));
            verts.push_back(v);
            if (last || i + 1 == pvi.size())
                starts.push_back(static_cast<int>(verts.size()));
        }
        array(r.find("Edges"), mesh.edges());
        const int PV = static_cast<int>(verts.size());
        for (int e : mesh.edges())
            if (e < 0 || e >= PV)
                fail("mesh edge refers to polygon vertex " + std::to_string(e) + " of " + std::to_string(PV));
        for (const FbxRecord& c : r.children) {
            if (c.name.rfind("LayerElement", 0) != 0)
                continue;
            readLayerElement(mesh, c);
        }
    }

    static int expectedCount(const FbxMesh& mesh, FbxLayerElement::EMappingMode m) {
        switch (m) {
        case FbxLayerElement::eByControlPoint:
            return mesh.GetControlPointsCount();
        case FbxLayerElement::eByPolygonVertex:
            return const_cast<FbxMesh&>(mesh).GetPolygonVertexCount();
        case FbxLayerElement::eByPolygon:
            return mesh.GetPolygonCount();
        case FbxLayerElement::eByEdge:
            return static_cast<int>(const_cast<FbxMesh&>(mesh).edges().size());
        case FbxLayerElement::eAllSame:
            return 1;
        default:
            return -1;
        }
    }

    template <class E, class Fill>
    void readTyped(FbxMesh& mesh, E* e, const FbxRecord& r, const char* data, const char* index, size_t comps,
                   Fill fill) {
        e->SetName(str(r.find("Name")).c_str());
        e->SetMappingMode(mappingOf(str(r.find("MappingInformationType"))));
        std::string ref = str(r.find("ReferenceInformationType"));
        const FbxRecord* idx = r.find(index);
        e->SetReferenceMode((ref == "IndexToDirect" || ref == "Index") && idx
                                ? FbxLayerElement::eIndexToDirect
                                : FbxLayerElement::eDirect);
        std::vector<double> v;
        array(r.find(data), v);
        if (v.size() % comps != 0)
            fail(std::string("layer element ") + data + " holds " + std::to_string(v.size()) +
                 " numbers, not a multiple of " + std::to_string(comps));
        const size_t n = v.size() / comps;
        auto& direct = e->GetDirectArray().vec();
        direct.resize(n);
        for (size_t i = 0; i < n; ++i)
            fill(direct[i], &v[i * comps]);
        const int expected = expectedCount(mesh, e->GetMappingMode());
        if (e->GetReferenceMode() == FbxLayerElement::eIndexToDirect) {
            array(idx, e->GetIndexArray().vec());
            for (int k : e->GetIndexArray().vec())
                if (k < -1 || k >= static_cast<int>(n))
                    fail(std::string("layer element ") + index + " refers to value " + std::to_string(k) +
                         " of " + std::to_string(n));
            if (expected >= 0 && e->GetIndexArray().GetCount() < expected)
                fail(std::string("layer element ") + index + " holds " +
                     std::to_string(e->GetIndexArray().GetCount()) + " entries, " + std::to_string(expected) +
                     " expected");
        } else if (expected >= 0 && static_cast<int>(n) < expected) {
            fail(std::string("layer element ") + data + " holds " + std::to_string(n) + " values, " +
                 std::to_string(expected) + " expected");
        }
    }

    // A layer element without a single value (an empty UV set, the normals of a mesh without faces)
    // carries nothing: writers emit such records, and they are dropped.
    static bool holdsNothing(const FbxRecord& r, const char* data, const char* index) {
        auto empty = [](const FbxRecord* a) {
            return !a || a->values.empty() || (a->values[0].isArray() && a->values[0].count == 0);
        };
        return empty(r.find(data)) && empty(r.find(index));
    }

    void readLayerElement(FbxMesh& mesh, const FbxRecord& r) {
        static const std::pair<const char*, std::pair<const char*, const char*>> kData[] = {
            {"LayerElementNormal", {"Normals", "NormalsIndex"}},
            {"LayerElementBinormal", {"Binormals", "BinormalsIndex"}},
            {"LayerElementTangent", {"Tangents", "TangentsIndex"}},
            {"LayerElementUV", {"UV", "UVIndex"}},
            {"LayerElementColor", {"Colors", "ColorIndex"}},
            {"LayerElementSmoothing", {"Smoothing", "SmoothingIndex"}},
            {"LayerElementMaterial", {"Materials", "Materials"}}};
        for (const auto& [name, arrays] : kData)
            if (r.name == name && holdsNothing(r, arrays.first, arrays.second))
                return;
        auto vec4 = [](FbxVector4& out, const double* p) { out = FbxVector4(p[0], p[1], p[2], 1.0); };
        if (r.name == "LayerElementNormal")
            readTyped(mesh, mesh.CreateElementNormal(), r, "Normals", "NormalsIndex", 3, vec4);
        else if (r.name == "LayerElementBinormal")
            readTyped(mesh, mesh.CreateElementBinormal(), r, "Binormals", "BinormalsIndex", 3, vec4);
        else if (r.name == "LayerElementTangent")
            readTyped(mesh, mesh.CreateElementTangent(), r, "Tangents", "TangentsIndex", 3, vec4);
        else if (r.name == "LayerElementUV")
            readTyped(mesh, mesh.CreateElementUV(""), r, "UV", "UVIndex", 2,
                      [](FbxVector2& out, const double* p) { out = FbxVector2(p[0], p[1]); });
        else if (r.name == "LayerElementColor")
            readTyped(mesh, mesh.CreateElementVertexColor(), r, "Colors", "ColorIndex", 4,
                      [](FbxColor& out, const double* p) { out = FbxColor(p[0], p[1], p[2], p[3]); });
        else if (r.name == "LayerElementSmoothing")
            readTyped(mesh, mesh.CreateElementSmoothing(), r, "Smoothing", "SmoothingIndex", 1,
                      [](int& out, const double* p) {
                          out = p[0] == p[0] && std::fabs(p[0]) < 2e9 ? static_cast<int>(p[0]) : 0;
                      });
        else if (r.name == "LayerElementMaterial") {
            // Slot numbers of the node's materials; a count that differs from the polygons is kept as it is.
            FbxGeometryElementMaterial* e = mesh.CreateElementMaterial();
            e->SetName(str(r.find("Name")).c_str());
            e->SetMappingMode(mappingOf(str(r.find("MappingInformationType"))));
            e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            array(r.find("Materials"), e->GetIndexArray().vec());
        }
    }

    void readShape(FbxShape& shape, const FbxRecord& r) {
        PendingShape p{&shape, {}, {}, {}};
        array(r.find("Indexes"), p.indices);
        array(r.find("Vertices"), p.offsets);
        array(r.find("Normals"), p.normals);
        if (p.offsets.size() != 3 * p.indices.size())
            fail("shape '" + std::string(shape.GetName()) + "' has " + std::to_string(p.indices.size()) +
                 " indices but " + std::to_string(p.offsets.size()) + " vertex numbers");
        if (!p.normals.empty() && p.normals.size() != 3 * p.indices.size())
            fail("shape '" + std::string(shape.GetName()) + "' has a normal array of the wrong length");
        mShapes.push_back(std::move(p));
    }

    void readSkin(FbxSkin& skin, const FbxRecord& r) {
        std::string type = str(r.find("SkinningType"));
        skin.SetSkinningType(type == "Rigid"            ? FbxSkin::eRigid
                             : type == "DualQuaternion" ? FbxSkin::eDualQuaternion
                             : type == "Blend"          ? FbxSkin::eBlend
                                                        : FbxSkin::eLinear);
        if (const FbxRecord* a = r.find("Link_DeformAcuracy"))
            if (!a->values.empty())
                skin.SetDeformAccuracy(a->values[0].asDouble());
        array(r.find("Indexes"), skin.mIndices);
        array(r.find("BlendWeights"), skin.mBlendWeights);
        if (skin.mIndices.size() != skin.mBlendWeights.size())
            fail("skin '" + std::string(skin.GetName()) + "' has " + std::to_string(skin.mIndices.size()) +
                 " indices but " + std::to_string(skin.mBlendWeights.size()) + " blend weights");
    }

    static bool matrix(const FbxRecord* r, FbxAMatrix& m) {
        if (!r)
            return false;
        std::vector<double> v;
        array(r, v);
        if (v.size() != 16)
            fail("matrix '" + std::string(r->name) + "' holds " + std::to_string(v.size()) +
                 " numbers, not 16");
        for (double x : v)
            if (!std::isfinite(x))
                fail("matrix '" + std::string(r->name) + "' holds a number that is not finite");
        for (int c = 0; c < 4; ++c)
            m[c] = FbxVector4(v[4 * c], v[4 * c + 1], v[4 * c + 2], v[4 * c + 3]);
        return true;
    }

    void readCluster(FbxCluster& cluster, const FbxRecord& r) {
        array(r.find("Indexes"), cluster.mIndices);
        array(r.find("Weights"), cluster.mWeights);
        if (cluster.mIndices.size() != cluster.mWeights.size())
            fail("cluster '" + std::string(cluster.GetName()) + "' has " +
                 std::to_string(cluster.mIndices.size()) + " indices but " +
                 std::to_string(cluster.mWeights.size()) + " weights");
        // The file stores Transform in the link's space; the cluster keeps the mesh's bind matrix.
        FbxAMatrix transform, link, associate;
        bool hasTransform = matrix(r.find("Transform"), transform);
        if (matrix(r.find("TransformLink"), link))
            cluster.SetTransformLinkMatrix(link);
        cluster.SetTransformMatrix(hasTransform ? link * transform : link);
        if (matrix(r.find("TransformAssociateModel"), associate))
            cluster.SetTransformAssociateModelMatrix(associate);
        // Files rarely store the link mode; without it the cluster normalizes.
        if (const FbxRecord* mode = r.find("Mode")) {
            std::string m = str(mode);
            if (m == "Additive" ||
                (mode->value(0) && mode->values[0].isNumber() && mode->values[0].asInt() == 1))
                cluster.SetLinkMode(FbxCluster::eAdditive);
            else if (m == "Total1" || m == "TotalOne" ||
                     (mode->value(0) && mode->values[0].isNumber() && mode->values[0].asInt() == 2))
                cluster.SetLinkMode(FbxCluster::eTotalOne);
        }
    }

    void readChannel(FbxBlendShapeChannel& channel, const FbxRecord& r) {
        if (const FbxRecord* d = r.find("DeformPercent"))
            if (!d->values.empty() && !r.find("Properties70"))
                channel.DeformPercent.Set(d->values[0].asDouble());
        std::vector<double> fw;
        array(r.find("FullWeights"), fw);
        mFullWeights.emplace_back(&channel, std::move(fw));
    }

    void readTexture(FbxFileTexture& tex, const FbxRecord& r) {
        const FbxRecord* f = r.find("FileName");
        if (!f)
            f = r.find("Filename");
        tex.SetFileName(str(f).c_str());
        const FbxRecord* rel = r.find("RelativeFilename");
        if (!rel)
            rel = r.find("RelativeFileName");
        tex.SetRelativeFileName(str(rel).c_str());
    }

    // `Type` is a letter: C constant, R repeat, A repeat relative, M mirror, K keep slope.
    static void readExtrapolation(const FbxRecord* r, FbxAnimCurve& curve, bool pre) {
        const FbxValue* type = r && r->find("Type") ? r->find("Type")->value(0) : nullptr;
        if (!type)
            return;
        const char letter = type->type == 'N' ? static_cast<char>(type->i)
                            : (type->type == 'C' || type->type == 'S') && type->size > 0 ? type->data[0]
                                                                                         : 0;
        FbxAnimCurve::EExtrapolationType mode = letter == 'R'   ? FbxAnimCurve::eRepetition
                                                : letter == 'A' ? FbxAnimCurve::eRelativeRepetition
                                                : letter == 'M' ? FbxAnimCurve::eMirrorRepetition
                                                : letter == 'K' ? FbxAnimCurve::eKeepSlope
                                                                : FbxAnimCurve::eConstant;
        const FbxValue* count = r->find("Repetition") ? r->find("Repetition")->value(0) : nullptr;
        const int64_t n = count && count->isNumber() ? count->asInt() : -1;
        const int repetitions = n < 0 || n > std::numeric_limits<int>::max() ? -1 : static_cast<int>(n);
        if (pre)
            curve.SetPreExtrapolation(mode), curve.SetPreExtrapolationCount(repetitions);
        else
            curve.SetPostExtrapolation(mode), curve.SetPostExtrapolationCount(repetitions);
    }

    void readCurve(FbxAnimCurve& curve, const FbxRecord& r) {
        if (const FbxRecord* d = r.find("Default"))
            if (!d->values.empty())
                curve.SetDefaultValue(d->values[0].asDouble());
        std::vector<int64_t> times;
        std::vector<float> values, data;
        std::vector<int> flags, refs;
        array(r.find("KeyTime"), times);
        array(r.find("KeyValueFloat"), values);
        if (values.empty() && r.find("KeyValueDouble")) {
            std::vector<double> dv;
            array(r.find("KeyValueDouble"), dv);
            values.assign(dv.begin(), dv.end());
        }
        if (times.size() != values.size())
            fail("animation curve has " + std::to_string(times.size()) + " key times but " +
                 std::to_string(values.size()) + " values");
        array(r.find("KeyAttrFlags"), flags);
        if (mTree.binary) {
            array(r.find("KeyAttrDataFloat"), data);
        } else {
            // Text files from 7200 on print every slot as the integer of the float's bit pattern;
            // older ones print numbers, the packed weights included (taken bit for bit as floats).
            std::vector<double> text;
            array(r.find("KeyAttrDataFloat"), text);
            data.resize(text.size());
            for (size_t i = 0; i < text.size(); ++i) {
                const double v = text[i];
                if (mTree.version >= 7200 && v == std::floor(v) && v >= -2147483648.0 && v < 4294967296.0) {
                    const uint32_t bits =
                        v < 0 ? static_cast<uint32_t>(static_cast<int32_t>(v)) : static_cast<uint32_t>(v);
                    std::memcpy(&data[i], &bits, 4);
                } else {
                    data[i] = static_cast<float>(v);
                }
            }
        }
        readExtrapolation(r.find("Pre-Extrapolation"), curve, true);
        readExtrapolation(r.find("Post-Extrapolation"), curve, false);
        array(r.find("KeyAttrRefCount"), refs);
        if (data.size() != 4 * flags.size() || refs.size() != flags.size())
            fail("animation curve key attributes are inconsistent (" + std::to_string(flags.size()) +
                 " flags, " + std::to_string(data.size()) + " data, " + std::to_string(refs.size()) +
                 " counts)");
        auto& keys = curve.keys();
        keys.resize(times.size());
        size_t k = 0;
        for (size_t g = 0; g < flags.size(); ++g) {
            if (refs[g] < 0 || static_cast<size_t>(refs[g]) > keys.size() - k)
                fail("animation curve key attribute counts do not add up to the key count");
            for (int j = 0; j < refs[g]; ++j, ++k) {
                keys[k].flags = flags[g];
                std::copy(&data[4 * g], &data[4 * g] + 4, keys[k].data);
            }
        }
        if (!flags.empty() && k != keys.size())
            fail("animation curve key attribute counts do not add up to the key count");
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].time = FbxTime(times[i]);
            keys[i].value = values[i];
            if (flags.empty())
                keys[i].flags = FbxAnimCurveDef::eInterpolationLinear;
            if (i > 0 && keys[i].time < keys[i - 1].time)
                fail("animation curve key times are not in order");
        }
        solveAutoTangents(keys);
    }

    FbxObject* object(int64_t id) {
        if (id == 0)
            return mScene->GetRootNode();
        auto it = mById.find(id);
        return it == mById.end() ? nullptr : it->second;
    }

    void connect(const FbxRecord& c) {
        if (c.name != "C" || c.values.size() < 3)
            return;
        const std::string kind = c.values[0].asString();
        if (kind != "OO" && kind != "OP")
            return;
        FbxObject* src = object(c.values[1].asInt());
        FbxObject* dst = object(c.values[2].asInt());
        if (!src || !dst || src == dst || src == mScene->GetRootNode())
            return;
        if (kind == "OO") {
            if (src->Is<FbxNode>() && dst->Is<FbxNode>())
                static_cast<FbxNode*>(dst)->AddChild(static_cast<FbxNode*>(src));
            else if (dst->Is<FbxNode>() && !(src->Is<FbxNodeAttribute>() || src->Is<FbxSurfaceMaterial>()))
                return; // nodes take children, attributes and materials only
            else
                dst->ConnectSrcObject(src);
            return;
        }
        if (c.values.size() < 4)
            return;
        std::string prop = c.values[3].asString();
        FbxProperty p = dst->FindProperty(prop.c_str());
        if (!p.IsValid()) {
            if (dst->Is<FbxAnimCurveNode>() && prop.rfind("d|", 0) == 0) {
                static_cast<FbxAnimCurveNode*>(dst)->AddChannel(prop.c_str() + 2, 0.0);
                p = dst->FindProperty(prop.c_str());
            } else {
                p = dst->CreateProperty(prop.c_str(), "object");
            }
        }
        p.ConnectSrcObject(src);
    }

    // A cluster weighs points of the mesh its skin deforms; one it does not have makes the file invalid.
    void checkClusters() {
        for (FbxObject* o : mScene->objects()) {
            if (!o->Is<FbxSkin>())
                continue;
            auto* skin = static_cast<FbxSkin*>(o);
            FbxGeometry* geometry = skin->GetGeometry();
            if (!geometry)
                continue;
            const int V = geometry->GetControlPointsCount();
            for (int c = 0; c < skin->GetClusterCount(); ++c)
                if (FbxCluster* cluster = skin->GetCluster(c))
                    for (int k : cluster->mIndices)
                        if (k < 0 || k >= V)
                            fail("cluster '" + std::string(cluster->GetName()) +
                                 "' refers to control point " + std::to_string(k) + " of " +
                                 std::to_string(V));
        }
    }

    void resolveShapes() {
        // Every target holds all the points of its base: a few bytes of sparse offsets could otherwise
        // ask for any amount of memory.
        const size_t budget = 64 * mTree.bytes.size() + (size_t(1) << 20);
        size_t total = 0;
        for (PendingShape& p : mShapes) {
            FbxGeometry* base = p.shape->GetBaseGeometry();
            if (!base)
                continue; // a shape outside any blend shape has no base to add its offsets to
            const int V = base->GetControlPointsCount();
            total += static_cast<size_t>(V);
            if (total > budget)
                fail("blend shapes expand to more points than the file can describe");
            auto& points = p.shape->controlPoints();
            points.assign(base->GetControlPoints(), base->GetControlPoints() + V);
            for (size_t i = 0; i < p.indices.size(); ++i) {
                int k = p.indices[i];
                if (k < 0 || k >= V)
                    fail("shape '" + std::string(p.shape->GetName()) + "' refers to control point " +
                         std::to_string(k) + " of " + std::to_string(V));
                points[static_cast<size_t>(k)] +=
                    FbxVector4(p.offsets[3 * i], p.offsets[3 * i + 1], p.offsets[3 * i + 2], 0);
            }
            if (!p.normals.empty()) {
                FbxGeometryElementNormal* baseNormals = base->GetElementNormal(0);
                if (baseNormals && baseNormals->GetMappingMode() == FbxLayerElement::eByControlPoint &&
                    baseNormals->GetReferenceMode() == FbxLayerElement::eDirect &&
                    baseNormals->GetDirectArray().GetCount() == V) {
                    FbxGeometryElementNormal* n = p.shape->CreateElementNormal();
                    n->SetMappingMode(FbxLayerElement::eByControlPoint);
                    n->GetDirectArray().vec() = baseNormals->GetDirectArray().vec();
                    for (size_t i = 0; i < p.indices.size(); ++i)
                        n->GetDirectArray()[p.indices[i]] +=
                            FbxVector4(p.normals[3 * i], p.normals[3 * i + 1], p.normals[3 * i + 2], 0);
                }
            }
        }
    }

    // Numbers that are not finite (1.#IND, 1.#INF, or an overflow) make a node's transform useless.
    void checkTransforms() {
        for (int i = 0; i < mScene->GetNodeCount(); ++i) {
            FbxNode* node = mScene->GetNode(i);
            const FbxAMatrix g = node->EvaluateGlobalTransform(FbxTime(0));
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    if (!std::isfinite(g[c][r]))
                        fail("node '" + std::string(node->GetName()) +
                             "' has a transform that is not finite");
        }
    }

    void resolveChannels() {
        for (auto& [channel, fw] : mFullWeights)
            for (size_t i = 0; i < fw.size() && i < channel->mFullWeights.size(); ++i)
                channel->mFullWeights[i] = fw[i];
    }

    void readTakes(const FbxRecord* takes) {
        if (!takes)
            return;
        for (const FbxRecord& t : takes->children) {
            if (t.name != "Take")
                continue;
            FbxTakeInfo info;
            info.mName = FbxString(str(&t));
            auto span = [](const FbxRecord* r, FbxTimeSpan& s) {
                if (r && r->values.size() >= 2)
                    s.Set(FbxTime(r->values[0].asInt()), FbxTime(r->values[1].asInt()));
            };
            span(t.find("LocalTime"), info.mLocalTimeSpan);
            span(t.find("ReferenceTime"), info.mReferenceTimeSpan);
            mScene->SetTakeInfo(info);
        }
    }

    void selectStack(const FbxRecord* documents) {
        std::string active;
        if (documents)
            for (const FbxRecord& d : documents->children)
                if (d.name == "Document")
                    if (const FbxRecord* p70 = d.find("Properties70"))
                        for (const FbxRecord& p : p70->children)
                            if (p.values.size() >= 5 && p.values[0].asString() == "ActiveAnimStackName")
                                active = p.values[4].asString();
        FbxAnimStack* first = nullptr;
        for (FbxObject* o : mScene->objects())
            if (o->Is<FbxAnimStack>()) {
                if (!first)
                    first = static_cast<FbxAnimStack*>(o);
                if (!active.empty() && active == o->GetName()) {
                    mScene->SetCurrentAnimationStack(static_cast<FbxAnimStack*>(o));
                    return;
                }
            }
        mScene->SetCurrentAnimationStack(first);
    }
};

} // namespace

bool FbxImporter::Import(FbxDocument* document, bool) {
    auto* scene = dynamic_cast<FbxScene*>(document);
    if (!scene) {
        mStatus.SetCode(FbxStatus::eInvalidParameter, "No scene to import into");
        return false;
    }
    if (!mReady) {
        mStatus.SetCode(FbxStatus::eFailure, "The importer has no file: Initialize failed or was not called");
        return false;
    }
    try {
        FbxDocumentTree tree;
        tree.bytes = std::move(mBytes);
        mBytes.clear();
        mReady = false;
        FbxParse(tree);
        mVersion = tree.version;
        FbxTranslateLegacy(tree);
        FbxSplitInlineShapes(tree);
        scene->setSourceFile(mFileName);
        Builder(scene, tree).run();
        FbxNoteChange(); // properties were filled in directly
    } catch (const FbxFormatError& e) {
        scene->Clear();
        mStatus.SetCode(FbxStatus::eInvalidFile, ("Invalid FBX file " + mFileName + ": " + e.what()).c_str());
        return false;
    } catch (const std::bad_alloc&) {
        scene->Clear();
        mStatus.SetCode(FbxStatus::eInsufficientMemory, "Out of memory while importing the file");
        return false;
    } catch (const std::length_error&) {
        scene->Clear();
        mStatus.SetCode(FbxStatus::eInsufficientMemory, "Out of memory while importing the file");
        return false;
    }
    mStatus.Clear();
    return true;
}

} // namespace fbx
