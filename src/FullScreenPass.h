#pragma once
// Helpers shared by the frame's passes.
#include "kit/gl/Batch.h"
#include "kit/gl/Context.h"
#include "kit/gl/Fbo.h"
#include "kit/gl/Scoped.h"
#include "kit/gl/Texture.h"
#include "src/Samplers.h"

namespace bl {

// A full-screen pass on a target: bound, viewport over the whole target, window matrices for its
// size with the origin at the top left, depth testing and writes off. `draw` places the unit
// rectangle of the full-screen batches over the target.
class FullScreenPass {
  public:
    explicit FullScreenPass(const kit::gl::FboRef& target)
        : mSize(target->getSize()), mBind(target), mViewport(glm::ivec2(0), mSize) {
        kit::gl::setMatricesWindow(mSize, true);
        kit::gl::disableDepthRead();
        kit::gl::disableDepthWrite();
    }
    void draw(const kit::gl::BatchRef& batch) const {
        if (!batch)
            return;
        kit::gl::ScopedModelMatrix model;
        kit::gl::translate(glm::vec3(float(mSize.x / 2), float(mSize.y / 2), 0.0f));
        kit::gl::scale(glm::vec3(float(mSize.x), float(mSize.y), 1.0f));
        batch->draw();
    }
    glm::ivec2 size() const { return mSize; }

  private:
    glm::ivec2 mSize;
    kit::gl::ScopedFramebuffer mBind;
    kit::gl::ScopedViewport mViewport;
    kit::gl::ScopedMatrices mMatrices;
};

} // namespace bl
