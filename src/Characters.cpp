#include <epoxy/gl.h>

#include "kit/gl/Context.h"
#include "kit/gl/Scoped.h"
#include "src/BrightloomEngine.h"
#include "src/Samplers.h"
#include "src/character/ModelScene.h"
#include "src/character/NodeTree.h"

namespace bl {

namespace {
// The walk unbinds the active unit's 2D texture before every range; it runs with this spare unit
// active so that the object's texture stays on unit 0 for the program to sample.
constexpr GLenum kWalkTextureUnit = GL_TEXTURE0 + 15;
} // namespace

void BrightloomEngineApp::drawCharacter(int model, bool shadowPass) {
    // Rasterises nothing and leaves no program bound for the character's raw draws.
    if (mZeroSphereBatch)
        mZeroSphereBatch->draw();
    if (model < 1 || model > 3 || !mModelScenes[size_t(model)])
        return;

    if (!mCharacterProgram)
        return;
    kit::gl::ScopedGlslProg program(mCharacterProgram);
    if (!shadowPass) {
        const glm::vec4 colour = kit::gl::getCurrentColor();
        mCharacterProgram->uniform("uMaterialId", 0);
        mCharacterProgram->uniform("color", glm::vec3(colour));
        setSamplerUnit(*mCharacterProgram, GBufferSamplers::texture);
        mCharacterProgram->uniform("texSize", 1.0f);
    }
    kit::gl::setDefaultShaderVars(*mCharacterProgram);

    GLint activeUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(kWalkTextureUnit);
    drawModelScene(*mModelScenes[size_t(model)]);
    glActiveTexture(GLenum(activeUnit));
}

} // namespace bl
