#pragma once
// Reads GL state straight from the driver, for tests that check what the renderer set up
// (texture parameters, frame-buffer attachments, uniform values of a program).
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/Fbo.h"
#include "kit/gl/GlslProg.h"
#include "kit/gl/Scoped.h"
#include "kit/gl/Texture.h"

namespace bltest {

struct TextureState {
    GLint width = 0, height = 0, internalFormat = 0;
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0, compareMode = 0, maxLevel = 0;
};

inline TextureState textureState(const kit::gl::TextureBase& texture) {
    kit::gl::ScopedTextureBind bind(texture.getTarget(), texture.getId(), 0);
    const GLenum t = texture.getTarget();
    TextureState s;
    glGetTexLevelParameteriv(t, 0, GL_TEXTURE_WIDTH, &s.width);
    glGetTexLevelParameteriv(t, 0, GL_TEXTURE_HEIGHT, &s.height);
    glGetTexLevelParameteriv(t, 0, GL_TEXTURE_INTERNAL_FORMAT, &s.internalFormat);
    glGetTexParameteriv(t, GL_TEXTURE_MIN_FILTER, &s.minFilter);
    glGetTexParameteriv(t, GL_TEXTURE_MAG_FILTER, &s.magFilter);
    glGetTexParameteriv(t, GL_TEXTURE_WRAP_S, &s.wrapS);
    glGetTexParameteriv(t, GL_TEXTURE_WRAP_T, &s.wrapT);
    glGetTexParameteriv(t, GL_TEXTURE_COMPARE_MODE, &s.compareMode);
    glGetTexParameteriv(t, GL_TEXTURE_MAX_LEVEL, &s.maxLevel);
    return s;
}

// What is attached at `attachment` of a frame buffer: the object type (GL_TEXTURE,
// GL_RENDERBUFFER or GL_NONE) and its GL name.
struct Attachment {
    GLint type = GL_NONE;
    GLint name = 0;
};

inline Attachment attachmentOf(const kit::gl::Fbo& fbo, GLenum attachment) {
    kit::gl::ScopedFramebuffer bind(fbo.getId(), GL_READ_FRAMEBUFFER);
    Attachment a;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &a.type);
    if (a.type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &a.name);
    return a;
}

inline float readDepth(const kit::gl::Fbo& fbo, int x, int y) {
    kit::gl::ScopedFramebuffer bind(fbo.getId(), GL_READ_FRAMEBUFFER);
    float depth = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// The current value of a float, vecN or int (sampler) uniform of a program; empty when the
// program has no active uniform of that name.
inline std::vector<float> uniformFloats(const kit::gl::GlslProg& program, const std::string& name,
                                        int count) {
    const GLint location = glGetUniformLocation(program.getHandle(), name.c_str());
    if (location < 0)
        return {};
    std::vector<float> v(16, 0.0f);
    glGetUniformfv(program.getHandle(), location, v.data());
    v.resize(size_t(count));
    return v;
}

inline GLint uniformInt(const kit::gl::GlslProg& program, const std::string& name) {
    const GLint location = glGetUniformLocation(program.getHandle(), name.c_str());
    GLint value = -1;
    if (location >= 0)
        glGetUniformiv(program.getHandle(), location, &value);
    return value;
}

// The binding point of a uniform block, or -1 when the program has no such block.
inline GLint blockBinding(const kit::gl::GlslProg& program, const char* block) {
    const GLuint index = glGetUniformBlockIndex(program.getHandle(), block);
    if (index == GL_INVALID_INDEX)
        return -1;
    GLint binding = -1;
    glGetActiveUniformBlockiv(program.getHandle(), index, GL_UNIFORM_BLOCK_BINDING, &binding);
    return binding;
}

inline GLint blockSize(const kit::gl::GlslProg& program, const char* block) {
    const GLuint index = glGetUniformBlockIndex(program.getHandle(), block);
    if (index == GL_INVALID_INDEX)
        return -1;
    GLint size = -1;
    glGetActiveUniformBlockiv(program.getHandle(), index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    return size;
}

inline bool isSamplerType(GLenum type) {
    switch (type) {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
        return true;
    default:
        return false;
    }
}

// Every active sampler uniform of a program by name ("a[0]" reported as "a").
inline std::vector<std::string> activeSamplers(const kit::gl::GlslProg& program) {
    std::vector<std::string> names;
    GLint count = 0;
    glGetProgramiv(program.getHandle(), GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program.getHandle(), GLuint(i), sizeof(name), &length, &size, &type, name);
        std::string n(name, size_t(length));
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0)
            n.resize(n.size() - 3);
        if (isSamplerType(type))
            names.push_back(n);
    }
    return names;
}

} // namespace bltest
