#pragma once
// Placement of the instanced cube field: one record per instance, recomputed every frame.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "src/GpuRecords.h"

namespace bl {

struct CubeFieldObject {
    int model = 0;
    glm::vec3 pos{0.0f};
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f}; // read as an angle (w) about an axis (x, y, z)
    glm::vec3 scale{0.0f};
};

// Writes the records of the field's motion pattern for time t (seconds) into out, at most
// capacity of them; returns the number of instances to draw. instanceCount sets the phase step.
int computeCubeField(const CubeFieldObject& object, float t, int instanceCount, const glm::mat4& view,
                     InstanceMatrices* out, int capacity);

} // namespace bl
