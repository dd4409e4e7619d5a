// Curve evaluation, affine/quaternion/dual-quaternion arithmetic and node transforms.
#include "tests/fbx/FbxFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fbxtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Compares all sixteen elements one by one, so a failure names the row and column that differ; the
// default tolerance of 1e-12 is for exact round trips, and callers loosen it where angles are
// recovered.
void expectMatrixNear(const FbxAMatrix& a, const FbxAMatrix& b, double tol = 1e-12) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tol) << "element " << r << "," << c;
}

// Sets one Euler component (0 for X, 1 for Y, 2 for Z) and leaves the other two at zero, so the
// XYZ order cannot change the result and the matrix is a pure rotation about that axis.
FbxAMatrix axisRotation(int axis, double degrees) {
    FbxVector4 e(0, 0, 0, 0);
    e[axis] = degrees;
    return FbxEulerToMatrix(e, eEulerXYZ);
}

// Each curve test gets a fresh manager and a curve created under it; TearDown destroys the
// manager.
class FbxCurve : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = FbxManager::Create();
        curve = FbxAnimCurve::Create(manager, "c");
    }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
    FbxAnimCurve* curve = nullptr;
};

// With no keys, the default value is returned at every time, here at 3 s.
TEST_F(FbxCurve, EmptyCurveGivesItsDefault) {
    curve->SetDefaultValue(4.5);
    EXPECT_FLOAT_EQ(curve->Evaluate(seconds(3)), 4.5f);
}

TEST_F(FbxCurve, ConstantLinearAndOutsideKeys) {
    int a = curve->KeyAdd(seconds(1)), b = curve->KeyAdd(seconds(3));
    curve->KeySet(a, seconds(1), 2.f, FbxAnimCurveDef::eInterpolationLinear);
    curve->KeySet(b, seconds(3), 6.f, FbxAnimCurveDef::eInterpolationLinear);
    struct {
        double t;
        float v;
    } linear[] = {{0.0, 2.f}, {1.0, 2.f}, {1.5, 3.f}, {2.5, 5.f}, {3.0, 6.f}, {10.0, 6.f}};
    for (auto& c : linear)
        EXPECT_FLOAT_EQ(curve->Evaluate(seconds(c.t)), c.v) << c.t;
    // A constant key holds its own value until the next key, so 2.9 s still reads 2 rather than
    // 5.8.
    curve->KeySetInterpolation(a, FbxAnimCurveDef::eInterpolationConstant);
    EXPECT_FLOAT_EQ(curve->Evaluate(seconds(2.9)), 2.f);
    // KeyGet gives a writable key here; with eConstantNext set, the held segment takes the next
    // key's value, so 1.1 s reads 6.
    curve->KeyGet(a).flags |= FbxAnimCurveDef::eConstantNext;
    EXPECT_FLOAT_EQ(curve->Evaluate(seconds(1.1)), 6.f);
}

// The two slopes on key a act as the outgoing slope at 0 s (3) and the incoming slope at 2 s (-1),
// as the expected formula uses them.
TEST_F(FbxCurve, CubicFollowsHermiteWithSlopesPerSecond) {
    int a = curve->KeyAdd(seconds(0)), b = curve->KeyAdd(seconds(2));
    curve->KeySet(a, seconds(0), 1.f, FbxAnimCurveDef::eInterpolationCubic, FbxAnimCurveDef::eTangentUser,
                  3.f, -1.f);
    curve->KeySet(b, seconds(2), 5.f, FbxAnimCurveDef::eInterpolationCubic);
    for (double t : {0.25, 0.5, 1.0, 1.7}) {
        // u maps the 2 s segment onto 0..1, and slopes given per second are multiplied by dt; at t
        // = 1, u = 0.5 gives 0.5 + 0.125 × 6 + 2.5 + 0.125 × 2 = 4.
        double u = t / 2.0, dt = 2.0;
        double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u,
               h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
        double expected = h00 * 1.0 + h10 * 3.0 * dt + h01 * 5.0 + h11 * -1.0 * dt;
        EXPECT_NEAR(curve->Evaluate(seconds(t)), expected, 1e-5) << t;
    }
    // Weighted tangents keep the end values and bend the middle.
    float plain = curve->Evaluate(seconds(0.5));
    // After setting weights on key a, the ends must still hit 1 and 5, while the value at 0.5 s
    // must move more than 1e-3 from the value saved above.
    curve->KeySetWeights(a, 0.9, 0.1);
    EXPECT_NEAR(curve->Evaluate(seconds(0)), 1.0, 1e-6);
    EXPECT_NEAR(curve->Evaluate(seconds(2)), 5.0, 1e-6);
    EXPECT_GT(std::fabs(curve->Evaluate(seconds(0.5)) - plain), 1e-3);
}

