#pragma once
// Builds the scene programs from the embedded texts with the kit, as the renderer does, and draws them into a
// float target the way the Color pass does: a full-screen rectangle, the scene inputs and texture units 0
// to 7.
#include <array>
#include <map>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/GlslProg.h"

namespace bltest {

// The scene inputs of one draw; the defaults are those of the first default keyframe.
struct SceneInputs {
    float time = 0.0f;
    glm::vec3 posCamera{0, 0, 8};
    glm::vec3 targetCamera{0, 0, 0};
    glm::vec3 posLight{8, 4, -8};
    glm::vec3 colora{0.99f, 0.98f, 0.95f};
    glm::vec3 colorb{0.99f, 0.98f, 0.95f};
    glm::vec3 colorc{0.99f, 0.98f, 0.95f};
    float boxSize = 1.0f;
    float boxEdge = 0.0f;
    float cloudParam = 0.0f;
    float amp = 0.0f;
    float amp2 = 0.0f;
    float cubeRot = 0.0f;
    float tree = 0.5f;
    glm::vec3 cubePos{0, 0, 0};
    glm::vec3 scale{1, 1, 1};
    glm::vec3 offset{0, 0, 0};
    float nearPlane = 0.01f; // the main camera's planes give "uProjectionParams"
    float farPlane = 4000.0f;
};

// An RGBA float picture read back from a target, rows bottom to top.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgba;
    glm::vec4 at(int x, int y) const {
        const float* p = &rgba[size_t(y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

class SceneHarness {
  public:
    SceneHarness(int width, int height);
    ~SceneHarness();

    // Program of scene index i (0..14), built on first use; 0 with the log in buildLog(i).
    GLuint program(int index);
    const std::string& buildLog(int index) { return mLogs[index]; }

    // 2D textures made by the test; the harness deletes them.
    GLuint makeTexture(int w, int h, const std::vector<float>& rgba, GLenum wrap = GL_REPEAT);
    GLuint makeDepthTexture(int w, int h, const std::vector<float>& depth);

    // Draws scene `index` with `units[i]` bound on unit i (0 leaves the unit empty).
    Picture render(int index, const SceneInputs& in, const std::array<GLuint, 8>& units);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // A float texture holding `pic`, to feed one scene's output to another as a channel.
    GLuint snapshot(const Picture& pic);

  private:
    int mWidth, mHeight;
    GLuint mFbo = 0, mColor = 0, mVao = 0, mVbo = 0;
    std::map<int, kit::gl::GlslProgRef> mPrograms;
    std::map<int, std::string> mLogs;
    std::vector<GLuint> mTextures;
};

void writePng(const std::string& path, const Picture& pic);

} // namespace bltest
