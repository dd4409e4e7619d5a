/*
 * Checks the two default keyframes against values written out here. makeDefaultKeyframes must
 * produce them, and fillDefaultKeyframes must write them into a set and copy the first into the
 * live keyframe. setDefaultKeyframeFields must touch only the fields it defines.
 * bltest::sameKeyframe compares whole records, and a few direct checks name single values, such as
 * the rotations that are kept unnormalised.
 */
#include <gtest/gtest.h>

#include "src/timeline/DefaultKeyframes.h"
#include "tests/timeline/KeyframeTestSupport.h"

namespace {

using bl::dataGUI;
using K = bl::SceneObjectKey::Kind;

// The values both default keyframes define, written out field by field.
dataGUI expectedDefault(int which) {
    // A which of 0 picks the first keyframe's values and any other value picks the second's; the
    // fields set without a choice are the same in both.
    const bool first = which == 0;
    dataGUI k;
    k.startTime = 0.0f;
    k.camPos = first ? glm::vec3(0, 0, 8) : glm::vec3(10, 4, 2);
    k.camTarget = glm::vec3(0, 0, 0);
    k.camRot = bl::quatXYZW(0, 0, 0, 0);
    k.lightPos = glm::vec3(8, 4, -8);
    k.lightRadius = first ? 0.0f : 1.0f;
    k.lightIntens = 0.5f;
    k.lightVolume = first ? 0.0f : 2.0f;
    k.lightColorAmbi = first ? kit::Color(0.99f, 0.98f, 0.95f) : kit::Color(0.0f, 0.0f, 0.95f);
    k.lightColorDiff = first ? kit::Color(0.99f, 0.98f, 0.95f) : kit::Color(0.49f, 0.98f, 0.95f);
    k.lightColorSpec = first ? kit::Color(0.99f, 0.98f, 0.95f) : kit::Color(0.99f, 0.18f, 0.95f);
    k.type = 0;
    k.type2 = 12;
    k.cubeSize = 1.0f;
    k.cubeEdge = 0.0f;
    k.tree = 0.5f;
    k.texScale = glm::vec3(1, 1, 1);
    k.texOffset = glm::vec3(0, 0, 0);
    k.bloomAttenuation = 1.45f;
    k.globalFade = 0.0f;
    k.scaleRoom = glm::vec3(1, 1, 1);
    struct Row {
        const char* name;
        K kind;
        int model;
        glm::vec3 pos;
        glm::quat rot;
    };
    // Only the first four objects are defined here. The two keyframes differ in the cube field
    // (model 0 to 1, x from 1 to 4, rotation z from 1 to 2) and in the characters (model 1 to 0, y
    // from 1 to 4, rotation y from 1 to 2).
    const Row rows[2][4] = {
        {{"Female", K::RoomMesh, 1, {0, 0, 0}, bl::quatXYZW(0, 0, 0, 0)},
         {"Cube Field", K::CubeField, 0, {1, 1, 1}, bl::quatXYZW(1, 1, 1, 1)},
         {"Characters", K::Character, 1, {1, 1, 1}, bl::quatXYZW(1, 1, 1, 1)},
         {"Landscape", K::SceneShader, 0, {1, 1, 1}, bl::quatXYZW(2, 1, 1, 1)}},
        {{"Female", K::RoomMesh, 1, {0, 0, 0}, bl::quatXYZW(0, 0, 0, 0)},
         {"Cube Field", K::CubeField, 1, {4, 1, 1}, bl::quatXYZW(1, 1, 2, 1)},
         {"Characters", K::Character, 0, {1, 4, 1}, bl::quatXYZW(1, 2, 1, 1)},
         {"Landscape", K::SceneShader, 0, {1, 1, 1}, bl::quatXYZW(2, 1, 1, 1)}},
    };
    // Per-object fields outside the table get the same values for all four objects in both
    // keyframes.
    for (int i = 0; i < 4; ++i) {
        const Row& r = rows[which][i];
        auto& o = k.objects[i];
        o.name = r.name;
        o.kind = r.kind;
        o.model = r.model;
        o.pos = r.pos;
        o.rot = r.rot;
        o.scale = glm::vec3(1, 1, 1);
        o.texture = 0;
        o.texScale = 1.0f;
        o.color = kit::Color(1, 1, 1);
        o.animSpeed = 1.0f;
        o.animOffset = 0.0f;
    }
    return k;
}

TEST(DefaultKeyframes, HoldTheirValues) {
    const bl::DefaultKeyframes d = bl::makeDefaultKeyframes();
    for (int which = 0; which < 2; ++which)
        EXPECT_TRUE(bltest::sameKeyframe(d[which], expectedDefault(which))) << "default keyframe " << which;
    // The rotations are stored as given, not as the identity and not normalised.
    EXPECT_EQ(d[0].camRot.w, 0.0f);
    // quatXYZW(1, 1, 2, 1) must leave 2 in z, so the arguments fill x, y, z, w in that order.
    EXPECT_EQ(d[1].objects[1].rot.z, 2.0f);
    // Entries 4 to 9 stay default-constructed.
    EXPECT_TRUE(d[0].objects[4].name.empty());
    // A default-constructed object has a zero scale but an identity rotation (w of 1), which tells
    // an untouched entry from one that was set to zero.
    EXPECT_EQ(d[0].objects[9].scale, glm::vec3(0.0f));
    EXPECT_EQ(d[0].objects[9].rot.w, 1.0f);
}

TEST(DefaultKeyframes, FillCopiesTheFirstIntoTheLiveKeyframe) {
    bl::DefaultKeyframes d;
    dataGUI current = bltest::fixtureKeyframe();
    // d starts default-constructed, so all three checks rest on what fillDefaultKeyframes writes.
    bl::fillDefaultKeyframes(d, current);
    EXPECT_TRUE(bltest::sameKeyframe(current, expectedDefault(0)));
    EXPECT_TRUE(bltest::sameKeyframe(d[0], expectedDefault(0)));
    EXPECT_TRUE(bltest::sameKeyframe(d[1], expectedDefault(1)));
}

TEST(DefaultKeyframes, FillingSetsOnlyTheDefinedFields) {
    dataGUI k = bltest::fixtureKeyframe();
    bl::setDefaultKeyframeFields(k, 1);
    // The second keyframe's start is the loader's to set; the undefined fields keep their value.
    EXPECT_EQ(k.startTime, 0.1f);
    EXPECT_EQ(k.reserved, -3);
    EXPECT_EQ(k.cloudParam, 119.5f);
    EXPECT_EQ(k.amp, 117.5f);
    EXPECT_EQ(k.objects[5].name, "unstored");
    // With 0 the start time is set, to 0, unlike with 1.
    bl::setDefaultKeyframeFields(k, 0);
    EXPECT_EQ(k.startTime, 0.0f);
}

} // namespace
