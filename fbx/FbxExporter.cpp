// Writes a scene as binary FBX 7.4.
#include "fbx/FbxCurveFormat.h"
#include "fbx/FbxIO.h"
#include "fbx/FbxRecord.h"

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>

namespace fbx {

// Turns a scene into the bytes of a binary FBX file and writes them to the file an exporter was
// set up with. Initialize records and checks the file name, and Export calls FbxWriteBinary, which
// runs a Writer over the scene. The Writer first numbers every object it can classify. It then
// emits the header, global settings, document, definitions, objects, connections and takes
// sections in that order, through one FbxBinaryWriter whose begin and end calls must nest. Object
// records look up the numbers given first, and connections link objects only by those numbers, so
// an unnumbered object is neither written nor connected.
FBX_CLASS_IMPL(FbxExporter, FbxObject)

FbxExporter::FbxExporter(FbxManager* m, const char* n) : FbxObject(m, n) {}

// Any positive writer id is refused, while zero and negative ids go on; the name is kept even when
// the call fails.
bool FbxExporter::Initialize(const char* fileName, int writerId, FbxIOSettings*) {
    mFileName = fileName ? fileName : "";
    if (writerId > 0) {
        mStatus.SetCode(FbxStatus::eInvalidParameter, "Only binary FBX (writer 0) is written");
        return false;
    }
    // Opening in append mode checks that the file can be written and creates it if it is missing,
    // without truncating what an existing file holds; the stream closes when the probe goes out of
    // scope.
    std::ofstream probe(mFileName, std::ios::binary | std::ios::app);
    if (!probe) {
        mStatus.SetCode(FbxStatus::eFailure, ("Cannot write file: " + mFileName).c_str());
        return false;
    }
    mStatus.Clear();
    return true;
}

// Only a scene can be exported, and any other document sets eInvalidParameter. All bytes are built
// before the file is opened, and only then is the file truncated and rewritten.
bool FbxExporter::Export(FbxDocument* document, bool) {
    auto* scene = dynamic_cast<FbxScene*>(document);
    if (!scene) {
        mStatus.SetCode(FbxStatus::eInvalidParameter, "No scene to export");
        return false;
    }
    std::vector<char> bytes = FbxWriteBinary(scene);
    std::ofstream out(mFileName, std::ios::binary | std::ios::trunc);
    // A failed open and a failed write give the same failure status; a failed write may leave the
    // file truncated or partly written.
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        mStatus.SetCode(FbxStatus::eFailure, ("Cannot write file: " + mFileName).c_str());
        return false;
    }
    mStatus.Clear();
    return true;
}

namespace {

// Compares exactly against each listed string and stops at the first match; an empty list gives
// false.
bool isOneOf(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* l : list)
        if (s == l)
            return true;
    return false;
}

// Holds the ids and the write order that all its sections share; one Writer writes one file
// through run.
class Writer {
  public:
    Writer(FbxScene* scene, int version) : mScene(scene), w(version), mVersion(version) {}

    // assignIds must come first, because definitions counts mOrder and every later record looks up
    // mIds. References is written as an empty record.
    std::vector<char> run() {
        assignIds();
        header();
        globalSettings();
        documents();
        w.begin("References");
        w.end();
        definitions();
        objects();
        connections();
        takes();
        return w.finish();
    }

  private:
    FbxScene* mScene;
    FbxBinaryWriter w;
    int mVersion;
    // Holds the number of every written object; objectHeader reads it with at(), which throws
    // std::out_of_range for an object that has no number.
    std::unordered_map<const FbxObject*, int64_t> mIds;
    // Lists the objects to write in the scene's object order, without the root node; objects,
    // definitions, connections and takes all walk this same order.
    std::vector<FbxObject*> mOrder;

    // Numbers start at 100000 and rise by one in scene order, so the third written object gets
    // 100002. The root node gets 0 and stays out of mOrder, so it gets no Model record but can
    // still be a connection end.
    void assignIds() {
        int64_t next = 100000;
        for (FbxObject* o : mScene->objects()) {
            if (o == mScene->GetRootNode() || familyOf(o) == nullptr)
                continue;
            mIds[o] = next++;
            mOrder.push_back(o);
        }
        mIds[mScene->GetRootNode()] = 0;
    }

