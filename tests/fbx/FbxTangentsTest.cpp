// Tangent kinds the tools write as parameters rather than slopes (TCB, MotionBuilder's auto bias,
// clamped auto keys), keys that step, and extrapolated curves, each on a few keys whose slopes and
// values are worked out by hand.
#include "tests/fbx/FbxFixtures.h"
#include "tests/fbx/SceneInvariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using namespace fbxtest;

namespace {

using Def = FbxAnimCurveDef;

constexpr int kCubicAuto = Def::eInterpolationCubic | Def::eTangentAuto;
constexpr int kCubicTcb = Def::eInterpolationCubic | Def::eTangentTCB;
constexpr int kProgressiveClamp = 0x4000;

struct Key {
    double seconds;
    float value;
    int flags;
    float slot0 = 0, slot1 = 0, slot2 = 0; // as the file holds them: slopes, biases or T, C, B
};

// One curve on the X translation of node "n", as a 7.5 text file prints it (slots as bit patterns).
std::string document(const std::vector<Key>& keys, const std::string& curveExtra = "") {
    std::ostringstream times, values, flags, data, refs;
    auto bits = [](float f) {
        int32_t i;
        std::memcpy(&i, &f, 4);
        return i;
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        const char* sep = i ? "," : "";
        times << sep << std::llround(keys[i].seconds * static_cast<double>(FbxTime::kSecond));
        values << sep << keys[i].value;
        flags << sep << keys[i].flags;
        data << sep << bits(keys[i].slot0) << "," << bits(keys[i].slot1) << ","
             << (keys[i].slot2 != 0 ? bits(keys[i].slot2) : 218434821) << ",0";
        refs << sep << 1;
    }
    const std::string n = std::to_string(keys.size());
    return "FBXHeaderExtension:  {\n FBXVersion: 7500\n}\nObjects:  {\n"
           " Model: 1, \"Model::n\", \"Null\" {\n }\n"
           " AnimationStack: 2, \"AnimStack::Take\", \"\" {\n }\n"
           " AnimationLayer: 3, \"AnimLayer::Base\", \"\" {\n }\n"
           " AnimationCurveNode: 4, \"AnimCurveNode::T\", \"\" {\n }\n"
           " AnimationCurve: 5, \"AnimCurve::\", \"\" {\n Default: 0\n KeyVer: 4009\n KeyTime: *" +
           n + " {\n a: " + times.str() + "\n }\n KeyValueFloat: *" + n + " {\n a: " + values.str() +
           "\n }\n KeyAttrFlags: *" + n + " {\n a: " + flags.str() + "\n }\n KeyAttrDataFloat: *" +
           std::to_string(4 * keys.size()) + " {\n a: " + data.str() + "\n }\n KeyAttrRefCount: *" + n +
           " {\n a: " + refs.str() + "\n }\n" + curveExtra +
           " }\n}\nConnections:  {\n C: \"OO\",1,0\n C: \"OO\",3,2\n C: \"OO\",4,3\n"
           " C: \"OP\",4,1, \"Lcl Translation\"\n C: \"OP\",5,4, \"d|X\"\n}\n";
}

class FbxTangents : public ::testing::Test {
  protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }

    FbxAnimCurve* read(const std::vector<char>& bytes) {
        std::string error;
        FbxScene* scene = importFromMemory(manager, bytes, error);
        EXPECT_TRUE(scene) << error;
        if (!scene)
            return nullptr;
        EXPECT_EQ(sceneInvariantError(scene), "");
        for (FbxObject* o : scene->objects())
            if (o->Is<FbxAnimCurve>())
                return static_cast<FbxAnimCurve*>(o);
        return nullptr;
    }
    FbxAnimCurve* read(const std::string& text) { return read(std::vector<char>(text.begin(), text.end())); }

    // The curve after our writer saved its scene and the reader read it back.
    FbxAnimCurve* saved(FbxAnimCurve* curve) {
        return read(FbxWriteBinary(curve->GetScene()));
    }

