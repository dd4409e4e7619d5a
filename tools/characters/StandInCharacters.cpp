/*
 * Builds one of three animated, skinned character scenes with the FBX SDK and writes the one that
 * writeCharacter picks by file name. Each builder does the same steps in order. It creates a
 * scene, generates tube geometry with MeshBuilder, turns it into an FbxMesh and a node with
 * materials, and builds a bone hierarchy. It then binds the mesh to the bones with skin while no
 * curves exist yet, so the bind matrices capture the rest pose. Finally addTake creates the single
 * animation layer that animate keys. Everything is created under one FbxManager, which
 * writeCharacter destroys at the end.
 */
#include "tools/characters/StandInCharacters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace standin {

using namespace fbx;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Wraps a time in seconds as FbxTime; every key and time span here goes through it.
FbxTime seconds(double s) {
    FbxTime t;
    t.SetSecondDouble(s);
    return t;
}

// Turns linear ramps into blend weights. For example, in the eagle body, z = -29 gives (-24 + 29)
// / 10 = 0.5.
double clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}

// Returns a unit direction with w = 0. A zero-length input falls back to +Y instead of dividing by
// zero, which the tube frame relies on when neighbouring centres coincide.
FbxVector4 normalized(const FbxVector4& v) {
    const double l = v.Length();
    return l > 0.0 ? FbxVector4(v[0] / l, v[1] / l, v[2] / l, 0.0) : FbxVector4(0, 1, 0, 0);
}

// Every scene is Y-up, right-handed, in centimetres and at 30 frames per second, with a timeline
// running from 0 to `stop` seconds.
FbxScene* newScene(FbxManager* manager, const char* name, double stop) {
    FbxScene* scene = FbxScene::Create(manager, name);
    FbxGlobalSettings& settings = scene->GetGlobalSettings();
    settings.SetAxisSystem(
        FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded));
    settings.SetSystemUnit(FbxSystemUnit::cm);
    settings.SetTimeMode(FbxTime::eFrames30);
    settings.SetTimelineDefaultTimeSpan(FbxTimeSpan(FbxTime(0), seconds(stop)));
    return scene;
}

// Creates one stack holding one layer, and gives the stack's local span, its reference span and
// the scene's take info the same 0..stop range. It then makes the stack current. Each builder
// calls this once, and the returned layer receives every curve.
FbxAnimLayer* addTake(FbxScene* scene, const char* name, double stop) {
    FbxAnimStack* stack = FbxAnimStack::Create(scene, name);
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
    const FbxTimeSpan span(FbxTime(0), seconds(stop));
    stack->SetLocalTimeSpan(span);
    stack->SetReferenceTimeSpan(span);
    FbxTakeInfo info;
    info.mName = name;
    info.mLocalTimeSpan = span;
    info.mReferenceTimeSpan = span;
    scene->SetTakeInfo(info);
    scene->SetCurrentAnimationStack(stack);
    return layer;
}

// Linear keys of f(t) every `step` seconds from 0 to `stop` on one channel of a property.
void animate(FbxProperty property, FbxAnimLayer* layer, const char* channel, double stop,
             const std::function<double(double)>& f, double step = 1.0 / 15.0) {
    // Passing true creates the curve when the channel has none yet.
    FbxAnimCurve* curve = property.GetCurve(layer, channel, true);
    // The key count is rounded, and times are spread as stop * i / count, so the last key lands
    // exactly on `stop`. With stop 4 and the default step of 1/15, this gives 60 intervals and 61
    // keys.
    const int count = int(std::lround(stop / step));
    for (int i = 0; i <= count; ++i) {
        const double t = stop * i / count;
        // KeyAdd returns the key's index, which KeySet then uses to store the value with linear
        // interpolation.
        const int k = curve->KeyAdd(seconds(t));
        curve->KeySet(k, seconds(t), float(f(t)), FbxAnimCurveDef::eInterpolationLinear);
    }
}

// A bone with no parent gets a root skeleton attribute and hangs under the scene root. Otherwise
// it is a limb node under its parent, and `local` is its translation relative to that parent.
FbxNode* bone(FbxScene* scene, const char* name, FbxNode* parent, const FbxVector4& local) {
    FbxNode* node = FbxNode::Create(scene, name);
    FbxSkeleton* skeleton = FbxSkeleton::Create(scene, (std::string(name) + "Skeleton").c_str());
    skeleton->SetSkeletonType(parent ? FbxSkeleton::eLimbNode : FbxSkeleton::eRoot);
    node->SetNodeAttribute(skeleton);
    node->LclTranslation.Set(FbxDouble3(local));
    (parent ? parent : scene->GetRootNode())->AddChild(node);
    return node;
}

