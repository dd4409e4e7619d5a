#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/timeline/TimelineFile.h"
#include "tests/app/AppFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReadOnlyFolder.h"

namespace {

namespace fs = std::filesystem;

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> recoveryCopies() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().find(".recovered") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

int keyframesIn(const std::string& path) {
    bl::Scene header;
    std::vector<bl::dataGUI> keyframes;
    bl::DefaultKeyframes defaults = bl::makeDefaultKeyframes();
    bl::dataGUI current;
    bl::loadTimelineFile(path, header, keyframes, defaults, current);
    return header.keyframeCount;
}

// The ways the show drops the timeline in hand, as the author meets them.
struct Drop {
    const char* name;
    bool quits;
    std::function<void(kit::app::TestRunner&)> act;
};

void PrintTo(const Drop& drop, std::ostream* os) {
    *os << drop.name;
}

// The buttons and switches, pressed as a click would, and the show's keys for them.
void pressQuit(kit::app::TestRunner& runner) {
    auto& app = static_cast<bl::BrightloomEngineApp&>(runner.app());
    EXPECT_TRUE(app.mParams->pressButton("Quit"));
    EXPECT_EQ(runner.runFrames(1), 0);
}
void closeWindow(kit::app::TestRunner& runner) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    runner.app().dispatchEvent(quit);
}
void pressEscape(kit::app::TestRunner& runner) {
    runner.keyDown(SDLK_ESCAPE);
    EXPECT_EQ(runner.runFrames(1), 0);
}
void pressReturn(kit::app::TestRunner& runner) {
    runner.keyDown(SDLK_RETURN);
    runner.runFrames(1);
    EXPECT_EQ(bl::trackIndex, 1);
}
void nextScene(kit::app::TestRunner& runner) {
    static_cast<bl::BrightloomEngineApp&>(runner.app()).mNextScene = true;
    runner.runFrames(1);
}
void pressNextScene(kit::app::TestRunner& runner) {
    nextScene(runner);
    EXPECT_EQ(bl::trackIndex, 1);
}
void playToTheEnd(kit::app::TestRunner& runner) {
    auto& app = static_cast<bl::BrightloomEngineApp&>(runner.app());
    FSOUND_Stream_SetTime(app.mStream, FSOUND_Stream_GetLengthMs(app.mStream));
    runner.runFrames(2); // the first frame's end reads the end of the music, the next changes track
    EXPECT_EQ(bl::trackIndex, 1);
}
void nextSceneOntoAnUnreadableTimeline(kit::app::TestRunner& runner) {
    const std::string sag = readWhole("sag.xml");
    std::ofstream("sag.xml", std::ios::binary | std::ios::trunc) << sag.substr(0, sag.size() / 2);
    EXPECT_THROW(nextScene(runner), bl::TimelineFileError); // the show stops, as before
}

const Drop kDrops[] = {
    {"Quit", true, pressQuit},
    {"EscapeKey", true, pressEscape},
    {"WindowClosed", true, closeWindow},
    {"NextScene", false, pressNextScene},
    {"ReturnKey", false, pressReturn},
    {"MusicEnds", false, playToTheEnd},
    {"NextSceneOntoAnUnreadableTimeline", false, nextSceneOntoAnUnreadableTimeline},
};

class DroppedTimeline : public bltest::RunningShow, public ::testing::WithParamInterface<Drop> {
  protected:
    // Drops the timeline as the case says and, for a quit, ends the application as the launcher does.
    void drop() {
        GetParam().act(*runner);
        if (GetParam().quits) {
            EXPECT_TRUE(app->isQuitRequested());
            EXPECT_EQ(app->getExitCode(), 0);
            endShow();
        }
    }
    void endShow() {
        app = nullptr;
        runner.reset();
    }
};

// A deleted keyframe, not saved: the author's file stays as it was and the copy holds the edit.
TEST_P(DroppedTimeline, KeepsAnUnsavedEditInARecoveryCopy) {
    startPaused();
    const std::string authored = readWhole("start.xml");
    const int count = bl::scene.keyframeCount;
    ASSERT_GT(count, 1);
    ASSERT_TRUE(app->mParams->pressButton("Remove Keyframe"));
    ASSERT_EQ(bl::scene.keyframeCount, count - 1);

    kit::log::ScopedCapture log;
    drop();
    EXPECT_EQ(readWhole("start.xml"), authored);
    ASSERT_EQ(recoveryCopies(), std::vector<std::string>{"start.recovered.xml"});
    EXPECT_EQ(keyframesIn("start.recovered.xml"), count - 1);
    EXPECT_TRUE(log.contains("unsaved edits of start.xml kept in start.recovered.xml"));
    if (app) {
        EXPECT_EQ(app->mStatusText, "Unsaved edits of start.xml kept in start.recovered.xml");
        EXPECT_TRUE(app->mStatusAlert);
    }
    endShow(); // the next track's timeline is as loaded: nothing more to keep
    EXPECT_EQ(recoveryCopies(), std::vector<std::string>{"start.recovered.xml"});
}