TEST(FbxMath, AffineInverseProductAndDecomposition) {
    // Translation (1, -2, 3), Euler angles (30, -45, 60) and scale (2, 0.5, 3); the getters below
    // must give each of these back.
    FbxAMatrix m(FbxVector4(1, -2, 3), FbxVector4(30, -45, 60), FbxVector4(2, 0.5, 3));
    expectMatrixNear(m * m.Inverse(), FbxAMatrix());
    expectMatrixNear(m.Inverse() * m, FbxAMatrix());
    // MultT applies the translation as well as the rotation and scale, so mapping (1, 1, 1)
    // through the inverse must return it.
    FbxVector4 p = m.MultT(FbxVector4(1, 1, 1));
    FbxVector4 back = m.Inverse().MultT(p);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], 1.0, 1e-12);
    FbxVector4 s = m.GetS();
    EXPECT_NEAR(s[0], 2, 1e-12);
    EXPECT_NEAR(s[1], 0.5, 1e-12);
    EXPECT_NEAR(s[2], 3, 1e-12);
    // Angles come back through trigonometry, so the tolerance is looser than for scale.
    FbxVector4 r = m.GetR();
    EXPECT_NEAR(r[0], 30, 1e-9);
    EXPECT_NEAR(r[1], -45, 1e-9);
    EXPECT_NEAR(r[2], 60, 1e-9);
    EXPECT_NEAR(m.GetT()[1], -2, 1e-15);
    // At Y = ±90 the X and Z axes coincide, so GetR need not give back 30 or -20; only the rebuilt
    // matrix has to match.
    for (FbxVector4 locked : {FbxVector4(30, 90, 0), FbxVector4(-20, -90, 0)}) // gimbal lock
        expectMatrixNear(FbxEulerToMatrix(FbxEulerToMatrix(locked).GetR()), FbxEulerToMatrix(locked), 1e-9);
    // GetQ holds only the rotation, so the matrix built from it must equal the pure Euler
    // rotation, with no scale (2, 0.5, 3) and no translation.
    FbxAMatrix rot;
    rot.SetQ(m.GetQ());
    expectMatrixNear(rot, FbxEulerToMatrix(FbxVector4(30, -45, 60)), 1e-12);
}

TEST(FbxMath, EulerOrdersApplyFirstLetterFirst) {
    const FbxVector4 deg(20, -35, 50);
    FbxAMatrix x = axisRotation(0, 20), y = axisRotation(1, -35), z = axisRotation(2, 50);
    struct {
        EFbxRotationOrder order;
        FbxAMatrix expected;
    } cases[] = {{eEulerXYZ, z * y * x}, {eEulerXZY, y * z * x}, {eEulerYZX, x * z * y},
                 {eEulerYXZ, z * x * y}, {eEulerZXY, y * x * z}, {eEulerZYX, x * y * z}};
    for (auto& c : cases)
        expectMatrixNear(FbxEulerToMatrix(deg, c.order), c.expected);
    // Rotation by 90 degrees about Z takes X to Y (right-handed).
    FbxVector4 v = axisRotation(2, 90).MultT(FbxVector4(1, 0, 0));
    EXPECT_NEAR(v[1], 1.0, 1e-15);
}

