/*
 * Computes a model matrix and a normal matrix for each instance of the instanced cube field from
 * the object's position, rotation and scale and the time. A base transform is built once per call.
 * Each instance then adds a pattern chosen by model: 1 and 2 move along sine and cosine curves,
 * and 3 lays cubes out in rows. Any other model leaves the base transform unchanged. Normal
 * matrices are taken from view times model, so they are in view space.
 */
#include "src/CubeField.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace bl {

namespace {

// The transcendental functions run in double precision on single-precision arguments.
float dcos(float x) {
    return float(std::cos(double(x)));
}
float dsin(float x) {
    return float(std::sin(double(x)));
}

glm::mat4 rotateAbout(const glm::mat4& m, float angle, const glm::vec3& axis) {
    // A zero axis has no direction to turn about: no rotation.
    if (glm::dot(axis, axis) == 0.0f)
        return m;
    const glm::vec3 a = glm::normalize(axis);
    const float c = dcos(angle), s = dsin(angle);
    const glm::vec3 k = (1.0f - c) * a;
    // This is the axis-angle rotation matrix in column-major order, the same one glm::rotate
    // builds.
    const glm::mat3 r(c + k.x * a.x, k.x * a.y + s * a.z, k.x * a.z - s * a.y, //
                      k.y * a.x - s * a.z, c + k.y * a.y, k.y * a.z + s * a.x, //
                      k.z * a.x + s * a.y, k.z * a.y - s * a.x, c + k.z * a.z);
    // This equals m * mat4(r): the first three columns are combined by r, and the translation
    // column m[3] is kept.
    return glm::mat4(m[0] * r[0][0] + m[1] * r[0][1] + m[2] * r[0][2],
                     m[0] * r[1][0] + m[1] * r[1][1] + m[2] * r[1][2],
                     m[0] * r[2][0] + m[1] * r[2][1] + m[2] * r[2][2], m[3]);
}

} // namespace

int computeCubeField(const CubeFieldObject& o, float t, int instanceCount, const glm::mat4& view,
                     InstanceMatrices* out, int capacity) {
    const int model = o.model;
    // Models 1 and 2000 instances pair up, other models get 8000; either count is then capped by
    // capacity.
    const int count = model == 1 ? 2000 : 8000;
    float amp = model == 1 ? 1.0f : 2.0f;
    // The phase step shrinks as instanceCount grows. For example, an instanceCount of 1000 gives
    // about 0.628 per instance, and a further hundredth of that for models other than 1.
    float step = 628.31854f / float(instanceCount);
    if (model != 1)
        step /= 100.0f;
    float T = 0.065f * t;
    float phase = 0.5f * (0.065f * t);
    float lift = 0.1f;
    float tilt = 0.0f;
    float row = 0.0f, col = 0.0f;

    glm::mat4 base = glm::scale(glm::mat4(1.0f), o.scale);
    base = rotateAbout(base, o.rot.w, glm::vec3(o.rot.x, o.rot.y, o.rot.z));
    base = glm::translate(base, o.pos);

    const int written = std::min(count, capacity);
    // With 8000 instances this gives 160 per row, so for model 3 a new row starts at i = 0, 160,
    // 320 and so on, and the first row is row 1.
    const int rowLength = count / 50;
    for (int i = 0; i < written; ++i) {
        glm::mat4 m = base;
        if (model == 1 || model == 2) {
            // These locals are reset on every call, so the model-1 adjustment happens once per
            // frame, before the first instance.
            if (model == 1 && i == 0) {
                lift *= 1.15f;
                phase += 100.0f;
                tilt += 0.1f;
                amp *= 0.999f;
            }
            const float fi = float(i);
            const glm::vec3 p(dcos(phase + T + fi) * amp - 0.5f, dsin(4.0f * T + tilt) * amp + 4.95f,
                              dsin(fi / 100.0f + T) * amp + lift);
            const float s = model == 1 ? dsin(phase + t) * 0.01f + 0.1f : dsin(phase + t) * 0.001f + 0.01f;
            m = rotateAbout(m, T / 10.0f + t / 10.0f, glm::vec3(0.5f));
            m = glm::translate(m, p);
            m = glm::scale(m, glm::vec3(s));
        } else if (model == 3) {
            if (i % rowLength == 0) {
                row += 1.0f;
                col = 0.0f;
            }
            col += 1.5f;
            m = glm::translate(m, glm::vec3(col - 0.5f, row, 0.0f));
        }
        out[i].modelMatrix = m;
        // The normal matrix is the inverse transpose of the upper 3x3 of view times model.
        out[i].normalMatrix = glm::inverseTranspose(glm::mat3(view * m));
        // T advances for each instance, so neighbouring instances sit at different phases of the
        // curves.
        T += step;
    }
    return written;
}

} // namespace bl