    // The family gives the record name and the Definitions group. The tests run in order, so an
    // object matching several types takes the first: a node is always Model, and a geometry that
    // is also a node attribute is Geometry. Null means the object is not written.
    static const char* familyOf(const FbxObject* o) {
        if (o->Is<FbxNode>())
            return "Model";
        if (o->Is<FbxGeometry>() || o->Is<FbxShape>())
            return "Geometry";
        if (o->Is<FbxNodeAttribute>())
            return "NodeAttribute";
        if (o->Is<FbxSurfaceMaterial>())
            return "Material";
        if (o->Is<FbxTexture>())
            return "Texture";
        if (o->Is<FbxDeformer>())
            return "Deformer";
        if (o->Is<FbxCache>())
            return "Cache";
        if (o->Is<FbxAnimStack>())
            return "AnimationStack";
        if (o->Is<FbxAnimLayer>())
            return "AnimationLayer";
        if (o->Is<FbxAnimCurveNode>())
            return "AnimationCurveNode";
        if (o->Is<FbxAnimCurve>())
            return "AnimationCurve";
        return nullptr;
    }

    // Each record helper opens a record, writes one value and closes it, which keeps the nesting
    // balanced.
    void i32Record(const char* name, int v) {
        w.begin(name);
        w.i32(v);
        w.end();
    }
    void strRecord(const char* name, const std::string& v) {
        w.begin(name);
        w.str(v);
        w.end();
    }
    template <class T> void arrRecord(const char* name, const std::vector<T>& v) {
        w.begin(name);
        w.arr(v);
        w.end();
    }

    // The creation time stamp and file id are fixed values, so the header does not depend on when
    // the file is written. The header extension closes before FileId, CreationTime and the second
    // Creator, which sit at top level.
    void header() {
        w.begin("FBXHeaderExtension");
        i32Record("FBXHeaderVersion", 1003);
        i32Record("FBXVersion", mVersion);
        i32Record("EncryptionType", 0);
        w.begin("CreationTimeStamp");
        i32Record("Version", 1000);
        for (auto [n, v] : {std::pair{"Year", 1970},
                            {"Month", 1},
                            {"Day", 1},
                            {"Hour", 10},
                            {"Minute", 0},
                            {"Second", 0},
                            {"Millisecond", 0}})
            i32Record(n, v);
        w.end();
        strRecord("Creator", "Brightloom FBX writer");
        w.end();
        // These fixed bytes are written raw as the file id and are the same for every file.
        static const unsigned char fileId[16] = {0x28, 0xB3, 0x2A, 0xEB, 0xB6, 0x24, 0xCC, 0xC2,
                                                 0xBF, 0xC8, 0xB0, 0x2A, 0xA9, 0x2B, 0xFC, 0xF1};
        w.begin("FileId");
        w.raw(std::string_view(reinterpret_cast<const char*>(fileId), 16));
        w.end();
        strRecord("CreationTime", "1970-01-01 10:00:00:000");
        strRecord("Creator", "Brightloom FBX writer");
    }

    // Writes one P record: name, type, label and flags, then the value in the form the type string
    // selects. Type names match exactly, so a spelling that is not listed falls to the generic
    // numeric branch.
    void property(const FbxPropertyData& d) {
        w.begin("P");
        w.str(d.name);
        w.str(d.type);
        w.str(d.label);
        w.str(d.flags);
        const std::string& t = d.type;
        // String types carry their text; object, Compound and Reference types carry no value at
        // all.
        if (isOneOf(t, {"KString", "DateTime", "charptr"})) {
            w.str(d.s);
        } else if (isOneOf(t, {"object", "Compound", "Reference"})) {
        } else if (d.integer64) {
            // A 64-bit property whose type matched none of the lists above is written from its
            // integer field.
            w.i64(d.l);
        } else if (isOneOf(t, {"bool", "Bool", "int", "Integer", "enum", "Enum", "Visibility Inheritance"})) {
            // Bool, int and enum types all go out as a 32-bit int read through the property's
            // Get<int>.
            w.i32(FbxProperty(const_cast<FbxPropertyData*>(&d)).Get<int>());
        } else if (isOneOf(t, {"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Vector", "Vector3D",
                               "Color", "ColorRGB"})) {
            // Three-component types write the first three stored doubles and drop the fourth.
            w.f64(d.v[0]), w.f64(d.v[1]), w.f64(d.v[2]);
        } else if (isOneOf(t, {"ColorAndAlpha", "Vector4"})) {
            w.f64(d.v[0]), w.f64(d.v[1]), w.f64(d.v[2]), w.f64(d.v[3]);
        } else {
            // Any other type writes its stored value count, capped at four, or a single value when
            // the count is negative; a count of 6 writes v[0] to v[3].
            int n = d.valueCount >= 0 ? std::min(d.valueCount, 4) : 1;
            for (int i = 0; i < n; ++i)
                w.f64(d.v[i]);
            if (d.valueCount < 0 || !d.s.empty())
                if (d.valueCount >= 0 && !d.s.empty())
                    w.str(d.s);
        }
        w.end();
    }

