/*
 * Checks the kit::geom mesh sources, BufferLayout and CameraPersp on the CPU. It covers vertex and
 * index counts, winding against normals, sizes and texture coordinates, and attribute lookup. It
 * also compares projection and view matrices with glm's own functions within a tolerance that
 * grows with the value.
 */
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "kit/geom/Camera.h"
#include "kit/geom/Geom.h"

namespace {
using namespace kit;

TEST(GeomSphere, VertexCountsFollowSegmentsAndRings) {
    // The counts fit (s + 1) × (s / 2 + 1): 12 gives 13 × 7 = 91 and 4 gives 5 × 3 = 15.
    for (auto [s, count] : {std::pair{12, 91}, {16, 153}, {64, 2145}, {4, 15}}) {
        geom::Sphere sphere = geom::Sphere().subdivisions(s);
        const geom::MeshData m = sphere.build();
        EXPECT_EQ(sphere.getNumVertices(), size_t(count)) << s;
        EXPECT_EQ(m.positions.size(), size_t(count)) << s;
        EXPECT_EQ(m.normals.size(), m.positions.size());
        EXPECT_EQ(m.texCoords.size(), m.positions.size());
        EXPECT_EQ(m.indices.size(), sphere.getNumIndices());
        for (uint32_t i : m.indices)
            ASSERT_LT(i, m.positions.size());
    }
}

// Every triangle that is not degenerate faces away from the centre (counter-clockwise from outside).
void expectOutwardWinding(const geom::MeshData& m, const char* name) {
    int faces = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                        c = m.positions[m.indices[t + 2]];
        const glm::vec3 n = glm::cross(b - a, c - a);
        // Collapsed triangles, such as those meeting at a sphere pole, have no direction and are
        // skipped.
        if (glm::length(n) < 1e-6f)
            continue;
        ++faces;
        // The winding's face normal must agree with the centroid's direction and with the stored
        // normal of the triangle's first vertex.
        EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f), 0.0f) << name << " triangle " << t / 3;
        EXPECT_GT(glm::dot(n, m.normals[m.indices[t]]), 0.0f) << name << " normal of triangle " << t / 3;
    }
    // Stops a mesh whose triangles were all skipped from passing unchecked.
    EXPECT_GT(faces, 0) << name;
}

TEST(GeomSources, TrianglesFaceOutwardsAndMatchTheirNormals) {
    expectOutwardWinding(geom::Sphere().radius(2.0f).subdivisions(16).build(), "sphere");
    expectOutwardWinding(geom::Cube().size(2, 2, 2).build(), "cube");
}

TEST(GeomSources, SizesRadiusAndTheUnitRectangle) {
    const geom::MeshData cube = geom::Cube().size(glm::vec3(5.0f)).build();
    // Four vertices and two triangles per face: 6 × 4 = 24 and 6 × 2 × 3 = 36.
    EXPECT_EQ(cube.positions.size(), 24u);
    EXPECT_EQ(cube.indices.size(), 36u);
    for (const glm::vec3& p : cube.positions)
        EXPECT_EQ(glm::abs(p), glm::vec3(2.5f));
    for (const glm::vec3& p : geom::Sphere().radius(2.0f).subdivisions(12).build().positions)
        EXPECT_NEAR(glm::length(p), 2.0f, 1e-5f);
    // With zero radius every vertex sits at the origin, yet the normals stay unit length, so they
    // are not normalised positions.
    const geom::MeshData zero = geom::Sphere().radius(0.0f).subdivisions(12).build();
    for (size_t i = 0; i < zero.positions.size(); ++i) {
        EXPECT_EQ(zero.positions[i], glm::vec3(0.0f));
        EXPECT_NEAR(glm::length(zero.normals[i]), 1.0f, 1e-5f);
    }
    const geom::MeshData rect = geom::Rect().build();
    ASSERT_EQ(rect.positions.size(), 4u);
    // Corner (-0.5, -0.5) maps to texture (0, 1), and (0.5, 0.5) maps to (1, 0).
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(glm::abs(glm::vec2(rect.positions[i])), glm::vec2(0.5f));
        EXPECT_EQ(rect.normals[i], glm::vec3(0, 0, 1));
        // The top edge (y = -0.5 under window matrices) samples t = 1.
        EXPECT_EQ(rect.texCoords[i], glm::vec2(rect.positions[i].x + 0.5f, 0.5f - rect.positions[i].y));
    }
}

