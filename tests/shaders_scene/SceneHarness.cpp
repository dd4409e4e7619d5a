/*
 * Renders scene fragment texts into a float offscreen target and reads them back as pictures.
 * program builds each scene once and caches it; a failed build is cached as null with the
 * exception text in mLogs, so it is not retried. render binds the target and sets the uniforms
 * shared by every scene, binds eight texture units, draws the rectangle, then reads back and
 * unbinds. The make and snapshot calls create input textures that the harness deletes on
 * destruction, and writePng turns a picture into an 8-bit PNG.
 */
#include "tests/shaders_scene/SceneHarness.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "kit/gl/GlslProg.h"
#include "kit/resources/Resources.h"
#include "resources/ResourceIds.h"

namespace bltest {
namespace {} // namespace

// The colour target is RGBA32F so values outside 0..1, and non-finite ones, survive readback. An
// incomplete frame buffer throws before the rectangle is set up.
SceneHarness::SceneHarness(int width, int height) : mWidth(width), mHeight(height) {
    glGenTextures(1, &mColor);
    glBindTexture(GL_TEXTURE_2D, mColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &mFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, mFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColor, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("scene target incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // The unit rectangle (-0.5 .. 0.5) with texture coordinates 0 .. 1 from the bottom left.
    const float quad[] = {-0.5f, -0.5f, 0, 0, 0.5f, -0.5f, 1, 0, -0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 1, 1};
    // Interleaved vertices, 16 bytes each: two position floats for location 0, then two texture
    // floats at offset 8 for location 1.
    glGenVertexArrays(1, &mVao);
    glBindVertexArray(mVao);
    glGenBuffers(1, &mVbo);
    glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glVertexAttrib4f(0, 0, 0, 0, 1);
    glBindVertexArray(0);
}

SceneHarness::~SceneHarness() {
    // Every texture handed out by makeTexture, makeDepthTexture or snapshot is deleted here, so
    // those handles must not outlive the harness.
    glDeleteTextures(GLsizei(mTextures.size()), mTextures.data());
    glDeleteTextures(1, &mColor);
    glDeleteFramebuffers(1, &mFbo);
    glDeleteBuffers(1, &mVbo);
    glDeleteVertexArrays(1, &mVao);
}

// A cached null program returns 0 at once; render then reports the log kept from the first
// attempt.
GLuint SceneHarness::program(int index) {
    auto it = mPrograms.find(index);
    if (it != mPrograms.end())
        return it->second ? it->second->getHandle() : 0;
    // As the renderer builds them: the full-screen vertex text with "TEX_COORD", version 330.
    kit::gl::GlslProg::Format format;
    format.version(330)
        .vertex(kit::app::loadResource("assets/pass_through.vert", bl::res::kPassThroughVert, "FRAG"))
        .fragment(kit::app::loadResource("", bl::res::kScenes[size_t(index)].id, "FRAG"))
        .define("TEX_COORD")
        .label("scene " + std::to_string(index));
    try {
        mPrograms[index] = kit::gl::GlslProg::create(format);
    } catch (const kit::gl::GlslProgExc& e) {
        mPrograms[index] = nullptr;
        mLogs[index] = e.what();
        return 0;
    }
    return mPrograms[index]->getHandle();
}

GLuint SceneHarness::makeTexture(int w, int h, const std::vector<float>& rgba, GLenum wrap) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Float input into RGBA8 storage is clamped to 0..1 by GL. rgba must hold w*h*4 floats.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
    mTextures.push_back(t);
    return t;
}

GLuint SceneHarness::makeDepthTexture(int w, int h, const std::vector<float>& depth) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // depth must hold w*h floats, stored as 32-bit depth with nearest sampling.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 depth.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    mTextures.push_back(t);
    return t;
}

GLuint SceneHarness::snapshot(const Picture& pic) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Unlike makeTexture, the picture's float values are kept unclamped, so a rendered picture can
    // be bound as an input unit of a later render.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, pic.width, pic.height, 0, GL_RGBA, GL_FLOAT, pic.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    mTextures.push_back(t);
    return t;
}