// Phong material whose ambient colour is 30% of the diffuse colour, with a fixed specular factor
// of 0.5.
FbxSurfaceMaterial* material(FbxScene* scene, const char* name, double r, double g, double b) {
    FbxSurfacePhong* m = FbxSurfacePhong::Create(scene, name);
    m->Diffuse.Set(FbxDouble3(r, g, b));
    m->Ambient.Set(FbxDouble3(0.3 * r, 0.3 * g, 0.3 * b));
    m->SpecularFactor.Set(0.5);
    return m;
}

// Polygons with per-corner normals and texture coordinates, and per-point ones for meshes whose
// attributes are mapped by control point.
struct MeshBuilder {
    // `corners` holds indices into `points`. `normals` and `uvs` run parallel to it, one entry per
    // corner. `material` indexes the material list that meshNode later gives the node.
    struct Polygon {
        std::vector<int> corners;
        std::vector<FbxVector4> normals;
        std::vector<FbxVector2> uvs;
        int material = 0;
    };
    // These three vectors are parallel, with one entry per control point. build reads pointNormals
    // and pointUVs only when attributes are mapped by control point.
    std::vector<FbxVector4> points, pointNormals;
    std::vector<FbxVector2> pointUVs;
    std::vector<Polygon> polygons;

    // A tube through `centres` with an elliptic section (radii rx along the side axis, ry along the
    // other), `sides` corners per ring, closed by n-gon caps. `band(i)` is the material between
    // rings i and i + 1.
    void tube(const std::vector<FbxVector4>& centres, const std::function<double(int)>& rx,
              const std::function<double(int)>& ry, int sides, const std::function<int(int)>& band,
              int capMaterial, const FbxVector4& reference) {
        // `first` offsets every index, so several tubes can be added to one builder and share a
        // single point list.
        const int n = int(centres.size());
        const int first = int(points.size());
        for (int i = 0; i < n; ++i) {
            // The tangent is a central difference, one-sided at the first and last ring because
            // the indices are clamped.
            const FbxVector4 t =
                normalized(centres[size_t(std::min(i + 1, n - 1))] - centres[size_t(std::max(i - 1, 0))]);
            // `reference` must not run along the tube. Otherwise the cross product vanishes and
            // `side` falls back to +Y. `side` and `t` are perpendicular unit vectors, so `other`
            // is a unit vector too.
            const FbxVector4 side = normalized(reference.CrossProduct(t));
            const FbxVector4 other = t.CrossProduct(side);
            for (int k = 0; k < sides; ++k) {
                const double a = 2.0 * kPi * k / sides;
                // The point lies on the ellipse rx·cos a, ry·sin a in the side/other frame. w is
                // then forced to 1 so it is stored as a position.
                FbxVector4 p =
                    centres[size_t(i)] + side * (rx(i) * std::cos(a)) + other * (ry(i) * std::sin(a));
                p[3] = 1.0;
                points.push_back(p);
                // The ellipse normal is the gradient (cos a / rx, sin a / ry), normalised. For a
                // circle it is simply radial.
                pointNormals.push_back(
                    normalized(side * (std::cos(a) / rx(i)) + other * (std::sin(a) / ry(i))));
                // Per-point u runs from 0 up to (sides-1)/sides and never reaches 1, because no
                // seam points are duplicated. The per-corner uvs below use the unwrapped k + 1, so
                // the last quad of a ring gets u = 1.
                pointUVs.push_back(FbxVector2(double(k) / sides, double(i) / (n - 1)));
            }
        }
        // The `% sides` closes each ring: the quad with k = sides - 1 reuses the ring's point 0.
        auto at = [&](int i, int k) { return first + i * sides + (k % sides); };
        for (int i = 0; i + 1 < n; ++i)
            for (int k = 0; k < sides; ++k) {
                Polygon q;
                q.material = band(i);
                // Corners go (i,k), (i,k+1), (i+1,k+1), (i+1,k), giving (n-1)·sides quads that all
                // have the same winding.
                const int ring[4][2] = {{i, k}, {i, k + 1}, {i + 1, k + 1}, {i + 1, k}};
                for (const auto& c : ring) {
                    q.corners.push_back(at(c[0], c[1]));
                    q.normals.push_back(pointNormals[size_t(at(c[0], c[1]))]);
                    q.uvs.push_back(FbxVector2(double(c[1]) / sides, double(c[0]) / (n - 1)));
                }
                polygons.push_back(q);
            }
        // Each end gets one n-gon cap made from its ring's existing points, so caps add no points.
        // The first cap lists the corners in reverse and uses the negated end-to-end axis, so both
        // caps face outward.
        for (int end = 0; end < 2; ++end) {
            const int i = end == 0 ? 0 : n - 1;
            const FbxVector4 axis = normalized(centres[size_t(n - 1)] - centres[0]) * (end == 0 ? -1.0 : 1.0);
            Polygon cap;
            cap.material = capMaterial;
            for (int j = 0; j < sides; ++j) {
                const int k = end == 0 ? sides - 1 - j : j;
                const double a = 2.0 * kPi * k / sides;
                cap.corners.push_back(at(i, k));
                cap.normals.push_back(axis); // flat: only a corner mapping keeps it apart from the sides
                // Cap uvs map the ring onto a disc centred at (0.5, 0.5).
                cap.uvs.push_back(FbxVector2(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)));
            }
            polygons.push_back(cap);
        }
    }

    // Copies the control points, then adds each polygon with its material index. Normals and uvs
    // are then stored either per polygon vertex, which keeps the caps' flat normals and the
    // unwrapped uvs, or per control point, where the caps take the smooth ring normals and the
    // per-point uvs.
    FbxMesh* build(FbxScene* scene, const char* name, bool byPolygonVertex) const {
        FbxMesh* mesh = FbxMesh::Create(scene, name);
        mesh->InitControlPoints(int(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            mesh->SetControlPointAt(points[i], int(i));
        FbxGeometryElementMaterial* materials = mesh->CreateElementMaterial();
        // BeginPolygon(p.material) records the per-polygon index into the node's material list.
        materials->SetMappingMode(FbxLayerElement::eByPolygon);
        materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        for (const Polygon& p : polygons) {
            mesh->BeginPolygon(p.material);
            for (int c : p.corners)
                mesh->AddPolygon(c);
            mesh->EndPolygon();
        }
        FbxGeometryElementNormal* normals = mesh->CreateElementNormal();
        FbxGeometryElementUV* uvs = mesh->CreateElementUV("map1");
        if (byPolygonVertex) {
            normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
            normals->SetReferenceMode(FbxLayerElement::eDirect);
            uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
            uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            for (const Polygon& p : polygons)
                for (size_t k = 0; k < p.corners.size(); ++k) {
                    normals->GetDirectArray().Add(p.normals[k]);
                    // Each uv is appended to the direct array, and the index that Add returns goes
                    // straight into the index array, so no uv values are shared.
                    uvs->GetIndexArray().Add(uvs->GetDirectArray().Add(p.uvs[k]));
                }
        } else {
            // pointNormals and pointUVs follow the order of `points`, which matches the
            // control-point indices. The per-corner data is not used here.
            normals->SetMappingMode(FbxLayerElement::eByControlPoint);
            normals->SetReferenceMode(FbxLayerElement::eDirect);
            uvs->SetMappingMode(FbxLayerElement::eByControlPoint);
            uvs->SetReferenceMode(FbxLayerElement::eDirect);
            for (size_t i = 0; i < points.size(); ++i) {
                normals->GetDirectArray().Add(pointNormals[i]);
                uvs->GetDirectArray().Add(pointUVs[i]);
            }
        }
        return mesh;
    }
};

using Weights = std::vector<std::pair<int, double>>;

// One cluster per bone, bound at the current (rest) pose; `weights(i)` gives point i's bones.
FbxSkin* skin(FbxScene* scene, FbxMesh* mesh, FbxNode* meshNode, const std::vector<FbxNode*>& bones,
              const std::function<Weights(int)>& weights, FbxSkin::EType type) {
    // The skin is named after the mesh and becomes one of the mesh's deformers.
    FbxSkin* s = FbxSkin::Create(scene, (std::string(mesh->GetName()) + "Skin").c_str());
    s->SetSkinningType(type);
    mesh->AddDeformer(s);
    std::vector<FbxCluster*> clusters;
    // One cluster per entry of `bones`. The bone numbers that `weights` returns are positions in
    // this vector.
    for (FbxNode* b : bones) {
        FbxCluster* c = FbxCluster::Create(scene, (std::string(mesh->GetName()) + b->GetName()).c_str());
        c->SetLink(b);
        c->SetLinkMode(FbxCluster::eNormalize);
        // Both matrices are taken from global transforms at the time of the call, which defines
        // the bind pose.
        c->SetTransformMatrix(meshNode->EvaluateGlobalTransform());
        c->SetTransformLinkMatrix(b->EvaluateGlobalTransform());
        clusters.push_back(c);
    }
    // `weights` is called once per control point, and weights of zero or below are dropped.
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
        for (const auto& [b, w] : weights(i))
            if (w > 0.0)
                clusters[size_t(b)]->AddControlPointIndex(i, w);
    // Clusters that received no points are left out of the skin. For example, the eagle wing skin
    // never gets the tail cluster.
    for (FbxCluster* c : clusters)
        if (c->GetControlPointIndicesCount() > 0)
            s->AddCluster(c);
    return s;
}

// Materials are attached in the given order, so the polygons' material indices refer to this list.
// The node hangs under the scene root.
FbxNode* meshNode(FbxScene* scene, const char* name, FbxMesh* mesh,
                  const std::vector<FbxSurfaceMaterial*>& materials) {
    FbxNode* node = FbxNode::Create(scene, name);
    node->SetNodeAttribute(mesh);
    for (FbxSurfaceMaterial* m : materials)
        node->AddMaterial(m);
    scene->GetRootNode()->AddChild(node);
    return node;
}

// Uniform Catmull-Rom curve through all of `p`, with u from 0 to 1 spread over the segments and
// the end points repeated past the ends. For 6 knots, u = 0.5 gives s = 2.5, so i = 2 and t = 0.5,
// halfway between knots 2 and 3. s is kept just below `segments`, so u = 1 uses the last segment
// at t ≈ 1 instead of indexing past it.
FbxVector4 catmullRom(const std::vector<FbxVector4>& p, double u) {
    const int segments = int(p.size()) - 1;
    const double s = std::min(u * segments, segments - 1e-9);
    const int i = int(s);
    const double t = s - i;
    auto at = [&](int j) { return p[size_t(std::min(std::max(j, 0), segments))]; };
    const FbxVector4 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    FbxVector4 r = (p1 * 2.0 + (p2 - p0) * t + (p0 * 2.0 - p1 * 5.0 + p2 * 4.0 - p3) * (t * t) +
                    (p1 * 3.0 - p0 - p2 * 3.0 + p3) * (t * t * t)) *
                   0.5;
    r[3] = 1.0;
    return r;
}

// Radius function that ignores the ring index.
std::function<double(int)> constant(double v) {
    return [v](int) { return v; };
}

} // namespace