    // Writes every property the object holds, in its property order, inside one Properties70
    // record.
    void properties(const FbxObject* o) {
        w.begin("Properties70");
        for (int i = 0; i < o->GetPropertyCount(); ++i)
            property(*o->GetPropertyAt(i).data());
        w.end();
    }

    void globalSettings() {
        w.begin("GlobalSettings");
        i32Record("Version", 1000);
        properties(&mScene->GetGlobalSettings());
        w.end();
    }

    // Writes one document with id 99999, below the first object id and apart from the root's 0.
    // Its properties are built here rather than read from an object: SourceObject with no value,
    // and the current stack's name, which is empty when no stack is current.
    void documents() {
        w.begin("Documents");
        i32Record("Count", 1);
        w.begin("Document");
        w.i64(99999);
        w.str("Scene");
        w.str("Scene");
        w.begin("Properties70");
        FbxPropertyData src, active;
        src.name = "SourceObject", src.type = "object";
        active.name = "ActiveAnimStackName", active.type = "KString";
        if (FbxAnimStack* s = mScene->GetCurrentAnimationStack())
            active.s = s->GetName();
        property(src);
        property(active);
        w.end();
        // The document's root node is given as id 0, the id assignIds gave the scene's root node.
        w.begin("RootNode");
        w.i64(0);
        w.end();
        w.end();
        w.end();
    }

    // Counts written objects by family, and std::map orders the ObjectType groups by family name.
    // The total adds one for GlobalSettings, so 3 Model and 2 Geometry objects give Count 6.
    void definitions() {
        std::map<std::string, int> counts;
        for (FbxObject* o : mOrder)
            counts[familyOf(o)]++;
        w.begin("Definitions");
        i32Record("Version", 100);
        int total = 1;
        for (auto& [f, n] : counts)
            total += n;
        i32Record("Count", total);
        w.begin("ObjectType");
        w.str("GlobalSettings");
        i32Record("Count", 1);
        w.end();
        for (auto& [f, n] : counts) {
            w.begin("ObjectType");
            w.str(f);
            i32Record("Count", n);
            w.end();
        }
        w.end();
    }

    // Opens an object record with its id, the name joined to the class by the bytes 0 and 1 (Cube,
    // those two bytes, then Model), and the subtype. The record stays open; the caller writes the
    // rest and calls end.
    void objectHeader(const FbxObject* o, const char* family, const char* cls, const std::string& sub) {
        w.begin(family);
        w.i64(mIds.at(o));
        w.str(std::string(o->GetName()) + std::string("\0\1", 2) + cls);
        w.str(sub);
    }

    // Any skeleton kind other than the three named ones is written as Root.
    static std::string skeletonType(const FbxSkeleton* s) {
        switch (s->GetSkeletonType()) {
        case FbxSkeleton::eLimbNode:
            return "LimbNode";
        case FbxSkeleton::eLimb:
            return "Limb";
        case FbxSkeleton::eEffector:
            return "Effector";
        default:
            return "Root";
        }
    }

    // A skeleton gives its kind, a null gives Null and a mesh-typed attribute gives Mesh. Any
    // other attribute uses its own type name, or Null when that name is empty.
    static std::string attributeSubtype(const FbxNodeAttribute* a) {
        if (a->Is<FbxSkeleton>())
            return skeletonType(static_cast<const FbxSkeleton*>(a));
        if (a->Is<FbxNull>())
            return "Null";
        if (a->GetAttributeType() == FbxNodeAttribute::eMesh)
            return "Mesh";
        return a->mTypeName.empty() ? "Null" : a->mTypeName;
    }

