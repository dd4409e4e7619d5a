// Blend-shape targets kept inside their mesh, made into the objects of a blend shape (see FbxLegacy.h).
#include "fbx/FbxLegacy.h"
#include "fbx/FbxTreeMaker.h"

#include <map>
#include <unordered_map>

namespace fbx {

namespace {

// Finds the first direct child with that name and returns a mutable pointer, or null if there is
// none.
FbxRecord* child(FbxRecord& r, std::string_view name) {
    for (FbxRecord& c : r.children)
        if (c.name == name)
            return &c;
    return nullptr;
}

// The value of a property in an object's Properties70, if it has one.
bool numberProperty(const FbxRecord* object, const std::string& name, double& out) {
    const FbxRecord* p70 = object ? object->find("Properties70") : nullptr;
    if (!p70)
        return false;
    bool found = false;
    for (const FbxRecord& p : p70->children) // a later duplicate wins
        if (p.name == "P" && p.values.size() >= 5 && p.values[4].isNumber() && p.values[0].asString() == name)
            out = p.values[4].asDouble(), found = true;
    return found;
}

using ObjectsById = std::unordered_map<int64_t, const FbxRecord*>;
using ModelsOf = std::unordered_multimap<int64_t, int64_t>; // geometry -> the Models that carry it
using Models = std::pair<ModelsOf::const_iterator, ModelsOf::const_iterator>;

std::string shapeName(const FbxRecord& shape) {
    // The second half of the split name in the first value, or empty when the record has no
    // values.
    return shape.values.empty() ? std::string() : FbxTreeMaker::splitName(shape.values[0]).second;
}

// The weight of each shape: the mesh's property of the shape's name, else its Model's.
std::vector<double> shapeWeights(const FbxRecord& geometry, Models models, const ObjectsById& byId) {
    std::vector<double> weights;
    for (const FbxRecord& s : geometry.children) {
        if (s.name != "Shape")
            continue;
        double weight = 0;
        const std::string name = shapeName(s);
        if (!numberProperty(&geometry, name, weight))
            for (auto m = models.first; m != models.second; ++m)
                if (auto it = byId.find(m->second);
                    it != byId.end() && numberProperty(it->second, name, weight))
                    break;
        weights.push_back(weight);
    }
    return weights;
}

// The objects and connections the split makes.
struct ShapeSplit {
    FbxTreeMaker& make;
    // Starts as a copy of the document's connections, so retargetWeightAnimation sees both old and
    // new links.
    std::vector<FbxRecord> connections; // the document's, then the ones made here
    std::vector<FbxRecord> made;
    // emplace never overwrites, so when two shapes share a name, the first one's channel keeps the
    // mapping.
    std::map<std::pair<int64_t, std::string>, int64_t> weightOf; // (mesh or Model, property) -> channel

    // One blend shape for the mesh, and a Shape geometry and its channel for each shape it held.
    void splitMesh(FbxRecord& geometry, Models models, const ObjectsById& byId) {
        // Callers guarantee at least two values: the mesh id and its name.
        const int64_t mesh = geometry.values[0].asInt();
        const int64_t blend = make.newId();
        // One BlendShape deformer per mesh, named after the mesh and connected to it.
        made.push_back(make.record(
            "Deformer", {FbxTreeMaker::integer(blend),
                         make.objectName(FbxTreeMaker::splitName(geometry.values[1]).second, "Deformer"),
                         make.text("BlendShape")}));
        connections.push_back(make.connection("OO", blend, mesh));
        const std::vector<double> weights = shapeWeights(geometry, models, byId);
        std::vector<FbxRecord> kept;
        size_t k = 0;
        // Non-Shape children are kept in their original order. Each Shape moves its children into
        // a new Shape geometry and gets a channel; links run shape to channel to blend shape. Two
        // shapes make five new objects and five new connections.
        for (FbxRecord& s : geometry.children) {
            if (s.name != "Shape") {
                kept.push_back(s);
                continue;
            }
            const std::string name = shapeName(s);
            const int64_t shape = make.newId(), channel = make.newId();
            made.push_back(make.record(
                "Geometry",
                {FbxTreeMaker::integer(shape), make.objectName(name, "Geometry"), make.text("Shape")},
                s.children));
            FbxRecord p70 =
                make.record("Properties70", {}, {make.numberProperty("DeformPercent", weights[k++])});
            made.push_back(make.record("Deformer",
                                       {FbxTreeMaker::integer(channel), make.objectName(name, "SubDeformer"),
                                        make.text("BlendShapeChannel")},
                                       {p70}));
            connections.push_back(make.connection("OO", shape, channel));
            connections.push_back(make.connection("OO", channel, blend));
            weightOf.emplace(std::make_pair(mesh, name), channel);
            for (auto m = models.first; m != models.second; ++m)
                weightOf.emplace(std::make_pair(m->second, name), channel);
        }
        geometry.children = make.list(kept);
    }

