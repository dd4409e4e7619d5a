#pragma once
// Records the lighting shaders read as std140 uniform-block array elements, and the per-instance
// record of the instanced fields. The CPU layout is the GPU layout, byte for byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace bl {

struct Light {
    glm::vec4 ambient{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 specular{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec3 position{0.0f, 0.0f, 0.0f};
    float intensity = 1.0f;
    float radius = 1.0f;
    float volume = 10.0f;
    uint32_t mode = 0;
    uint32_t pad1 = 0;

    const glm::vec3* getPosition() const { return &position; }
    glm::vec3* getPosition() { return &position; }
    float getRadius() const { return radius; }
    float getVolume() const { return volume; }
    void setAmbient(const glm::vec4& c) { ambient = c; }
    void setDiffuse(const glm::vec4& c) { diffuse = c; }
    void setSpecular(const glm::vec4& c) { specular = c; }
    void setPosition(const glm::vec3& p) { position = p; }
    void setIntensity(float v) { intensity = v; }
    void setRadius(float v) { radius = v; }
    void setVolume(float v) { volume = v; }
};

struct Material {
    glm::vec4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    glm::vec4 diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    glm::vec4 emissive{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;
    uint32_t pad0 = 0, pad1 = 0, pad2 = 0;
};

static_assert(sizeof(Light) == 80, "Light is one 80-byte std140 array element");
static_assert(offsetof(Light, ambient) == 0 && offsetof(Light, diffuse) == 16 &&
              offsetof(Light, specular) == 32);
static_assert(offsetof(Light, position) == 48 && offsetof(Light, intensity) == 60);
static_assert(offsetof(Light, radius) == 64 && offsetof(Light, volume) == 68 && offsetof(Light, mode) == 72 &&
              offsetof(Light, pad1) == 76);
static_assert(sizeof(Material) == 80, "Material is one 80-byte std140 array element");
static_assert(offsetof(Material, emissive) == 32 && offsetof(Material, specular) == 48 &&
              offsetof(Material, shininess) == 64);

// The inert light 0, `numLights` orbiting lights, the keyframe light last.
std::vector<Light> makeDefaultLights(int numLights);
std::vector<Material> makeDefaultMaterials();

// Moves the orbiting lights 1 .. numLights-1 on the wall clock t0 (seconds).
void orbitLights(std::vector<Light>& lights, int numLights, float t0);

struct InstanceMatrices {
    glm::mat4 modelMatrix{1.0f};
    glm::mat3 normalMatrix{1.0f};
};
static_assert(sizeof(InstanceMatrices) == 100, "the per-instance vertex record is 100 bytes");
static_assert(offsetof(InstanceMatrices, normalMatrix) == 64);

} // namespace bl
