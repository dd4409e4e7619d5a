#pragma once
// GPU buffer objects. Data uploads, mapping and unmapping go through the GL_COPY_WRITE_BUFFER
// binding point (saved and restored), so they never disturb the array, element or uniform
// bindings of whoever else drives the GL.
#include <cstddef>
#include <memory>

#include <epoxy/gl.h>

namespace kit::gl {

class BufferObj {
  public:
    BufferObj(GLenum target, size_t size, const void* data, GLenum usage);
    virtual ~BufferObj();
    BufferObj(const BufferObj&) = delete;
    BufferObj& operator=(const BufferObj&) = delete;

    GLuint getId() const { return mId; }
    GLenum getTarget() const { return mTarget; }
    GLenum getUsage() const { return mUsage; }
    size_t getSize() const { return mSize; }

    // Binds the buffer to its own target (element buffers change the bound vertex array).
    void bind() const;
    // Replaces the whole store (size may change).
    void bufferData(size_t size, const void* data, GLenum usage);
    void bufferSubData(size_t offset, size_t size, const void* data);
    // glMapBuffer with GL_READ_ONLY, GL_WRITE_ONLY or GL_READ_WRITE; nullptr on failure.
    void* map(GLenum access);
    // Maps the whole buffer for writing without invalidating its contents.
    void* mapWriteOnly();
    void* mapBufferRange(size_t offset, size_t length, GLbitfield access);
    bool unmap();

  private:
    GLenum mTarget;
    GLenum mUsage;
    size_t mSize = 0;
    GLuint mId = 0;
};
using BufferObjRef = std::shared_ptr<BufferObj>;

class Vbo : public BufferObj {
  public:
    using BufferObj::BufferObj;
    static std::shared_ptr<Vbo> create(GLenum target, size_t size = 0, const void* data = nullptr,
                                       GLenum usage = GL_STATIC_DRAW);
};
using VboRef = std::shared_ptr<Vbo>;

class Ubo : public BufferObj {
  public:
    Ubo(size_t size, const void* data, GLenum usage) : BufferObj(GL_UNIFORM_BUFFER, size, data, usage) {}
    static std::shared_ptr<Ubo> create(size_t size, const void* data = nullptr,
                                       GLenum usage = GL_STATIC_DRAW);
    // Attaches the whole buffer to uniform-buffer binding point `index`.
    void bindBufferBase(GLuint index) const;
};
using UboRef = std::shared_ptr<Ubo>;

} // namespace kit::gl
