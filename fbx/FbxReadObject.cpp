// Creates the scene object a record of the Objects section stands for.
#include "fbx/FbxSceneBuilder.h"

#include <cctype>
#include <string>

namespace fbx::reader {

namespace {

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

} // namespace

void SceneBuilder::readObject(const FbxRecord& r) {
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

void SceneBuilder::readTexture(FbxFileTexture& tex, const FbxRecord& r) {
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
