/*
 * Wraps a GL buffer name together with its target, usage and byte size. Uploads, mapping and
 * unmapping all bind the buffer to GL_COPY_WRITE_BUFFER through a scoped guard, which restores the
 * previous binding when the scope ends. The stored target is used only by bind(). Vbo and Ubo add
 * shared-pointer factories, and Ubo adds indexed binding.
 */
#include "kit/gl/Buffer.h"

namespace kit::gl {

namespace {
// Binds a buffer to GL_COPY_WRITE_BUFFER for the scope and restores the previous binding.
class CopyWriteBinding {
  public:
    explicit CopyWriteBinding(GLuint id) {
        // The previous binding is read before binding, so nested guards restore one another in
        // reverse order.
        glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &mPrev);
        glBindBuffer(GL_COPY_WRITE_BUFFER, id);
    }
    // The destructor runs after the GL call in the enclosing function, including one whose value
    // is returned, so the call still sees this buffer bound.
    ~CopyWriteBinding() { glBindBuffer(GL_COPY_WRITE_BUFFER, GLuint(mPrev)); }
    CopyWriteBinding(const CopyWriteBinding&) = delete;
    CopyWriteBinding& operator=(const CopyWriteBinding&) = delete;

  private:
    GLint mPrev = 0;
};
} // namespace

BufferObj::BufferObj(GLenum target, size_t size, const void* data, GLenum usage)
    : mTarget(target), mUsage(usage) {
    glGenBuffers(1, &mId);
    // The first binding to a real target gives the name its buffer object.
    CopyWriteBinding bind(mId);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), data, usage);
    // mSize records the requested size; mapWriteOnly later uses it as its default length.
    mSize = size;
}

BufferObj::~BufferObj() {
    if (mId)
        glDeleteBuffers(1, &mId);
}

void BufferObj::bind() const {
    glBindBuffer(mTarget, mId);
}

// mSize and mUsage are both replaced, so a later mapWriteOnly covers the new store instead of the
// old size.
void BufferObj::bufferData(size_t size, const void* data, GLenum usage) {
    CopyWriteBinding bind(mId);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), data, usage);
    mSize = size;
    mUsage = usage;
}

void BufferObj::bufferSubData(size_t offset, size_t size, const void* data) {
    CopyWriteBinding bind(mId);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(size), data);
}

// A mapping belongs to the buffer object, not to the binding point, so the pointer stays usable
// after the guard unbinds.
void* BufferObj::map(GLenum access) {
    CopyWriteBinding bind(mId);
    return glMapBuffer(GL_COPY_WRITE_BUFFER, access);
}

void* BufferObj::mapWriteOnly() {
    // This maps from 0 to the size from the last upload. Without an invalidate flag, bytes that
    // are not written keep their old values.
    return mapBufferRange(0, mSize, GL_MAP_WRITE_BIT);
}

void* BufferObj::mapBufferRange(size_t offset, size_t length, GLbitfield access) {
    CopyWriteBinding bind(mId);
    return glMapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(length), access);
}

bool BufferObj::unmap() {
    CopyWriteBinding bind(mId);
    // glUnmapBuffer reports GL_FALSE when the store's contents were lost while mapped, so false
    // means the data must be uploaded again.
    return glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE;
}

VboRef Vbo::create(GLenum target, size_t size, const void* data, GLenum usage) {
    return std::make_shared<Vbo>(target, size, data, usage);
}

UboRef Ubo::create(size_t size, const void* data, GLenum usage) {
    return std::make_shared<Ubo>(size, data, usage);
}

void Ubo::bindBufferBase(GLuint index) const {
    // This binds the entire store to point index, so a program's uniform block assigned to that
    // point reads it from offset 0.
    glBindBufferBase(GL_UNIFORM_BUFFER, index, getId());
}

} // namespace kit::gl
