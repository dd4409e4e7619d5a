#include "src/BrightloomEngine.h"

void BrightloomEngineApp::drawCharacter(int model, bool shadowPass) {
    (void)shadowPass;
    // Rasterises nothing and leaves no program bound for the character's raw draws.
    if (mZeroSphereBatch)
        mZeroSphereBatch->draw();
    if (model < 1 || model > 3 || !mModelScenes[size_t(model)])
        return;
}