    FbxManager* manager = nullptr;
};

// Hermite from v0 (slope m0) to v1 (slope m1, both per second) over dt seconds, at fraction u.
double hermite(double v0, double m0, double v1, double m1, double dt, double u) {
    return (2 * u * u * u - 3 * u * u + 1) * v0 + (u * u * u - 2 * u * u + u) * m0 * dt +
           (-2 * u * u * u + 3 * u * u) * v1 + (u * u * u - u * u) * m1 * dt;
}

// Keys 0, 4, 10 at 0, 1 and 3 s: the middle key's chords are 4/s before it and 3/s after it.
TEST_F(FbxTangents, TcbKeysTakeKochanekBartelsSlopes) {
    struct {
        const char* what;
        float tension, continuity, bias;
        double left, right;
    } cases[] = {
        {"plain: the mean of the chords", 0, 0, 0, 3.5, 3.5},
        {"tension halves it", 0.5f, 0, 0, 1.75, 1.75},
        // left 1·0.5·0.5/2·4 + 1·1.5·1.5/2·3, right 1·1.5·0.5/2·4 + 1·0.5·1.5/2·3
        {"continuity and bias split it", 0, 0.5f, -0.5f, 3.875, 2.625},
        {"bias 1 follows the chord before", 0, 0, 1, 4, 4},
    };
    for (const auto& c : cases) {
        // The end keys: their one chord, scaled by the tension (0.5 at the start, 0 at the end).
        FbxAnimCurve* curve = read(document({{0, 0, kCubicTcb, 0.5f, 0, 0},
                                             {1, 4, kCubicTcb, c.tension, c.continuity, c.bias},
                                             {3, 10, kCubicTcb, 0, 0, 0}}));
        ASSERT_TRUE(curve);
        EXPECT_NEAR(curve->KeyGetRightDerivative(0), 2.0, 1e-5) << c.what;
        EXPECT_NEAR(curve->KeyGetLeftDerivative(1), c.left, 1e-5) << c.what;
        EXPECT_NEAR(curve->KeyGetRightDerivative(1), c.right, 1e-5) << c.what;
        EXPECT_NEAR(curve->KeyGetLeftDerivative(2), 3.0, 1e-5) << c.what;
        const double at = hermite(4, c.right, 10, 3.0, 2.0, 0.25);
        EXPECT_NEAR(curve->evaluateDouble(seconds(1.5)), at, 1e-5) << c.what;
        FbxAnimCurve* again = saved(curve);
        ASSERT_TRUE(again);
        EXPECT_NEAR(again->evaluateDouble(seconds(1.5)), at, 1e-5) << c.what << " after a save";
    }
}

