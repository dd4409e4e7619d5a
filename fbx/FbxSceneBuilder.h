// The importer's inside: builds a scene from the record tree of a 7.x document. FbxImporter.cpp runs the
// steps and makes the connections; FbxReadProperties.cpp, FbxReadObject.cpp, FbxReadGeometry.cpp,
// FbxReadDeformers.cpp and FbxReadAnimation.cpp read what their names say.
#pragma once

#include "fbx/FbxIO.h"
#include "fbx/FbxRecord.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fbx::reader {

[[noreturn]] inline void fail(const std::string& what) {
    throw FbxFormatError(what);
}

// The i-th value of a record as text; empty when there is none.
inline std::string str(const FbxRecord* r, size_t i = 0) {
    return r && i < r->values.size() ? r->values[i].asString() : std::string();
}

struct ObjectReader;

struct PendingShape {
    FbxShape* shape;
    std::vector<int> indices;
    std::vector<double> offsets, normals;
};

class SceneBuilder {
  public:
    SceneBuilder(FbxScene* scene, const FbxDocumentTree& tree) : mScene(scene), mTree(tree) {}
    void run();

  private:
    FbxScene* mScene;
    const FbxDocumentTree& mTree;
    std::unordered_map<int64_t, FbxObject*> mById;
    std::map<std::string, std::map<std::string, const FbxRecord*>> mTemplates;
    // A template's properties as new objects take them: made once, copied onto every object.
    struct PropertyModel {
        const FbxRecord* record;
        FbxPropertyData data;
        size_t hash;
    };
    // What a template makes of a new object of one class: values for the properties the class made
    // (by position) and the properties it adds.
    struct TemplateImage {
        FbxClassId cls;
        std::vector<std::pair<int, const FbxRecord*>> assigned;
        FbxObject::PropertyRun added;
    };
    struct PropertyTemplate {
        const FbxRecord* p70;
        std::vector<PropertyModel> models;
        std::vector<TemplateImage> images;
    };
    std::unordered_map<const FbxRecord*, PropertyTemplate> mPropertyTemplates;
    struct TemplateChoice {
        std::string family;
        const char* cls;
        PropertyTemplate* chosen;
    };
    std::vector<TemplateChoice> mTemplateChoices; // the templates families and classes took so far
    std::vector<PendingShape> mShapes;
    std::vector<std::pair<FbxBlendShapeChannel*, std::vector<double>>> mFullWeights;
    // The arrays of the curve being read, kept from curve to curve: files hold thousands of small curves.
    struct CurveArrays {
        std::vector<int64_t> times;
        std::vector<float> values, data;
        std::vector<int> flags, refs;
        std::vector<double> reals;
    } mCurveArrays;

    template <class T> static void array(const FbxRecord* r, std::vector<T>& out) {
        out.clear();
        if (!r || r->values.empty())
            return;
        if (!r->values[0].isArray())
            fail("record '" + std::string(r->name) + "' does not hold an array");
        FbxReadArray(r->values[0], out);
    }

    void readDefinitions(const FbxRecord* defs);
    // The template of a family and class; its property models are made on first use.
    PropertyTemplate* templateFor(const std::string& family, const char* cls);
    PropertyTemplate* findTemplate(const std::string& family, const char* cls);
    void applyTemplate(FbxObject* obj, PropertyTemplate* t);
    static void applyProperty(FbxObject* obj, const FbxRecord& p);
    static bool mentions(const FbxRecord* p70, std::string_view property);
    void applyProperties(FbxObject* obj, const FbxRecord* p70) const;
    void readObject(const FbxRecord& r);
    static const ObjectReader* readerFor(std::string_view family, std::string_view type);
    static void readPoints(const FbxRecord* r, std::vector<FbxVector4>& out, const char* what);
    void readMesh(FbxMesh& mesh, const FbxRecord& r);
    static int expectedCount(const FbxMesh& mesh, FbxLayerElement::EMappingMode m);
    template <class E, class Fill>
    void readTyped(FbxMesh& mesh, E* e, const FbxRecord& r, const char* data, const char* index, size_t comps,
                   Fill fill);
    static bool holdsNothing(const FbxRecord& r, const char* data, const char* index);
    void readLayerElement(FbxMesh& mesh, const FbxRecord& r);
    void readShape(FbxShape& shape, const FbxRecord& r);
    void readSkin(FbxSkin& skin, const FbxRecord& r);
    static bool matrix(const FbxRecord* r, FbxAMatrix& m);
    void readCluster(FbxCluster& cluster, const FbxRecord& r);
    void readChannel(FbxBlendShapeChannel& channel, const FbxRecord& r);
    void readTexture(FbxFileTexture& tex, const FbxRecord& r);
    static void readExtrapolation(const FbxRecord* r, FbxAnimCurve& curve, bool pre);
    void readCurve(FbxAnimCurve& curve, const FbxRecord& r);
    FbxObject* object(int64_t id);
    void connect(const FbxRecord& c);
    void checkClusters();
    void resolveShapes();
    void checkTransforms();
    void resolveChannels();
    std::unordered_map<const FbxShape*, std::vector<double>*> shapeVertexWeights();
    void readTakes(const FbxRecord* takes);
    void selectStack(const FbxRecord* documents);
};

} // namespace fbx::reader