// units[i] is bound to iChannel i; a 0 leaves that unit empty.
Picture SceneHarness::render(int index, const SceneInputs& in, const std::array<GLuint, 8>& units) {
    GLuint prog = program(index);
    if (!prog)
        throw std::runtime_error("scene " + std::to_string(index) + " did not build: " + mLogs[index]);
    glBindFramebuffer(GL_FRAMEBUFFER, mFbo);
    glViewport(0, 0, mWidth, mHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // Pixels the draw leaves unwritten read back as (0.3, 0.2, 0.1, 0.5).
    glClearColor(0.3f, 0.2f, 0.1f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(prog);

    // Names a scene lacks give location -1, which glUniform calls ignore, so every scene can
    // receive the same full set.
    auto loc = [&](const char* n) { return glGetUniformLocation(prog, n); };
    auto v3 = [&](const char* n, const glm::vec3& v) { glUniform3f(loc(n), v.x, v.y, v.z); };
    // The rectangle scaled by 2 covers clip space.
    const float mvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(loc("ciModelViewProjection"), 1, GL_FALSE, mvp);
    glUniform1f(loc("iGlobalTime"), in.time);
    glUniform3f(loc("iResolution"), float(mWidth), float(mHeight), 1.0f);
    for (int i = 0; i < 8; ++i) {
        std::string n = "iChannel" + std::to_string(i);
        glUniform1i(loc(n.c_str()), i);
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, units[size_t(i)]);
    }
    const float n = in.nearPlane, f = in.farPlane;
    // For near 0.1 and far 100 this sends (100 / 99.9, -10 / 99.9), about (1.001, -0.1001).
    glUniform2f(loc("uProjectionParams"), f / (f - n), -f * n / (f - n));
    v3("posCamera", in.posCamera);
    v3("targetCamera", in.targetCamera);
    v3("posLight", in.posLight);
    glUniform1f(loc("BOX_SIZE"), in.boxSize);
    glUniform1f(loc("BOX_EDGE"), in.boxEdge);
    glUniform1f(loc("iCloudParam"), in.cloudParam);
    glUniform1f(loc("iAmp"), in.amp);
    glUniform1f(loc("iAmp2"), in.amp2);
    glUniform1f(loc("iCubeRot"), in.cubeRot);
    glUniform1f(loc("iTree"), in.tree);
    v3("iCubePos", in.cubePos);
    v3("scale", in.scale);
    v3("offset", in.offset);
    v3("colora", in.colora);
    v3("colorb", in.colorb);
    v3("colorc", in.colorc);

    glBindVertexArray(mVao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);

    Picture pic;
    pic.width = mWidth;
    pic.height = mHeight;
    // Rows come back bottom first, as glReadPixels returns them, four floats per pixel.
    pic.rgba.resize(size_t(mWidth * mHeight * 4));
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_FLOAT, pic.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Units 0..7 and the program are unbound so later draws do not pick up this scene's inputs;
    // unit 0 is left active.
    for (int i = 0; i < 8; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    return pic;
}

void writePng(const std::string& path, const Picture& pic) {
    std::vector<unsigned char> px(size_t(pic.width * pic.height * 3));
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            // PNG rows run top first, so output row y reads picture row height - 1 - y. Alpha is
            // dropped.
            glm::vec4 c = pic.at(x, pic.height - 1 - y);
            for (int k = 0; k < 3; ++k) {
                // Non-finite channels are written as 255 so they show up white. Others are clamped
                // and rounded: 0.5 gives lround(127.5) = 128.
                float v = std::isfinite(c[k]) ? std::clamp(c[k], 0.0f, 1.0f) : 1.0f;
                px[size_t(y * pic.width + x) * 3 + size_t(k)] =
                    static_cast<unsigned char>(std::lround(v * 255.0f));
            }
        }
    stbi_write_png(path.c_str(), pic.width, pic.height, 3, px.data(), pic.width * 3);
}

} // namespace bltest
