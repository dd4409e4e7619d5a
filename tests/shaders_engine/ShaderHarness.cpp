/*
 * Wraps the GL calls these shader tests need. engineText and extractBlock supply shader text,
 * either whole or as one brace-balanced declaration, and Program compiles vertex and fragment text
 * with defines and sets uniforms by name. Texture, Target and Mesh each own GL objects and delete
 * them in their destructors; creating a texture or target restores the 2D binding of the active
 * unit. Target binds itself when built and when cleared, so drawFullScreen or Mesh::draw after
 * clear renders into it. resetState returns blending, depth test, culling, the active unit and the
 * framebuffer to their defaults between cases.
 */
#include "tests/shaders_engine/ShaderHarness.h"

#include <glm/gtc/type_ptr.hpp>

#include "kit/resources/Resources.h"

namespace bl {
void registerResources();
}

namespace shadertest {

std::string engineText(int id) {
    // The static local runs registration on the first call only, and C++ makes that initialisation
    // thread-safe.
    static const bool registered = (bl::registerResources(), true);
    (void)registered;
    return kit::app::loadResource("", id, "FRAG")->text();
}

// extractBlock finds `head`, then the first '{' after it, and counts nesting until the count
// returns to 0. A ';' after whitespace is included, since GLSL struct and block declarations end
// with one. It returns an empty string when the head, the brace or the closing brace is missing.
// For example, "struct L { vec3 p; };" is returned whole.
std::string extractBlock(const std::string& text, const std::string& head) {
    size_t begin = text.find(head);
    if (begin == std::string::npos)
        return {};
    size_t open = text.find('{', begin);
    if (open == std::string::npos)
        return {};
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0) {
            size_t end = i + 1;
            size_t next = text.find_first_not_of(" \t\r\n", end);
            if (next != std::string::npos && text[next] == ';')
                end = next + 1;
            return text.substr(begin, end - begin);
        }
    }
    return {};
}

// Compiles as GLSL 330. An empty value defines the name alone, and any other value defines the
// name as that value. A compile or link error is caught and its message kept in mLog, so
// construction itself does not throw.
Program::Program(const std::string& vertexText, const std::string& fragmentText, const Defines& defines) {
    kit::gl::GlslProg::Format format;
    format.version(330).vertex(vertexText).fragment(fragmentText);
    for (const auto& [name, value] : defines) {
        if (value.empty())
            format.define(name);
        else
            format.define(name, value);
    }
    try {
        mProgram = kit::gl::GlslProg::create(format);
        mHandle = mProgram->getHandle();
    } catch (const kit::gl::GlslProgExc& e) {
        mLog = e.what();
    }
}

// This calls use() first, so the glUniform call that follows goes to this program. An unknown name
// gives -1, and GL ignores uniform calls at -1.
GLint Program::location(const std::string& name) const {
    use();
    return glGetUniformLocation(mHandle, name.c_str());
}

bool Program::hasUniform(const std::string& name) const {
    return glGetUniformLocation(mHandle, name.c_str()) >= 0;
}
bool Program::hasBlock(const std::string& name) const {
    return glGetUniformBlockIndex(mHandle, name.c_str()) != GL_INVALID_INDEX;
}
GLint Program::attrib(const std::string& name) const {
    return glGetAttribLocation(mHandle, name.c_str());
}

void Program::set(const std::string& name, int v) const {
    glUniform1i(location(name), v);
}
void Program::set(const std::string& name, float v) const {
    glUniform1f(location(name), v);
}
void Program::set(const std::string& name, const glm::vec2& v) const {
    glUniform2fv(location(name), 1, glm::value_ptr(v));
}
void Program::set(const std::string& name, const glm::vec3& v) const {
    glUniform3fv(location(name), 1, glm::value_ptr(v));
}
void Program::set(const std::string& name, const glm::vec4& v) const {
    glUniform4fv(location(name), 1, glm::value_ptr(v));
}
void Program::set(const std::string& name, const glm::ivec2& v) const {
    glUniform2iv(location(name), 1, glm::value_ptr(v));
}
void Program::set(const std::string& name, const glm::mat3& v) const {
    glUniformMatrix3fv(location(name), 1, GL_FALSE, glm::value_ptr(v));
}
void Program::set(const std::string& name, const glm::mat4& v) const {
    glUniformMatrix4fv(location(name), 1, GL_FALSE, glm::value_ptr(v));
}
void Program::set(const std::string& name, const std::vector<glm::vec3>& v) const {
    glUniform3fv(location(name), GLsizei(v.size()), glm::value_ptr(v[0]));
}
// A block name the program doesn't have (for example, one optimised out) is ignored rather than
// reported.
void Program::bindBlock(const std::string& name, GLuint binding) const {
    GLuint index = glGetUniformBlockIndex(mHandle, name.c_str());
    if (index != GL_INVALID_INDEX)
        glUniformBlockBinding(mHandle, index, binding);
}

