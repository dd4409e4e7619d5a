#include <cctype>
#include <string>

#include "src/BrightloomEngine.h"
#include "src/EditorLayout.h"

namespace bl {

namespace {
// A light strip just above the "Scene" bar (placed by the editor's layout); tinted red for a
// failure so that it is not taken for a success.
const glm::vec4 kStatusColour(1.0f, 1.0f, 1.0f, 1.0f);
const char* const kAlertColour = "color='255 190 190'";
const char* const kPlainColour = "color='255 255 255'";
} // namespace

void BrightloomEngineApp::buildStatusBar() {
    const EditorLayout layout = layoutEditor(getWindowSize());
    // Read every frame: a result shows in the frame after it.
    mParamsStatus = kit::params::InterfaceGl::create(
        "Editor",
        "valueswidth=" + std::to_string(layout.statusValuesWidth) + " resizable=0 refresh=0 movable=0",
        layout.statusStrip.size, kStatusColour);
    mParamsStatus->setPosition(layout.statusStrip.pos);
    mParamsStatus->addParam("Status", &mStatusText, "", true);
}

// Stays until the next result.
void BrightloomEngineApp::showStatus(const std::string& text, bool alert) {
    mStatusText = text;
    if (!mStatusText.empty())
        mStatusText[0] = char(std::toupper(static_cast<unsigned char>(mStatusText[0])));
    mStatusAlert = alert;
    if (mParamsStatus)
        mParamsStatus->define(alert ? kAlertColour : kPlainColour);
}

} // namespace bl
