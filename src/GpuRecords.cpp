/*
 * Builds the default lights and materials and moves lights along an orbit. makeDefaultLights
 * returns numLights + 2 lights: an inert one at index 0, the orbiting ones, and a last one with
 * volume 20. orbitLights repositions only indices 1 to numLights - 1, keeping the count of lights
 * within the vector.
 */
#include "src/GpuRecords.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

namespace bl {

std::vector<Light> makeDefaultLights(int numLights) {
    std::vector<Light> lights;
    Light inert;
    inert.diffuse = {0.9f, 0.0f, 0.0f, 1.0f};
    inert.intensity = 0.0f;
    inert.radius = 0.4f;
    inert.volume = 0.0f;
    lights.push_back(inert);
    for (int i = 0; i < numLights; ++i) {
        Light orbiting;
        orbiting.diffuse = {1.9f, 1.9f, 1.9f, 1.0f};
        orbiting.intensity = 0.9f;
        orbiting.radius = 0.2f;
        orbiting.volume = 1.0f;
        lights.push_back(orbiting);
    }
    Light keyframe;
    keyframe.diffuse = {0.7f, 0.8f, 0.95f, 1.0f};
    keyframe.intensity = 0.5f;
    keyframe.radius = 0.4f;
    keyframe.volume = 20.0f;
    lights.push_back(keyframe);
    return lights;
}

std::vector<Material> makeDefaultMaterials() {
    std::vector<Material> m(4);
    m[0].ambient = {1, 1, 1, 1};
    m[0].diffuse = {1, 1, 1, 1};
    m[0].specular = {1, 1, 1, 1};
    m[0].shininess = 200;
    m[1].ambient = {0.1f, 0.1f, 0.2f, 1};
    m[1].diffuse = {1, 1, 1, 1};
    m[1].specular = {0.1f, 0.1f, 0.2f, 1};
    m[1].shininess = 20;
    m[2].ambient = {0, 0, 0, 1};
    m[2].diffuse = {1, 1, 1, 1};
    m[2].emissive = {1, 1, 1, 1};
    m[2].specular = {0, 0, 0, 1};
    m[2].shininess = 100;
    m[3].ambient = {0.2f, 0.2f, 0.2f, 1};
    m[3].diffuse = {1, 1, 1, 1};
    m[3].specular = {1, 1, 1, 1};
    m[3].shininess = 20;
    return m;
}

void orbitLights(std::vector<Light>& lights, int numLights, float t0) {
    if (numLights <= 1)
        return;
    const float step = glm::two_pi<float>() / float(numLights);
    float angle = t0;
    for (int i = 1; i <= numLights - 1 && i < int(lights.size()); ++i) {
        // With numLights = 4 the step is a quarter turn; at t0 = 0 the first light sits at (-3.5,
        // 0.1, 0) on a circle centred at x = -7 with radius 3.5.
        const float x = (std::cos(angle) - 2.0f) * 3.5f;
        const float z = std::sin(angle) * 3.5f;
        float y = 2.0f * std::sin(glm::pi<float>() * t0 + angle) + 0.1f;
        // Heights below 0.1 are mirrored about 0.1: y = -0.5 becomes 0.7.
        if (y < 0.1f)
            y = y + 2.0f * (0.1f - y);
        lights[size_t(i)].position = {x, y, z};
        angle += step;
    }
}

} // namespace bl