FbxScene* buildSpline(FbxManager* manager) {
    const double stop = 4.0;
    FbxScene* scene = newScene(manager, "spline", stop);
    const std::vector<FbxVector4> knots = {{-90, 45, 0}, {-55, 72, 12}, {-20, 40, -12},
                                           {15, 76, 12}, {50, 44, -12}, {90, 66, 0}};
    // There are 49 rings over 5 segments, and the 6 joints sample u = j/5, which lands exactly on
    // the knots.
    const int rings = 49, sides = 12, joints = 6;
    std::vector<FbxVector4> centres;
    for (int i = 0; i < rings; ++i)
        centres.push_back(catmullRom(knots, double(i) / (rings - 1)));
    MeshBuilder b;
    // The radius is 3 at both ends and 10 at the middle ring: i = 24 gives sin(π/2) = 1. The
    // square root makes it widen quickly near the ends.
    auto radius = [&](int i) { return 3.0 + 7.0 * std::sqrt(std::sin(kPi * double(i) / (rings - 1))); };
    b.tube(
        centres, radius, radius, sides, [](int i) { return (i / 4) % 2; }, 2, FbxVector4(0, 0, 1, 0));
    FbxMesh* mesh = b.build(scene, "SplineMesh", true);
    FbxNode* node =
        meshNode(scene, "Spline", mesh,
                 {material(scene, "Scales", 0.25, 0.7, 0.35), material(scene, "Stripes", 0.95, 0.8, 0.2),
                  material(scene, "Ends", 0.85, 0.2, 0.15)});
    std::vector<FbxNode*> chain;
    // `previous` starts at the origin, so joint 0's local offset is its world position. Each later
    // offset is the difference to the previous knot, so at rest the joints sit on the knots.
    FbxVector4 previous(0, 0, 0, 1);
    for (int j = 0; j < joints; ++j) {
        const FbxVector4 p = catmullRom(knots, double(j) / (joints - 1));
        FbxVector4 local = p - previous;
        local[3] = 1.0;
        chain.push_back(
            bone(scene, ("Joint" + std::to_string(j)).c_str(), j ? chain.back() : nullptr, local));
        previous = p;
    }
    skin(
        scene, mesh, node, chain,
        [&](int i) {
            // i / sides is the ring index, because each ring has `sides` consecutive points. This
            // works only because this builder holds a single tube. Ring 24 gives s = 2.5, so j = 2
            // and f = 0.5, half on joint 2 and half on joint 3. The last ring gives s = 5, and
            // clamping j to 4 gives f = 1, all on joint 5.
            const double s = double(i / sides) / (rings - 1) * (joints - 1);
            const int j = std::min(int(s), joints - 2);
            const double f = clamp01(s - j);
            return Weights{{j, 1.0 - f}, {j + 1, f}};
        },
        FbxSkin::eLinear);
    FbxAnimLayer* layer = addTake(scene, "Wave", stop);
    // Each joint's phase shifts by 0.8 rad for Z and 0.5 rad for Y, so the motion travels along
    // the chain. The Z period is 2 s and the Y period is 4 s.
    for (int j = 0; j < joints; ++j) {
        animate(chain[size_t(j)]->LclRotation, layer, "Z", stop,
                [j](double t) { return 9.0 * std::sin(kPi * t - 0.8 * j); });
        animate(chain[size_t(j)]->LclRotation, layer, "Y", stop,
                [j](double t) { return 6.0 * std::sin(0.5 * kPi * t - 0.5 * j); });
    }
    return scene;
}