// The texture is made on the active unit and that unit's previous binding is restored. bind()
// later attaches it to a chosen unit.
Texture::Texture(int width, int height, GLenum internalFormat, GLenum format, GLenum type, const void* data,
                 GLenum filter, GLenum wrap) {
    GLint previous = 0; // making a texture leaves the unit's binding as it was
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &mHandle);
    glBindTexture(GL_TEXTURE_2D, mHandle);
    // An unpack alignment of 1 reads rows tightly packed, which one-byte texels such as R8I need
    // when a row's width isn't a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, type, data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
    // With a max level of 0, level 0 is the only level, so the texture is complete without
    // mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

Texture::~Texture() {
    glDeleteTextures(1, &mHandle);
}

namespace {
// Binds `texture` on the active unit only while f runs, then restores the previous binding.
template <typename F> void withTexture(GLuint texture, F f) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    f();
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}
} // namespace

void Texture::parameter(GLenum name, GLint value) const {
    withTexture(mHandle, [&] { glTexParameteri(GL_TEXTURE_2D, name, value); });
}

void Texture::generateMipmap() const {
    withTexture(mHandle, [] { glGenerateMipmap(GL_TEXTURE_2D); });
}

// Unit 0 is made active again afterwards, as resetState also leaves it, so later texture creation
// binds on unit 0.
void Texture::bind(GLuint unit) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, mHandle);
    glActiveTexture(GL_TEXTURE0);
}

namespace {
// Integer attachments must be cleared with glClearBufferiv, so Target records which attachments
// use these formats.
bool isIntegerFormat(GLenum format) {
    return format == GL_RED_INTEGER || format == GL_RG_INTEGER || format == GL_RGB_INTEGER ||
           format == GL_RGBA_INTEGER;
}
// Passing null data allocates storage without filling it; nearest filtering and a single level
// keep the texture complete as an attachment.
GLuint makeTargetTexture(int w, int h, GLenum internalFormat, GLenum format, GLenum type) {
    GLint previous = 0; // making a target leaves the unit's binding as it was
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return t;
}
} // namespace

// Attachment i goes to COLOR_ATTACHMENT0 + i, and mInteger stays parallel to mColors. Depth, when
// requested, is a 32-bit float texture. The completeness check runs after bind, so the new target
// is left bound.
Target::Target(int width, int height, const std::vector<Attachment>& colors, bool depth)
    : mWidth(width), mHeight(height) {
    glGenFramebuffers(1, &mFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, mFbo);
    for (size_t i = 0; i < colors.size(); ++i) {
        GLuint t =
            makeTargetTexture(width, height, colors[i].internalFormat, colors[i].format, colors[i].type);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, t, 0);
        mColors.push_back(t);
        mInteger.push_back(isIntegerFormat(colors[i].format));
    }
    if (depth) {
        mDepth = makeTargetTexture(width, height, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, mDepth, 0);
    }
    bind();
    mComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

Target::~Target() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &mFbo);
    glDeleteTextures(GLsizei(mColors.size()), mColors.data());
    if (mDepth)
        glDeleteTextures(1, &mDepth);
}

// This enables every colour attachment in order, so fragment output i lands in attachment i. A
// depth-only target draws to GL_NONE. The viewport is set to the target's size.
void Target::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, mFbo);
    std::vector<GLenum> buffers;
    for (size_t i = 0; i < mColors.size(); ++i)
        buffers.push_back(GLenum(GL_COLOR_ATTACHMENT0 + i));
    if (buffers.empty())
        glDrawBuffer(GL_NONE);
    else
        glDrawBuffers(GLsizei(buffers.size()), buffers.data());
    glViewport(0, 0, mWidth, mHeight);
}