TEST(GeomBufferLayout, KeepsAppendOrderAndFindsAttributes) {
    geom::BufferLayout layout;
    // append returns the layout so calls chain; find gives the entry or nullptr when the attribute
    // is absent.
    layout.append(geom::Attrib::CUSTOM_0, 16, 100, 0, 1).append(geom::Attrib::CUSTOM_1, 9, 100, 64, 1);
    ASSERT_EQ(layout.getAttribs().size(), 2u);
    ASSERT_NE(layout.find(geom::Attrib::CUSTOM_1), nullptr);
    EXPECT_EQ(layout.find(geom::Attrib::CUSTOM_1)->offset, 64u);
    EXPECT_EQ(layout.find(geom::Attrib::POSITION), nullptr);
}

// Tolerance is relative for entries larger than 1 and absolute 1e-5 below that, so large
// projection terms still compare.
void expectNear(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], 1e-5f * std::max(1.0f, std::abs(b[c][r]))) << c << "," << r;
}

TEST(CameraPersp, PerspectiveFromConstructorAndSetters) {
    CameraPersp cam(1920, 1080, 60.0f, 0.01f, 4000.0f);
    EXPECT_FLOAT_EQ(cam.getAspectRatio(), 1920.0f / 1080.0f);
    // The field of view is given in degrees, while glm::perspective takes radians.
    expectNear(cam.getProjectionMatrix(),
               glm::perspective(glm::radians(60.0f), 1920.0f / 1080.0f, 0.01f, 4000.0f));
    cam.setFov(70.0f);
    cam.setAspectRatio(2.0f);
    expectNear(cam.getProjectionMatrix(), glm::perspective(glm::radians(70.0f), 2.0f, 0.01f, 4000.0f));
    // Passing the current clips back keeps them unchanged while the fov and aspect change.
    cam.setPerspective(120.0f, 1.0f, cam.getNearClip(), cam.getFarClip());
    EXPECT_FLOAT_EQ(cam.getNearClip(), 0.01f);
    EXPECT_FLOAT_EQ(cam.getFarClip(), 4000.0f);
    EXPECT_FLOAT_EQ(cam.getFov(), 120.0f);
}

TEST(CameraPersp, LookAtMatchesTheUsualViewMatrix) {
    CameraPersp cam;
    cam.lookAt({0, 0.5f, 7}, {0, 4.7f, 0});
    EXPECT_EQ(cam.getEyePoint(), glm::vec3(0, 0.5f, 7));
    // lookAt must match glm::lookAt with +y as the up vector.
    const glm::mat4 expected = glm::lookAt(glm::vec3(0, 0.5f, 7), glm::vec3(0, 4.7f, 0), glm::vec3(0, 1, 0));
    expectNear(cam.getViewMatrix(), expected);
    expectNear(cam.getInverseViewMatrix() * cam.getViewMatrix(), glm::mat4(1.0f));
}

// The shadow camera looks straight down; the view must stay finite and put the target ahead.
TEST(CameraPersp, LookingStraightDownAndMovingTheEyeKeepsTheDirection) {
    CameraPersp cam;
    // Looking straight down puts the view direction along -y, parallel to the usual up vector, yet
    // the matrix must stay finite with the target 7 units ahead.
    cam.lookAt({0, 7, 0}, {0, 0, 0});
    const glm::vec4 target = cam.getViewMatrix() * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
    EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, -7.0f, 1e-5f);
    const glm::vec4 east = cam.getViewMatrix() * glm::vec4(1, 0, 0, 1);
    EXPECT_NEAR(east.x, 1.0f, 1e-5f); // world +x stays the image's right
    // Moving the eye keeps the view direction straight down rather than aiming at the old target;
    // the point below the new eye lies 10 units ahead.
    cam.setEyePoint({2, 10, -1});
    EXPECT_NEAR(glm::distance(cam.getViewDirection(), glm::vec3(0, -1, 0)), 0.0f, 1e-5f);
    const glm::vec4 below = cam.getViewMatrix() * glm::vec4(2, 0, -1, 1);
    EXPECT_NEAR(below.z, -10.0f, 1e-5f);
}

} // namespace
