// Meshes, their layer elements, and blend-shape targets.
#include "fbx/FbxSceneBuilder.h"

#include <cmath>
#include <string>
#include <vector>

namespace fbx::reader {

namespace {

// Maps a MappingInformationType string to a mapping mode, accepting three spellings for
// control-point mapping; an unknown or empty string gives eNone, for which expectedCount returns
// -1, so no count check runs.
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

} // namespace

// Reads a flat number array as xyz triples and stores each as a point with w set to 1, replacing
// what out held; for example, 9 numbers give 3 points, while 10 numbers fail with the what label
// in the message.
void SceneBuilder::readPoints(const FbxRecord* r, std::vector<FbxVector4>& out, const char* what) {
    std::vector<double> v;
    array(r, v);
    if (v.size() % 3 != 0)
        fail(std::string(what) + " holds " + std::to_string(v.size()) + " numbers, not a multiple of 3");
    out.resize(v.size() / 3);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = FbxVector4(v[3 * i], v[3 * i + 1], v[3 * i + 2], 1.0);
}

// Order matters: the control point count bounds the polygon indices, the polygon vertex count
// bounds the edges, and layer elements are checked against both counts, so they are read last.
void SceneBuilder::readMesh(FbxMesh& mesh, const FbxRecord& r) {
    readPoints(r.find("Vertices"), mesh.controlPoints(), "mesh vertex array");
    const int V = mesh.GetControlPointsCount();
    std::vector<int> pvi;
    array(r.find("PolygonVertexIndex"), pvi);
    auto& verts = mesh.polygonVertices();
    auto& starts = mesh.polygonStarts();
    verts.clear();
    // starts begins with a single 0, and each closed polygon appends the position where the next
    // one begins, so two neighbouring entries bound one polygon's vertices.
    starts.assign(1, 0);
    verts.reserve(pvi.size());
    for (size_t i = 0; i < pvi.size(); ++i) {
        int v = pvi[i];
        // A negative entry closes a polygon and holds the complemented index; for example, -3 is
        // ~2, so control point 2 ends the polygon.
        bool last = v < 0;
        if (last)
            v = ~v;
        // After the complement v is never negative, so only the upper bound needs checking.
        if (v >= V)
            fail("mesh '" + std::string(mesh.GetName()) + "' refers to control point " + std::to_string(v) +
                 " of " + std::to_string(V));
        verts.push_back(v);
        // A last polygon without a negative terminator is still closed at the end of the array;
        // for example, 0,1,-3,3,4 gives starts 0,3,5.
        if (last || i + 1 == pvi.size())
            starts.push_back(static_cast<int>(verts.size()));
    }
    // Edges index positions in the polygon vertex list, not control points, so they are checked
    // against PV.
    array(r.find("Edges"), mesh.edges());
    const int PV = static_cast<int>(verts.size());
    for (int e : mesh.edges())
        if (e < 0 || e >= PV)
            fail("mesh edge refers to polygon vertex " + std::to_string(e) + " of " + std::to_string(PV));
    // rfind with position 0 is a prefix test, so every child named LayerElement... is handed on,
    // including kinds that readLayerElement does not handle.
    for (const FbxRecord& c : r.children) {
        if (c.name.rfind("LayerElement", 0) != 0)
            continue;
        readLayerElement(mesh, c);
    }
}

// Gives the fewest values or indices a layer element must supply for its mapping; eNone and any
// other mode give -1, which the callers treat as no check.
int SceneBuilder::expectedCount(const FbxMesh& mesh, FbxLayerElement::EMappingMode m) {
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

// Reference mode is index-to-direct only when the reference type says so and the index record
// exists; a file stating IndexToDirect without an index array is read as direct.
template <class E, class Fill>
void SceneBuilder::readTyped(FbxMesh& mesh, E* e, const FbxRecord& r, const char* data, const char* index,
                             size_t comps, Fill fill) {
    e->SetName(str(r.find("Name")).c_str());
    e->SetMappingMode(mappingOf(str(r.find("MappingInformationType"))));
    std::string ref = str(r.find("ReferenceInformationType"));
    const FbxRecord* idx = r.find(index);
    e->SetReferenceMode((ref == "IndexToDirect" || ref == "Index") && idx ? FbxLayerElement::eIndexToDirect
                                                                          : FbxLayerElement::eDirect);
    std::vector<double> v;
    array(r.find(data), v);
    // For example, a UV element with 2 components fails on 7 numbers.
    if (v.size() % comps != 0)
        fail(std::string("layer element ") + data + " holds " + std::to_string(v.size()) +
             " numbers, not a multiple of " + std::to_string(comps));
    const size_t n = v.size() / comps;
    auto& direct = e->GetDirectArray().vec();
    direct.resize(n);
    for (size_t i = 0; i < n; ++i)
        fill(direct[i], &v[i * comps]);
    // Must come after SetMappingMode, because the expected count depends on it.
    const int expected = expectedCount(mesh, e->GetMappingMode());
    if (e->GetReferenceMode() == FbxLayerElement::eIndexToDirect) {
        array(idx, e->GetIndexArray().vec());
        // -1 is accepted as an index with no value; every other index must address one of the n
        // direct values.
        for (int k : e->GetIndexArray().vec())
            if (k < -1 || k >= static_cast<int>(n))
                fail(std::string("layer element ") + index + " refers to value " + std::to_string(k) +
                     " of " + std::to_string(n));
        // Only too few entries fail, and extra entries are kept; the direct branch below follows
        // the same rule.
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
bool SceneBuilder::holdsNothing(const FbxRecord& r, const char* data, const char* index) {
    // A record counts as empty when it is missing, has no values, or its first value is an array
    // of length zero; both the data and the index record must be empty.
    auto empty = [](const FbxRecord* a) {
        return !a || a->values.empty() || (a->values[0].isArray() && a->values[0].count == 0);
    };
    return empty(r.find(data)) && empty(r.find(index));
}

void SceneBuilder::readLayerElement(FbxMesh& mesh, const FbxRecord& r) {
    // Used only to detect empty records; Material names Materials twice because its one array is
    // the index array.
    static const std::pair<const char*, std::pair<const char*, const char*>> kData[] = {
        {"LayerElementNormal", {"Normals", "NormalsIndex"}},
        {"LayerElementBinormal", {"Binormals", "BinormalsIndex"}},
        {"LayerElementTangent", {"Tangents", "TangentsIndex"}},
        {"LayerElementUV", {"UV", "UVIndex"}},
        {"LayerElementColor", {"Colors", "ColorIndex"}},
        {"LayerElementSmoothing", {"Smoothing", "SmoothingIndex"}},
        {"LayerElementMaterial", {"Materials", "Materials"}}};
    // An empty record returns before any element is created, so the mesh gains no empty layer
    // element.
    for (const auto& [name, arrays] : kData)
        if (r.name == name && holdsNothing(r, arrays.first, arrays.second))
            return;
    // Direction vectors get w set to 1, as points do.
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
                      // The p[0]==p[0] test rejects NaN and the bound keeps the cast within int
                      // range; for example, 1.0 gives 1, while NaN or 3e9 give 0.
                      out = p[0] == p[0] && std::fabs(p[0]) < 2e9 ? static_cast<int>(p[0]) : 0;
                  });
    else if (r.name == "LayerElementMaterial") {
        // Slot numbers of the node's materials; a count that differs from the polygons is kept as it is.
        FbxGeometryElementMaterial* e = mesh.CreateElementMaterial();
        e->SetName(str(r.find("Name")).c_str());
        e->SetMappingMode(mappingOf(str(r.find("MappingInformationType"))));
        // Always index-to-direct, whatever ReferenceInformationType says, with no direct array and
        // no range check on the slot numbers.
        e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        array(r.find("Materials"), e->GetIndexArray().vec());
    }
}

// Only collects the sparse arrays into mShapes; expanding them to full point lists waits for
// resolveShapes, which needs the shape's base geometry.
void SceneBuilder::readShape(FbxShape& shape, const FbxRecord& r) {
    PendingShape p{&shape, {}, {}, {}};
    array(r.find("Indexes"), p.indices);
    array(r.find("Vertices"), p.offsets);
    array(r.find("Normals"), p.normals);
    // Each index needs exactly three offset numbers; normals are optional but must match the same
    // length when present.
    if (p.offsets.size() != 3 * p.indices.size())
        fail("shape '" + std::string(shape.GetName()) + "' has " + std::to_string(p.indices.size()) +
             " indices but " + std::to_string(p.offsets.size()) + " vertex numbers");
    if (!p.normals.empty() && p.normals.size() != 3 * p.indices.size())
        fail("shape '" + std::string(shape.GetName()) + "' has a normal array of the wrong length");
    mShapes.push_back(std::move(p));
}

void SceneBuilder::resolveShapes() {
    // Every target holds all the points of its base: a few bytes of sparse offsets could otherwise
    // ask for any amount of memory.
    const size_t budget = 64 * mTree.bytes.size() + (size_t(1) << 20);
    size_t total = 0;
    const auto vertexWeights = shapeVertexWeights();
    for (PendingShape& p : mShapes) {
        FbxGeometry* base = p.shape->GetBaseGeometry();
        if (!base)
            continue; // a shape outside any blend shape has no base to add its offsets to
        auto weighted = vertexWeights.find(p.shape);
        // Weights apply only when there is exactly one per index; otherwise the offsets are used
        // unscaled.
        if (weighted != vertexWeights.end() && weighted->second->size() == p.indices.size()) {
            std::vector<double>& weights = *weighted->second;
            // Each offset and normal triple is scaled by weight/100, so a weight of 50 halves it;
            // the size bound skips the normals when there are none.
            for (size_t i = 0; i < p.indices.size(); ++i)
                for (std::vector<double>* offsets : {&p.offsets, &p.normals})
                    for (size_t c = 3 * i; c < 3 * i + 3 && c < offsets->size(); ++c)
                        (*offsets)[c] *= weights[i] / 100.0;
            weights.clear(); // spent on the offsets: the channel keeps its one target's full weight
        }
        const int V = base->GetControlPointsCount();
        // Each target adds its base's full point count before the check, however few indices it
        // has.
        total += static_cast<size_t>(V);
        if (total > budget)
            fail("blend shapes expand to more points than the file can describe");
        auto& points = p.shape->controlPoints();
        // The base points are copied first; offsets carry w 0, so each point keeps its base w.
        points.assign(base->GetControlPoints(), base->GetControlPoints() + V);
        for (size_t i = 0; i < p.indices.size(); ++i) {
            int k = p.indices[i];
            // Every index is checked; a repeated index adds its offsets once per occurrence.
            if (k < 0 || k >= V)
                fail("shape '" + std::string(p.shape->GetName()) + "' refers to control point " +
                     std::to_string(k) + " of " + std::to_string(V));
            points[static_cast<size_t>(k)] +=
                FbxVector4(p.offsets[3 * i], p.offsets[3 * i + 1], p.offsets[3 * i + 2], 0);
        }
        if (!p.normals.empty()) {
            // Normal offsets are used only when layer-0 base normals are direct, per control
            // point, and exactly V in number; otherwise they are dropped and the shape gets no
            // normals.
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

} // namespace fbx::reader
