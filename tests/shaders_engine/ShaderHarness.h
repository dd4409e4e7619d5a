#pragma once
// A small GL harness for the engine shader texts: reads a text from the resource table, builds
// it with the kit's program builder (version 330 and the defines, as the renderer does), and
// gives raw render targets, textures and meshes to draw with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/GlslProg.h"

namespace shadertest {

using Defines = std::vector<std::pair<std::string, std::string>>;

// The engine text bound to FRAG `id`.
std::string engineText(int id);

// The declaration of `text` that begins with `head`, through its closing brace and a directly
// following ';' (a function, a struct or a uniform block). Empty when `head` is absent.
std::string extractBlock(const std::string& text, const std::string& head);

// Attribute locations the kit's program builder fixes before linking.
enum Location : GLuint { kPosition = 0, kTexCoord0 = 1, kNormal = 2, kColor = 3 };

class Program {
  public:
    // Never throws: a failed build leaves ok() false and the kit's exception text in log().
    Program(const std::string& vertexText, const std::string& fragmentText, const Defines& defines);

    bool ok() const { return mHandle != 0; }
    const std::string& log() const { return mLog; }
    GLuint handle() const { return mHandle; }
    void use() const { glUseProgram(mHandle); }

    bool hasUniform(const std::string& name) const;
    bool hasBlock(const std::string& name) const;
    GLint attrib(const std::string& name) const;
    // Each setter binds the program; a name the program lacks is ignored, as the kit's setters are.
    void set(const std::string& name, int v) const;
    void set(const std::string& name, float v) const;
    void set(const std::string& name, const glm::vec2& v) const;
    void set(const std::string& name, const glm::vec3& v) const;
    void set(const std::string& name, const glm::vec4& v) const;
    void set(const std::string& name, const glm::ivec2& v) const;
    void set(const std::string& name, const glm::mat3& v) const;
    void set(const std::string& name, const glm::mat4& v) const;
    void set(const std::string& name, const std::vector<glm::vec3>& v) const;
    void bindBlock(const std::string& name, GLuint binding) const;

  private:
    GLint location(const std::string& name) const;
    kit::gl::GlslProgRef mProgram;
    GLuint mHandle = 0;
    std::string mLog;
};

class Texture {
  public:
    // A 2D texture with the given storage; `data` may be null.
    Texture(int width, int height, GLenum internalFormat, GLenum format, GLenum type, const void* data,
            GLenum filter = GL_NEAREST, GLenum wrap = GL_CLAMP_TO_EDGE);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    GLuint handle() const { return mHandle; }
    void bind(GLuint unit) const;
    // Both leave the binding of the active unit as it was.
    void parameter(GLenum name, GLint value) const;
    void generateMipmap() const;

  private:
    GLuint mHandle = 0;
};

struct Attachment {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

class Target {
  public:
    Target(int width, int height, const std::vector<Attachment>& colors, bool depth);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    bool complete() const { return mComplete; }
    // Binds the frame buffer with every colour attachment as a draw buffer and the full viewport.
    void bind() const;
    // Clears float and normalised attachments to `color`, integer ones to 0, depth to 1.
    void clear(const glm::vec4& color) const;
    GLuint colorTexture(int i) const { return mColors[i]; }
    GLuint depthTexture() const { return mDepth; }
    std::vector<glm::vec4> readFloat(int attachment) const;
    std::vector<glm::ivec4> readInt(int attachment) const;
    std::vector<float> readDepth() const;

  private:
    int mWidth, mHeight;
    GLuint mFbo = 0;
    std::vector<GLuint> mColors;
    std::vector<bool> mInteger;
    GLuint mDepth = 0;
    bool mComplete = false;
};

class Mesh {
  public:
    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    // Per-vertex (divisor 0) or per-instance data; `columns` > 1 feeds a matrix input of that many
    // consecutive locations with `components` floats each. A location of -1 is ignored.
    void attrib(GLint location, int components, const std::vector<float>& data, GLuint divisor = 0,
                int columns = 1);
    void draw(GLenum mode, int count, int instances = 1) const;

  private:
    GLuint mVao = 0;
    std::vector<GLuint> mBuffers;
};

// Positions at the clip-space corners and texture coordinates 0..1: with the pass-through stage
// and an identity ciModelViewProjection it covers the target like the renderer's full-screen rectangle.
void drawFullScreen(const Program& program);

// The 80-byte records exactly as the uniform blocks lay out one array element.
struct LightRecord {
    glm::vec4 ambient{0, 0, 0, 1};
    glm::vec4 diffuse{1, 1, 1, 1};
    glm::vec4 specular{1, 1, 1, 1};
    glm::vec3 position{0, 0, 0};
    float intensity = 1.0f;
    float radius = 1.0f;
    float volume = 10.0f;
    uint32_t mode = 0;
    uint32_t pad1 = 0;
};
static_assert(sizeof(LightRecord) == 80);
static_assert(offsetof(LightRecord, position) == 48);
static_assert(offsetof(LightRecord, intensity) == 60);
static_assert(offsetof(LightRecord, volume) == 68);

struct MaterialRecord {
    glm::vec4 ambient{0.2f, 0.2f, 0.2f, 1};
    glm::vec4 diffuse{0.8f, 0.8f, 0.8f, 1};
    glm::vec4 emissive{0, 0, 0, 1};
    glm::vec4 specular{0, 0, 0, 1};
    float shininess = 0.0f;
    uint32_t pad0 = 0, pad1 = 0, pad2 = 0;
};
static_assert(sizeof(MaterialRecord) == 80);
static_assert(offsetof(MaterialRecord, shininess) == 64);

// A uniform buffer holding the records, bound at `binding`.
class UniformBuffer {
  public:
    template <typename T> UniformBuffer(const std::vector<T>& records, GLuint binding) {
        glGenBuffers(1, &mHandle);
        glBindBuffer(GL_UNIFORM_BUFFER, mHandle);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(records.size() * sizeof(T)), records.data(),
                     GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, binding, mHandle);
    }
    ~UniformBuffer() { glDeleteBuffers(1, &mHandle); }
    UniformBuffer(const UniformBuffer&) = delete;
    UniformBuffer& operator=(const UniformBuffer&) = delete;

  private:
    GLuint mHandle = 0;
};

// Blending, depth and culling off, texture unit 0 active.
void resetState();

} // namespace shadertest
