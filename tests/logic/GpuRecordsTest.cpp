/*
 * Checks the default light and material lists that bl::makeDefaultLights and
 * bl::makeDefaultMaterials build, and where a Light's and a Material's fields sit in memory for
 * the shaders' std140 blocks. It then runs bl::orbitLights at several start times and compares
 * each light's position with the orbit formula. Lights outside the orbiting range must keep the
 * positions they had before the call.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "src/GpuRecords.h"

namespace {

TEST(GpuRecords, DefaultListsHoldTheInertOrbitingAndKeyframeLights) {
    auto lights = bl::makeDefaultLights(1);
    ASSERT_EQ(lights.size(), 3u);
    // Three lights taking 240 bytes makes each record 80 bytes, the stride a std140 array of them
    // has in the shader block.
    EXPECT_EQ(lights.size() * sizeof(bl::Light), 240u);
    EXPECT_EQ(lights[0].intensity, 0.0f);
    EXPECT_EQ(lights[0].volume, 0.0f);
    EXPECT_EQ(lights[1].diffuse, glm::vec4(1.9f, 1.9f, 1.9f, 1.0f));
    EXPECT_EQ(lights[2].volume, 20.0f);
    // One light gave a list of 3 and three lights give 5, so in both calls the list holds two more
    // records than the argument.
    EXPECT_EQ(bl::makeDefaultLights(3).size(), 5u);
    auto materials = bl::makeDefaultMaterials();
    ASSERT_EQ(materials.size() * sizeof(bl::Material), 320u);
    EXPECT_EQ(materials[2].emissive, glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(materials[0].shininess, 200.0f);
}

TEST(GpuRecords, Std140BytesSitWhereTheShadersReadThem) {
    bl::Light l;
    l.position = {1, 2, 3};
    l.intensity = 0.75f;
    unsigned char bytes[80];
    // Copies the record's raw bytes: position.x has to sit at byte 48 and intensity at byte 60,
    // right after the 12 bytes of the vec3 position.
    std::memcpy(bytes, &l, 80);
    float v;
    std::memcpy(&v, bytes + 48, 4);
    EXPECT_EQ(v, 1.0f);
    std::memcpy(&v, bytes + 60, 4);
    EXPECT_EQ(v, 0.75f);
    bl::Material m;
    m.shininess = 42;
    std::memcpy(bytes, &m, 80);
    std::memcpy(&v, bytes + 64, 4);
    EXPECT_EQ(v, 42.0f);
}

// Shows that only indices 1 through numLights - 1 move. With one light nothing moves. With three
// lights, lights 1 and 2 orbit, and light 0 and the two extra records stay where they were.
TEST(LightOrbit, OnlyLightsOneToNMinusOneMoveAndNeverDropBelowTheFloor) {
    struct Case {
        int numLights;
        float t0;
    };
    for (Case c : {Case{1, 3.0f}, Case{3, 0.0f}, Case{3, 1.7f}, Case{3, 12.25f}}) {
        auto lights = bl::makeDefaultLights(c.numLights);
        const auto before = lights;
        bl::orbitLights(lights, c.numLights, c.t0);
        for (size_t i = 0; i < lights.size(); ++i) {
            const bool moves = c.numLights > 1 && i >= 1 && int(i) <= c.numLights - 1;
            if (!moves) {
                EXPECT_EQ(lights[i].position, before[i].position) << "light " << i << " t0 " << c.t0;
                continue;
            }
            // Moving lights are spaced evenly round a circle of radius 3.5 centred on x = -7. With
            // numLights 3 and t0 0, light 1 has angle 0 and ends at x = -3.5, z = 0, y = 0.1 + |2
            // sin 0| = 0.1, the lowest height the formula allows.
            const float angle = c.t0 + float(i - 1) * 6.2831853f / float(c.numLights);
            EXPECT_NEAR(lights[i].position.x, (std::cos(angle) - 2.0f) * 3.5f, 1e-4f);
            EXPECT_NEAR(lights[i].position.z, std::sin(angle) * 3.5f, 1e-4f);
            EXPECT_NEAR(lights[i].position.y, 0.1f + std::fabs(2.0f * std::sin(3.14159265f * c.t0 + angle)),
                        1e-4f);
            EXPECT_GE(lights[i].position.y, 0.1f);
        }
    }
}

} // namespace
