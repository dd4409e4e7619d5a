/*
 * Keeps an eye point and a camera-to-world rotation and turns them into view matrices; CameraPersp
 * adds a vertical field of view and aspect ratio for a perspective projection built on demand.
 */
#include "kit/geom/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace kit {

void Camera::lookAt(const glm::vec3& eye, const glm::vec3& target) {
    lookAt(eye, target, {0, 1, 0});
}

// Builds an orthonormal basis: eye (0,0,5) aiming at the origin gives forward (0,0,-1), right
// (1,0,0) and up (0,1,0), the identity rotation. When forward is parallel to worldUp, right is the
// world x axis with its forward part removed.
void Camera::lookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& worldUp) {
    mEye = eye;
    const glm::vec3 delta = target - eye;
    if (glm::dot(delta, delta) <= 0.0f)
        return; // no direction: keep the orientation
    const glm::vec3 forward = glm::normalize(delta);
    glm::vec3 right = glm::cross(forward, worldUp);
    if (glm::dot(right, right) < 1e-12f) {
        // Looking along the up axis: keep the world's x axis as the image's right.
        right = glm::vec3(1, 0, 0) - forward * glm::dot(forward, glm::vec3(1, 0, 0));
    }
    right = glm::normalize(right);
    const glm::vec3 up = glm::cross(right, forward);
    // Columns: camera x, y, z (z points backwards) in world space.
    mOrientation = glm::quat_cast(glm::mat3(right, up, -forward));
}

glm::vec3 Camera::getViewDirection() const {
    return mOrientation * glm::vec3(0, 0, -1);
}

glm::mat4 Camera::getViewMatrix() const {
    // The inverse of a rotation plus translation: the transposed rotation, and a translation of
    // minus that rotation applied to the eye.
    const glm::mat3 r = glm::mat3_cast(glm::conjugate(mOrientation));
    glm::mat4 view(r);
    view[3] = glm::vec4(-(r * mEye), 1.0f);
    return view;
}

glm::mat4 Camera::getInverseViewMatrix() const {
    glm::mat4 m(glm::mat3_cast(mOrientation));
    m[3] = glm::vec4(mEye, 1.0f);
    return m;
}

CameraPersp::CameraPersp(int pixelWidth, int pixelHeight, float fovDegrees, float nearPlane, float farPlane) {
    setPerspective(fovDegrees, float(pixelWidth) / float(pixelHeight), nearPlane, farPlane);
}

void CameraPersp::setPerspective(float verticalFovDegrees, float aspectRatio, float nearPlane,
                                 float farPlane) {
    mFov = verticalFovDegrees;
    mAspect = aspectRatio;
    mNear = nearPlane;
    mFar = farPlane;
}

// Recomputed on every call from the stored fields.
glm::mat4 CameraPersp::getProjectionMatrix() const {
    return glm::perspective(glm::radians(mFov), mAspect, mNear, mFar);
}

} // namespace kit
