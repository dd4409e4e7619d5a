#pragma once
// Runs the real application object at a small window size in a temporary working folder laid
// out like the show folder (music, timelines and characters as the build generated them).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "kit/app/TestRunner.h"
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitUntil.h"

namespace bl {
void registerResources();
}

namespace bltest {

namespace fs = std::filesystem;

// A fresh working folder holding copies of the named show files (all of them by default).
class ShowFolder {
  public:
    explicit ShowFolder(const std::vector<std::string>& omit = {}) {
        mPath = fs::temp_directory_path() /
                ("brightloom-test-" + std::to_string(::getpid()) + "-" + std::to_string(sCounter++));
        fs::remove_all(mPath);
        fs::create_directories(mPath);
        mUserState = mPath.string() + "-state";
        mStateHome = std::make_unique<ScopedEnv>("XDG_STATE_HOME", mUserState.c_str());
        for (const auto& entry : fs::directory_iterator(BL_SHOW_DIR)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.rfind("frame", 0) == 0)
                continue;
            if (std::find(omit.begin(), omit.end(), name) != omit.end())
                continue;
            fs::copy_file(entry.path(), mPath / name);
        }
        mPrevious = fs::current_path();
        fs::current_path(mPath);
    }
    ~ShowFolder() {
        fs::current_path(mPrevious);
        std::error_code ec;
        fs::remove_all(mPath, ec);
        fs::remove_all(mUserState, ec);
    }
    const fs::path& path() const { return mPath; }
    // The user's own folder for recovery copies the show folder refuses, outside the show folder.
    fs::path userRecoveryFolder() const { return mUserState / "brightloom"; }

  private:
    static inline int sCounter = 0;
    fs::path mPath;
    fs::path mPrevious;
    fs::path mUserState;
    std::unique_ptr<ScopedEnv> mStateHome;
};

inline kit::app::LaunchOverrides smallWindow(int width = 640, int height = 360) {
    kit::app::LaunchOverrides o;
    o.hidden = true;
    o.forceWindowed = true;
    o.windowSize = {width, height};
    return o;
}

template <class App = bl::BrightloomEngineApp>
std::unique_ptr<kit::app::TestRunner> startApp(int width = 640, int height = 360) {
    static bool registered = false;
    if (!registered) {
        bl::registerResources();
        registered = true;
    }
    auto runner = kit::app::TestRunner::create<App>(bl::prepareSettings, smallWindow(width, height));
    // The test window stays windowed at its small size: keep the switch in step with it.
    static_cast<bl::BrightloomEngineApp&>(runner->app()).mFullScreen = runner->app().isFullScreen();
    return runner;
}

// Holds the music at `ms` from now on, however long the frames take: paused at once, and kept
// paused by the show's own switch at every update.
inline void holdMusicAt(bl::BrightloomEngineApp& app, int ms) {
    app.mPause = true;
    FSOUND_SetPaused(0, true);
    FSOUND_Stream_SetTime(app.mStream, ms);
}

// A test that runs the show in a fresh folder: `startPaused` constructs the application, holds the
// music at its start, runs `setup` and one frame, so the position only moves when a test moves it.
class RunningShow : public ::testing::Test {
  protected:
    void startPaused(int width = 640, int height = 360) {
        runner = startApp(width, height);
        app = &runner->as<bl::BrightloomEngineApp>();
        holdMusicAt(*app, 0);
        runner->setup();
        runner->runFrames(1);
        // The sound library checks the music file on a thread of its own: the show goes on once
        // it has, as it does a moment after the file opens, so that the music plays to its end.
        if (app->mStream)
            ASSERT_TRUE(waitUntil([&] { return sound::probe::lengthChecked(app->mStream); }));
    }
    ShowFolder folder;
    std::unique_ptr<kit::app::TestRunner> runner;
    bl::BrightloomEngineApp* app = nullptr;
};

} // namespace bltest
