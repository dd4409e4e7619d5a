/*
 * Tests how recovery copies are named and written: numbered copies beside a timeline, and
 * time-stamped copies in a per-user state folder chosen from XDG_STATE_HOME or HOME. Each write
 * returns a RecoveryCopy whose `written`, `path` and `error` the tests inspect. `path` is set even
 * when writing fails, so the message can name the place it tried. A copy must never replace
 * anything already at its name, whether a file, a link or a folder, and a failed write must leave
 * no partial file behind.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include "src/timeline/DefaultKeyframes.h"
#include "src/timeline/RecoveryCopy.h"
#include "src/timeline/TimelineFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScopedEnv.h"
#include "tests/timeline/KeyframeTestSupport.h"

namespace {

namespace fs = std::filesystem;
using bltest::readFile;
using bltest::TempDir;
using bltest::writeFile;

// Copy 1 gets ".recovered.xml" and copy n from 2 on gets ".recovered-n.xml". A trailing ".xml"
// gives way to the suffix, a name without it keeps its whole text, and a bare ".xml" is treated as
// a name, not an extension.
TEST(RecoveryCopy, NamesSitBesideTheTimelineAndCountUp) {
    struct Case {
        const char* timeline;
        int n;
        const char* name;
    };
    const Case cases[] = {
        {"start.xml", 1, "start.recovered.xml"},
        {"start.xml", 2, "start.recovered-2.xml"},
        {"show/sag.xml", 12, "show/sag.recovered-12.xml"},
        {"timeline", 1, "timeline.recovered.xml"},
        {".xml", 1, ".xml.recovered.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bl::recoveryCopyName(c.timeline, c.n), c.name) << c.timeline << " " << c.n;
}

// The copy is what a save would write, and loads back as the timeline it holds.
TEST(RecoveryCopy, HoldsTheDocumentAndLoadsAsATimeline) {
    TempDir dir;
    bl::DefaultKeyframes defaults = bl::makeDefaultKeyframes();
    // The third keyframe gets a different start time so that loading the copy back shows both the
    // count and the order survive.
    std::vector<bl::dataGUI> keyframes = {defaults[0], defaults[1], defaults[0]};
    keyframes[2].startTime = 42.0f;
    // Version 5 with a keyframe count of 3, matching the three keyframes passed in.
    const bl::Scene scene{5, 3};
    const std::string document = bl::timelineDocument(scene, keyframes);
    const bl::RecoveryCopy copy = bl::writeRecoveryCopy(dir.file("start.xml"), document);
    ASSERT_TRUE(copy.written) << copy.error;
    EXPECT_EQ(copy.path, dir.file("start.recovered.xml"));
    EXPECT_EQ(readFile(copy.path), document);

    bl::Scene loaded;
    std::vector<bl::dataGUI> loadedKeyframes;
    bl::dataGUI current;
    bl::loadTimelineFile(copy.path, loaded, loadedKeyframes, defaults, current);
    ASSERT_EQ(loaded.keyframeCount, 3);
    EXPECT_EQ(loadedKeyframes[2].startTime, 42.0f);
}

// Whatever holds a name, a file, a link to the author's timeline or a folder, stays as it is:
// the copy takes the next free name.
TEST(RecoveryCopy, NeverWritesOverAnythingThere) {
    TempDir dir;
    writeFile(dir.file("start.xml"), "the author's timeline");
    writeFile(dir.file("start.recovered.xml"), "an earlier copy");
    // A link to the timeline itself: writing through this name would overwrite the author's file.
    fs::create_symlink("start.xml", dir.file("start.recovered-2.xml"));
    fs::create_directory(dir.file("start.recovered-3.xml"));

    const bl::RecoveryCopy copy = bl::writeRecoveryCopy(dir.file("start.xml"), "<cereal/>");
    ASSERT_TRUE(copy.written) << copy.error;
    // Names 1 to 3 are all taken by different kinds of entries, so the copy lands on the fourth
    // name.
    EXPECT_EQ(copy.path, dir.file("start.recovered-4.xml"));
    EXPECT_EQ(readFile(copy.path), "<cereal/>");
    EXPECT_EQ(readFile(dir.file("start.xml")), "the author's timeline");
    EXPECT_EQ(readFile(dir.file("start.recovered.xml")), "an earlier copy");
    EXPECT_TRUE(fs::is_symlink(dir.file("start.recovered-2.xml")));
}

TEST(RecoveryCopy, AFailedWriteSaysWhyAndLeavesNothing) {
    TempDir dir;
    const std::string document(4000, 'x');
    bl::RecoveryCopy copy;
    {
        // The size limit applies only inside this block, so the checks below run without it. The
        // 4000-byte document cannot fit under 1000 bytes, so the write fails with EFBIG, whose
        // system text ends the error.
        const bltest::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.applied());
        copy = bl::writeRecoveryCopy(dir.file("start.xml"), document);
    }
    EXPECT_FALSE(copy.written);
    EXPECT_EQ(copy.path, dir.file("start.recovered.xml"));
    EXPECT_EQ(copy.error, "write failed: File too large");
    // The partial file at the attempted name must be removed, so the folder ends up with nothing
    // in it at all.
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a file was left behind";
}

TEST(RecoveryCopy, GivesUpWhenEveryNameIsTaken) {
    TempDir dir;
    // Dangling links are enough to take every name, because the name exists even though the link
    // points nowhere.
    for (int n = 1; n <= bl::kMaxRecoveryCopies; ++n)
        fs::create_symlink("nowhere", bl::recoveryCopyName(dir.file("start.xml"), n));
    const bl::RecoveryCopy copy = bl::writeRecoveryCopy(dir.file("start.xml"), "<cereal/>");
    EXPECT_FALSE(copy.written);
    EXPECT_NE(copy.error.find("start.recovered-1000.xml\" are all taken"), std::string::npos) << copy.error;
}

// The user's own folder, as the XDG base directories name it; only an absolute path counts.
TEST(UserRecoveryFolder, FollowsXdgStateHomeThenHome) {
    struct Case {
        const char* stateHome; // nullptr: unset
        const char* home;
        const char* folder;
    };
    // A relative XDG_STATE_HOME is ignored in favour of HOME/.local/state, an empty one behaves
    // like an unset one, and when HOME is relative too there is no folder, shown as an empty
    // string.
    const Case cases[] = {
        {"/data/state", "/home/ann", "/data/state/brightloom"},
        {nullptr, "/home/ann", "/home/ann/.local/state/brightloom"},
        {"", "/home/ann", "/home/ann/.local/state/brightloom"},
        {"state", "/home/ann", "/home/ann/.local/state/brightloom"},
        {"state", "home", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Both variables are set anew for each case, so no case sees what the one before it left
        // behind.
        const bltest::ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        const bltest::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(bl::userRecoveryFolder(), c.folder)
            << (c.stateHome ? c.stateHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
    }
}

// Points XDG_STATE_HOME into a fresh temporary folder and pins TZ to UTC, so the time in the file
// names does not depend on the machine. Members are built in declaration order: `state` needs
// `dir`, and the environment guards need `state`.
class UserRecoveryCopy : public ::testing::Test {
  protected:
    // tzset makes the C library re-read TZ after the member guard has set it.
    void SetUp() override { ::tzset(); }
    void TearDown() override {
        // The TZ guard is released before tzset, so the library picks up the zone that was in
        // place before the test.
        utc.reset();
        ::tzset();
    }
    TempDir dir;
    const std::string state = dir.file("state");
    bltest::ScopedEnv stateHome{"XDG_STATE_HOME", state.c_str()};
    std::unique_ptr<bltest::ScopedEnv> utc = std::make_unique<bltest::ScopedEnv>("TZ", "UTC0");
    static constexpr std::time_t kWhen = 1797336301; // 2026-12-15 12:05:01 UTC
};

// Named by the track and the time; the folder is made for the user alone; nothing is written over.
TEST_F(UserRecoveryCopy, IsNamedByTrackAndTimeInAFolderMadeForTheUser) {
    const std::string folder = state + "/brightloom";
    // Only the track's base name goes into the copy's name; the folder "show/" of the timeline
    // path is dropped.
    const bl::RecoveryCopy first = bl::writeUserRecoveryCopy("show/start.xml", "<cereal/>", kWhen);
    ASSERT_TRUE(first.written) << first.error;
    EXPECT_EQ(first.path, folder + "/start-20261215-120501.recovered.xml");
    EXPECT_EQ(readFile(first.path), "<cereal/>");
    struct stat made {};
    ASSERT_EQ(::stat(folder.c_str(), &made), 0);
    // The folder is created with owner-only permissions, 0700.
    EXPECT_EQ(made.st_mode & 0777, 0700u);

    const bl::RecoveryCopy second = bl::writeUserRecoveryCopy("sag.xml", "<second/>", kWhen);
    EXPECT_EQ(second.path, folder + "/sag-20261215-120501.recovered.xml");
    // Same track and same second as the first copy, so the name gets the "-2" count instead of
    // replacing it.
    const bl::RecoveryCopy again = bl::writeUserRecoveryCopy("start.xml", "<again/>", kWhen);
    ASSERT_TRUE(again.written) << again.error;
    EXPECT_EQ(again.path, folder + "/start-20261215-120501.recovered-2.xml");
    EXPECT_EQ(readFile(first.path), "<cereal/>");
}

TEST_F(UserRecoveryCopy, SaysWhyWhenTheFolderCannotBeMade) {
    // A plain file stands where the state folder should be, so creating "brightloom" under it
    // fails with ENOTDIR.
    writeFile(state, "a file where the folder would be");
    const bl::RecoveryCopy copy = bl::writeUserRecoveryCopy("start.xml", "<cereal/>", kWhen);
    EXPECT_FALSE(copy.written);
    EXPECT_EQ(copy.path, state + "/brightloom");
    EXPECT_EQ(copy.error, "cannot make the folder \"" + state + "/brightloom\": Not a directory");
}

} // namespace
