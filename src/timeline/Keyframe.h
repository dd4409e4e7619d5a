#pragma once
// One keyframe of the show's timeline and the blend between two of them.
#include <array>
#include <cstdint>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "kit/Color.h"

namespace bl {

// glm's quaternion constructor takes w first; its storage (and ours) is x, y, z, w.
inline glm::quat quatXYZW(float x, float y, float z, float w) {
    glm::quat q;
    q.x = x;
    q.y = y;
    q.z = z;
    q.w = w;
    return q;
}

struct SceneObjectKey {
    // What sort of object this is; the value is kept as a 32-bit integer and may hold any
    // number a timeline file gives it.
    enum class Kind : std::int32_t {
        None = 0,
        CubeField = 1,    // instanced cube field
        Character = 2,    // FBX character, model 1 to 3
        SpinningCube = 3, // spinning cube
        RoomMesh = 4,     // room mesh, model 1 to 5
        SceneShader = 5,  // carrier of the scene-shader controls, drawn as nothing
    };

    std::string name;
    Kind kind = Kind::None;
    int model = 0;
    glm::vec3 pos{0.0f};
    glm::quat rot = quatXYZW(0.0f, 0.0f, 0.0f, 1.0f);
    glm::vec3 scale{0.0f};
    int texture = 0;
    float texScale = 0.0f;
    kit::Color color{};
    float animSpeed = 0.0f;
    float animOffset = 0.0f; // milliseconds
};

struct dataGUI {
    static constexpr int kObjectCount = 10;
    // Only these first entries are edited, blended, stored and drawn; the rest ride along.
    static constexpr int kUsedObjectCount = 4;

    int reserved = 0;
    float startTime = 0.0f; // seconds of music time
    float duration = 0.0f;
    glm::vec3 camPos{0.0f};
    glm::vec3 camTarget{0.0f};
    glm::quat camRot = quatXYZW(0.0f, 0.0f, 0.0f, 1.0f);
    bool mainLight = false;
    glm::vec3 lightPos{0.0f};
    float lightRadius = 0.0f;
    float lightIntens = 0.0f;
    float lightVolume = 0.0f;
    glm::quat lightRot = quatXYZW(0.0f, 0.0f, 0.0f, 1.0f);
    kit::Color lightColorAmbi{};
    kit::Color lightColorDiff{};
    kit::Color lightColorSpec{};
    std::array<SceneObjectKey, kObjectCount> objects{};
    int type = 0;
    int type2 = 0;
    float cubeSize = 0.0f;
    float cubeEdge = 0.0f;
    float cloudParam = 0.0f;
    float amp = 0.0f;
    float amp2 = 0.0f;
    glm::vec3 cubePos{0.0f};
    float cubeRot = 0.0f;
    float tree = 0.0f;
    glm::vec3 texScale{0.0f};
    glm::vec3 texOffset{0.0f};
    int texture = 0;
    int bump = 0;
    float bloomAttenuation = 0.0f;
    float globalFade = 0.0f;
    glm::vec3 scaleRoom{0.0f};
};

// The keyframe t of the way from a to b (t is not clamped). Positions, scales, colours of the
// light and the scalar look parameters blend linearly; quaternions blend component-wise and are
// left unnormalised; everything else, and objects 4 to 9, comes from a.
dataGUI interpolateKeyframes(const dataGUI& a, const dataGUI& b, float t);

} // namespace bl
