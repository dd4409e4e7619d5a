#include "src/EditorLayout.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace bl {

namespace {
// The places the show gives for a 1920 x 1080 window.
constexpr float kDesignWidth = 1920.0f, kDesignHeight = 1080.0f;
constexpr float kSceneBarX = 320.0f, kSceneBarWidth = 1280.0f;
constexpr int kSceneBarHeight = 40;
constexpr int kStatusStripHeight = 32;
constexpr int kStatusValuesWidth = 1100;
// The "Scene" bar draws its title and its row on one line along its top edge; the seek band may
// lie over the rest of it, as it does at 1920 x 1080 (the bar at y 890, the band from y 918).
constexpr int kSceneBarAboveSeek = 28;
constexpr float kGrabLeft = 320.0f, kGrabRight = 1600.0f, kDragLeft = 380.0f;
constexpr float kSeekRegionTop = 900.0f, kSeekRegionBottom = 1200.0f; // below the bottom edge
constexpr float kSeekMusicStart = 380.0f, kSeekMusicWidth = 1540.0f;

// Where the overlay's unit u lands in a window `size` pixels across, computed as its matrices do.
float overlayToWindow(float u, float size) {
    return u * size + size * 0.5f;
}
} // namespace

std::vector<Box> EditorLayout::keptClear() const {
    auto box = [](const BarPlace& b) { return Box(glm::vec2(b.pos), glm::vec2(b.pos + b.size)); };
    return {box(statusStrip), box(sceneBar), seekBar};
}

EditorLayout layoutEditor(glm::ivec2 window) {
    const glm::vec2 w(glm::max(window, glm::ivec2(1)));
    const auto x = [&](float designX) { return w.x * designX / kDesignWidth; };
    const auto y = [&](float designY) { return w.y * designY / kDesignHeight; };
    EditorLayout l;
    l.seekBar = Box(overlayToWindow(kSeekLeft, w.x), overlayToWindow(kSeekBandTop, w.y), w.x, w.y);

    const int sceneTop = int(std::floor(l.seekBar.y)) - kSceneBarAboveSeek;
    l.sceneBar.pos = glm::ivec2(int(std::floor(x(kSceneBarX))), sceneTop);
    l.sceneBar.size = glm::ivec2(int(std::floor(x(kSceneBarWidth))), kSceneBarHeight);
    l.statusStrip.pos = l.sceneBar.pos - glm::ivec2(0, kStatusStripHeight);
    l.statusStrip.size = glm::ivec2(l.sceneBar.size.x, kStatusStripHeight);
    l.statusValuesWidth = std::max(1, l.statusStrip.size.x - (int(kSceneBarWidth) - kStatusValuesWidth));

    // In a window higher than 1680 lines the regions would reach above the "Scene" bar.
    const float regionTop = std::max(y(kSeekRegionTop), float(sceneTop));
    l.seekGrab = Box(x(kGrabLeft), regionTop, x(kGrabRight), y(kSeekRegionBottom));
    l.seekDrag = Box(x(kDragLeft), regionTop, w.x, y(kSeekRegionBottom));
    l.seekStartX = x(kSeekMusicStart);
    l.seekWidth = x(kSeekMusicWidth);
    return l;
}

} // namespace bl
