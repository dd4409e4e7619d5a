#pragma once
// The editor's places in a window of a given size, in window pixels from the top left: the
// "Scene" bar and the "Editor" strip above the seek bar, the seek bar as the overlay draws it, and
// where the mouse grabs and drags it. At 1920 x 1080 they are the show's own numbers; at any other
// size they keep their places relative to the window, and none covers another.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace bl {

// The overlay draws in window-relative units: (x, y) lands at ((x + 0.5) W, (y + 0.5) H). The
// seek bar's band runs from kSeekLeft to the right edge, kSeekBandTop to kSeekBandBottom; its
// keyframe segments from there to the window's bottom edge.
constexpr float kSeekLeft = -0.3f;
constexpr float kSeekBandTop = 0.35f;
constexpr float kSeekBandBottom = 0.4f;

struct BarPlace {
    glm::ivec2 pos, size;
};

// A rectangle x0, y0, x1, y1.
using Box = glm::vec4;

// True when p lies inside the box, all bounds exclusive.
inline bool insideExclusive(const Box& b, glm::vec2 p) {
    return p.x > b.x && p.x < b.z && p.y > b.y && p.y < b.w;
}

struct EditorLayout {
    BarPlace sceneBar;
    BarPlace statusStrip;      // just above the "Scene" bar, as wide
    int statusValuesWidth = 0; // its value column, leaving its label column as wide at every size
    Box seekBar;               // the band and the keyframe segments under it
    // A press or release in seekGrab starts or ends a seek; a drag in seekDrag moves the music to
    // (x - seekStartX) / seekWidth of its length.
    Box seekGrab, seekDrag;
    float seekStartX = 0.0f, seekWidth = 1.0f;

    // What a bar the author moves or resizes leaves clear: the strip, the "Scene" bar and the seek bar.
    std::vector<Box> keptClear() const;
};

EditorLayout layoutEditor(glm::ivec2 window);

} // namespace bl