    // The cast order matters: nodes are tested first, and meshes before shapes, with both before
    // node attributes, so each object takes the most specific writer. Stacks, layers and curve
    // nodes share one path that writes a header and properties only.
    void objects() {
        w.begin("Objects");
        for (FbxObject* o : mOrder) {
            if (auto* n = dynamic_cast<FbxNode*>(o))
                model(n);
            else if (auto* m = dynamic_cast<FbxMesh*>(o))
                mesh(m);
            else if (auto* s = dynamic_cast<FbxShape*>(o))
                shape(s);
            else if (auto* a = dynamic_cast<FbxNodeAttribute*>(o))
                attribute(a);
            else if (auto* mat = dynamic_cast<FbxSurfaceMaterial*>(o))
                material(mat);
            else if (auto* t = dynamic_cast<FbxTexture*>(o))
                texture(t);
            else if (auto* d = dynamic_cast<FbxDeformer*>(o))
                deformer(d);
            else if (auto* c = dynamic_cast<FbxCache*>(o)) {
                // A cache record is its header with an empty subtype, followed by its properties.
                objectHeader(c, "Cache", "Cache", "");
                properties(c);
                w.end();
            } else if (o->Is<FbxAnimStack>() || o->Is<FbxAnimLayer>() || o->Is<FbxAnimCurveNode>()) {
                const char* family = familyOf(o);
                const char* cls = o->Is<FbxAnimStack>()   ? "AnimStack"
                                  : o->Is<FbxAnimLayer>() ? "AnimLayer"
                                                          : "AnimCurveNode";
                objectHeader(o, family, cls, "");
                properties(o);
                w.end();
            } else if (auto* curve = dynamic_cast<FbxAnimCurve*>(o)) {
                animCurve(curve);
            }
        }
        w.end();
    }

    // The subtype comes from the node's attribute, or Null when it has none; the fixed records
    // after the properties are the same for every model.
    void model(FbxNode* n) {
        FbxNodeAttribute* a = n->GetNodeAttribute();
        objectHeader(n, "Model", "Model", a ? attributeSubtype(a) : "Null");
        i32Record("Version", 232);
        properties(n);
        i32Record("MultiLayer", 0);
        i32Record("MultiTake", 0);
        w.begin("Shading");
        w.b(true);
        w.end();
        strRecord("Culling", "CullingOff");
        w.end();
    }

    // TypeFlags repeats the subtype, except that every skeleton kind writes Skeleton.
    void attribute(FbxNodeAttribute* a) {
        std::string sub = attributeSubtype(a);
        objectHeader(a, "NodeAttribute", "NodeAttribute", sub);
        properties(a);
        strRecord("TypeFlags", a->Is<FbxSkeleton>() ? "Skeleton" : sub);
        w.end();
    }

    // Maps a mapping mode to the file's name for it: by control point is written as ByVertice, and
    // an unlisted mode as NoMappingInformation.
    static const char* mappingName(FbxLayerElement::EMappingMode m) {
        switch (m) {
        case FbxLayerElement::eByControlPoint:
            return "ByVertice";
        case FbxLayerElement::eByPolygonVertex:
            return "ByPolygonVertex";
        case FbxLayerElement::eByPolygon:
            return "ByPolygon";
        case FbxLayerElement::eByEdge:
            return "ByEdge";
        case FbxLayerElement::eAllSame:
            return "AllSame";
        default:
            return "NoMappingInformation";
        }
    }

    // The values of one element entry as the file stores them: a point without its w, a UV, a colour
    // with its alpha.
    static void appendComponents(std::vector<double>& out, const FbxVector4& x) {
        out.insert(out.end(), {x[0], x[1], x[2]});
    }
    static void appendComponents(std::vector<double>& out, const FbxVector2& x) {
        out.insert(out.end(), {x[0], x[1]});
    }
    static void appendComponents(std::vector<double>& out, const FbxColor& c) {
        out.insert(out.end(), {c.mRed, c.mGreen, c.mBlue, c.mAlpha});
    }

    // Opens an element's record and writes what every kind starts with; the caller adds its arrays
    // and closes the record.
    void beginElement(const char* record, int typedIndex, int version, const FbxLayerElement& e,
                      const char* reference) {
        // The record's own value is the typed index, the number that Layer records use to refer to
        // it.
        w.begin(record);
        w.i32(typedIndex);
        i32Record("Version", version);
        strRecord("Name", e.GetName());
        strRecord("MappingInformationType", mappingName(e.GetMappingMode()));
        strRecord("ReferenceInformationType", reference);
    }

    // Holds the record name of an element kind and the names of its value and index arrays.
    struct ElementRecords {
        const char* record;
        const char* values;
        const char* index;
    };

