#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/log/Log.h"
#include "src/timeline/TimelineFile.h"
#include "tests/app/AppFixture.h"

namespace {

using bltest::ShowFolder;

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UnreadableTimeline, AtStartUpEndsTheShowWithTheFileAndTheCauseAndNoDefaults) {
    ShowFolder folder({"start.xml"});
    std::filesystem::create_symlink("start.xml", "start.xml"); // a link to itself: it cannot be opened
    kit::log::ScopedCapture capture;
    bl::registerResources();
    const int exitCode = kit::app::runApp<bl::BrightloomEngineApp>(
        bl::brightloomRenderer(), bl::prepareSettings, bltest::smallWindow());
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(
        capture.contains("cannot read the timeline file \"start.xml\": Too many levels of symbolic links"));
    EXPECT_TRUE(std::filesystem::is_symlink("start.xml"));

    // The failed show leaves nothing listening: the next show takes a key once.
    std::filesystem::remove("start.xml");
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    const bool paused = app.mPause;
    runner->keyDown(SDLK_SPACE);
    EXPECT_NE(app.mPause, paused);
}

TEST(UnreadableTimeline, AtATrackChangeIsAnErrorAndTheAppNeverSavesOverIt) {
    ShowFolder folder;
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    runner->setup();
    runner->runFrames(1);

    // The first track's timeline was read: saving it works.
    app.mKeyframes[0].camPos.x += 1.0f;
    const std::string startBefore = readWhole("start.xml");
    app.saveTimeline();
    EXPECT_NE(readWhole("start.xml"), startBefore);

    // The author's second timeline, cut short by a hand edit, cannot be read whole.
    const std::string sag = readWhole("sag.xml");
    const std::string cut = sag.substr(0, sag.size() / 2);
    std::ofstream("sag.xml", std::ios::binary | std::ios::trunc) << cut;
    app.mNextScene = true;
    EXPECT_THROW(runner->runFrames(1), bl::TimelineFileError);
    ASSERT_EQ(bl::trackIndex, 1);

    kit::log::ScopedCapture capture;
    app.saveTimeline();
    EXPECT_EQ(readWhole("sag.xml"), cut);
    EXPECT_TRUE(capture.contains("not saving the timeline file \"sag.xml\""));
    EXPECT_EQ(app.mStatusText.rfind("Not saving the timeline file \"sag.xml\"", 0), 0u) << app.mStatusText;
    EXPECT_TRUE(app.mStatusAlert);
}

} // namespace