TEST_P(DroppedTimeline, MakesNoCopyWhenNothingChanged) {
    startPaused();
    kit::log::ScopedCapture log;
    drop();
    if (!GetParam().quits) {
        EXPECT_TRUE(log.contains("track change from \"start\" to \"sag\""));
    }
    endShow();
    EXPECT_TRUE(recoveryCopies().empty());
    EXPECT_FALSE(log.contains("unsaved edits"));
}

TEST_P(DroppedTimeline, MakesNoCopyOfEditsThatWereSaved) {
    startPaused();
    ASSERT_TRUE(app->mParams->pressButton("Remove Keyframe"));
    ASSERT_TRUE(app->mParams->pressButton("Save Timeline"));
    const std::string saved = readWhole("start.xml");
    drop();
    endShow();
    EXPECT_TRUE(recoveryCopies().empty());
    EXPECT_EQ(readWhole("start.xml"), saved);
}

INSTANTIATE_TEST_SUITE_P(Drops, DroppedTimeline, ::testing::ValuesIn(kDrops),
                         [](const auto& info) { return std::string(info.param.name); });

using RecoveryFailure = bltest::RunningShow;

// The copy cannot be written: the log and the window say that the edits are lost and why, and
// the track changes as before.
TEST_F(RecoveryFailure, IsReportedInTheLogAndTheWindow) {
    startPaused();
    const std::string authored = readWhole("start.xml");
    ASSERT_TRUE(app->mParams->pressButton("Remove Keyframe"));
    kit::log::ScopedCapture log;
    {
        const bltest::FileSizeLimit limit(1000); // a timeline is larger
        ASSERT_TRUE(limit.applied());
        nextScene(*runner);
    }
    EXPECT_EQ(bl::trackIndex, 1);
    EXPECT_EQ(readWhole("start.xml"), authored);
    EXPECT_TRUE(recoveryCopies().empty());
    const std::string lost = "unsaved edits of start.xml lost: cannot write the recovery copy "
                             "start.recovered.xml: write failed: File too large; nor " +
                             folder.userRecoveryFolder().string() + "/start-";
    std::string said;
    for (const auto& e : log.entries())
        if (e.text.rfind("unsaved edits", 0) == 0)
            said = e.text;
    EXPECT_EQ(said.rfind(lost, 0), 0u) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex(R"(/start-\d{8}-\d{6}\.recovered\.xml: write failed: File too large$)")))
        << said;
    EXPECT_EQ(app->mStatusText, "U" + said.substr(1));
    EXPECT_TRUE(app->mStatusAlert);
}

// A show folder that refuses the copy (read-only, even to root): the copy goes to the user's own
// folder, named by track and time, and the log and the window say where.
TEST_F(RecoveryFailure, BesideTheTimelineKeepsTheEditInTheUsersFolder) {
    startPaused();
    const int count = bl::scene.keyframeCount;
    ASSERT_TRUE(app->mParams->pressButton("Remove Keyframe"));
    kit::log::ScopedCapture log;
    {
        const bltest::ReadOnlyFolder readOnly(folder.path().string());
        if (!readOnly.whyNot().empty())
            GTEST_SKIP() << readOnly.whyNot();
        nextScene(*runner);
    }
    EXPECT_EQ(bl::trackIndex, 1);
    EXPECT_TRUE(recoveryCopies().empty());
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder.userRecoveryFolder()))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::regex_match(kept[0].filename().string(), std::regex(R"(start-\d{8}-\d{6}\.recovered\.xml)")))
        << kept[0];
    EXPECT_EQ(keyframesIn(kept[0].string()), count - 1);
    const std::string said = "unsaved edits of start.xml kept in " + kept[0].string() +
                             " (cannot write start.recovered.xml: cannot create a temporary file beside it: "
                             "Read-only file system)";
    EXPECT_TRUE(log.contains(said)) << ::testing::PrintToString(log.entries().back().text);
    EXPECT_EQ(app->mStatusText, "U" + said.substr(1));
    EXPECT_TRUE(app->mStatusAlert);
}

} // namespace
