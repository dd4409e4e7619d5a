/*
 * Implements the scoped guards. Each constructor reads the current GL value, or the kit's matrix
 * or colour state, before changing it, and each destructor writes the saved value back. Guards
 * unwind in destruction order, so nested guards undo the innermost change first.
 */
#include "kit/gl/Scoped.h"

#include "kit/gl/Context.h"

namespace kit::gl {

// Both bindings are saved whatever the target is. GL_FRAMEBUFFER changes draw and read together,
// and the destructor rebinds each one on its own.
ScopedFramebuffer::ScopedFramebuffer(const FboRef& fbo, GLenum target) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mRead);
    if (fbo)
        fbo->bindFramebuffer(target);
    else
        glBindFramebuffer(target, 0);
}
ScopedFramebuffer::ScopedFramebuffer(GLuint id, GLenum target) {
    begin(id, target);
}
void ScopedFramebuffer::begin(GLuint id, GLenum target) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mRead);
    glBindFramebuffer(target, id);
}
ScopedFramebuffer::~ScopedFramebuffer() {
    // Restoring draw and read separately keeps a pair that differed before, such as draw 0 with
    // read 5.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(mDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(mRead));
}

ScopedViewport::ScopedViewport(int x, int y, int width, int height) {
    // mPrev receives x, y, width and height, in the order glViewport takes them.
    glGetIntegerv(GL_VIEWPORT, mPrev);
    glViewport(x, y, width, height);
}
ScopedViewport::ScopedViewport(const glm::ivec2& origin, const glm::ivec2& size)
    : ScopedViewport(origin.x, origin.y, size.x, size.y) {}
ScopedViewport::ScopedViewport(const glm::ivec2& size) : ScopedViewport(0, 0, size.x, size.y) {}
ScopedViewport::~ScopedViewport() {
    glViewport(mPrev[0], mPrev[1], mPrev[2], mPrev[3]);
}

ScopedMatrices::ScopedMatrices() {
    pushMatrices();
}
ScopedMatrices::~ScopedMatrices() {
    popMatrices();
}
ScopedModelMatrix::ScopedModelMatrix() {
    pushModelMatrix();
}
ScopedModelMatrix::~ScopedModelMatrix() {
    popModelMatrix();
}

// With a null texture, mActive stays false and the destructor does nothing.
ScopedTextureBind::ScopedTextureBind(const TextureBaseRef& texture, GLuint unit) {
    if (texture)
        begin(texture->getTarget(), texture->getId(), unit);
}
ScopedTextureBind::ScopedTextureBind(GLenum target, GLuint id, GLuint unit) {
    begin(target, id, unit);
}
void ScopedTextureBind::begin(GLenum target, GLuint id, GLuint unit) {
    mActive = true;
    mTarget = target;
    mUnit = unit;
    // Texture bindings belong to a unit. The active unit is therefore saved first, and the binding
    // is queried only after switching, so it is the binding of `unit` that gets saved.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &mPrevActive);
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(textureBindingQuery(target), &mPrevTexture);
    glBindTexture(target, id);
}
ScopedTextureBind::~ScopedTextureBind() {
    if (!mActive)
        return;
    // The destructor selects mUnit before rebinding, then makes the old active unit current again
    // last.
    glActiveTexture(GL_TEXTURE0 + mUnit);
    glBindTexture(mTarget, GLuint(mPrevTexture));
    glActiveTexture(GLenum(mPrevActive));
}

// All four factors are saved because the two-factor constructor's glBlendFunc sets all four.
void ScopedBlend::save() {
    glGetBooleanv(GL_BLEND, &mEnabled);
    glGetIntegerv(GL_BLEND_SRC_RGB, &mSrcRGB);
    glGetIntegerv(GL_BLEND_DST_RGB, &mDstRGB);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &mSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &mDstAlpha);
}
ScopedBlend::ScopedBlend(bool enable) {
    save();
    if (enable)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}
ScopedBlend::ScopedBlend(GLenum sfactor, GLenum dfactor) {
    save();
    glEnable(GL_BLEND);
    glBlendFunc(sfactor, dfactor);
}
ScopedBlend::ScopedBlend(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
    save();
    glEnable(GL_BLEND);
    glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}
ScopedBlend::~ScopedBlend() {
    if (mEnabled)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    // glBlendFuncSeparate puts back all four, so a glBlendFunc change is undone in full.
    glBlendFuncSeparate(GLenum(mSrcRGB), GLenum(mDstRGB), GLenum(mSrcAlpha), GLenum(mDstAlpha));
}

ScopedFaceCulling::ScopedFaceCulling(bool enable, GLenum face) {
    glGetBooleanv(GL_CULL_FACE, &mEnabled);
    // The face mode is saved even when culling is switched off, and it is always put back.
    glGetIntegerv(GL_CULL_FACE_MODE, &mFace);
    if (enable) {
        glEnable(GL_CULL_FACE);
        glCullFace(face);
    } else {
        glDisable(GL_CULL_FACE);
    }
}
ScopedFaceCulling::~ScopedFaceCulling() {
    if (mEnabled)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glCullFace(GLenum(mFace));
}

ScopedPolygonMode::ScopedPolygonMode(GLenum mode) {
    // The query can return two values. Only the first is put back, for both faces.
    glGetIntegerv(GL_POLYGON_MODE, mPrev);
    glPolygonMode(GL_FRONT_AND_BACK, mode);
}
ScopedPolygonMode::~ScopedPolygonMode() {
    glPolygonMode(GL_FRONT_AND_BACK, GLenum(mPrev[0]));
}

// This constructor only saves the colour, so any changes made inside the scope are undone.
ScopedColor::ScopedColor() : mPrev(getCurrentColor()) {}
ScopedColor::ScopedColor(const glm::vec4& c) : mPrev(getCurrentColor()) {
    color(c);
}
ScopedColor::ScopedColor(float r, float g, float b, float a) : mPrev(getCurrentColor()) {
    color(r, g, b, a);
}
ScopedColor::~ScopedColor() {
    color(mPrev);
}

ScopedGlslProg::ScopedGlslProg(const GlslProgRef& program) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &mPrev);
    // A null program binds 0, which leaves no program in use.
    glUseProgram(program ? program->getHandle() : 0);
}
ScopedGlslProg::ScopedGlslProg(const GlslProg& program) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &mPrev);
    glUseProgram(program.getHandle());
}
ScopedGlslProg::~ScopedGlslProg() {
    glUseProgram(GLuint(mPrev));
}

ScopedDepth::ScopedDepth(bool enable) {
    glGetBooleanv(GL_DEPTH_TEST, &mTest);
    // The write mask is saved as well, because enable also switches depth writes:
    // ScopedDepth(false) turns off both testing and writing.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mWrite);
    if (enable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(enable ? GL_TRUE : GL_FALSE);
}
ScopedDepth::~ScopedDepth() {
    if (mTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(mWrite);
}

} // namespace kit::gl