FbxScene* buildEagle(FbxManager* manager) {
    const double stop = 2.0;
    FbxScene* scene = newScene(manager, "eagle4", stop);
    FbxSurfaceMaterial* feathers = material(scene, "Feathers", 0.45, 0.28, 0.15);
    // The texture is connected to the feathers material's DiffuseColor property, and relative and
    // absolute paths both name the same file.
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "FeatherTexture");
    texture->SetFileName("feathers.tga");
    texture->SetRelativeFileName("feathers.tga");
    feathers->FindProperty("DiffuseColor").ConnectSrcObject(texture);
    FbxSurfaceMaterial* head = material(scene, "Head", 0.95, 0.95, 0.9);
    FbxSurfaceMaterial* beak = material(scene, "Beak", 0.95, 0.75, 0.1);
    FbxSurfaceMaterial* tail = material(scene, "Tail", 0.9, 0.88, 0.8);
    FbxSurfaceMaterial* wing = material(scene, "Wing", 0.35, 0.22, 0.12);
    FbxSurfaceMaterial* tip = material(scene, "WingTip", 0.12, 0.08, 0.06);

    // Body (with head, beak and tail): attributes by control point.
    MeshBuilder body;
    {
        // The body runs along Z from -32 to 34. Offsetting the sine by 0.08 keeps the end radii
        // above 2 instead of closing to a point. The vertical radius is 85% of the horizontal, and
        // rings 14 onward plus the cap use Head.
        const int rings = 20;
        std::vector<FbxVector4> c;
        for (int i = 0; i < rings; ++i)
            c.push_back(FbxVector4(0, 0, -32.0 + 66.0 * i / (rings - 1)));
        auto r = [&](int i) {
            return 2.0 + 12.0 * std::pow(std::sin(kPi * (0.08 + 0.84 * i / (rings - 1))), 0.7);
        };
        body.tube(
            c, r, [&](int i) { return 0.85 * r(i); }, 12, [&](int i) { return i >= 14 ? 1 : 0; }, 1,
            FbxVector4(0, 1, 0, 0));
        // Beak: five rings from z = 33, each moving forward and down while shrinking, all in
        // material 2.
        std::vector<FbxVector4> b;
        for (int i = 0; i < 5; ++i)
            b.push_back(FbxVector4(0, -1.0 - 0.8 * i, 33.0 + 4.0 * i));
        body.tube(
            b, [](int i) { return 4.0 - 0.8 * i; }, [](int i) { return 3.5 - 0.7 * i; }, 8,
            [](int) { return 2; }, 2, FbxVector4(0, 1, 0, 0));
        // Tail: six rings backward from z = -26, where the tail bone sits. It widens from 6 to 23
        // and stays 1.8 thick, all in material 3.
        std::vector<FbxVector4> t;
        for (int i = 0; i < 6; ++i)
            t.push_back(FbxVector4(0, 1.0, -26.0 - 7.0 * i));
        body.tube(
            t, [](int i) { return 6.0 + 3.4 * i; }, constant(1.8), 10, [](int) { return 3; }, 3,
            FbxVector4(0, 1, 0, 0));
    }
    FbxMesh* bodyMesh = body.build(scene, "BodyMesh", false);
    FbxNode* bodyNode = meshNode(scene, "Body", bodyMesh, {feathers, head, beak, tail});

    // Wings: attributes by polygon vertex.
    MeshBuilder wings;
    // Both wings go into one builder. Flipping the reference with `sign` keeps the side axis along
    // -Z for both, so rx is the chord (17 down to 7) and ry the thickness (2.6 down to 1.2).
    for (double sign : {1.0, -1.0}) {
        const int rings = 14;
        std::vector<FbxVector4> c;
        for (int i = 0; i < rings; ++i) {
            const double x = 6.0 + 86.0 * i / (rings - 1);
            c.push_back(FbxVector4(sign * x, 3.0 + 0.04 * (x - 6.0), -0.12 * (x - 6.0)));
        }
        wings.tube(
            c, [&](int i) { return 17.0 - 10.0 * i / (rings - 1); },
            [&](int i) { return 2.6 - 1.4 * i / (rings - 1); }, 10, [&](int i) { return i >= 10 ? 1 : 0; }, 1,
            FbxVector4(0, sign, 0, 0));
    }
    FbxMesh* wingMesh = wings.build(scene, "WingMesh", true);
    FbxNode* wingNode = meshNode(scene, "Wings", wingMesh, {wing, tip});

    // The shoulders sit at x = ±6, where the wing tubes begin, and the elbows at x = ±48 in world
    // space. Weight indices 0 to 5 follow the `bones` order: root, l1, l2, r1, r2, tail.
    FbxNode* root = bone(scene, "Root", nullptr, FbxVector4(0, 0, 0));
    FbxNode* l1 = bone(scene, "WingL1", root, FbxVector4(6, 3, 0));
    FbxNode* l2 = bone(scene, "WingL2", l1, FbxVector4(42, 1.7, -5));
    FbxNode* r1 = bone(scene, "WingR1", root, FbxVector4(-6, 3, 0));
    FbxNode* r2 = bone(scene, "WingR2", r1, FbxVector4(-42, 1.7, -5));
    FbxNode* tailBone = bone(scene, "Tail", root, FbxVector4(0, 1, -26));
    const std::vector<FbxNode*> bones = {root, l1, l2, r1, r2, tailBone};

    skin(
        scene, bodyMesh, bodyNode, bones,
        [&](int i) {
            // Points forward of z = -24 belong to the root alone, and by z = -34 they belong to
            // the tail bone alone. For example, z = -29 is split half and half.
            const double z = body.points[size_t(i)][2];
            const double f = clamp01((-24.0 - z) / 10.0);
            return Weights{{0, 1.0 - f}, {5, f}};
        },
        FbxSkin::eDualQuaternion);
    skin(
        scene, wingMesh, wingNode, bones,
        [&](int i) {
            // The sign of x picks the left bones (1, 2) or the right bones (3, 4). From |x| = 6 to
            // 16 the weight moves from the root to the shoulder. From 40 to 56 it moves from the
            // shoulder to the elbow. In between, the shoulder has full weight. For example, |x| =
            // 48 splits 0.5 and 0.5.
            const double x = wings.points[size_t(i)][0];
            const int first = x > 0 ? 1 : 3;
            const double ax = std::fabs(x);
            if (ax < 16.0) {
                const double f = clamp01((ax - 6.0) / 10.0);
                return Weights{{0, 1.0 - f}, {first, f}};
            }
            const double f = clamp01((ax - 40.0) / 16.0);
            return Weights{{first, 1.0 - f}, {first + 1, f}};
        },
        FbxSkin::eDualQuaternion);

    FbxAnimLayer* layer = addTake(scene, "Flap", stop);
    const double w = 2.0 * kPi; // one beat a second
    // Left and right rotations are mirrored by sign, and the elbows lag the shoulders by 0.7 rad.
    // Over the 2 s take this gives two full beats.
    animate(l1->LclRotation, layer, "Z", stop, [w](double t) { return 35.0 * std::sin(w * t); });
    animate(l2->LclRotation, layer, "Z", stop, [w](double t) { return 22.0 * std::sin(w * t - 0.7); });
    animate(r1->LclRotation, layer, "Z", stop, [w](double t) { return -35.0 * std::sin(w * t); });
    animate(r2->LclRotation, layer, "Z", stop, [w](double t) { return -22.0 * std::sin(w * t - 0.7); });
    animate(tailBone->LclRotation, layer, "X", stop, [w](double t) { return 8.0 * std::sin(w * t + 1.0); });
    // The curve replaces the root's Y translation, which is 0 at rest, so the bob needs no offset.
    animate(root->LclTranslation, layer, "Y", stop, [w](double t) { return -5.0 * std::sin(w * t); });
    return scene;
}

