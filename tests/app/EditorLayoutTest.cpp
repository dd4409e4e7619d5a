// The editor at the window sizes displays have, and in a window resized while the show runs: the
// main bar, the "Editor" strip, the "Scene" bar and the seek bar cover none of one another, every
// row of the main bar scrolls into view where it starts and after a move, and a press and drag on
// the drawn seek bar moves the music to the time drawn there.
#include <algorithm>
#include <string>
#include <vector>

#include "kit/image/Image.h"
#include "sound/fsound.h"
#include "tests/app/AppFixture.h"

namespace {

using Box = glm::vec4; // x0, y0, x1, y1

bool overlap(const Box& a, const Box& b) {
    return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
}

std::string describe(const Box& b) {
    return std::to_string(int(b.x)) + "," + std::to_string(int(b.y)) + " - " + std::to_string(int(b.z)) +
           "," + std::to_string(int(b.w));
}

const glm::ivec2 kSizes[] = {{1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}};

class EditorLayoutOnScreen : public bltest::RunningShow {
  protected:
    void start(glm::ivec2 size) {
        runner.reset();
        startPaused(size.x, size.y);
        // A cheap picture: it is not looked at.
        app->mHighQuality = false;
        app->mAoMode = 0;
        app->mSound = false;
        length = FSOUND_Stream_GetLengthMs(app->mStream);
        ASSERT_GT(length, 0);
    }
    void frame() { ASSERT_EQ(runner->runFrames(1), 1); }
    glm::vec2 window() const { return glm::vec2(app->getWindowSize()); }

    // The seek bar as the overlay draws it: its band from a fifth of the width in and 85 % of the
    // height down, its keyframe segments below to the window's edges.
    Box seekBar() const { return Box(0.2f * window().x, 0.85f * window().y, window().x, window().y); }
    Box mainBar() const { return app->mParams->getDrawnBarRect().value_or(Box(-1)); }

    // The main bar's last row as drawn: a group stands where it is first named and holds all its rows.
    std::string lastRow() const {
        std::vector<std::string> order, groups;
        const auto& controls = app->mParams->getControls();
        for (const auto& c : controls) {
            if (c.group.empty()) {
                order.push_back(c.name);
            } else if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) {
                groups.push_back(c.group);
                for (const auto& member : controls)
                    if (member.group == c.group)
                        order.push_back(member.name);
            }
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (app->mParams->findControl(*it)->type != kit::params::ParamType::Separator)
                return *it;
        return {};
    }

    // No two of the four overlap, and what they show is inside the window: the music time and the
    // last result readable. The "Scene" bar shows its title and its row on one line along its top
    // edge; the seek band may lie over the rest of it, as at 1920 x 1080.
    void expectNothingCovered(const std::string& where) {
        SCOPED_TRACE(where);
        const auto strip = app->mParamsStatus->getDrawnBarRect();
        const auto scene = app->mParamsScene->getDrawnBarRect();
        const auto time = app->mParamsScene->getDrawnRect("Time(ms)");
        const auto status = app->mParamsStatus->getDrawnRect("Status");
        ASSERT_TRUE(strip && scene && time && status && app->mParams->getDrawnBarRect());
        const Box sceneLine(scene->x, scene->y, scene->z, time->w);
        const struct {
            const char* name;
            Box box;
        } shown[] = {
            {"main bar", mainBar()}, {"strip", *strip}, {"Scene bar", sceneLine}, {"seek bar", seekBar()}};
        for (size_t i = 0; i < std::size(shown); ++i) {
            EXPECT_TRUE(shown[i].box.x >= 0 && shown[i].box.y >= 0 && shown[i].box.z <= window().x &&
                        shown[i].box.w <= window().y)
                << shown[i].name << " " << describe(shown[i].box);
            for (size_t j = i + 1; j < std::size(shown); ++j)
                EXPECT_FALSE(overlap(shown[i].box, shown[j].box))
                    << shown[i].name << " " << describe(shown[i].box) << " and " << shown[j].name << " "
                    << describe(shown[j].box);
        }
        EXPECT_FALSE(overlap(*strip, *scene)) << describe(*strip) << " and " << describe(*scene);
        EXPECT_FALSE(overlap(*time, seekBar()) || overlap(*time, mainBar()))
            << "Time(ms) " << describe(*time);
        EXPECT_FALSE(overlap(*status, seekBar()) || overlap(*status, mainBar()))
            << "status " << describe(*status);
        EXPECT_GE(status->z - status->x, 300.0f) << "too narrow for a result";
    }