TEST(FbxMath, DualQuaternionDeformsLikeItsRigidMatrix) {
    // With unit scale m is rigid, so a rotation quaternion plus a translation describes it fully.
    FbxAMatrix m(FbxVector4(3, -1, 2), FbxVector4(10, 70, -25), FbxVector4(1, 1, 1));
    FbxDualQuaternion d(m.GetQ(), m.GetT());
    FbxVector4 p(0.5, -2, 4);
    FbxVector4 a = d.Deform(p), b = m.MultT(p);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12);
    // A weighted sum normalised back to unit length deforms as the rigid transform.
    FbxDualQuaternion sum = d * 0.3 + d * 0.2;
    sum.Normalize();
    FbxVector4 c = sum.Deform(p);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c[i], b[i], 1e-12);
    // q and -q are the same rotation in opposite hemispheres.
    EXPECT_LT(d.GetFirstQuaternion().DotProduct((d * -1.0).GetFirstQuaternion()), 0.0);
}

class FbxTransforms : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "s");
    }
    void TearDown() override { manager->Destroy(); }
    // Creates a node in the current scene and attaches it under the given parent, or under the
    // root when the parent is null.
    FbxNode* node(const char* name, FbxNode* parent) {
        FbxNode* n = FbxNode::Create(scene, name);
        (parent ? parent : scene->GetRootNode())->AddChild(n);
        return n;
    }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
};

TEST_F(FbxTransforms, LocalMatrixFollowsThePivotChainInClosedForm) {
    FbxScene* s = pivotScene(manager);
    FbxNode* n = s->GetRootNode()->GetChild(0);
    FbxAMatrix L = n->EvaluateLocalTransform(FbxTime(0));
    // W is set to 0 so that sums of these vectors keep W at 0 and MultR turns them as directions.
    auto v = [](const FbxDouble3& d) { return FbxVector4(d[0], d[1], d[2], 0); };
    // The closed form multiplies pre-rotation, the local rotation read in ZXY order, and the
    // inverse post-rotation.
    FbxAMatrix Q = FbxEulerToMatrix(v(n->PreRotation.Get())) *
                   FbxEulerToMatrix(v(n->LclRotation.Get()), eEulerZXY) *
                   FbxEulerToMatrix(v(n->PostRotation.Get())).Inverse();
    FbxVector4 S = v(n->LclScaling.Get()), sp = v(n->ScalingPivot.Get()), rp = v(n->RotationPivot.Get());
    // The scaling pivot is scaled per component by the local scale, as the closed form needs.
    FbxVector4 ssp(S[0] * sp[0], S[1] * sp[1], S[2] * sp[2], 0);
    // This is the translation left after collapsing the offset and pivot chain: translation,
    // rotation offset and rotation pivot, plus Q applied to the scaling offset and pivot less the
    // rotation pivot and the scaled pivot.
    FbxVector4 t = v(n->LclTranslation.Get()) + v(n->RotationOffset.Get()) + rp +
                   Q.MultR(v(n->ScalingOffset.Get()) + sp - rp - ssp);
    FbxAMatrix expected = Q * FbxScalingMatrix(S);
    expected.SetT(t);
    expectMatrixNear(L, expected, 1e-12);
    // The animated rotation replaces the static one: at 0.5 s the Y angle is between its keys.
    EXPECT_GT(n->EvaluateLocalRotation(seconds(0.5))[1], 20.0);
}

