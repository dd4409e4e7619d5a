#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "src/timeline/DefaultKeyframes.h"
#include "src/timeline/RecoveryCopy.h"
#include "src/timeline/TimelineFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/timeline/KeyframeTestSupport.h"

namespace {

namespace fs = std::filesystem;
using bltest::readFile;
using bltest::TempDir;
using bltest::writeFile;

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
    std::vector<bl::dataGUI> keyframes = {defaults[0], defaults[1], defaults[0]};
    keyframes[2].startTime = 42.0f;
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
    fs::create_symlink("start.xml", dir.file("start.recovered-2.xml"));
    fs::create_directory(dir.file("start.recovered-3.xml"));

    const bl::RecoveryCopy copy = bl::writeRecoveryCopy(dir.file("start.xml"), "<cereal/>");
    ASSERT_TRUE(copy.written) << copy.error;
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
        const bltest::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.applied());
        copy = bl::writeRecoveryCopy(dir.file("start.xml"), document);
    }
    EXPECT_FALSE(copy.written);
    EXPECT_EQ(copy.path, dir.file("start.recovered.xml"));
    EXPECT_EQ(copy.error, "write failed: File too large");
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a file was left behind";
}

TEST(RecoveryCopy, GivesUpWhenEveryNameIsTaken) {
    TempDir dir;
    for (int n = 1; n <= bl::kMaxRecoveryCopies; ++n)
        fs::create_symlink("nowhere", bl::recoveryCopyName(dir.file("start.xml"), n));
    const bl::RecoveryCopy copy = bl::writeRecoveryCopy(dir.file("start.xml"), "<cereal/>");
    EXPECT_FALSE(copy.written);
    EXPECT_NE(copy.error.find("start.recovered-1000.xml\" are all taken"), std::string::npos) << copy.error;
}

} // namespace