    // Scrolled to its end with the wheel, the main bar shows its last row clear of the others, and
    // a press on its resize corner is the bar's, not the seek bar's. The bar is clear of the others
    // at every scroll, so every row between its first and its last comes into view.
    void expectEveryRowInReach(const std::string& where) {
        SCOPED_TRACE(where);
        const Box bar = mainBar();
        const glm::ivec2 over(int(bar.x) + 60, int(bar.w) - 10);
        runner->mouseDrag(over.x, over.y); // over the bar, no button held
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -1;
        for (int i = 0; i < 1000; ++i) // a low bar scrolls a few pixels a notch
            app->dispatchEvent(wheel);
        frame();
        const std::string last = lastRow();
        const auto row = app->mParams->getDrawnRect(last);
        ASSERT_TRUE(row) << last << " cannot be scrolled into view in the bar at " << describe(mainBar());
        for (const Box& other :
             {seekBar(), *app->mParamsStatus->getDrawnBarRect(), *app->mParamsScene->getDrawnBarRect()})
            EXPECT_FALSE(overlap(*row, other))
                << last << " " << describe(*row) << " under " << describe(other);
        EXPECT_LE(row->w, window().y);

        const glm::ivec2 corner(int(mainBar().z) - 2, int(mainBar().w) - 2);
        app->mSeekDragging = false;
        runner->mouseDown(corner.x, corner.y);
        EXPECT_FALSE(app->mSeekDragging) << "a press on the resize corner grabbed the seek bar";
        runner->mouseUp(corner.x, corner.y);
        app->mSeekDragging = false;
        // Back to the top.
        wheel.wheel.y = 1;
        runner->mouseDrag(over.x, over.y);
        for (int i = 0; i < 1000; ++i) // a low bar scrolls a few pixels a notch
            app->dispatchEvent(wheel);
    }

    // Dragged by its title.
    void moveMainBar(glm::ivec2 by) {
        const Box bar = mainBar();
        const glm::ivec2 title(int(bar.x) + 150, int(bar.y) + 6);
        runner->mouseDown(title.x, title.y);
        runner->mouseDrag(title.x + by.x, title.y + by.y);
        runner->mouseUp(title.x + by.x, title.y + by.y);
        frame();
        EXPECT_NE(glm::vec2(mainBar()), glm::vec2(bar)) << "the main bar did not move";
    }

    // A press on the band and a drag along it move the music to the time drawn under the mouse.
    void expectSeekWhereDrawn(const std::string& where) {
        SCOPED_TRACE(where);
        const Box seek = seekBar();
        const int bandY = int(0.875f * window().y), segmentsY = int(0.95f * window().y);
        auto xOf = [&](float f) { return int(seek.x + (seek.z - seek.x) * f); };
        FSOUND_Stream_SetTime(app->mStream, 1234);
        runner->mouseDown(xOf(0.5f), bandY);
        EXPECT_TRUE(app->mSeekDragging) << "a press on the band does not grab the seek bar";
        for (const float f : {0.25f, 0.7f, 0.05f}) {
            runner->mouseDrag(xOf(f), segmentsY);
            EXPECT_NEAR(FSOUND_Stream_GetTime(app->mStream), f * float(length), 0.005f * float(length)) << f;
        }
        runner->mouseUp(xOf(0.5f), bandY);
        EXPECT_FALSE(app->mSeekDragging);
        // The middle of the picture is not the seek bar's.
        runner->mouseDown(int(window().x / 2), int(window().y / 2));
        EXPECT_FALSE(app->mSeekDragging) << "a press in the middle of the picture grabbed the seek bar";
        runner->mouseUp(int(window().x / 2), int(window().y / 2));
    }

    void expectEditorWorks(const std::string& where) {
        frame();
        expectNothingCovered(where + ", main bar where it is");
        expectEveryRowInReach(where + ", main bar where it is");
        moveMainBar(glm::ivec2(window() * glm::vec2(0.3f, 0.2f)));
        expectNothingCovered(where + ", main bar moved");
        expectEveryRowInReach(where + ", main bar moved");
        expectSeekWhereDrawn(where);
    }

    // For a look at the window as the author sees it, the main bar moved and scrolled to its end.
    void writePicture(const std::string& name) {
        frame();
        kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/" + name + ".png", app->copyWindowSurface());
    }

    int length = 0;
};

TEST_F(EditorLayoutOnScreen, AtEachWindowSizeNothingIsCoveredAndEverythingIsInReach) {
    for (const glm::ivec2 size : kSizes) {
        const std::string where = std::to_string(size.x) + "x" + std::to_string(size.y);
        start(size);
        ASSERT_EQ(app->getWindowSize(), size);
        expectEditorWorks(where);
        if (size == glm::ivec2(1366, 768) || size == glm::ivec2(2560, 1440))
            writePicture("editor_" + where);
    }
}

TEST_F(EditorLayoutOnScreen, InAWindowResizedWhileRunningNothingIsCoveredAndEverythingIsInReach) {
    start({1920, 1080});
    frame();
    const glm::ivec2 resized[] = {{1280, 720}, {2560, 1440}, {1366, 768}, {1600, 900}, {1920, 1080}};
    for (const glm::ivec2 size : resized) {
        const std::string where = "resized to " + std::to_string(size.x) + "x" + std::to_string(size.y);
        SDL_SetWindowSize(app->getWindow().sdlWindow(), size.x, size.y);
        ASSERT_EQ(app->getWindowSize(), size);
        expectEditorWorks(where);
        if (size == glm::ivec2(1366, 768))
            writePicture("editor_resized_to_1366x768");
    }
}

} // namespace