    // An element of values (normals, UVs, colours, ...), with its index array when it has one.
    template <class E> const char* valueElement(const ElementRecords& names, int typedIndex, const E& e) {
        // A Direct element stores values only; any other reference mode is written as
        // IndexToDirect with its index array. Values are flattened by appendComponents, so 4
        // normals give 12 doubles, 4 UVs give 8 and 4 colours give 16.
        const bool direct = e.GetReferenceMode() == FbxLayerElement::eDirect;
        beginElement(names.record, typedIndex, 101, e, direct ? "Direct" : "IndexToDirect");
        std::vector<double> values;
        for (const auto& x : e.GetDirectArray().vec())
            appendComponents(values, x);
        arrRecord(names.values, values);
        if (!direct)
            arrRecord(names.index, e.GetIndexArray().vec());
        w.end();
        return names.record;
    }

    // Writes one element under its typed index; the record's name, or null for a kind not written.
    const char* layerElement(const FbxLayerElement& e, int typedIndex) {
        // Smoothing is always written as Direct at version 102, and materials always as
        // IndexToDirect with only their index array. Any other kind writes nothing and returns
        // null, so no layer lists it.
        switch (e.GetType()) {
        case FbxLayerElement::eNormal:
            return valueElement({"LayerElementNormal", "Normals", "NormalsIndex"}, typedIndex,
                                static_cast<const FbxGeometryElementNormal&>(e));
        case FbxLayerElement::eBinormal:
            return valueElement({"LayerElementBinormal", "Binormals", "BinormalsIndex"}, typedIndex,
                                static_cast<const FbxGeometryElementBinormal&>(e));
        case FbxLayerElement::eTangent:
            return valueElement({"LayerElementTangent", "Tangents", "TangentsIndex"}, typedIndex,
                                static_cast<const FbxGeometryElementTangent&>(e));
        case FbxLayerElement::eUV:
            return valueElement({"LayerElementUV", "UV", "UVIndex"}, typedIndex,
                                static_cast<const FbxGeometryElementUV&>(e));
        case FbxLayerElement::eVertexColor:
            return valueElement({"LayerElementColor", "Colors", "ColorIndex"}, typedIndex,
                                static_cast<const FbxGeometryElementVertexColor&>(e));
        case FbxLayerElement::eSmoothing:
            beginElement("LayerElementSmoothing", typedIndex, 102, e, "Direct");
            arrRecord("Smoothing", static_cast<const FbxGeometryElementSmoothing&>(e).GetDirectArray().vec());
            w.end();
            return "LayerElementSmoothing";
        case FbxLayerElement::eMaterial:
            beginElement("LayerElementMaterial", typedIndex, 101, e, "IndexToDirect");
            arrRecord("Materials", e.GetIndexArray().vec());
            w.end();
            return "LayerElementMaterial";
        default:
            return nullptr;
        }
    }

    // Writes the mesh's elements; layer n lists the records of the elements of typed index n.
    std::vector<std::vector<const char*>> layerElements(const FbxMesh& m) {
        // Each kind counts its own elements, so the typed index is an element's position among
        // those of its kind. With one normal and two UV sets, layer 0 lists LayerElementNormal and
        // LayerElementUV, and layer 1 lists the second LayerElementUV.
        std::map<FbxLayerElement::EType, int> typed;
        std::vector<std::vector<const char*>> layers;
        for (const auto& e : m.elements()) {
            const int k = typed[e->GetType()]++;
            const char* record = layerElement(*e, k);
            if (!record)
                continue;
            // The layer list grows only as far as the highest typed index written.
            if (layers.size() <= static_cast<size_t>(k))
                layers.resize(static_cast<size_t>(k) + 1);
            layers[static_cast<size_t>(k)].push_back(record);
        }
        return layers;
    }

    // Writes one Layer per typed index, each pointing to its element records by name and typed
    // index; a mesh with no written elements gets no Layer.
    void layers(const std::vector<std::vector<const char*>>& layers) {
        for (size_t l = 0; l < layers.size(); ++l) {
            w.begin("Layer");
            w.i32(static_cast<int>(l));
            i32Record("Version", 100);
            for (const char* record : layers[l]) {
                w.begin("LayerElement");
                strRecord("Type", record);
                i32Record("TypedIndex", static_cast<int>(l));
                w.end();
            }
            w.end();
        }
    }

