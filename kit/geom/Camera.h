#pragma once
// Cameras: an eye point with an orientation (view matrix) and a projection.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace kit {

class Camera {
  public:
    virtual ~Camera() = default;

    // Aims from `eye` at `target` with +y as the world's up. Looking straight along the up axis
    // keeps +x as the image's right (so a camera looking down has -z as the image's up).
    void lookAt(const glm::vec3& eye, const glm::vec3& target);
    void lookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& worldUp);
    // Moves the eye and keeps the view direction.
    void setEyePoint(const glm::vec3& eye) { mEye = eye; }
    const glm::vec3& getEyePoint() const { return mEye; }
    glm::vec3 getViewDirection() const;
    const glm::quat& getOrientation() const { return mOrientation; }

    float getNearClip() const { return mNear; }
    float getFarClip() const { return mFar; }
    void setNearClip(float n) { mNear = n; }
    void setFarClip(float f) { mFar = f; }

    glm::mat4 getViewMatrix() const;
    glm::mat4 getInverseViewMatrix() const;
    virtual glm::mat4 getProjectionMatrix() const = 0;

  protected:
    glm::vec3 mEye{0.0f};
    glm::quat mOrientation{1.0f, 0.0f, 0.0f, 0.0f}; // camera space to world space; looks down -z
    float mNear = 0.1f;
    float mFar = 1000.0f;
};

class CameraPersp : public Camera {
  public:
    // 4:3, 35 degrees, near 0.1, far 1000, at the origin looking down -z.
    CameraPersp() = default;
    // Aspect ratio width / height; vertical field of view in degrees.
    CameraPersp(int pixelWidth, int pixelHeight, float fovDegrees, float nearPlane, float farPlane);

    void setPerspective(float verticalFovDegrees, float aspectRatio, float nearPlane, float farPlane);
    void setAspectRatio(float aspectRatio) { mAspect = aspectRatio; }
    void setFov(float verticalFovDegrees) { mFov = verticalFovDegrees; }
    float getAspectRatio() const { return mAspect; }
    float getFov() const { return mFov; }

    glm::mat4 getProjectionMatrix() const override;

  private:
    float mFov = 35.0f;
    float mAspect = 4.0f / 3.0f;
};

} // namespace kit