// MotionBuilder's auto keys: a bias in percent moves the slope towards the chord on its side, past
// 500 % on by (|bias|/100 - 5)² · 40, at end keys too; a clamped key keeps no bias.
TEST_F(FbxTangents, AutoBiasGoesPastFiveHundredPercentAndSkipsClampedKeys) {
    struct {
        const char* what;
        std::vector<Key> keys;
        int key;
        double left, right;
    } cases[] = {
        // Keys 0, 4, 10 at 0, 1, 3 s: slope 3.5 weighted by the key's place, chord after it 3.
        {"bias 50 towards the chord after",
         {{0, 0, kCubicAuto, 0, -50}, {1, 4, kCubicAuto, 50}, {3, 10, kCubicAuto}}, 1, 3.25, 3.25},
        // 3.5 + (3 - 3.5)·7, then 2²·40 further down.
        {"bias 700 keeps going",
         {{0, 0, kCubicAuto, 0, -700}, {1, 4, kCubicAuto, 700}, {3, 10, kCubicAuto}}, 1, -160, -160},
        // On a line of slope 10 the chords are the slope: the bias's sign says where (1²·40).
        {"bias 600 along a line",
         {{0, 0, kCubicAuto, 0, -600}, {1, 10, kCubicAuto, 600}, {2, 20, kCubicAuto}}, 1, 50, 50},
        {"bias -600 along a line",
         {{0, 0, kCubicAuto, 0, 600}, {1, 10, kCubicAuto, -600}, {2, 20, kCubicAuto}}, 1, -30, -30},
        // Left bias 600 (stored negated before the key), right bias 0: each side its own.
        {"left and right biases apart",
         {{0, 0, kCubicAuto, 0, -600}, {1, 10, kCubicAuto, 0}, {2, 20, kCubicAuto}}, 1, 50, 10},
        // The first key's chord 10, then 4²·40.
        {"bias 900 at the first key", {{0, 0, kCubicAuto, 900}, {1, 10, kCubicAuto}}, 0, 650, 650},
        {"clamped key",
         {{0, 0, kCubicAuto, 0, -50},
          {1, 4, kCubicAuto | Def::eTangentGenericClamp, 50},
          {3, 10, kCubicAuto}},
         1, 3.5, 3.5},
    };
    for (const auto& c : cases) {
        FbxAnimCurve* curve = read(document(c.keys));
        ASSERT_TRUE(curve);
        if (c.key > 0) {
            EXPECT_NEAR(curve->KeyGetLeftDerivative(c.key), c.left, 1e-4) << c.what;
        }
        EXPECT_NEAR(curve->KeyGetRightDerivative(c.key), c.right, 1e-4) << c.what;
    }
}

// Maya's clamped auto keys leave a slope where MotionBuilder keeps a bias; a curve repeated after
// its keys shows the middle key's left slope: 0, 45, 90 at frames 1, 24, 36 (24 fps) has one slope,
// 90 over 35 frames, on both sides of the middle key, and flat ends.
TEST_F(FbxTangents, ClampedAutoKeysIgnoreTheNumbersInTheirBiasSlots) {
    const int maya = kCubicAuto | Def::eTangentGenericClampProgressive;
    const double slope = 90.0 / (35.0 / 24);
    const std::string repeat = " Post-Extrapolation:  {\n  Type: R\n  Repetition: -1\n }\n";
    FbxAnimCurve* curve = read(document(
        {{1 / 24.0, 0, maya, 0, static_cast<float>(slope)}, {1, 45, maya}, {1.5, 90, maya}}, repeat));
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->KeyGetLeftDerivative(1), slope, 1e-4);
    EXPECT_NEAR(curve->KeyGetRightDerivative(1), slope, 1e-4);
    // Frame 12 and its repetition 35 frames later.
    const double frame12 = hermite(0, 0, 45, slope, 23 / 24.0, 11 / 23.0);
    EXPECT_NEAR(curve->evaluateDouble(seconds(12 / 24.0)), frame12, 1e-4);
    EXPECT_NEAR(curve->evaluateDouble(seconds(47 / 24.0)), frame12, 1e-4);
}

// A constant key holds its value up to the next key (or jumps to the next key's value right after
// it, with eConstantNext); exactly at a key the curve has that key's value.
TEST_F(FbxTangents, SteppedKeysHaveTheirOwnValueExactlyAtTheirTime) {
    const int standard = Def::eInterpolationConstant, next = Def::eInterpolationConstant | Def::eConstantNext;
    FbxAnimCurve* curve = read(document({{0, -3, standard}, {1, -1, next}, {2, 0, next}, {3, 1, standard}}));
    ASSERT_TRUE(curve);
    struct {
        double at, value;
    } cases[] = {{0.999, -3}, {1, -1}, {1.001, 0}, {2, 0}, {2.001, 1}, {3, 1}, {0, -3}};
    for (const auto& c : cases)
        EXPECT_EQ(curve->evaluateDouble(seconds(c.at)), c.value) << "at " << c.at;
}

} // namespace
