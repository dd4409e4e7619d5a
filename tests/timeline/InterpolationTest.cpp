/*
 * Checks bl::interpolateKeyframes field by field. Each blended float is named once, with an
 * accessor that returns a reference into a dataGUI. A test builds its expected record by starting
 * from the first keyframe and overwriting only the blended fields with their formula. Plain values
 * use a + (b - a)t and quaternion components use a(1 - t) + bt, while every other field, and
 * objects 4 to 9 whole, must equal the first keyframe's. Further tests pin the ends t = 0 and t =
 * 1, the lack of normalisation, and the zero and identity values of a default-constructed record.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "src/timeline/DefaultKeyframes.h"
#include "src/timeline/Keyframe.h"
#include "tests/timeline/KeyframeTestSupport.h"

namespace {

using bl::dataGUI;
using bltest::sameKeyframe;

// A second keyframe that differs from the fixture keyframe in every field, objects 4 to 9
// included.
dataGUI otherKeyframe() {
    // Values not set below come from the second default keyframe. Because a and b differ in each
    // field, a field taken from the wrong side of a blend fails the comparison.
    dataGUI b = bl::makeDefaultKeyframes()[1];
    b.reserved = 99;
    b.startTime = 10.0f;
    b.duration = 7.0f;
    b.camRot = bl::quatXYZW(0.0f, 1.0f, 0.0f, 0.0f);
    b.mainLight = false;
    b.lightRot = bl::quatXYZW(1.0f, 0.0f, 0.0f, 0.0f);
    b.type = 3;
    b.type2 = 4;
    b.cubeEdge = 2.0f;
    b.cloudParam = 2.5f;
    b.amp = 1.25f;
    b.amp2 = -1.0f;
    b.cubePos = {1.0f, 2.0f, 3.0f};
    b.cubeRot = 0.5f;
    b.texOffset = {0.5f, 0.25f, 0.125f};
    b.texture = 2;
    b.bump = 3;
    b.globalFade = 0.5f;
    b.scaleRoom = {2.0f, 3.0f, 4.0f};
    // The loop covers all kObjectCount objects, not just the four that are blended, so objects 4
    // to 9 of b differ too and a result that took them from b would fail.
    for (int i = 0; i < dataGUI::kObjectCount; ++i) {
        auto& o = b.objects[i];
        o.name = "other " + std::to_string(i);
        o.kind = bl::SceneObjectKey::Kind::SpinningCube;
        o.model = 200 + i;
        o.texture = 7;
        o.texScale = 0.25f;
        o.color = {0.5f, 0.25f, 0.75f};
        o.animSpeed = 3.0f;
        o.animOffset = 250.0f;
        o.pos = {-1.0f, -2.0f, -3.0f};
        o.rot = bl::quatXYZW(0.0f, 0.0f, 1.0f, 0.0f);
        o.scale = {6.0f, 7.0f, 8.0f};
    }
    return b;
}

using Accessor = std::function<float&(dataGUI&)>;
struct BlendedField {
    std::string name;
    Accessor get;
};

// #expr turns the member path into the field's name for failure messages. The lambda returns a
// reference, so the same entry both reads a field and writes it.
#define BL_FIELD(expr)                                                                                       \
    BlendedField {                                                                                           \
#expr, [](dataGUI & k) -> float& { return k.expr; }                                                  \
    }

// Fields blended as a + (b - a)t.
std::vector<BlendedField> linearFields() {
    std::vector<BlendedField> f = {
        BL_FIELD(camPos.x),
        BL_FIELD(camPos.y),
        BL_FIELD(camPos.z),
        BL_FIELD(camTarget.x),
        BL_FIELD(camTarget.y),
        BL_FIELD(camTarget.z),
        BL_FIELD(lightPos.x),
        BL_FIELD(lightPos.y),
        BL_FIELD(lightPos.z),
        BL_FIELD(lightRadius),
        BL_FIELD(lightIntens),
        BL_FIELD(lightVolume),
        BL_FIELD(lightColorAmbi.r),
        BL_FIELD(lightColorAmbi.g),
        BL_FIELD(lightColorAmbi.b),
        BL_FIELD(lightColorDiff.r),
        BL_FIELD(lightColorDiff.g),
        BL_FIELD(lightColorDiff.b),
        BL_FIELD(lightColorSpec.r),
        BL_FIELD(lightColorSpec.g),
        BL_FIELD(lightColorSpec.b),
        BL_FIELD(cubeSize),
        BL_FIELD(cubeEdge),
        BL_FIELD(amp),
        BL_FIELD(amp2),
        BL_FIELD(cubePos.x),
        BL_FIELD(cubePos.y),
        BL_FIELD(cubePos.z),
        BL_FIELD(cubeRot),
        BL_FIELD(tree),
        BL_FIELD(texScale.x),
        BL_FIELD(texScale.y),
        BL_FIELD(texScale.z),
        BL_FIELD(texOffset.x),
        BL_FIELD(texOffset.y),
        BL_FIELD(texOffset.z),
        BL_FIELD(bloomAttenuation),
        BL_FIELD(globalFade),
        BL_FIELD(scaleRoom.x),
        BL_FIELD(scaleRoom.y),
        BL_FIELD(scaleRoom.z),
    };
    // Object positions and scales are blended only for objects 0 to 3, with one entry per vector
    // component.
    for (int i = 0; i < 4; ++i) {
        const std::string p = "objects[" + std::to_string(i) + "].";
        for (int c = 0; c < 3; ++c) {
            f.push_back({p + "pos[" + std::to_string(c) + "]",
                         [i, c](dataGUI& k) -> float& { return k.objects[i].pos[c]; }});
            f.push_back({p + "scale[" + std::to_string(c) + "]",
                         [i, c](dataGUI& k) -> float& { return k.objects[i].scale[c]; }});
        }
    }
    return f;
}

// Quaternion components, blended as a(1 - t) + bt.
std::vector<BlendedField> quaternionFields() {
    // The two formulas round differently. a(1 - t) + bt gives b exactly at t = 1, while a + (b -
    // a)t can miss b by a rounding step, which the t = 1 test allows for.
    std::vector<BlendedField> f = {
        BL_FIELD(camRot.x),   BL_FIELD(camRot.y),   BL_FIELD(camRot.z),   BL_FIELD(camRot.w),
        BL_FIELD(lightRot.x), BL_FIELD(lightRot.y), BL_FIELD(lightRot.z), BL_FIELD(lightRot.w),
    };
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            f.push_back({"objects[" + std::to_string(i) + "].rot[" + std::to_string(c) + "]",
                         [i, c](dataGUI& k) -> float& { return k.objects[i].rot[c]; }});
    return f;
}

#undef BL_FIELD

class InterpolationRules : public ::testing::TestWithParam<float> {};

// Every field follows its rule; everything not blended (objects 4 to 9 whole) comes from a.
TEST_P(InterpolationRules, EveryFieldFollowsItsRule) {
    const float t = GetParam();
    dataGUI a = bltest::fixtureKeyframe();
    dataGUI b = otherKeyframe();
    const dataGUI r = bl::interpolateKeyframes(a, b, t);

    // The expected record is a with every blended field recomputed by its formula, so stepped
    // fields must match a exactly. For example, with a = 1, b = 3 and t = 0.25 both formulas give
    // 1.5.
    dataGUI expected = a;
    for (auto& f : linearFields())
        f.get(expected) = f.get(a) + (f.get(b) - f.get(a)) * t;
    for (auto& f : quaternionFields())
        f.get(expected) = f.get(a) * (1.0f - t) + f.get(b) * t;
    EXPECT_TRUE(sameKeyframe(r, expected));
}

// Covers both ends and three points between them.
INSTANTIATE_TEST_SUITE_P(Fractions, InterpolationRules, ::testing::Values(0.0f, 0.25f, 0.5f, 0.8f, 1.0f));

TEST(Interpolation, AtZeroGivesTheFirstKeyframeExactly) {
    const dataGUI a = bltest::fixtureKeyframe();
    EXPECT_TRUE(sameKeyframe(bl::interpolateKeyframes(a, otherKeyframe(), 0.0f), a));
}

TEST(Interpolation, AtOneGivesTheSecondKeyframesBlendedFieldsAndTheFirstsSteppedOnes) {
    dataGUI a = bltest::fixtureKeyframe();
    dataGUI b = otherKeyframe();
    const dataGUI r = bl::interpolateKeyframes(a, b, 1.0f);

    dataGUI expected = a;
    dataGUI result = r;
    // Linear fields are checked against b within a tolerance scaled by their size. They are then
    // copied from the result into expected, so the whole-record comparison does not fail on that
    // rounding.
    for (auto& f : linearFields()) {
        // b up to the rounding of a + (b - a)
        const float scale = std::max({1.0f, std::fabs(f.get(a)), std::fabs(f.get(b))});
        EXPECT_NEAR(f.get(result), f.get(b), 1e-6f * scale) << f.name;
        f.get(expected) = f.get(result);
    }
    // Quaternion fields must equal b exactly, since a * 0 + b * 1 is b.
    for (auto& f : quaternionFields())
        f.get(expected) = f.get(b);
    EXPECT_TRUE(sameKeyframe(r, expected));
    // The stepped fields the end of a segment still shows from its first keyframe.
    EXPECT_EQ(r.type, a.type);
    EXPECT_EQ(r.cloudParam, a.cloudParam);
    EXPECT_EQ(r.objects[0].model, a.objects[0].model);
    EXPECT_TRUE(r.objects[1].color == a.objects[1].color);
    EXPECT_EQ(r.objects[2].name, a.objects[2].name);
}

TEST(Interpolation, HalfwayToAHalfTurnIsAnUnnormalisedQuaternion) {
    dataGUI a;
    dataGUI b;
    const glm::quat halfTurns[] = {bl::quatXYZW(1, 0, 0, 0), bl::quatXYZW(0, 1, 0, 0),
                                   bl::quatXYZW(0, 0, 1, 0)};
    for (const glm::quat& halfTurn : halfTurns) {
        b.camRot = halfTurn;
        b.lightRot = halfTurn;
        for (int i = 0; i < 4; ++i) {
            // a's camRot and lightRot keep the default identity (0, 0, 0, 1); the objects are set
            // to it explicitly.
            a.objects[i].rot = bl::quatXYZW(0, 0, 0, 1);
            b.objects[i].rot = halfTurn;
        }
        const dataGUI r = bl::interpolateKeyframes(a, b, 0.5f);
        // The identity (0, 0, 0, 1) and a half turn such as (1, 0, 0, 0) average to (0.5, 0, 0,
        // 0.5), whose length is sqrt(0.5), about 0.707, where a normalised blend would have length
        // 1.
        const float expected = std::sqrt(0.5f);
        EXPECT_NEAR(glm::length(r.camRot), expected, 1e-6f);
        EXPECT_NEAR(glm::length(r.lightRot), expected, 1e-6f);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(glm::length(r.objects[i].rot), expected, 1e-6f) << i;
        EXPECT_EQ(r.camRot.w, 0.5f);
    }
}

TEST(Interpolation, ObjectsFourToNineComeFromTheFirstKeyframe) {
    const dataGUI a = bltest::fixtureKeyframe();
    const dataGUI b = otherKeyframe();
    const dataGUI r = bl::interpolateKeyframes(a, b, 0.5f);
    for (int i = 4; i < dataGUI::kObjectCount; ++i) {
        // Copying only object i into two otherwise default records lets sameKeyframe compare that
        // one object.
        dataGUI onlyObject;
        dataGUI expectedObject;
        onlyObject.objects[i] = r.objects[i];
        expectedObject.objects[i] = a.objects[i];
        EXPECT_TRUE(sameKeyframe(onlyObject, expectedObject)) << "object " << i;
    }
}

TEST(Keyframe, DefaultConstructedRecordIsZeroWithIdentityRotations) {
    const dataGUI k;
    dataGUI expected;
    // Every field spelled out, so that a changed default shows here.
    expected.reserved = 0;
    expected.startTime = expected.duration = 0.0f;
    expected.camPos = expected.camTarget = expected.lightPos = glm::vec3(0.0f);
    expected.camRot = expected.lightRot = bl::quatXYZW(0, 0, 0, 1);
    expected.mainLight = false;
    expected.lightRadius = expected.lightIntens = expected.lightVolume = 0.0f;
    expected.type = expected.type2 = expected.texture = expected.bump = 0;
    expected.cubeSize = expected.cubeEdge = expected.cloudParam = expected.amp = expected.amp2 = 0.0f;
    expected.cubeRot = expected.tree = expected.bloomAttenuation = expected.globalFade = 0.0f;
    expected.lightColorAmbi = expected.lightColorDiff = expected.lightColorSpec = kit::Color(0, 0, 0);
    expected.cubePos = expected.texScale = expected.texOffset = expected.scaleRoom = glm::vec3(0.0f);
    for (auto& o : expected.objects) {
        o.name.clear();
        o.kind = bl::SceneObjectKey::Kind::None;
        o.model = o.texture = 0;
        o.texScale = o.animSpeed = o.animOffset = 0.0f;
        o.pos = o.scale = glm::vec3(0.0f);
        o.rot = bl::quatXYZW(0, 0, 0, 1);
        o.color = kit::Color(0, 0, 0);
    }
    EXPECT_TRUE(sameKeyframe(k, expected));
    EXPECT_EQ(k.camRot.w, 1.0f);
    EXPECT_EQ(k.objects[9].rot.w, 1.0f);
    EXPECT_EQ(k.objects[3].scale, glm::vec3(0.0f));
    // Kind takes four bytes, and every record holds ten objects.
    EXPECT_EQ(sizeof(bl::SceneObjectKey::Kind), 4u);
    EXPECT_EQ(k.objects.size(), 10u);
}

} // namespace
