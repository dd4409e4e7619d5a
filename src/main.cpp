/*
 * Registers resources, then runs the engine app with its renderer and settings.
 */
#include "src/BrightloomEngine.h"

namespace bl {
void registerResources();
}

int main() {
    bl::registerResources();
    return kit::app::runApp<bl::BrightloomEngineApp>(bl::brightloomRenderer(), bl::prepareSettings);
}