TEST_F(FbxTransforms, InheritTypesUnderNonUniformParentScale) {
    // The parent scale (2, 1, 1) is not uniform, so the three inherit types give different child
    // axes.
    FbxNode* parent = node("parent", nullptr);
    parent->LclScaling.Set(FbxDouble3(2, 1, 1));
    FbxNode* child = node("child", parent);
    // A 90 degree turn about Z takes the child's X axis to Y and its Y axis to -X, so the parent's
    // X scale of 2 lands on different axes in each case.
    child->LclRotation.Set(FbxDouble3(0, 0, 90));
    child->LclScaling.Set(FbxDouble3(1, 1, 3));
    child->LclTranslation.Set(FbxDouble3(1, 0, 0));
    struct {
        FbxNode::EInheritType type;
        FbxVector4 col0, col1;
    } cases[] = {
        {FbxNode::eInheritRSrs, {0, 1, 0}, {-2, 0, 0}}, // plain product: shears
        {FbxNode::eInheritRrSs, {0, 2, 0}, {-1, 0, 0}}, // parent scale in the child's rotated space
        {FbxNode::eInheritRrs, {0, 1, 0}, {-1, 0, 0}},  // parent scale ignored
    };
    for (auto& c : cases) {
        child->SetTransformationInheritType(c.type);
        FbxAMatrix g = child->EvaluateGlobalTransform();
        // Rows 0 and 1 of g hold the images of the child's X and Y axes, which the case table
        // calls col0 and col1.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(g[0][i], c.col0[i], 1e-12) << c.type;
            EXPECT_NEAR(g[1][i], c.col1[i], 1e-12) << c.type;
        }
        EXPECT_NEAR(g[2][2], 3.0, 1e-12);
        // The child's translation of 1 along X is scaled by the parent's X scale of 2 under every
        // inherit type.
        EXPECT_NEAR(g[3][0], 2.0, 1e-12) << "translation is always placed by the whole parent matrix";
    }
}

TEST_F(FbxTransforms, AnimationFollowsTheCurrentStackOnly) {
    FbxNode* n = node("n", nullptr);
    FbxAnimStack* a = addStack(scene, "A", 1.0);
    animate(n->LclTranslation, a->GetMember<FbxAnimLayer>(0), "X", {{0, 0.f}, {1, 10.f}},
            FbxAnimCurveDef::eInterpolationLinear);
    FbxAnimStack* b = addStack(scene, "B", 1.0);
    animate(n->LclTranslation, b->GetMember<FbxAnimLayer>(0), "X", {{0, 0.f}, {1, -10.f}},
            FbxAnimCurveDef::eInterpolationLinear);
    scene->SetCurrentAnimationStack(a);
    // Stack A moves X linearly from 0 to 10 over 1 s, so 0.5 s gives 5; stack B gives -5.
    EXPECT_NEAR(n->EvaluateGlobalTransform(seconds(0.5)).GetT()[0], 5.0, 1e-6);
    scene->SetCurrentAnimationStack(b);
    EXPECT_NEAR(n->EvaluateGlobalTransform(seconds(0.5)).GetT()[0], -5.0, 1e-6);
    scene->SetCurrentAnimationStack(nullptr);
    // With no current stack, no curve applies and the static translation of exactly 0 is returned.
    EXPECT_EQ(n->EvaluateGlobalTransform(seconds(0.5)).GetT()[0], 0.0);
}

TEST_F(FbxTransforms, RememberedMatricesFollowEveryChange) {
    FbxNode* parent = node("parent", nullptr);
    FbxNode* child = node("child", parent);
    child->LclTranslation.Set(FbxDouble3(1, 0, 0));
    FbxAnimStack* stack = addStack(scene, "A", 1.0);
    // Only the parent is animated; the child's position follows it through the parent matrix.
    FbxAnimCurve* curve = animate(parent->LclTranslation, stack->GetMember<FbxAnimLayer>(0), "Y",
                                  {{0, 0.f}, {1, 10.f}}, FbxAnimCurveDef::eInterpolationLinear);
    const FbxTime t = seconds(0.5);
    EXPECT_NEAR(child->EvaluateGlobalTransform(t).GetT()[1], 5.0, 1e-6);
    // Raising the second key to 20 makes the value at 0.5 s 10, which shows the curve edit reaches
    // the child's global matrix.
    curve->KeySetValue(1, 20.f);
    EXPECT_NEAR(child->EvaluateGlobalTransform(t).GetT()[1], 10.0, 1e-6);
    parent->LclScaling.Set(FbxDouble3(2, 2, 2));
    // Parent scale 2 doubles the child's local X offset of 1.
    EXPECT_NEAR(child->EvaluateGlobalTransform(t).GetT()[0], 2.0, 1e-12);
    FbxNode* other = node("other", nullptr);
    other->LclTranslation.Set(FbxDouble3(0, 0, 7));
    // Moving the child under a static parent at Z = 7 must drop the animated Y of the old parent.
    other->AddChild(child);
    EXPECT_NEAR(child->EvaluateGlobalTransform(t).GetT()[2], 7.0, 1e-12);
    EXPECT_NEAR(child->EvaluateGlobalTransform(t).GetT()[1], 0.0, 1e-12);
}