    // The polygons as one index list, the last corner of each polygon stored complemented.
    void polygons(FbxMesh& m) {
        // The corners are copied, so the mesh itself is left unchanged. A triangle on points 0, 1,
        // 2 becomes 0, 1, -3, since ~2 is -3; the negative values mark where each polygon ends.
        std::vector<int> corners = m.polygonVertices();
        for (int p = 0; p < m.GetPolygonCount(); ++p) {
            const int last = m.GetPolygonVertexIndex(p) + m.GetPolygonSize(p) - 1;
            corners[static_cast<size_t>(last)] = ~corners[static_cast<size_t>(last)];
        }
        arrRecord("PolygonVertexIndex", corners);
        // Edges go out only when the mesh has any.
        if (!m.edges().empty())
            arrRecord("Edges", m.edges());
    }

    void mesh(FbxMesh* m) {
        objectHeader(m, "Geometry", "Geometry", "Mesh");
        properties(m);
        i32Record("GeometryVersion", 124);
        std::vector<double> points;
        // Each control point writes x, y and z and drops w, so Vertices holds three doubles per
        // point.
        points.reserve(3 * static_cast<size_t>(m->GetControlPointsCount()));
        for (int i = 0; i < m->GetControlPointsCount(); ++i)
            appendComponents(points, m->GetControlPoints()[i]);
        arrRecord("Vertices", points);
        polygons(*m);
        layers(layerElements(*m));
        w.end();
    }

    // A shape stores only the points that move, each as its point minus the base geometry's point
    // of the same index. Base point (1,0,0) and shape point (1,2,0) write index i and offset
    // (0,2,0), and a point with zero offset is left out. Points past the base's count, and all
    // points when there is no base, are written as they are.
    void shape(FbxShape* s) {
        objectHeader(s, "Geometry", "Geometry", "Shape");
        i32Record("Version", 100);
        FbxGeometry* base = s->GetBaseGeometry();
        std::vector<int> idx;
        std::vector<double> offsets;
        const int V = s->GetControlPointsCount();
        for (int i = 0; i < V; ++i) {
            FbxVector4 p = s->GetControlPoints()[i];
            if (base && i < base->GetControlPointsCount())
                p -= base->GetControlPoints()[i];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                continue;
            idx.push_back(i);
            appendComponents(offsets, p);
        }
        arrRecord("Indexes", idx);
        arrRecord("Vertices", offsets);
        w.end();
    }

    void material(FbxSurfaceMaterial* m) {
        objectHeader(m, "Material", "Material", "");
        i32Record("Version", 102);
        // Only a phong surface is written as phong; every other material is written as lambert.
        strRecord("ShadingModel", m->Is<FbxSurfacePhong>() ? "phong" : "lambert");
        i32Record("MultiLayer", 0);
        properties(m);
        w.end();
    }

    // TextureName uses the same name-and-class join as the object header. A texture that is not a
    // file texture writes empty file names.
    void texture(FbxTexture* t) {
        objectHeader(t, "Texture", "Texture", "");
        strRecord("Type", "TextureVideoClip");
        i32Record("Version", 202);
        strRecord("TextureName", std::string(t->GetName()) + std::string("\0\1", 2) + "Texture");
        properties(t);
        auto* f = dynamic_cast<FbxFileTexture*>(t);
        strRecord("FileName", f ? f->GetFileName() : "");
        strRecord("RelativeFilename", f ? f->GetRelativeFileName() : "");
        w.end();
    }

    // Writes 16 doubles: m[0][0] to m[0][3] first, then the same for each next first index.
    void matrix(const char* name, const FbxAMatrix& m) {
        std::vector<double> v;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                v.push_back(m[c][r]);
        arrRecord(name, v);
    }

