/*
 * Runs computeCubeField on a single object and checks the instance matrices it writes. The run
 * helper gives every call a buffer of kCapacity matrices and keeps the returned count. The tests
 * cover pattern 1 at time zero, the row layout of pattern 3, the repeated base matrix of other
 * models, and the rotation built from the quaternion's axis and its w angle. They also check that
 * the rotation's sine and cosine are taken in double precision and stored as floats.
 */
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "src/CubeField.h"

namespace {

constexpr int kCapacity = 5000;

std::vector<bl::InstanceMatrices> run(const bl::CubeFieldObject& o, float t, int& count,
                                      const glm::mat4& view = glm::mat4(1.0f)) {
    std::vector<bl::InstanceMatrices> out(kCapacity);
    count = bl::computeCubeField(o, t, kCapacity, view, out.data(), kCapacity);
    return out;
}

bl::CubeFieldObject unitObject(int model) {
    bl::CubeFieldObject o;
    o.model = model;
    o.scale = glm::vec3(1.0f);
    o.rot = glm::quat(0.0f, 0.0f, 1.0f, 0.0f); // w = 0 radians about y
    return o;
}

TEST(CubeField, PatternOneStartsFromTheShiftedPhaseAtTimeZero) {
    int count = 0;
    auto out = run(unitObject(1), 0.0f, count);
    EXPECT_EQ(count, 2000);
    // The expected scale and translation are taken in double precision and stored as floats, then
    // compared with a 1e-5 tolerance.
    const float s = float(std::sin(100.0)) * 0.01f + 0.1f;
    const glm::vec3 p(float(std::cos(100.0)) * 0.999f - 0.5f, float(std::sin(0.1)) * 0.999f + 4.95f, 0.115f);
    // With no base transform and T = 0 the rotation is 0: translate then scale.
    const glm::mat4 expected = glm::scale(glm::translate(glm::mat4(1.0f), p), glm::vec3(s));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(out[0].modelMatrix[c][r], expected[c][r], 1e-5f) << c << "," << r;
}

TEST(CubeField, PatternThreeLaysRowsOfOneHundredSixty) {
    int count = 0;
    auto out = run(unitObject(3), 0.0f, count);
    EXPECT_EQ(count, kCapacity); // asks for 8000, the buffer holds 5000
    EXPECT_FLOAT_EQ(out[0].modelMatrix[3].x, 1.0f);
    EXPECT_FLOAT_EQ(out[0].modelMatrix[3].y, 1.0f);
    // Index 159 ends the first row of 160. 1 + 159*1.5 = 239.5, so cubes in a row are 1.5 apart in
    // x.
    EXPECT_FLOAT_EQ(out[159].modelMatrix[3].x, 239.5f);
    // Index 160 starts the second row back at x = 1, one unit higher in y.
    EXPECT_FLOAT_EQ(out[160].modelMatrix[3].x, 1.0f);
    EXPECT_FLOAT_EQ(out[160].modelMatrix[3].y, 2.0f);
}

TEST(CubeField, OtherModelsRepeatTheBaseMatrixAndNormalsFollowTheCamera) {
    bl::CubeFieldObject o;
    o.model = 7;
    o.pos = {1, 2, 3};
    o.scale = {2, 2, 2};
    o.rot = glm::quat(1.5707964f, 0.0f, 0.0f, 1.0f); // w = pi/2 radians about z
    int count = 0;
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5));
    auto out = run(o, 3.0f, count, view);
    // glm composes these as scale * rotate * translate, so a point is moved by pos first, then
    // turned, then scaled.
    const glm::mat4 base = glm::translate(
        glm::rotate(glm::scale(glm::mat4(1.0f), o.scale), 1.5707964f, glm::vec3(0, 0, 1)), o.pos);
    EXPECT_EQ(count, kCapacity);
    for (int i : {0, 1234, kCapacity - 1})
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(out[size_t(i)].modelMatrix[c][r], base[c][r], 1e-5f);
    int count2 = 0;
    auto turned = run(o, 3.0f, count2, glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0)));
    // Only the view differs, so a different normal matrix shows that it depends on the camera.
    EXPECT_NE(turned[0].normalMatrix, out[0].normalMatrix);
}

TEST(CubeField, ZeroAxisMeansNoRotation) {
    bl::CubeFieldObject o;
    o.model = 9;
    o.scale = {1, 1, 1};
    o.rot = glm::quat(1.0f, 0.0f, 0.0f, 0.0f); // identity quaternion: no axis
    int count = 0;
    auto out = run(o, 0.0f, count);
    EXPECT_EQ(out[0].modelMatrix, glm::mat4(1.0f));
}

// The rotations take their sine and cosine in double precision and store them as floats: about
// the x axis the rotation's entries are those values exactly. The angles are ones where the
// single-precision functions round the other way.
TEST(CubeField, RotationTakesItsSineAndCosineInDoublePrecision) {
    bl::CubeFieldObject o;
    o.model = 9;
    o.scale = {1, 1, 1};
    int checked = 0;
    // The angle grows by 0.01% a step, looking for 20 angles below 400 where rounding to float
    // differs between single and double precision.
    for (float angle = 0.01f; angle < 400.0f && checked < 20; angle *= 1.0001f) {
        const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
        // When both precisions agree, the angle cannot tell them apart, so it is skipped.
        if (c == std::cos(angle) && s == std::sin(angle))
            continue;
        ++checked;
        o.rot = glm::quat(angle, 1.0f, 0.0f, 0.0f);
        bl::InstanceMatrices out{};
        bl::computeCubeField(o, 0.0f, kCapacity, glm::mat4(1.0f), &out, 1);
        // For a rotation about x, column 1 is (0, c, s) and column 2 is (0, -s, c), hence these
        // four entries.
        EXPECT_EQ(out.modelMatrix[1][1], c) << angle;
        EXPECT_EQ(out.modelMatrix[2][2], c) << angle;
        EXPECT_EQ(out.modelMatrix[1][2], s) << angle;
        EXPECT_EQ(out.modelMatrix[2][1], -s) << angle;
    }
    EXPECT_EQ(checked, 20);
}

} // namespace