// A base layer that moves Y from 0 to -4 in half a second and an additive layer that moves it from 0 to 4,
// whose weight rises from 0 to 100 % and falls back in the first second: its own curve gives the weight
// at each time, whatever its static Weight.
TEST_F(FbxTransforms, AnimatedLayerWeightScalesTheLayerAtEachTime) {
    FbxNode* n = node("n", nullptr);
    FbxAnimStack* stack = addStack(scene, "Take", 1.0);
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Layer");
    stack->AddMember(layer);
    const auto linear = FbxAnimCurveDef::eInterpolationLinear;
    animate(n->LclTranslation, stack->GetMember<FbxAnimLayer>(0), "Y", {{0, 0.f}, {0.5, -4.f}}, linear);
    animate(n->LclTranslation, layer, "Y", {{0, 0.f}, {0.5, 4.f}}, linear);
    // The static Weight of 0 would mute the layer; the weight curve below overrides it at each
    // time.
    layer->Weight.Set(0.0);
    animate(layer->Weight, layer, "Weight", {{0, 0.f}, {0.5, 100.f}, {1, 0.f}}, linear);
    struct {
        double t, weight, y;
    } cases[] = {{0, 0, 0}, {0.25, 50, -1}, {0.5, 100, 0}, {0.75, 50, -2}, {1, 0, -4}};
    for (auto& c : cases) {
        EXPECT_NEAR(layer->Weight.EvaluateValue(seconds(c.t)), c.weight, 1e-9) << c.t;
        EXPECT_NEAR(n->LclTranslation.EvaluateValue(seconds(c.t))[1], c.y, 1e-9) << c.t;
        EXPECT_NEAR(n->EvaluateGlobalTransform(seconds(c.t)).GetT()[1], c.y, 1e-9) << c.t;
    }
}