    // Each kind opens its own header, and the single end at the bottom closes it. A deformer of no
    // known kind returns before writing anything, so no record is left open or closed twice.
    void deformer(FbxDeformer* d) {
        if (auto* skin = dynamic_cast<FbxSkin*>(d)) {
            objectHeader(d, "Deformer", "Deformer", "Skin");
            i32Record("Version", 101);
            w.begin("Link_DeformAcuracy");
            w.f64(skin->GetDeformAccuracy());
            w.end();
            // The table is indexed by the skinning type, whose enum order eRigid, eLinear,
            // eDualQuaternion, eBlend matches these names.
            static const char* types[] = {"Rigid", "Linear", "DualQuaternion", "Blend"};
            strRecord("SkinningType", types[skin->GetSkinningType()]);
            // Skin-level indexes and blend weights go out only when there are indexes.
            if (!skin->mIndices.empty()) {
                arrRecord("Indexes", skin->mIndices);
                arrRecord("BlendWeights", skin->mBlendWeights);
            }
        } else if (auto* c = dynamic_cast<FbxCluster*>(d)) {
            objectHeader(d, "Deformer", "SubDeformer", "Cluster");
            i32Record("Version", 100);
            w.begin("UserData");
            w.str("");
            w.str("");
            w.end();
            // The default normalize mode writes no Mode record; additive writes Additive and total
            // one writes Total1.
            if (c->GetLinkMode() != FbxCluster::eNormalize)
                strRecord("Mode", c->GetLinkMode() == FbxCluster::eAdditive ? "Additive" : "Total1");
            arrRecord("Indexes", c->mIndices);
            arrRecord("Weights", c->mWeights);
            FbxAMatrix t, l, a;
            c->GetTransformMatrix(t);
            c->GetTransformLinkMatrix(l);
            // Transform is written as the inverse of the link matrix times the stored transform
            // matrix, not the stored matrix alone; the link matrix goes out unchanged.
            matrix("Transform", l.Inverse() * t);
            matrix("TransformLink", l);
            // The associate model matrix is written only after SetTransformAssociateModelMatrix
            // has been called.
            if (c->hasAssociateMatrix())
                matrix("TransformAssociateModel", c->GetTransformAssociateModelMatrix(a));
        } else if (d->Is<FbxBlendShape>()) {
            objectHeader(d, "Deformer", "Deformer", "BlendShape");
            i32Record("Version", 100);
            properties(d);
        } else if (auto* ch = dynamic_cast<FbxBlendShapeChannel*>(d)) {
            objectHeader(d, "Deformer", "SubDeformer", "BlendShapeChannel");
            i32Record("Version", 100);
            w.begin("DeformPercent");
            // DeformPercent is written from the property's stored value, not from its animated
            // one.
            w.f64(ch->DeformPercent.Get());
            w.end();
            arrRecord("FullWeights", ch->mFullWeights);
            properties(d);
        } else if (d->Is<FbxVertexCacheDeformer>()) {
            objectHeader(d, "Deformer", "Deformer", "VertexCacheDeformer");
            i32Record("Version", 100);
            properties(d);
        } else {
            return;
        }
        w.end();
    }

    // Keys go out as parallel arrays of times, values and run-length attribute entries, after the
    // Default value and KeyVer.
    void animCurve(FbxAnimCurve* c) {
        objectHeader(c, "AnimationCurve", "AnimCurve", "");
        w.begin("Default");
        w.f64(c->GetDefaultValue());
        w.end();
        i32Record("KeyVer", 4008);
        std::vector<int64_t> times;
        std::vector<float> values, data;
        std::vector<int> flags, refs;
        const std::vector<FbxAnimCurveKey>& keys = c->keys();
        for (size_t i = 0; i < keys.size(); ++i) {
            const FbxAnimCurveKey& k = keys[i];
            times.push_back(k.time.Get());
            values.push_back(k.value);
            // The left slope passed in is the previous key's second data value. The first key
            // passes its own first value, so it is never marked broken.
            const int keyFlags = storedFlags(k, i > 0 ? keys[i - 1].data[1] : k.data[0]);
            // A key shares the last attribute entry when its stored flags and all four data floats
            // equal that entry's, and then only the entry's count grows. Three keys with equal
            // flags and data give one flag, four data floats and count 3; a key that differs
            // starts a new entry.
            bool same = !flags.empty() && flags.back() == keyFlags &&
                        std::memcmp(&data[data.size() - 4], k.data, sizeof k.data) == 0;
            if (same) {
                refs.back()++;
            } else {
                flags.push_back(keyFlags);
                data.insert(data.end(), k.data, k.data + 4);
                refs.push_back(1);
            }
        }
        arrRecord("KeyTime", times);
        arrRecord("KeyValueFloat", values);
        arrRecord("KeyAttrFlags", flags);
        arrRecord("KeyAttrDataFloat", data);
        arrRecord("KeyAttrRefCount", refs);
        extrapolation("Pre-Extrapolation", c->GetPreExtrapolation(), c->GetPreExtrapolationCount());
        extrapolation("Post-Extrapolation", c->GetPostExtrapolation(), c->GetPostExtrapolationCount());
        w.end();
    }