    // Animation of the property named after a shape drives its channel's weight.
    void retargetWeightAnimation() {
        for (FbxRecord& c : connections) {
            if (c.name != "C" || c.values.size() < 4 || c.values[0].asString() != "OP")
                continue;
            auto it = weightOf.find({c.values[2].asInt(), c.values[3].asString()});
            if (it == weightOf.end())
                continue;
            // The values are copied out and rebuilt through make.list to replace the list, instead
            // of being edited in place.
            std::vector<FbxValue> values(c.values.begin(), c.values.end());
            values[2] = FbxTreeMaker::integer(it->second);
            values[3] = make.text("DeformPercent");
            c.values = make.list(values);
        }
    }
};

} // namespace

void FbxSplitInlineShapes(FbxDocumentTree& tree) {
    FbxRecord* objects = child(tree.root, "Objects");
    if (!objects)
        return;
    // Returns before building anything unless at least one Geometry has a Shape child.
    bool any = false;
    for (const FbxRecord& o : objects->children)
        any = any || (o.name == "Geometry" && o.find("Shape"));
    if (!any)
        return;
    FbxTreeMaker make(tree);
    FbxRecord* connections = child(tree.root, "Connections");
    if (!connections) {
        std::vector<FbxRecord> top(tree.root.children.begin(), tree.root.children.end());
        top.push_back(make.record("Connections", {}));
        tree.root.children = make.list(top);
        // Replacing the root's children invalidates the old Objects pointer, so it is looked up
        // again.
        connections = &tree.root.children.back();
        objects = child(tree.root, "Objects");
    }
    ObjectsById byId;
    for (const FbxRecord& o : objects->children)
        if (!o.values.empty() && o.values[0].isNumber()) {
            // Registers every existing numeric id so that newId cannot hand out one already in
            // use.
            make.useId(o.values[0].asInt());
            byId.emplace(o.values[0].asInt(), &o);
        }
    ModelsOf modelsOf;
    // OO links are stored as source to destination, so a geometry id maps to the Models it is
    // connected to.
    for (const FbxRecord& c : connections->children)
        if (c.name == "C" && c.values.size() >= 3 && c.values[0].asString() == "OO")
            modelsOf.emplace(c.values[1].asInt(), c.values[2].asInt());

    ShapeSplit split{
        make, std::vector<FbxRecord>(connections->children.begin(), connections->children.end()), {}, {}};
    for (FbxRecord& geometry : objects->children)
        if (geometry.name == "Geometry" && geometry.values.size() >= 2 && geometry.find("Shape"))
            split.splitMesh(geometry, modelsOf.equal_range(geometry.values[0].asInt()), byId);
    split.retargetWeightAnimation();
    connections->children = make.list(split.connections);
    std::vector<FbxRecord> all(objects->children.begin(), objects->children.end());
    all.insert(all.end(), split.made.begin(), split.made.end());
    // New objects go after the existing ones, which keep their order.
    objects->children = make.list(all);
}

} // namespace fbx