// A second layer over a base layer, at a fixed weight, by blend mode and accumulation mode.
TEST_F(FbxTransforms, LayersCombineByBlendModeAndAccumulationMode) {
    using L = FbxAnimLayer;
    struct Case {
        const char* what;
        int blend, rotationMode, scaleMode;
        // Weight is in percent, as used by every case.
        double weight;
        FbxDouble3 baseRotation, layerRotation;
        EFbxRotationOrder order;
        // X: the base holds 3 and 2, the layer 5 and 9; multiplied scales blend by equal factors
        double translation, scaling;
        FbxAMatrix rotation;
        bool rotationSpaceForLimitOnly = false; // then the node turns in XYZ order whatever its own
    };
    const auto R = [](double x, double y, double z, EFbxRotationOrder o = eEulerXYZ) {
        return FbxEulerToMatrix(FbxVector4(x, y, z), o);
    };
    // clang-format off
    const Case cases[] = {
        {"additive, by channel, adding scale", L::eBlendAdditive, L::eRotationByChannel, L::eScaleAdditive, 50,
         {90, 0, 0}, {0, 0, 90}, eEulerXYZ, 3 + 2.5, 2 + 4.5, R(90, 0, 45)},
        {"additive, by layer, multiplying scale", L::eBlendAdditive, L::eRotationByLayer, L::eScaleMultiply, 50,
         {90, 0, 0}, {0, 0, 90}, eEulerXYZ, 3 + 2.5, 2 * std::pow(9, 0.5), R(90, 0, 0) * R(0, 0, 45)},
        {"additive, by layer in the node's order", L::eBlendAdditive, L::eRotationByLayer, L::eScaleMultiply, 100,
         {30, 0, 0}, {0, 40, 50}, eEulerZYX, 3 + 5, 2 * 9, R(30, 0, 0, eEulerZYX) * R(0, 40, 50, eEulerZYX)},
        {"override, by channel", L::eBlendOverride, L::eRotationByChannel, L::eScaleMultiply, 25, {40, 0, 0},
         {80, 0, 0}, eEulerXYZ, 3.5, std::pow(2, 0.75) * std::pow(9, 0.25), R(50, 0, 0)},
        {"override passing through, by layer", L::eBlendOverridePassthrough, L::eRotationByLayer,
         L::eScaleAdditive, 50, {0, 0, 20}, {0, 0, 80}, eEulerXYZ, 4, 5.5, R(0, 0, 50)},
        {"additive, by layer, rotation space kept for limits", L::eBlendAdditive, L::eRotationByLayer,
         L::eScaleMultiply, 100, {30, 0, 0}, {0, 40, 50}, eEulerZYX, 3 + 5, 2 * 9, R(30, 0, 0) * R(0, 40, 50),
         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh scene per case keeps curves from earlier cases off this node; node() builds into
        // the scene member, and the manager is still destroyed once in TearDown.
        scene = FbxScene::Create(manager, c.what);
        FbxNode* n = node("n", nullptr);
        n->RotationActive.Set(true);
        n->RotationOrder.Set(c.order);
        n->RotationSpaceForLimitOnly.Set(c.rotationSpaceForLimitOnly);
        FbxAnimStack* stack = addStack(scene, "Take", 1.0);
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Layer");
        stack->AddMember(layer);
        layer->BlendMode.Set(c.blend);
        layer->RotationAccumulationMode.Set(c.rotationMode);
        layer->ScaleAccumulationMode.Set(c.scaleMode);
        layer->Weight.Set(c.weight);
        // A single constant key holds its value at all times, so the check at 0.5 s sees it.
        const auto hold = FbxAnimCurveDef::eInterpolationConstant;
        FbxAnimLayer* base = stack->GetMember<FbxAnimLayer>(0);
        animate(n->LclTranslation, base, "X", {{0, 3.f}}, hold);
        animate(n->LclTranslation, layer, "X", {{0, 5.f}}, hold);
        animate(n->LclScaling, base, "X", {{0, 2.f}}, hold);
        animate(n->LclScaling, layer, "X", {{0, 9.f}}, hold);
        for (const char* axis : {"X", "Y", "Z"}) {
            // Maps the axis letter to its index: X to 0, Y to 1, Z to 2.
            const int i = axis[0] - 'X';
            animate(n->LclRotation, base, axis, {{0, float(c.baseRotation[i])}}, hold);
            animate(n->LclRotation, layer, axis, {{0, float(c.layerRotation[i])}}, hold);
        }
        const FbxTime t = seconds(0.5);
        EXPECT_NEAR(n->EvaluateLocalTranslation(t)[0], c.translation, 1e-9) << c.what;
        EXPECT_NEAR(n->EvaluateLocalScaling(t)[0], c.scaling, 1e-9) << c.what;
        SCOPED_TRACE(c.what);
        // Rotations are compared as matrices because different Euler triples can give the same
        // turn; they are rebuilt in the order the node turns in.
        expectMatrixNear(
            FbxEulerToMatrix(n->EvaluateLocalRotation(t), c.rotationSpaceForLimitOnly ? eEulerXYZ : c.order),
            c.rotation, 1e-9);
        // A muted layer leaves the base layer's values.
        layer->Mute.Set(true);
        // 3 is the base layer's X translation.
        EXPECT_NEAR(n->EvaluateLocalTranslation(t)[0], 3.0, 1e-12);
    }
}

TEST(FbxTimeTest, TicksSecondsAndFrames) {
    FbxTime t;
    t.SetSecondDouble(2.9);
    // 2.9 s counts as 2 whole seconds, and one tick before zero counts as 0.
    EXPECT_EQ(t.GetSecondCount(), 2);
    EXPECT_EQ(FbxTime(-1).GetSecondCount(), 0);
    EXPECT_EQ(FbxTime(1924423250LL * 7).GetFrameCount(FbxTime::eFrames24), 7);
    // In the default mode one second spans 30 frames.
    EXPECT_EQ(FbxTime(FbxTime::kSecond).GetFrameCount(FbxTime::eDefaultMode), 30);
}

} // namespace
