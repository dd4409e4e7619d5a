// Creates the scene object a record of the Objects section stands for.
#include "fbx/FbxSceneBuilder.h"

#include <cctype>
#include <string>

namespace fbx::reader {

// A new object, and the class whose property template it takes when not the reader's own.
struct MadeObject {
    // The object made by the entry's make function.
    FbxObject* object;
    // nullptr defers to the ObjectReader's templateClass; any other value, even "", overrides it.
    const char* templateClass = nullptr;
};

// How the objects of a family (and record type) are made and read.
struct ObjectReader {
    // Compared with the record's name.
    std::string_view family;
    std::string_view type; // the record's third value; empty for any
    // Given the scene, the name without its class, the record's third value and the record itself.
    MadeObject (*make)(FbxObject* scene, const char* name, const std::string& type, const FbxRecord& r);
    // The class of the definitions' property template; "" takes the family's first template.
    const char* templateClass;
    // After the properties; none when the properties are all there is.
    void (*read)(SceneBuilder& builder, FbxObject& object, const FbxRecord& r, const FbxRecord* defaults);
};

namespace {

// Any type not in the table gives eUnknown.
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

// The name without its class: binary files append "\0\1Class", text files prefix "Class::".
std::string objectName(const std::string& fullName, bool binary) {
    // For example, binary "Cube\0\1Model" gives "Cube" and text "Model::Cube" gives "Cube"; a name
    // without its separator is returned whole.
    if (binary) {
        size_t sep = fullName.find(std::string("\0\1", 2));
        if (sep != std::string::npos)
            return fullName.substr(0, sep);
    } else {
        size_t sep = fullName.find("::");
        if (sep != std::string::npos)
            return fullName.substr(sep + 2);
    }
    return fullName;
}

// templateClass stays nullptr, so the table entry's class picks the template.
template <class T>
MadeObject makeAs(FbxObject* scene, const char* name, const std::string&, const FbxRecord&) {
    return {T::Create(scene, name)};
}

// Adapts a SceneBuilder member reader to the table's function pointer; the static_cast relies on
// the same entry's make having created a T.
template <class T, void (SceneBuilder::*Read)(T&, const FbxRecord&)>
void readAs(SceneBuilder& builder, FbxObject& object, const FbxRecord& r, const FbxRecord*) {
    (builder.*Read)(static_cast<T&>(object), r);
}

MadeObject makeSkeleton(FbxObject* scene, const char* name, const std::string& type, const FbxRecord&) {
    auto* s = FbxSkeleton::Create(scene, name);
    // Any other type becomes an effector, though the table routes only these four types here.
    s->SetSkeletonType(type == "LimbNode" ? FbxSkeleton::eLimbNode
                       : type == "Root"   ? FbxSkeleton::eRoot
                       : type == "Limb"   ? FbxSkeleton::eLimb
                                          : FbxSkeleton::eEffector);
    return {s};
}

// Attributes this layer keeps only as properties (cameras, lights, ...).
MadeObject makeAttribute(FbxObject* scene, const char* name, const std::string& type, const FbxRecord&) {
    // mTypeName keeps the type as written; only Camera and Light name a template class, and ""
    // takes the family's first template.
    auto* a = FbxNodeAttribute::Create(scene, name);
    a->mTypeName = type;
    a->mType = attributeTypeOf(type);
    return {a, type == "Camera" ? "FbxCamera" : type == "Light" ? "FbxLight" : ""};
}

MadeObject makeMaterial(FbxObject* scene, const char* name, const std::string&, const FbxRecord& r) {
    // Compared in lower case, so Lambert and LAMBERT both match; any other or missing model makes
    // a Phong material.
    std::string model = str(r.find("ShadingModel"));
    for (char& c : model)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (model == "lambert")
        return {FbxSurfaceLambert::Create(scene, name), "FbxSurfaceLambert"};
    return {FbxSurfacePhong::Create(scene, name), "FbxSurfacePhong"};
}

// Property names this reader's own writer once used.
void adoptOldCacheNames(SceneBuilder&, FbxObject& object, const FbxRecord&, const FbxRecord*) {
    auto& cache = static_cast<FbxCache&>(object);
    for (auto [old, now] : {std::pair<const char*, FbxPropertyT<FbxString>*>{"CacheFile", &cache.CacheFile},
                            {"CacheFileAbsolutePath", &cache.CacheFileAbsolutePath}}) {
        FbxProperty legacy = cache.FindProperty(old);
        // The legacy value is copied only into an empty property, so a file carrying both names
        // keeps the current one.
        if (legacy.IsValid() && now->Get().IsEmpty())
            now->Set(legacy.Get<FbxString>());
    }
}

void adoptOldChannelName(SceneBuilder&, FbxObject& object, const FbxRecord&, const FbxRecord*) {
    auto& vc = static_cast<FbxVertexCacheDeformer&>(object);
    FbxProperty legacy = vc.FindProperty("Channel");
    if (legacy.IsValid() && vc.Channel.Get().IsEmpty())
        vc.Channel.Set(legacy.Get<FbxString>());
}

} // namespace

// The first match wins, so the NodeAttribute entries with a type must stay ahead of the "" entry,
// or skeletons and nulls would be made by makeAttribute; an unknown family gives nullptr.
const ObjectReader* SceneBuilder::readerFor(std::string_view family, std::string_view type) {
    static const ObjectReader kReaders[] = {
        {"Model", "", makeAs<FbxNode>, "FbxNode",
         // A file that never mentions RotationActive was written by a tool that always applies the
         // rotation order and pre/post rotation.
         [](SceneBuilder&, FbxObject& o, const FbxRecord& r, const FbxRecord* defaults) {
             // Checks both the object's own properties and its template's, so a mention in either
             // one keeps the file's setting.
             if (!mentions(r.find("Properties70"), "RotationActive") && !mentions(defaults, "RotationActive"))
                 static_cast<FbxNode&>(o).RotationActive.Set(true);
         }},
        {"NodeAttribute", "LimbNode", makeSkeleton, "FbxSkeleton", nullptr},
        {"NodeAttribute", "Root", makeSkeleton, "FbxSkeleton", nullptr},
        {"NodeAttribute", "Limb", makeSkeleton, "FbxSkeleton", nullptr},
        {"NodeAttribute", "Effector", makeSkeleton, "FbxSkeleton", nullptr},
        {"NodeAttribute", "Null", makeAs<FbxNull>, "FbxNull", nullptr},
        {"NodeAttribute", "", makeAttribute, "", nullptr},
        {"Geometry", "Mesh", makeAs<FbxMesh>, "FbxMesh", readAs<FbxMesh, &SceneBuilder::readMesh>},
        {"Geometry", "Shape", makeAs<FbxShape>, "FbxShape", readAs<FbxShape, &SceneBuilder::readShape>},
        {"Material", "", makeMaterial, "", nullptr},
        {"Texture", "", makeAs<FbxFileTexture>, "FbxFileTexture",
         readAs<FbxFileTexture, &SceneBuilder::readTexture>},
        {"Deformer", "Skin", makeAs<FbxSkin>, "FbxSkin", readAs<FbxSkin, &SceneBuilder::readSkin>},
        {"Deformer", "Cluster", makeAs<FbxCluster>, "FbxCluster",
         readAs<FbxCluster, &SceneBuilder::readCluster>},
        {"Deformer", "BlendShape", makeAs<FbxBlendShape>, "FbxBlendShape", nullptr},
        {"Deformer", "BlendShapeChannel", makeAs<FbxBlendShapeChannel>, "FbxBlendShapeChannel",
         readAs<FbxBlendShapeChannel, &SceneBuilder::readChannel>},
        {"Deformer", "VertexCacheDeformer", makeAs<FbxVertexCacheDeformer>, "FbxVertexCacheDeformer",
         adoptOldChannelName},
        {"Cache", "", makeAs<FbxCache>, "FbxCache", adoptOldCacheNames},
        {"AnimationStack", "", makeAs<FbxAnimStack>, "FbxAnimStack", nullptr},
        {"AnimationLayer", "", makeAs<FbxAnimLayer>, "FbxAnimLayer", nullptr},
        {"AnimationCurveNode", "", makeAs<FbxAnimCurveNode>, "FbxAnimCurveNode", nullptr},
        {"AnimationCurve", "", makeAs<FbxAnimCurve>, "", readAs<FbxAnimCurve, &SceneBuilder::readCurve>},
    };
    for (const ObjectReader& reader : kReaders)
        if (reader.family == family && (reader.type.empty() || reader.type == type))
            return &reader;
    return nullptr;
}

void SceneBuilder::readObject(const FbxRecord& r) {
    // A record without both an id and a name is skipped.
    if (r.values.size() < 2)
        return;
    const int64_t id = r.values[0].asInt();
    const std::string name = objectName(r.values[1].asString(), mTree.binary);
    const std::string type = str(&r, 2);
    const std::string family(r.name);
    const ObjectReader* reader = readerFor(family, type);
    // Records of unknown families or types create nothing.
    if (!reader)
        return;
    const MadeObject made = reader->make(mScene, name.c_str(), type, r);
    FbxObject* obj = made.object;
    // Id 0 and repeated ids fail, so each id in mById maps to one object.
    if (id == 0)
        fail("object '" + name + "' has the id 0 that belongs to the root node");
    if (!mById.emplace(id, obj).second)
        fail("two objects share the id " + std::to_string(id));
    // The template is applied first, so the object's own Properties70 values override it.
    PropertyTemplate* defaults =
        templateFor(family, made.templateClass ? made.templateClass : reader->templateClass);
    applyTemplate(obj, defaults);
    const FbxRecord* own = r.find("Properties70");
    // At most one new property per record: room for them all at once.
    obj->reserveProperties(own ? own->children.size() : 0);
    applyProperties(obj, own);
    // Runs after all properties are set; it gets the template's Properties70, or nullptr when
    // there is none.
    if (reader->read)
        reader->read(*this, *obj, r, defaults ? defaults->p70 : nullptr);
}

void SceneBuilder::readTexture(FbxFileTexture& tex, const FbxRecord& r) {
    // Both spellings are accepted, and FileName takes precedence when both appear.
    const FbxRecord* f = r.find("FileName");
    if (!f)
        f = r.find("Filename");
    tex.SetFileName(str(f).c_str());
    const FbxRecord* rel = r.find("RelativeFilename");
    if (!rel)
        rel = r.find("RelativeFileName");
    tex.SetRelativeFileName(str(rel).c_str());
}

} // namespace fbx::reader