// Float attachments get `color` and integer ones get 0. The depth mask is turned on first because
// clears respect it, and depth is then cleared to 1.
void Target::clear(const glm::vec4& color) const {
    bind();
    for (size_t i = 0; i < mColors.size(); ++i) {
        if (mInteger[i]) {
            const GLint zero[4] = {0, 0, 0, 0};
            glClearBufferiv(GL_COLOR, GLint(i), zero);
        } else {
            glClearBufferfv(GL_COLOR, GLint(i), glm::value_ptr(color));
        }
    }
    if (mDepth) {
        glDepthMask(GL_TRUE);
        const GLfloat one = 1.0f;
        glClearBufferfv(GL_DEPTH, 0, &one);
    }
}

namespace {
// Every pixel of one buffer of `fbo`: a colour attachment, or the depth when `attachment` < 0.
template <typename T>
std::vector<T> readPixels(GLuint fbo, int w, int h, int attachment, GLenum format, GLenum type) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (attachment >= 0)
        glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + attachment));
    // One T per pixel, in bottom-up row order. readFloat and readInt read all four components, and
    // GL fills the channels an attachment lacks with 0 for G and B and 1 for A.
    std::vector<T> out(size_t(w) * size_t(h));
    glReadPixels(0, 0, w, h, format, type, out.data());
    return out;
}
} // namespace

// Returns four floats per pixel, so R8- to RG32F-style attachments come back as vec4 with the
// missing channels filled.
std::vector<glm::vec4> Target::readFloat(int attachment) const {
    return readPixels<glm::vec4>(mFbo, mWidth, mHeight, attachment, GL_RGBA, GL_FLOAT);
}

std::vector<glm::ivec4> Target::readInt(int attachment) const {
    return readPixels<glm::ivec4>(mFbo, mWidth, mHeight, attachment, GL_RGBA_INTEGER, GL_INT);
}

std::vector<float> Target::readDepth() const {
    return readPixels<float>(mFbo, mWidth, mHeight, -1, GL_DEPTH_COMPONENT, GL_FLOAT);
}

Mesh::Mesh() {
    glGenVertexArrays(1, &mVao);
}

Mesh::~Mesh() {
    glDeleteVertexArrays(1, &mVao);
    glDeleteBuffers(GLsizei(mBuffers.size()), mBuffers.data());
}

// A negative location, as glGetAttribLocation gives for an inactive attribute, adds nothing. Each
// call makes one buffer. A matrix spans `columns` consecutive locations: a mat4 has a 64-byte
// stride and column offsets 0, 16, 32 and 48.
void Mesh::attrib(GLint location, int components, const std::vector<float>& data, GLuint divisor,
                  int columns) {
    if (location < 0)
        return;
    glBindVertexArray(mVao);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    mBuffers.push_back(buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    GLsizei stride = GLsizei(sizeof(float) * size_t(components * columns));
    for (int c = 0; c < columns; ++c) {
        GLuint loc = GLuint(location + c);
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, components, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(sizeof(float) * size_t(components * c)));
        glVertexAttribDivisor(loc, divisor);
    }
    glBindVertexArray(0);
}

// The VAO is unbound after the draw, so later attrib calls on other meshes can't alter it.
void Mesh::draw(GLenum mode, int count, int instances) const {
    glBindVertexArray(mVao);
    glDrawArraysInstanced(mode, 0, count, instances);
    glBindVertexArray(0);
}

// A four-vertex strip covers clip space with texture coordinates 0..1 and draws into whatever
// framebuffer is bound. set also makes the program current.
void drawFullScreen(const Program& program) {
    static const std::vector<float> positions = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    static const std::vector<float> texCoords = {0, 0, 1, 0, 0, 1, 1, 1};
    Mesh quad;
    quad.attrib(kPosition, 4, positions);
    quad.attrib(kTexCoord0, 2, texCoords);
    program.set("ciModelViewProjection", glm::mat4(1.0f));
    program.use();
    quad.draw(GL_TRIANGLE_STRIP, 4);
}

// This leaves the depth mask on, unit 0 active and the default framebuffer bound, the state the
// fixtures expect at the start of each test.
void resetState() {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace shadertest
