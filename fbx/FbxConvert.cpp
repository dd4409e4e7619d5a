// Axis-system and unit conversion of a scene, triangulation, split per material.
#include "fbx/FbxConvert.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace fbx {

namespace {

// Packs a three-component property value into a vector with a zero fourth component, the form
// taken by the matrix products and setVector below.
FbxVector4 v3(const FbxDouble3& d) {
    return FbxVector4(d[0], d[1], d[2], 0.0);
}

// Collects the animation curve nodes connected as sources of the property; any other kind of
// source object is skipped.
std::vector<FbxAnimCurveNode*> curveNodesOf(const FbxProperty& p) {
    std::vector<FbxAnimCurveNode*> out;
    for (FbxObject* o : p.data()->src)
        if (o->Is<FbxAnimCurveNode>())
            out.push_back(static_cast<FbxAnimCurveNode*>(o));
    return out;
}

// Creates a new curve in the source curve's scene, or in its manager when it has none, with the
// same keys and its default value, key values and first two key data slots multiplied by s. The
// source curve is left unchanged, so any other channel still connected to it keeps the unscaled
// keys. Example: s = -1 turns a key value of 2.5 into -2.5.
FbxAnimCurve* scaledCopy(FbxAnimCurve* c, double s) {
    FbxAnimCurve* copy = c->GetScene()
                             ? FbxAnimCurve::Create(static_cast<FbxObject*>(c->GetScene()), c->GetName())
                             : FbxAnimCurve::Create(c->GetFbxManager(), c->GetName());
    copy->keys() = c->keys();
    copy->SetDefaultValue(c->GetDefaultValue() * s);
    for (auto& k : copy->keys()) {
        k.value = static_cast<float>(k.value * s);
        k.data[0] = static_cast<float>(k.data[0] * s);
        k.data[1] = static_cast<float>(k.data[1] * s);
    }
    return copy;
}

// Channel i of the property becomes sum over j of M[i][j] times channel j, for a signed permutation
// (axis change) or a diagonal (scale) M given as row-major 3x3.
void transformVectorAnimation(FbxProperty p, const double M[3][3]) {
    // Curve nodes with fewer than three channels cannot hold a vector and are left as they are.
    for (FbxAnimCurveNode* node : curveNodesOf(p)) {
        if (node->GetChannelsCount() < 3)
            continue;
        FbxAnimCurve* curves[3];
        double values[3];
        // All curves and default values are read before anything changes, because channel i may
        // take its data from a channel j that is rewritten earlier in the loop below.
        for (unsigned c = 0; c < 3; ++c) {
            curves[c] = node->GetCurve(c);
            values[c] = node->GetChannelValue(c, 0.0);
        }
        // Every old curve is disconnected first, so each channel ends up connected only to the
        // curve of its new source channel.
        for (unsigned c = 0; c < 3; ++c)
            if (curves[c])
                node->channelProperty(c).DisconnectSrcObject(curves[c]);
        // For a signed permutation or a diagonal, each row has one nonzero entry. Example: for M =
        // diag(-1, 1, 1), channel 0 with value 3 becomes -3 and gets a negated copy of its curve.
        // Channels 1 and 2 keep their values and get their own curves back unchanged, since an
        // entry of exactly 1.0 reconnects the curve without copying it.
        for (unsigned i = 0; i < 3; ++i) {
            for (unsigned j = 0; j < 3; ++j) {
                if (M[i][j] == 0.0)
                    continue;
                node->SetChannelValue(i, M[i][j] * values[j]);
                if (curves[j])
                    node->ConnectToChannel(M[i][j] == 1.0 ? curves[j] : scaledCopy(curves[j], M[i][j]), i);
            }
        }
    }
}

// Only the first three components are stored; the fourth is dropped.
void setVector(FbxPropertyT<FbxDouble3>& p, const FbxVector4& v) {
    p.Set(FbxDouble3(v[0], v[1], v[2]));
}

// Premultiplies the transform, link and, when present, associate model matrix of every cluster in
// the scene by m. The scratch matrix a only serves as the output argument of the getters.
void forEachCluster(FbxScene* scene, const FbxAMatrix& m) {
    for (FbxObject* o : scene->objects()) {
        if (!o->Is<FbxCluster>())
            continue;
        auto* c = static_cast<FbxCluster*>(o);
        FbxAMatrix a;
        c->SetTransformMatrix(m * c->GetTransformMatrix(a));
        c->SetTransformLinkMatrix(m * c->GetTransformLinkMatrix(a));
        if (c->hasAssociateMatrix())
            c->SetTransformAssociateModelMatrix(m * c->GetTransformAssociateModelMatrix(a));
    }
}

// Returns the direct children of the scene's root node, in child order.
std::vector<FbxNode*> firstLevel(FbxScene* scene) {
    std::vector<FbxNode*> out;
    FbxNode* root = scene->GetRootNode();
    for (int i = 0; i < root->GetChildCount(); ++i)
        out.push_back(root->GetChild(i));
    return out;
}

// Declared here because mirrorX reverses polygons through it, while its definition sits in the
// geometry section below.
void rebuild(FbxMesh& mesh, const std::vector<int>& cornerMap, const std::vector<int>& polyMap,
             const std::vector<int>& newStarts);

// A mirror through x = 0 negates the x of a position or offset. Example: (2, 3, 4) becomes (-2, 3,
// 4).
void negateX(FbxPropertyT<FbxDouble3>& p) {
    FbxDouble3 v = p.Get();
    p.Set(FbxDouble3(-v[0], v[1], v[2]));
}
// Under the same mirror, Euler angles keep their x angle and negate their y and z angles. Example:
// (10, 20, 30) becomes (10, -20, -30).
void negateYZ(FbxPropertyT<FbxDouble3>& p) {
    FbxDouble3 v = p.Get();
    p.Set(FbxDouble3(v[0], -v[1], -v[2]));
}

// Mirrors the whole scene through the plane x = 0 (D = diag(-1, 1, 1)), so that every global matrix
// G becomes D G D and every point p becomes D p: translations lose the sign of x, rotations the signs
// of their y and z angles, the geometry is mirrored and its polygons turned to keep their facing.
void mirrorX(FbxScene* scene) {
    // These matrices apply to the animation curves the same sign changes that negateX and negateYZ
    // apply to the static values.
    const double tx[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double ryz[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    // D is its own inverse, so D G D is the conjugation described above.
    FbxAMatrix D = FbxScalingMatrix(FbxVector4(-1, 1, 1));
    for (int i = 0; i < scene->GetNodeCount(); ++i) {
        FbxNode* n = scene->GetNode(i);
        for (auto* p : {&n->LclTranslation, &n->RotationOffset, &n->RotationPivot, &n->ScalingOffset,
                        &n->ScalingPivot, &n->GeometricTranslation})
            negateX(*p);
        for (auto* p : {&n->LclRotation, &n->PreRotation, &n->PostRotation, &n->GeometricRotation})
            negateYZ(*p);
        // Only the animation of local translation and local rotation is transformed here.
        transformVectorAnimation(n->LclTranslation, tx);
        transformVectorAnimation(n->LclRotation, ryz);
    }
    for (FbxObject* o : scene->objects()) {
        if (o->Is<FbxGeometryBase>()) {
            auto* g = static_cast<FbxGeometryBase*>(o);
            // Mirrors the geometry's control points.
            for (FbxVector4& p : g->controlPoints())
                p[0] = -p[0];
            // Normals, tangents and binormals are directions and mirror too; every other layer
            // element is left as it is.
            for (auto& e : g->elements()) {
                auto flip = [](auto* el) {
                    for (FbxVector4& v : el->GetDirectArray().vec())
                        v[0] = -v[0];
                };
                if (e->GetType() == FbxLayerElement::eNormal)
                    flip(static_cast<FbxGeometryElementNormal*>(e.get()));
                else if (e->GetType() == FbxLayerElement::eTangent)
                    flip(static_cast<FbxGeometryElementTangent*>(e.get()));
                else if (e->GetType() == FbxLayerElement::eBinormal)
                    flip(static_cast<FbxGeometryElementBinormal*>(e.get()));
            }
            // A mirror reverses the winding of every polygon, so each polygon keeps its first
            // corner and takes the rest in reverse. Example: a quad whose corners start at index 8
            // becomes 8, 11, 10, 9.
            if (o->Is<FbxMesh>()) {
                auto* mesh = static_cast<FbxMesh*>(o);
                // starts begins at 0 and gains each polygon's end offset, so starts[p + 1] -
                // starts[p] is the size of polygon p.
                std::vector<int> cornerMap, polyMap, starts{0};
                for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                    int first = mesh->GetPolygonVertexIndex(p), size = mesh->GetPolygonSize(p);
                    cornerMap.push_back(first);
                    for (int k = size - 1; k > 0; --k)
                        cornerMap.push_back(first + k);
                    // The polygon count is unchanged, so polyMap is the identity.
                    polyMap.push_back(p);
                    starts.push_back(static_cast<int>(cornerMap.size()));
                }
                // rebuild carries per-corner data over along the same reversed order.
                rebuild(*mesh, cornerMap, polyMap, starts);
            }
        } else if (o->Is<FbxCluster>()) {
            // Cluster matrices are whole transforms rather than points, so they are conjugated as
            // D M D.
            auto* c = static_cast<FbxCluster*>(o);
            FbxAMatrix a;
            c->SetTransformMatrix(D * c->GetTransformMatrix(a) * D);
            c->SetTransformLinkMatrix(D * c->GetTransformLinkMatrix(a) * D);
            if (c->hasAssociateMatrix())
                c->SetTransformAssociateModelMatrix(D * c->GetTransformAssociateModelMatrix(a) * D);
        }
    }
}

} // namespace

void FbxAxisSystem::ConvertScene(FbxScene* scene) const {
    if (!scene)
        return;
    const FbxAxisSystem source = scene->GetGlobalSettings().GetAxisSystem();
    if (source == *this)
        return;
    FbxAMatrix target, from;
    GetMatrix(target);
    source.GetMatrix(from);
    // C maps the scene's current axes onto the target axes.
    FbxAMatrix C = target * from.Inverse();
    // A negative determinant means the handedness changes. After mirrorX, multiplying C by D
    // yields a matrix with a positive determinant, so what follows is only a turn.
    if (C.Determinant() < 0) {
        // A change of handedness: mirror the scene first, then turn it.
        mirrorX(scene);
        C = C * FbxScalingMatrix(FbxVector4(-1, 1, 1));
    }
    // Axis changes give a signed permutation; rounding removes floating-point noise so that every
    // entry is exactly -1, 0 or 1. transformVectorAnimation relies on this in its == 0.0 and ==
    // 1.0 tests.
    double M[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M[r][c] = std::round(C.Get(r, c));
    // The first-level nodes take the change of axes: their translation (and its animation) turns,
    // the rotation goes into the pre-rotation, the rotation offset keeps the pivot in place.
    for (FbxNode* n : firstLevel(scene)) {
        const FbxVector4 t = v3(n->LclTranslation.Get()), roff = v3(n->RotationOffset.Get()),
                         rp = v3(n->RotationPivot.Get());
        setVector(n->LclTranslation, C.MultR(t));
        // The pivot's parent-space position t + roff + rp must become C times itself while rp
        // stays unchanged, which gives roff' = C roff + C rp - rp.
        setVector(n->RotationOffset, C.MultR(roff) + C.MultR(rp) - rp);
        if (!n->rotationSpaceTurns()) {
            // Rotation settings that do not turn the node start to count once the turn goes into the
            // pre-rotation.
            n->RotationOrder.Set(static_cast<int>(eEulerXYZ));
            setVector(n->PreRotation, FbxVector4());
            setVector(n->PostRotation, FbxVector4());
            n->RotationActive.Set(true);
            n->RotationSpaceForLimitOnly.Set(false);
        }
        // The turn is composed in front of the existing pre-rotation and stored back as Euler
        // angles. Because the pre-rotation applies before the local rotation, the rotation curves
        // need no change; only the translation animation turns.
        const FbxAMatrix pre = C * FbxEulerToMatrix(v3(n->PreRotation.Get()));
        setVector(n->PreRotation, pre.GetR());
        transformVectorAnimation(n->LclTranslation, M);
    }
    // Cluster matrices take the same turn; any mirror was already applied to them by mirrorX.
    forEachCluster(scene, C);
    // Storing the new axis system last makes a repeated call see source == *this and return
    // without doing anything.
    scene->GetGlobalSettings().SetAxisSystem(*this);
}

void FbxSystemUnit::ConvertScene(FbxScene* scene, const ConversionOptions& options) const {
    if (!scene)
        return;
    // f is the factor from the scene's current unit to this unit.
    const double f = scene->GetGlobalSettings().GetSystemUnit().GetConversionFactorTo(*this);
    // A factor of exactly 1, a non-finite factor or a non-positive factor leaves the scene and its
    // unit setting untouched.
    if (f == 1.0 || !std::isfinite(f) || f <= 0)
        return;
    // A diagonal of f scales all three channels; each curve is replaced by a scaled copy, since no
    // entry equals 1.
    const double M[3][3] = {{f, 0, 0}, {0, f, 0}, {0, 0, f}};
    // Multiplies both the static scaling and the scaling curves of a node by f.
    auto scaleNode = [&](FbxNode* n) {
        const FbxDouble3 s = n->LclScaling.Get();
        n->LclScaling.Set(FbxDouble3(s[0] * f, s[1] * f, s[2] * f));
        transformVectorAnimation(n->LclScaling, M);
    };
    // The first-level nodes carry the factor in their scaling; positions of their own pivots scale
    // with it, and the scaling offset absorbs the scaling pivot that stays put.
    for (FbxNode* n : firstLevel(scene)) {
        const FbxVector4 t = v3(n->LclTranslation.Get()), roff = v3(n->RotationOffset.Get()),
                         rp = v3(n->RotationPivot.Get()), soff = v3(n->ScalingOffset.Get()),
                         sp = v3(n->ScalingPivot.Get());
        // Example: with f = 0.01, a translation of (100, 0, 0) becomes (1, 0, 0), and its curves
        // are scaled alike.
        setVector(n->LclTranslation, t * f);
        transformVectorAnimation(n->LclTranslation, M);
        setVector(n->RotationOffset, roff * f);
        setVector(n->RotationPivot, rp * f);
        // Example: with f = 2, soff = 0 and sp = (1, 0, 0), the scaling offset becomes (1, 0, 0).
        setVector(n->ScalingOffset, soff * f + sp * (f - 1.0));
        scaleNode(n);
        // Children that do not inherit their parent's scale would lose the factor.
        if (options.mConvertRrsNodes)
            for (int i = 0; i < n->GetChildCount(); ++i) {
                // Only the direct children of first-level nodes are checked, and only those of
                // type eInheritRrs get the factor.
                FbxNode* c = n->GetChild(i);
                FbxNode::EInheritType type;
                c->GetTransformationInheritType(type);
                if (type == FbxNode::eInheritRrs)
                    scaleNode(c);
            }
    }
    // Cluster matrices are premultiplied by a uniform scaling of f only when the option asks for
    // it.
    if (options.mConvertClusters)
        forEachCluster(scene, FbxScalingMatrix(FbxVector4(f, f, f)));
    // The new unit is stored only after every change succeeded, so a later call with the same unit
    // returns early because f is 1.
    scene->GetGlobalSettings().SetSystemUnit(*this);
}

// ------------------------------------------------------------------ geometry

namespace {

// Rebuilds a mesh from a subset of (possibly re-ordered) corners grouped in new polygons: cornerMap
// holds, for each new corner, the old polygon-vertex index; polyMap the old polygon of each new polygon.
void rebuild(FbxMesh& mesh, const std::vector<int>& cornerMap, const std::vector<int>& polyMap,
             const std::vector<int>& newStarts) {
    // These are copies taken before the mesh's arrays are overwritten below.
    const std::vector<int> oldVerts = mesh.polygonVertices();
    const std::vector<int> oldStarts = mesh.polygonStarts();
    const std::vector<int> oldEdges = mesh.edges();
    // Old edges by their control-point pair, to carry edge data over.
    std::map<std::pair<int, int>, int> oldEdgeByPair;
    {
        const std::vector<int>& starts = mesh.polygonStarts();
        // Each edge is stored as a polygon-vertex index. Its polygon is found by upper_bound on
        // the sorted starts, and its other end is the next corner of that polygon, wrapping
        // around. Example: with starts {0, 3, 7} and pv = 6, p = 1, s = 3, n = 4, and the next
        // corner is 3 + (6 - 3 + 1) % 4 = 3. Keys use the ordered pair, so direction does not
        // matter; a later edge with the same pair replaces an earlier one.
        for (size_t e = 0; e < oldEdges.size(); ++e) {
            int pv = oldEdges[e];
            auto it = std::upper_bound(starts.begin(), starts.end(), pv);
            int p = static_cast<int>(it - starts.begin()) - 1;
            int s = starts[static_cast<size_t>(p)], n = starts[static_cast<size_t>(p) + 1] - s;
            int a = oldVerts[static_cast<size_t>(pv)],
                b = oldVerts[static_cast<size_t>(s + (pv - s + 1) % n)];
            oldEdgeByPair[{std::min(a, b), std::max(a, b)}] = static_cast<int>(e);
        }
    }
    // New corner i takes the control point of old corner cornerMap[i].
    std::vector<int> verts(cornerMap.size());
    for (size_t i = 0; i < cornerMap.size(); ++i)
        verts[i] = oldVerts[static_cast<size_t>(cornerMap[i])];
    mesh.polygonVertices() = verts;
    mesh.polygonStarts() = newStarts;
    // Edges are rebuilt when the mesh had edges or when any element maps by edge.
    bool edgeData = !oldEdges.empty();
    for (auto& e : mesh.elements())
        edgeData = edgeData || e->GetMappingMode() == FbxLayerElement::eByEdge;
    std::vector<int> edgeMap;
    if (edgeData) {
        // Each new edge is matched to the old edge with the same control-point pair, or -1 when no
        // such edge existed.
        mesh.BuildMeshEdgeArray();
        for (int pv : mesh.edges()) {
            auto it = std::upper_bound(newStarts.begin(), newStarts.end(), pv);
            int p = static_cast<int>(it - newStarts.begin()) - 1;
            int s = newStarts[static_cast<size_t>(p)], n = newStarts[static_cast<size_t>(p) + 1] - s;
            int a = verts[static_cast<size_t>(pv)], b = verts[static_cast<size_t>(s + (pv - s + 1) % n)];
            auto found = oldEdgeByPair.find({std::min(a, b), std::max(a, b)});
            edgeMap.push_back(found == oldEdgeByPair.end() ? -1 : found->second);
        }
    } else {
        mesh.edges().clear();
    }
    const int oldCorners = static_cast<int>(oldVerts.size()),
              oldPolys = static_cast<int>(oldStarts.size()) - 1;
    for (auto& e : mesh.elements()) {
        // Extra values past what an element maps are dropped. A material list whose length differs
        // from the polygon count is kept as it is (it then applies to no polygon in particular).
        const bool material = e->GetType() == FbxLayerElement::eMaterial;
        switch (e->GetMappingMode()) {
        case FbxLayerElement::eByPolygonVertex:
            // A material element must match the old count exactly; other elements need at least
            // that many values.
            if (material ? e->keyCount() == oldCorners : e->keyCount() >= oldCorners)
                e->remap(cornerMap);
            break;
        case FbxLayerElement::eByPolygon:
            if (material ? e->keyCount() == oldPolys : e->keyCount() >= oldPolys)
                e->remap(polyMap);
            break;
        case FbxLayerElement::eByEdge:
            e->remap(edgeMap);
            break;
        default:
            break;
        }
    }
}

// Splits each polygon into a fan from its first corner. Example: a pentagon starting at s gives
// (s, s+1, s+2), (s, s+2, s+3) and (s, s+3, s+4). A polygon with fewer than three corners yields
// no triangle and is dropped. polyMap records the source polygon of each triangle, so per-polygon
// data repeats across the fan.
void triangulate(FbxMesh& mesh) {
    if (mesh.IsTriangleMesh())
        return;
    std::vector<int> cornerMap, polyMap, starts{0};
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        int n = mesh.GetPolygonSize(p), s = mesh.GetPolygonVertexIndex(p);
        for (int k = 1; k + 1 < n; ++k) {
            cornerMap.insert(cornerMap.end(), {s, s + k, s + k + 1});
            polyMap.push_back(p);
            starts.push_back(static_cast<int>(cornerMap.size()));
        }
    }
    rebuild(mesh, cornerMap, polyMap, starts);
}

// Collects the geometries whose attribute type is mesh, before any of them is changed.
std::vector<FbxMesh*> meshesOf(FbxScene* scene) {
    std::vector<FbxMesh*> out;
    for (int i = 0; i < scene->GetGeometryCount(); ++i)
        if (scene->GetGeometry(i)->GetAttributeType() == FbxNodeAttribute::eMesh)
            out.push_back(static_cast<FbxMesh*>(scene->GetGeometry(i)));
    return out;
}

// The copy is created in the mesh's scene when it has one, otherwise in the manager. It gets the
// mesh's arrays, a clone of each element and new properties with the same name, type, label, flags
// and values. The same deformer objects are added to it.
FbxMesh* cloneMesh(FbxManager* manager, FbxMesh& mesh) {
    FbxMesh* copy = mesh.GetScene()
                        ? FbxMesh::Create(static_cast<FbxObject*>(mesh.GetScene()), mesh.GetName())
                        : FbxMesh::Create(manager, mesh.GetName());
    copy->controlPoints() = mesh.controlPoints();
    copy->polygonVertices() = mesh.polygonVertices();
    copy->polygonStarts() = mesh.polygonStarts();
    copy->edges() = mesh.edges();
    for (auto& e : mesh.elements())
        copy->elements().push_back(e->clone());
    for (int i = 0; i < mesh.GetPropertyCount(); ++i) {
        FbxPropertyData* d = mesh.GetPropertyAt(i).data();
        FbxPropertyData* c =
            copy->CreateProperty(d->name.c_str(), d->type.c_str(), d->label.c_str(), d->flags.c_str()).data();
        std::copy(d->v, d->v + 4, c->v);
        c->l = d->l;
        c->s = d->s;
    }
    for (int i = 0; i < mesh.GetDeformerCount(); ++i)
        copy->AddDeformer(mesh.GetDeformer(i));
    return copy;
}

} // namespace

// Returns nullptr for a null or non-mesh attribute. Without replace, the clone is triangulated and
// the original is left as it is. The third parameter is ignored.
FbxNodeAttribute* FbxGeometryConverter::Triangulate(FbxNodeAttribute* attribute, bool replace, bool) {
    if (!attribute || attribute->GetAttributeType() != FbxNodeAttribute::eMesh)
        return nullptr;
    auto* mesh = static_cast<FbxMesh*>(attribute);
    if (!replace) {
        mesh = cloneMesh(mManager, *mesh);
    }
    triangulate(*mesh);
    return mesh;
}

bool FbxGeometryConverter::Triangulate(FbxScene* scene, bool replace, bool legacy) {
    if (!scene)
        return false;
    for (FbxMesh* mesh : meshesOf(scene)) {
        if (replace) {
            triangulate(*mesh);
            continue;
        }
        // The triangulated copy is added to every node of the original mesh, and the original
        // stays attached.
        FbxMesh* copy = static_cast<FbxMesh*>(Triangulate(mesh, false, legacy));
        for (int i = 0; i < mesh->GetNodeCount(); ++i)
            mesh->GetNode(i)->AddNodeAttribute(copy);
    }
    return true;
}

bool FbxGeometryConverter::SplitMeshPerMaterial(FbxMesh* mesh, bool replace) {
    // Returns false for a null mesh or for more than one material element, and true when there is
    // none.
    if (!mesh || mesh->GetElementMaterialCount() != 1)
        return mesh && mesh->GetElementMaterialCount() == 0;
    FbxGeometryElementMaterial* mat = mesh->GetElementMaterial(0);
    if (mat->GetMappingMode() != FbxLayerElement::eByPolygon)
        return true; // one material for the whole mesh: nothing to split
    const auto& index = mat->GetIndexArray().vec();
    const int P = mesh->GetPolygonCount();
    // Per-polygon material indices must match the polygon count one for one; otherwise the mesh is
    // left alone and false is returned.
    if (static_cast<int>(index.size()) != P)
        return false;
    // The distinct material indices, in ascending order; with fewer than two there is nothing to
    // split.
    std::set<int> used(index.begin(), index.end());
    if (used.size() < 2)
        return true;
    // The node list is gathered once, so that every part goes to the same nodes and the original
    // can be detached from them at the end.
    std::vector<FbxNode*> nodes;
    for (int i = 0; i < mesh->GetNodeCount(); ++i)
        nodes.push_back(mesh->GetNode(i));
    for (int m : used) {
        // Each part starts as a full clone, and rebuild keeps only the polygons of material m,
        // remapping per-polygon data, including the material element, through polyMap.
        FbxMesh* part = cloneMesh(mManager, *mesh);
        std::vector<int> cornerMap, polyMap, starts{0};
        for (int p = 0; p < P; ++p) {
            if (index[static_cast<size_t>(p)] != m)
                continue;
            int n = mesh->GetPolygonSize(p), s = mesh->GetPolygonVertexIndex(p);
            for (int k = 0; k < n; ++k)
                cornerMap.push_back(s + k);
            polyMap.push_back(p);
            starts.push_back(static_cast<int>(cornerMap.size()));
        }
        rebuild(*part, cornerMap, polyMap, starts);
        for (FbxNode* node : nodes)
            node->AddNodeAttribute(part);
    }
    // Only with replace is the original mesh detached from its nodes and destroyed.
    if (replace) {
        for (FbxNode* node : nodes)
            node->RemoveNodeAttribute(mesh);
        mesh->Destroy();
    }
    return true;
}

bool FbxGeometryConverter::SplitMeshesPerMaterial(FbxScene* scene, bool replace) {
    if (!scene)
        return false;
    bool ok = true;
    // The call comes before && ok so that every mesh is tried even after a failure; the result is
    // false if any split failed.
    for (FbxMesh* mesh : meshesOf(scene))
        ok = SplitMeshPerMaterial(mesh, replace) && ok;
    return ok;
}

} // namespace fbx