FbxScene* buildElve(FbxManager* manager) {
    const double stop = 3.0;
    FbxScene* scene = newScene(manager, "elve", stop);
    FbxSurfaceMaterial* trousers = material(scene, "Trousers", 0.35, 0.25, 0.15);
    FbxSurfaceMaterial* tunic = material(scene, "Tunic", 0.2, 0.6, 0.25);
    FbxSurfaceMaterial* skinColour = material(scene, "Skin", 0.95, 0.78, 0.65);
    FbxSurfaceMaterial* hair = material(scene, "Hair", 0.95, 0.85, 0.4);

    // Rest positions in world space: hips at y = 60, spine at 82, neck at 104, shoulders at (±16,
    // 100), and knees at y = 30 below legs at x = ±8.
    FbxNode* hips = bone(scene, "Hips", nullptr, FbxVector4(0, 60, 0));
    FbxNode* spine = bone(scene, "Spine", hips, FbxVector4(0, 22, 0));
    FbxNode* neck = bone(scene, "Neck", spine, FbxVector4(0, 22, 0));
    FbxNode* shoulderL = bone(scene, "ShoulderL", spine, FbxVector4(16, 18, 0));
    FbxNode* shoulderR = bone(scene, "ShoulderR", spine, FbxVector4(-16, 18, 0));
    FbxNode* legL = bone(scene, "LegL", hips, FbxVector4(8, 0, 0));
    FbxNode* kneeL = bone(scene, "KneeL", legL, FbxVector4(0, -30, 0));
    FbxNode* legR = bone(scene, "LegR", hips, FbxVector4(-8, 0, 0));
    FbxNode* kneeR = bone(scene, "KneeR", legR, FbxVector4(0, -30, 0));
    const std::vector<FbxNode*> bones = {hips, spine, neck, shoulderL, shoulderR, legL, kneeL, legR, kneeR};
    // The enumerators follow the order of `bones`, so the weight lambda can name bones by index.
    enum { kHips, kSpine, kNeck, kShoulderL, kShoulderR, kLegL, kKneeL, kLegR, kKneeR };

    // Body: legs, torso, arms and neck; attributes by polygon vertex. Part of each point tells its bones.
    MeshBuilder body;
    // `part` runs parallel to body.points. Each mark fills only the entries appended by the tube
    // just built, so it must follow each tube before the next one is added.
    std::vector<int> part; // 0 leg, 1 torso, 2 arm, 3 neck
    auto mark = [&](int p) { part.resize(body.points.size(), p); };
    // The legs go from y = 62 down to 2 at x = ±8. Their radius stays below 8, so the sign of x
    // always picks the correct side.
    for (double s : {1.0, -1.0}) {
        std::vector<FbxVector4> c;
        for (int i = 0; i < 10; ++i)
            c.push_back(FbxVector4(s * 8.0, 62.0 - 60.0 * i / 9.0, 0));
        body.tube(
            c, [](int i) { return 6.5 - 0.2 * i; }, [](int i) { return 6.0 - 0.2 * i; }, 10,
            [](int) { return 0; }, 0, FbxVector4(0, 0, 1, 0));
        mark(0);
    }
    {
        // The torso spans y = 56 to 104 and is wider in x than in z.
        std::vector<FbxVector4> c;
        for (int i = 0; i < 10; ++i)
            c.push_back(FbxVector4(0, 56.0 + 48.0 * i / 9.0, 0));
        body.tube(
            c, [](int i) { return 15.0 - 3.0 * std::sin(kPi * i / 9.0 * 0.8); }, constant(9.0), 12,
            [](int) { return 1; }, 1, FbxVector4(0, 0, 1, 0));
        mark(1);
    }
    // The arms run from (±17, 100) down to (±23, 56). Rings 6 and up switch to Skin for the hands.
    for (double s : {1.0, -1.0}) {
        std::vector<FbxVector4> c;
        for (int i = 0; i < 9; ++i)
            c.push_back(FbxVector4(s * (17.0 + 6.0 * i / 8.0), 100.0 - 44.0 * i / 8.0, 0));
        body.tube(
            c, [](int i) { return 4.6 - 0.15 * i; }, [](int i) { return 4.6 - 0.15 * i; }, 8,
            [](int i) { return i >= 6 ? 2 : 1; }, 2, FbxVector4(0, 0, 1, 0));
        mark(2);
    }
    {
        // The neck is three rings from y = 102 to 112 in Skin.
        const std::vector<FbxVector4> c = {{0, 102, 0}, {0, 107, 0}, {0, 112, 0}};
        body.tube(
            c, constant(4.2), constant(4.2), 8, [](int) { return 2; }, 2, FbxVector4(0, 0, 1, 0));
        mark(3);
    }
    FbxMesh* bodyMesh = body.build(scene, "ElveBodyMesh", true);
    FbxNode* bodyNode = meshNode(scene, "ElveBody", bodyMesh, {trousers, tunic, skinColour});
    FbxSkin* bodySkin = skin(
        scene, bodyMesh, bodyNode, bones,
        [&](int i) {
            const FbxVector4& p = body.points[size_t(i)];
            const bool left = p[0] > 0;
            switch (part[size_t(i)]) {
            case 0: {
                // Legs belong fully to the leg bone above y = 34 and to the knee bone by y = 26.
                // For example, y = 30 gives f = 0.5.
                const double f = clamp01((34.0 - p[1]) / 8.0);
                return Weights{{left ? kLegL : kLegR, 1.0 - f}, {left ? kKneeL : kKneeR, f}};
            }
            case 1: {
                // The torso moves from the hips at y = 62 to the spine at y = 86.
                const double f = clamp01((p[1] - 62.0) / 24.0);
                return Weights{{kHips, 1.0 - f}, {kSpine, f}};
            }
            case 2: {
                // The arms follow the spine down to y = 100 and the shoulder from y = 92.
                const double f = clamp01((100.0 - p[1]) / 8.0);
                return Weights{{kSpine, 1.0 - f}, {left ? kShoulderL : kShoulderR, f}};
            }
            default:
                return Weights{{kNeck, 1.0}};
            }
        },
        FbxSkin::eBlend);
    // Per-point share of the dual-quaternion result: the arms twist, the legs bend linearly.
    for (int i = 0; i < bodyMesh->GetControlPointsCount(); ++i)
        bodySkin->AddControlPointIndex(i, part[size_t(i)] == 2 ? 1.0 : part[size_t(i)] == 1 ? 0.5 : 0.0);

    // Head: attributes by control point; a blend shape grows pointed ears through an in-between.
    MeshBuilder headShape;
    {
        // The head spans y = 110 to 140, and rings 7 onward plus the top cap use Hair.
        const int rings = 12;
        std::vector<FbxVector4> c;
        for (int i = 0; i < rings; ++i)
            c.push_back(FbxVector4(0, 110.0 + 30.0 * i / (rings - 1), 0));
        auto r = [&](int i) {
            return 1.5 + 10.0 * std::pow(std::sin(kPi * (0.04 + 0.92 * i / (rings - 1))), 0.6);
        };
        headShape.tube(
            c, r, [&](int i) { return 0.95 * r(i); }, 12, [](int i) { return i >= 7 ? 1 : 0; }, 1,
            FbxVector4(0, 0, 1, 0));
    }
    FbxMesh* headMesh = headShape.build(scene, "HeadMesh", false);
    FbxNode* headNode = meshNode(scene, "Head", headMesh, {skinColour, hair});
    // The whole head follows the neck rigidly. The blend shape added next is a second deformer on
    // the same mesh.
    skin(
        scene, headMesh, headNode, bones,
        [](int) {
            return Weights{{kNeck, 1.0}};
        },
        FbxSkin::eRigid);
    FbxBlendShape* shapes = FbxBlendShape::Create(scene, "HeadShapes");
    headMesh->AddDeformer(shapes);
    FbxBlendShapeChannel* ears = FbxBlendShapeChannel::Create(scene, "Ears");
    shapes->AddBlendShapeChannel(ears);
    // Two targets on one channel make an in-between: EarsHalf at 50% and EarsFull at 100%.
    for (int target = 0; target < 2; ++target) {
        FbxShape* shape = FbxShape::Create(scene, target == 0 ? "EarsHalf" : "EarsFull");
        shape->InitControlPoints(headMesh->GetControlPointsCount());
        for (int i = 0; i < headMesh->GetControlPointsCount(); ++i) {
            FbxVector4 p = headMesh->GetControlPointAt(i);
            // The bump is a Gaussian around y = 124 (width 3.5) multiplied by (|x|/11)^4, so
            // points near the centre line hardly move. A point at |x| = 11, y = 124 has bump 1.
            // The full target moves it 16 outward and 9 up, and the half target 5 and 1.
            const double bump =
                std::exp(-std::pow((p[1] - 124.0) / 3.5, 2.0)) * std::pow(std::fabs(p[0]) / 11.0, 4.0);
            p[0] += (p[0] > 0 ? 1.0 : -1.0) * bump * (target == 0 ? 5.0 : 16.0);
            p[1] += bump * (target == 0 ? 1.0 : 9.0);
            shape->SetControlPointAt(p, i);
        }
        ears->AddTargetShape(shape, target == 0 ? 50.0 : 100.0);
    }

    FbxAnimLayer* layer = addTake(scene, "Walk", stop);
    // In this 3 s take the legs and arms complete two strides.
    const double w = 2.0 * kPi / 1.5; // one stride in 1.5 s
    animate(legL->LclRotation, layer, "X", stop, [w](double t) { return 25.0 * std::sin(w * t); });
    animate(legR->LclRotation, layer, "X", stop, [w](double t) { return -25.0 * std::sin(w * t); });
    // The knee angle 12(1 - cos) ranges from 0 to 24 and never goes negative. The right knee runs
    // half a stride out of phase with the left.
    animate(kneeL->LclRotation, layer, "X", stop, [w](double t) { return 12.0 * (1.0 - std::cos(w * t)); });
    animate(kneeR->LclRotation, layer, "X", stop, [w](double t) { return 12.0 * (1.0 + std::cos(w * t)); });
    animate(shoulderL->LclRotation, layer, "X", stop, [w](double t) { return -30.0 * std::sin(w * t); });
    animate(shoulderR->LclRotation, layer, "X", stop, [w](double t) { return 30.0 * std::sin(w * t); });
    animate(shoulderL->LclRotation, layer, "Y", stop, [w](double t) { return 20.0 * std::sin(w * t); });
    animate(shoulderR->LclRotation, layer, "Y", stop, [w](double t) { return 20.0 * std::sin(w * t); });
    animate(spine->LclRotation, layer, "Y", stop, [w](double t) { return 8.0 * std::sin(w * t); });
    // The curve replaces the hips' rest Y of 60, so it includes it. The cos(2wt) term bobs twice
    // per stride.
    animate(hips->LclTranslation, layer, "Y", stop,
            [w](double t) { return 60.0 + 2.0 * std::cos(2.0 * w * t); });
    // A triangle ramp keyed every 0.1 s, going 0 to 95 and back to 0, with the peak at t = 1.5.
    // Between 50 and 100 it blends the two targets. For example, t = 0.75 gives 47.5.
    animate(
        ears->DeformPercent, layer, "DeformPercent", stop,
        [stop](double t) { return 95.0 * (1.0 - std::fabs(2.0 * t / stop - 1.0)); }, 0.1);
    return scene;
}

// Unknown file names build no scene and return false. Export runs only if Initialize succeeds. The
// manager is destroyed on every path, taking the scene and exporter with it.
bool writeCharacter(const std::string& fileName, const std::string& path) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = fileName == "spline.fbx"   ? buildSpline(manager)
                      : fileName == "eagle4.fbx" ? buildEagle(manager)
                      : fileName == "elve.fbx"   ? buildElve(manager)
                                                 : nullptr;
    bool ok = false;
    if (scene) {
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        ok = exporter->Initialize(path.c_str(), -1) && exporter->Export(scene);
    }
    manager->Destroy();
    return ok;
}

} // namespace standin