    // A file's automatic-tangent or TCB key holds parameters that the reader turns into slopes; the key
    // holds the slopes, so it is written with user tangents (broken where its two slopes differ), which
    // keep them.
    static int storedFlags(const FbxAnimCurveKey& k, float leftSlope) {
        using Def = FbxAnimCurveDef;
        // Flags without computed tangents are kept unchanged. Otherwise the auto and TCB bits are
        // cleared and the user-tangent bit is set, and the break bit is added when the left slope
        // differs from the key's own first data value.
        if (!hasComputedTangents(k.flags))
            return k.flags;
        const int user = (k.flags & ~(Def::eTangentAuto | Def::eTangentTCB)) | Def::eTangentUser;
        return leftSlope == k.data[0] ? user : user | Def::eTangentGenericBreak;
    }

    // Written as the tools write it (`Type` a letter, `Repetition` a count, -1 without end), and only
    // when the curve does not simply hold its end value.
    void extrapolation(const char* record, FbxAnimCurve::EExtrapolationType type, int count) {
        // Constant extrapolation writes no record at all.
        if (type == FbxAnimCurve::eConstant)
            return;
        w.begin(record);
        w.begin("Type");
        w.c(letterOfExtrapolation(type));
        w.end();
        // Any negative count is written as -1.
        i32Record("Repetition", count < 0 ? -1 : count);
        w.end();
    }

    // Goes through the root node first, then the objects in write order, each as a destination.
    // Its object sources come from its root property as OO, and its property sources as OP with
    // the property name. A source without an id is skipped, while the root node's id 0 counts as
    // written.
    void connections() {
        w.begin("Connections");
        auto written = [this](const FbxObject* o) { return mIds.count(o) != 0; };
        std::vector<FbxObject*> dsts = mOrder;
        dsts.insert(dsts.begin(), mScene->GetRootNode());
        for (FbxObject* dst : dsts) {
            for (FbxObject* src : dst->RootProperty.data()->src) {
                if (!written(src))
                    continue;
                w.begin("C");
                w.str("OO");
                w.i64(mIds[src]);
                w.i64(mIds[dst]);
                w.end();
            }
            for (int i = 0; i < dst->GetPropertyCount(); ++i) {
                FbxPropertyData* p = dst->GetPropertyAt(i).data();
                for (FbxObject* src : p->src) {
                    if (!written(src))
                        continue;
                    w.begin("C");
                    w.str("OP");
                    w.i64(mIds[src]);
                    w.i64(mIds[dst]);
                    w.str(p->name);
                    w.end();
                }
            }
        }
        w.end();
    }

    void takes() {
        w.begin("Takes");
        FbxAnimStack* current = mScene->GetCurrentAnimationStack();
        strRecord("Current", current ? current->GetName() : "");
        std::set<std::string> done;
        // Each take gets a FileName of its name plus .tak, and its local and reference time spans
        // as start and stop ticks.
        auto take = [this](const std::string& name, const FbxTimeSpan& local, const FbxTimeSpan& ref) {
            w.begin("Take");
            w.str(name);
            strRecord("FileName", name + ".tak");
            w.begin("LocalTime");
            w.i64(local.GetStart().Get());
            w.i64(local.GetStop().Get());
            w.end();
            w.begin("ReferenceTime");
            w.i64(ref.GetStart().Get());
            w.i64(ref.GetStop().Get());
            w.end();
            w.end();
        };
        // Each stack writes one take, using the spans of the scene's take info of the same name
        // when there is one, or else the stack's own spans. Take infos whose name matches no stack
        // are written afterwards.
        for (FbxObject* o : mOrder) {
            if (!o->Is<FbxAnimStack>())
                continue;
            auto* s = static_cast<FbxAnimStack*>(o);
            if (FbxTakeInfo* info = mScene->GetTakeInfo(FbxString(s->GetName())))
                take(s->GetName(), info->mLocalTimeSpan, info->mReferenceTimeSpan);
            else
                take(s->GetName(), s->GetLocalTimeSpan(), s->GetReferenceTimeSpan());
            done.insert(s->GetName());
        }
        for (const FbxTakeInfo& info : mScene->takeInfos())
            if (!done.count(info.mName.str()))
                take(info.mName.str(), info.mLocalTimeSpan, info.mReferenceTimeSpan);
        w.end();
    }
};

} // namespace

// Any version of 7500 or more is written as 7500, and any lower one as 7400: 7700 gives 7500 and
// 7300 gives 7400.
std::vector<char> FbxWriteBinary(FbxScene* scene, int version) {
    return Writer(scene, version >= 7500 ? 7500 : 7400).run();
}

} // namespace fbx
