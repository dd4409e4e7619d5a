// The editor's layout as a function of the window's size, without a window.
#include <gtest/gtest.h>

#include "kit/params/Placement.h"
#include "src/EditorLayout.h"

namespace {

using bl::Box;

Box boxOf(const bl::BarPlace& b) {
    return Box(b.pos.x, b.pos.y, b.pos.x + b.size.x, b.pos.y + b.size.y);
}

bool overlap(const Box& a, const Box& b) {
    return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
}

TEST(EditorLayout, At1920x1080ItIsTheShowsOwnPlaces) {
    const bl::EditorLayout l = bl::layoutEditor({1920, 1080});
    EXPECT_EQ(l.sceneBar.pos, glm::ivec2(320, 890));
    EXPECT_EQ(l.sceneBar.size, glm::ivec2(1280, 40));
    EXPECT_EQ(l.statusStrip.pos, glm::ivec2(320, 858));
    EXPECT_EQ(l.statusStrip.size, glm::ivec2(1280, 32));
    EXPECT_EQ(l.statusValuesWidth, 1100);
    EXPECT_EQ(l.seekBar, Box(384, 918, 1920, 1080));
    EXPECT_EQ(l.seekGrab, Box(320, 900, 1600, 1200));
    EXPECT_EQ(l.seekDrag, Box(380, 900, 1920, 1200));
    EXPECT_EQ(l.seekStartX, 380.0f);
    EXPECT_EQ(l.seekWidth, 1540.0f);
}

// The window sizes of displays in use, odd ones, and the smallest the editor is meant for.
const glm::ivec2 kWindows[] = {{1280, 720},  {1366, 768}, {1600, 900},  {1920, 1080},
                               {2560, 1440}, {900, 500},  {3840, 2160}, {1024, 768}};

// One line of a bar: its title and its row, along its top edge.
constexpr int kLineHeight = 17;

TEST(EditorLayout, AtEverySizeTheStripSceneBarAndSeekBarKeepTheirPlacesAndCoverNothing) {
    for (const glm::ivec2 w : kWindows) {
        SCOPED_TRACE(testing::Message() << w.x << "x" << w.y);
        const bl::EditorLayout l = bl::layoutEditor(w);
        // As the overlay draws it: a fifth of the width in, 85 % of the height down, to the edges.
        EXPECT_NEAR(l.seekBar.x, 0.2f * w.x, 0.01f);
        EXPECT_NEAR(l.seekBar.y, 0.85f * w.y, 0.01f);
        EXPECT_EQ(glm::vec2(l.seekBar.z, l.seekBar.w), glm::vec2(w));
        // The bars keep their horizontal places relative to the window and sit on the seek bar.
        EXPECT_NEAR(l.sceneBar.pos.x, w.x / 6.0f, 1.0f);
        EXPECT_NEAR(l.sceneBar.size.x, w.x * 2.0f / 3.0f, 1.0f);
        EXPECT_EQ(l.statusStrip.pos.x, l.sceneBar.pos.x);
        EXPECT_EQ(l.statusStrip.size.x, l.sceneBar.size.x);
        EXPECT_EQ(l.statusStrip.pos.y + l.statusStrip.size.y, l.sceneBar.pos.y)
            << "the strip ends on the Scene bar";
        EXPECT_GE(l.statusStrip.pos.y, 0);
        EXPECT_EQ(l.statusStrip.size.x - l.statusValuesWidth, 180) << "the label column changed";
        // Nothing covers another: the Scene bar's line stays above the seek bar.
        const Box sceneLine(l.sceneBar.pos.x, l.sceneBar.pos.y, l.sceneBar.pos.x + l.sceneBar.size.x,
                            l.sceneBar.pos.y + kLineHeight);
        EXPECT_FALSE(overlap(sceneLine, l.seekBar));
        EXPECT_FALSE(overlap(boxOf(l.statusStrip), l.seekBar));
        EXPECT_FALSE(overlap(boxOf(l.statusStrip), boxOf(l.sceneBar)));
        const std::vector<Box> clear = l.keptClear();
        EXPECT_EQ(clear.size(), 3u);
        for (const Box& b : {boxOf(l.statusStrip), boxOf(l.sceneBar), l.seekBar})
            EXPECT_NE(std::find(clear.begin(), clear.end(), b), clear.end()) << "not kept clear";
    }
}

// A press on the drawn seek bar grabs it and a drag there moves the music to the time drawn under
// the mouse (a fraction f of the track sits at a fifth of the width in plus 0.8 W f); elsewhere in
// the picture a press grabs nothing.
TEST(EditorLayout, TheSeekBarTakesTheMouseWhereItIsDrawnAtEverySize) {
    for (const glm::ivec2 w : kWindows) {
        SCOPED_TRACE(testing::Message() << w.x << "x" << w.y);
        const bl::EditorLayout l = bl::layoutEditor(w);
        const float bandMiddle = 0.875f * w.y, segments = 0.95f * w.y;
        for (const float f : {0.02f, 0.25f, 0.5f, 0.75f}) {
            const glm::vec2 on(0.2f * w.x + 0.8f * w.x * f, bandMiddle);
            EXPECT_TRUE(bl::insideExclusive(l.seekGrab, on)) << f;
            EXPECT_TRUE(bl::insideExclusive(l.seekGrab, glm::vec2(on.x, segments))) << f;
            EXPECT_TRUE(bl::insideExclusive(l.seekDrag, on)) << f;
            EXPECT_NEAR((on.x - l.seekStartX) / l.seekWidth, f, 0.004f) << f;
        }
        EXPECT_TRUE(bl::insideExclusive(l.seekDrag, glm::vec2(w.x - 1, bandMiddle)));
        for (const glm::vec2 off : {glm::vec2(w) * 0.5f, glm::vec2(w.x * 0.5f, l.sceneBar.pos.y - 1),
                                    glm::vec2(w.x * 0.1f, w.y * 0.1f)}) {
            EXPECT_FALSE(bl::insideExclusive(l.seekGrab, off)) << off.x << "," << off.y;
            EXPECT_FALSE(bl::insideExclusive(l.seekDrag, off)) << off.x << "," << off.y;
        }
    }
}

// The main bar (320 x 1200 at the top left, as built) placed in the window at its own place, moved
// by the author, or resized: inside the window and clear of the strip, the Scene bar and the seek
// bar, its top kept where there is room.
TEST(EditorLayout, TheMainBarLeavesTheStripSceneBarAndSeekBarClearWhereverItIs) {
    struct Case {
        const char* what;
        glm::vec2 pos, size;
    };
    const Case cases[] = {
        {"as built", {0, 0}, {320, 1200}},
        {"moved right and down", {600, 200}, {320, 1200}},
        {"moved to the right edge", {5000, 100}, {320, 1200}},
        {"moved over the seek bar", {900, 2000}, {320, 1200}},
        {"resized", {0, 0}, {700, 3000}},
    };
    const float minHeight = 46.0f;
    for (const glm::ivec2 w : kWindows) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << w.x << "x" << w.y << ", " << c.what);
            const bl::EditorLayout l = bl::layoutEditor(w);
            const auto p =
                kit::params::detail::fitInside(c.pos, c.size, glm::vec2(w), minHeight, l.keptClear());
            const Box bar(p.pos.x, p.pos.y, p.pos.x + p.size.x, p.pos.y + p.size.y);
            for (const Box& other : l.keptClear())
                EXPECT_FALSE(overlap(bar, other)) << other.x << "," << other.y << " " << bar.x << "," << bar.y
                                                  << "," << bar.z << "," << bar.w;
            EXPECT_GE(bar.x, 0.0f);
            EXPECT_LE(bar.z, float(w.x));
            EXPECT_GE(p.size.y, minHeight);
            if (c.pos.y + minHeight <= l.statusStrip.pos.y) {
                EXPECT_EQ(p.pos.y, c.pos.y) << "the bar lost its place";
            }
        }
    }
}

} // namespace
