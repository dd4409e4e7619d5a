/*
 * Tests saving and loading timeline files. Saving must produce exactly the bytes of the fixture
 * saved_v5.xml, replace the old file only when the new one is complete, and leave links,
 * permissions and other files as they are. Loading must give back every float exactly, fill in
 * values that older versions lack from default keyframe 0, accept some loose number text, and
 * raise one TimelineFileError naming the file for anything it cannot read. Loaded holds the four
 * out-parameters of loadTimelineFile, and each test checks which of them a load changed or left
 * alone.
 */
#include <cfloat>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/log/Log.h"
#include "src/timeline/TimelineFile.h"
#include "tests/support/Fifo.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/timeline/KeyframeTestSupport.h"

namespace {

using bl::dataGUI;
using bl::Scene;
using bltest::readFile;
using bltest::sameKeyframe;
using bltest::TempDir;
using bltest::writeFile;

// Fixture files sit in the folder named by BL_TIMELINE_FIXTURES.
std::string fixture(const std::string& name) {
    return std::string(BL_TIMELINE_FIXTURES) + "/" + name;
}

// The timeline of the hand-written saved_v5.xml: the fixture keyframe, then default keyframe 1
// starting at 10 s.
std::vector<dataGUI> fixtureTimeline() {
    // Default keyframe 1 with its start time set to 10 is the second keyframe of saved_v5.xml.
    dataGUI second = bl::makeDefaultKeyframes()[1];
    second.startTime = 10.0f;
    return {bltest::fixtureKeyframe(), second};
}

// What a keyframe looks like after a trip through a file: entries 4 to 9 are never stored.
dataGUI asLoaded(dataGUI k, const bl::DefaultKeyframes& defaults) {
    // Entries from kUsedObjectCount on are not in the file, so after loading they hold default
    // keyframe 0's entries; expected values get the same ones before comparing.
    for (int i = dataGUI::kUsedObjectCount; i < dataGUI::kObjectCount; ++i)
        k.objects[i] = defaults[0].objects[i];
    return k;
}

// A missing `from` is recorded as a test failure. That way, a fixture edit that makes a
// replacement miss fails the test instead of silently testing the unchanged text.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Each search resumes after the inserted text, so a replacement that contains `from` cannot loop
// forever. Changing "value" to "x" turns "<value17>" into "<x17>" throughout.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The scene starts as version 5 with no keyframes. `current` carries a marker name, so a test can
// tell whether loading overwrote the live keyframe.
struct Loaded {
    Scene scene{5, 0};
    std::vector<dataGUI> keyframes;
    bl::DefaultKeyframes defaults = bl::makeDefaultKeyframes();
    dataGUI current;

    Loaded() { current.objects[0].name = "live before loading"; }
    void load(const std::string& path) { bl::loadTimelineFile(path, scene, keyframes, defaults, current); }
};

// Writes the text to track.xml in the folder and loads it into a fresh Loaded.
Loaded loadText(const TempDir& dir, const std::string& text) {
    const std::string path = dir.file("track.xml");
    writeFile(path, text);
    Loaded l;
    l.load(path);
    return l;
}

// The document is compared with the fixture before any file is written. The save then rewrites
// scene.version from 3 to 5 and logs exactly one line naming the path and the count.
TEST(TimelineSave, WritesExactlyTheDocumentOfTheFormat) {
    TempDir dir;
    const std::string path = dir.file("start.xml");
    Scene scene{3, 2};
    const std::vector<dataGUI> keyframes = fixtureTimeline();
    EXPECT_EQ(bl::timelineDocument(scene, keyframes), readFile(fixture("saved_v5.xml")));
    kit::log::ScopedCapture log;
    ASSERT_TRUE(bl::saveTimelineFile(path, scene, keyframes));
    EXPECT_EQ(scene.version, 5);
    EXPECT_EQ(readFile(path), readFile(fixture("saved_v5.xml")));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].text, "saved the timeline file \"" + path + "\": 2 keyframes");
}

// The list holds three keyframes but the scene counts two, so only the first two are written and
// the bytes still match the fixture.
TEST(TimelineSave, WritesOnlyTheCountedKeyframes) {
    TempDir dir;
    const std::string path = dir.file("start.xml");
    std::vector<dataGUI> keyframes = fixtureTimeline();
    keyframes.push_back(keyframes[0]);
    Scene scene{5, 2};
    ASSERT_TRUE(bl::saveTimelineFile(path, scene, keyframes));
    EXPECT_EQ(readFile(path), readFile(fixture("saved_v5.xml")));
}

// The 0640 mode of the old file carries over to the new one. A single entry left in the folder
// shows that no temporary file remains.
TEST(TimelineSave, ReplacesTheOldFileAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.file("start.xml");
    writeFile(path, "old contents");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    Scene scene{5, 2};
    ASSERT_TRUE(bl::saveTimelineFile(path, scene, fixtureTimeline()));
    EXPECT_EQ(readFile(path), readFile(fixture("saved_v5.xml")));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the timeline is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// The comparison is bit for bit, so -0.0f must not come back as 0.0f and the subnormal
// FLT_TRUE_MIN must survive. 16777217.0f is already rounded to 16777216 as a float, so the text
// must give back that rounded value.
TEST(TimelineRoundTrip, GivesBackEveryFloatExactly) {
    TempDir dir;
    const std::string path = dir.file("start.xml");
    std::vector<dataGUI> saved = fixtureTimeline();
    // Floats whose shortest text is long or unusual.
    dataGUI awkward = bltest::fixtureKeyframe();
    awkward.startTime = 1.0f / 3.0f;
    awkward.duration = FLT_MAX;
    awkward.camPos = {FLT_MIN, -0.0f, 3.14159265f};
    awkward.camTarget = {FLT_TRUE_MIN, -FLT_MAX, 1e-38f};
    awkward.lightRot = bl::quatXYZW(0.70710678f, -0.70710678f, 1e7f + 1.0f, 16777217.0f);
    awkward.objects[2].animOffset = -123.456f;
    awkward.objects[3].name = "\ttabbed & \"quoted\" <name>\n";
    // A kind outside the enum's named values is still stored and read back as its number.
    awkward.objects[1].kind = static_cast<bl::SceneObjectKey::Kind>(-7);
    saved.push_back(awkward);

    Scene scene{5, 3};
    ASSERT_TRUE(bl::saveTimelineFile(path, scene, saved));
    Loaded l;
    l.load(path);
    EXPECT_EQ(l.scene.version, 5);
    ASSERT_EQ(l.scene.keyframeCount, 3);
    ASSERT_EQ(l.keyframes.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(sameKeyframe(l.keyframes[k], asLoaded(saved[k], l.defaults))) << "keyframe " << k;
    // After loading, the live keyframe becomes a copy of keyframe 0, so the marker name from
    // Loaded is gone.
    EXPECT_TRUE(sameKeyframe(l.current, l.keyframes[0]));
}

TEST(TimelineLoad, ReadsTheHandWrittenVersion5File) {
    Loaded l;
    l.load(fixture("saved_v5.xml"));
    const auto expected = fixtureTimeline();
    EXPECT_EQ(l.scene.version, 5);
    ASSERT_EQ(l.keyframes.size(), 2u);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(sameKeyframe(l.keyframes[k], asLoaded(expected[k], l.defaults))) << "keyframe " << k;
    // The names with outer white space and escaped characters come back as written.
    EXPECT_EQ(l.keyframes[0].objects[0].name, " Female");
    EXPECT_EQ(l.keyframes[0].objects[3].name, "Land<scape> ");
}

// Each version from 1 to 4 loads its own fixture.
class OlderVersion : public ::testing::TestWithParam<int> {};

// Each fixture holds the fixture keyframe as that version stores it, with element names of
// its own; every value the version lacks comes from default keyframe 0.
TEST_P(OlderVersion, TakesTheMissingFieldsFromDefaultKeyframe0) {
    const int version = GetParam();
    Loaded l;
    l.load(fixture("version" + std::to_string(version) + ".xml"));
    EXPECT_EQ(l.scene.version, version);
    ASSERT_EQ(l.scene.keyframeCount, 1);
    ASSERT_EQ(l.keyframes.size(), 1u);

    const dataGUI& d = l.defaults[0];
    dataGUI expected = asLoaded(bltest::fixtureKeyframe(), l.defaults);
    for (int i = 0; i < 4; ++i) {
        auto& o = expected.objects[i];
        // Versions before 2 lack each object's rotation w, versions before 4 lack its colour, and
        // versions before 5 lack its animation speed and offset.
        if (version < 2)
            o.rot.w = d.objects[i].rot.w;
        if (version < 4)
            o.color = d.objects[i].color;
        if (version < 5) {
            o.animSpeed = d.objects[i].animSpeed;
            o.animOffset = d.objects[i].animOffset;
        }
    }
    // Keyframe-level fields by version: the room scale arrived in version 2 and type2 in version
    // 3.
    if (version < 2)
        expected.scaleRoom = d.scaleRoom;
    if (version < 3)
        expected.type2 = d.type2;
    EXPECT_TRUE(sameKeyframe(l.keyframes[0], expected));
    EXPECT_TRUE(sameKeyframe(l.current, l.keyframes[0]));

    // The values default keyframe 0 gives them.
    const dataGUI& k = l.keyframes[0];
    EXPECT_EQ(k.objects[2].animSpeed, 1.0f);
    EXPECT_EQ(k.objects[2].animOffset, 0.0f);
    if (version < 2) {
        EXPECT_EQ(k.objects[0].rot.w, 0.0f);
        EXPECT_EQ(k.objects[3].rot.w, 1.0f);
        EXPECT_EQ(k.scaleRoom, glm::vec3(1.0f));
    }
    if (version < 3) {
        EXPECT_EQ(k.type2, 12);
    }
    if (version < 4) {
        EXPECT_TRUE(k.objects[1].color == kit::Color(1, 1, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderVersion, ::testing::Values(1, 2, 3, 4));

// The loaded scene still says version 1, so saving must change it to 5 and write every value,
// including those that came from the defaults.
TEST(TimelineLoad, SavingAnOlderFileWritesVersion5WithEveryValue) {
    TempDir dir;
    Loaded old;
    old.load(fixture("version1.xml"));
    const std::string path = dir.file("start.xml");
    ASSERT_TRUE(bl::saveTimelineFile(path, old.scene, old.keyframes));
    EXPECT_EQ(old.scene.version, 5);
    const std::string text = readFile(path);
    EXPECT_NE(text.find("\t\t<value0>5</value0>"), std::string::npos);
    EXPECT_NE(text.find("<value137>1</value137>"), std::string::npos); // the room scale's z
    Loaded back;
    back.load(path);
    ASSERT_EQ(back.keyframes.size(), 1u);
    EXPECT_TRUE(sameKeyframe(back.keyframes[0], old.keyframes[0]));
}

// Every "value" in the element names becomes "x". Matching keyframes show the loader goes by
// element order and never by tag name.
TEST(TimelineLoad, ReadsElementsByOrderWhateverTheirNames) {
    TempDir dir;
    const std::string text = replaceAll(readFile(fixture("saved_v5.xml")), "value", "x");
    Loaded l = loadText(dir, text);
    Loaded reference;
    reference.load(fixture("saved_v5.xml"));
    ASSERT_EQ(l.keyframes.size(), 2u);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(sameKeyframe(l.keyframes[k], reference.keyframes[k]));
}

// A thousand "<a>" inside a comment would pass the 256-level nesting guard if the comment's text
// were counted as elements.
TEST(TimelineLoad, MarkupInsideCommentsDoesNotCountAsNesting) {
    TempDir dir;
    std::string comment = "<!-- ";
    for (int i = 0; i < 1000; ++i)
        comment += "<a>";
    comment += " -->\n";
    Loaded l =
        loadText(dir, replaceFirst(readFile(fixture("saved_v5.xml")), "<cereal>\n", "<cereal>\n" + comment));
    EXPECT_EQ(l.keyframes.size(), 2u);
}

// A header count of 1 stops reading after the first keyframe. An extra 139th value in a keyframe
// is ignored rather than treated as an error.
TEST(TimelineLoad, IgnoresElementsBeyondWhatTheHeaderCountsAndTrailingValues) {
    TempDir dir;
    std::string text =
        replaceFirst(readFile(fixture("saved_v5.xml")), "<value1>2</value1>", "<value1>1</value1>");
    text = replaceFirst(text, "\t\t<value137>137.5</value137>\n",
                        "\t\t<value137>137.5</value137>\n\t\t<value138>extra</value138>\n");
    Loaded l = loadText(dir, text);
    EXPECT_EQ(l.scene.keyframeCount, 1);
    ASSERT_EQ(l.keyframes.size(), 1u);
    EXPECT_TRUE(sameKeyframe(l.keyframes[0], asLoaded(bltest::fixtureKeyframe(), l.defaults)));
}

struct CountCase {
    const char* name;
    int headerCount;
    int expectedCount;
};

class HeaderCount : public ::testing::TestWithParam<CountCase> {};

// The header holds only the version and a count, without any keyframe elements. Zero or a negative
// count clears the list and records 0, and the live keyframe is left alone.
TEST_P(HeaderCount, NoneOrNegativeGivesAnEmptyTimelineAndKeepsTheLiveKeyframe) {
    TempDir dir;
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<cereal>\n\t<value0>\n\t\t<value0>5</value0>\n"
        "\t\t<value1>" +
        std::to_string(GetParam().headerCount) + "</value1>\n\t</value0>\n</cereal>\n";
    Loaded l;
    l.keyframes = fixtureTimeline();
    const dataGUI liveBefore = l.current;
    writeFile(dir.file("track.xml"), text);
    l.load(dir.file("track.xml"));
    EXPECT_EQ(l.scene.keyframeCount, GetParam().expectedCount);
    EXPECT_TRUE(l.keyframes.empty());
    EXPECT_TRUE(sameKeyframe(l.current, liveBefore));
}

INSTANTIATE_TEST_SUITE_P(Counts, HeaderCount,
                         ::testing::Values(CountCase{"Zero", 0, 0}, CountCase{"Negative", -4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default start times were changed to 4 and 5 beforehand. A missing file resets them to 0 and
// 10, copies both defaults into the list, sets the count to 2 and keeps the version and the live
// keyframe.
TEST(TimelineLoad, MissingFileGivesTheTwoDefaultKeyframes) {
    TempDir dir;
    Loaded l;
    l.scene = Scene{3, 7};
    l.defaults[0].startTime = 4.0f;
    l.defaults[1].startTime = 5.0f;
    l.keyframes = fixtureTimeline();
    const dataGUI liveBefore = l.current;
    l.load(dir.file("no-such-track.xml"));

    EXPECT_EQ(l.scene.keyframeCount, 2);
    EXPECT_EQ(l.scene.version, 3);
    EXPECT_EQ(l.defaults[0].startTime, 0.0f);
    EXPECT_EQ(l.defaults[1].startTime, 10.0f);
    ASSERT_EQ(l.keyframes.size(), 2u);
    EXPECT_TRUE(sameKeyframe(l.keyframes[0], l.defaults[0]));
    EXPECT_TRUE(sameKeyframe(l.keyframes[1], l.defaults[1]));
    EXPECT_TRUE(sameKeyframe(l.current, liveBefore));
}

struct LoadLineCase {
    const char* name;
    const char* text; // nullptr: no file
    const char* says; // "%" stands for the path
    size_t keyframes; // the list's length after loading
};

// Loading says in one line what the track starts from: the file and its keyframe count, or the
// defaults when there is no file.
TEST(TimelineLoad, SaysInOneLineWhatWasLoaded) {
    // A null text means no file is written, and an empty text means the fixture unchanged. Any
    // other text replaces the header count of 2. Each case must log exactly one Info line.
    const LoadLineCase cases[] = {
        {"NoFile", nullptr, "no timeline file \"%\": the track starts from the 2 default keyframes", 2},
        {"TwoKeyframes", "", "timeline \"%\": 2 keyframes", 2},
        {"OneKeyframe", "1", "timeline \"%\": 1 keyframe", 1},
        {"NoKeyframe", "0", "timeline \"%\": 0 keyframes", 0},
    };
    for (const LoadLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("start.xml");
        if (c.text) {
            const std::string saved = readFile(fixture("saved_v5.xml"));
            writeFile(path, *c.text ? replaceFirst(saved, "<value1>2</value1>",
                                                   std::string("<value1>") + c.text + "</value1>")
                                    : saved);
        }
        kit::log::ScopedCapture log;
        Loaded l;
        l.load(path);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].meta.level, kit::log::Level::Info);
        EXPECT_EQ(log.entries()[0].text, replaceFirst(c.says, "%", path));
        EXPECT_EQ(l.keyframes.size(), c.keyframes);
    }
}

// What a folder holds, each name with its kind, and for plain files their contents.
std::map<std::string, std::string> folderListing(const std::string& folder) {
    std::map<std::string, std::string> listing;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const auto status = std::filesystem::symlink_status(e.path());
        std::string what = status.type() == std::filesystem::file_type::symlink
                               ? "link to " + std::filesystem::read_symlink(e.path()).string()
                           : status.type() == std::filesystem::file_type::regular
                               ? readFile(e.path().string())
                               : "special";
        listing[e.path().filename().string()] = what;
    }
    return listing;
}

struct UnreadableCase {
    const char* name;
    // A capture-free lambda converts to this function pointer, which keeps the case copyable for
    // the parameter list.
    std::string (*make)(const TempDir& dir); // lays it out and returns the timeline's path
    const char* says;
};

std::ostream& operator<<(std::ostream& os, const UnreadableCase& c) {
    return os << c.name;
}

class Unreadable : public ::testing::TestWithParam<UnreadableCase> {};

// A timeline that is there but cannot be read is an error, not the defaults, and it stays as it is.
TEST_P(Unreadable, IsAnErrorNamingTheFileAndIsNeitherReplacedByDefaultsNorSavedOver) {
    TempDir dir;
    const auto& c = GetParam();
    // Each case lays out its own entries in a fresh folder, and the listing taken afterwards is
    // the state the failed save must leave exactly as it is.
    const std::string path = c.make(dir);
    const auto before = folderListing(dir.path());
    Loaded l;
    l.scene = Scene{4, 7};
    l.keyframes = fixtureTimeline();
    const dataGUI liveBefore = l.current;
    try {
        bltest::readWithoutWaitingOn(path, [&] { l.load(path); });
        FAIL() << "no error";
    } catch (const bl::TimelineFileError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("\"" + path + "\""), std::string::npos) << what;
        EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
    // The error clears the list but keeps the count of 7 and the defaults, unlike a missing file,
    // which resets them.
    EXPECT_TRUE(l.keyframes.empty());
    EXPECT_EQ(l.scene.keyframeCount, 7);
    EXPECT_EQ(l.defaults[1].startTime, bl::makeDefaultKeyframes()[1].startTime);
    EXPECT_TRUE(sameKeyframe(l.current, liveBefore));

    kit::log::ScopedCapture log;
    Scene scene{5, 2};
    // Saving to the same unreadable path is refused too, and the folder listing must match the one
    // taken before.
    EXPECT_FALSE(bl::saveTimelineFile(path, scene, fixtureTimeline()));
    EXPECT_EQ(folderListing(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Unreadable,
    ::testing::Values(UnreadableCase{"LinkLoop",
                                     [](const TempDir& dir) {
                                         // Two links pointing at each other, so resolving either
                                         // never ends in a file.
                                         std::filesystem::create_symlink("other.xml", dir.file("start.xml"));
                                         std::filesystem::create_symlink("start.xml", dir.file("other.xml"));
                                         return dir.file("start.xml");
                                     },
                                     "symbolic links"},
                      UnreadableCase{"FileAsFolder",
                                     [](const TempDir& dir) {
                                         // A plain file named "show" makes "show/start.xml" fail
                                         // with ENOTDIR.
                                         writeFile(dir.file("show"), "a file, not a folder");
                                         return dir.file("show/start.xml");
                                     },
                                     "Not a directory"},
                      UnreadableCase{"Fifo",
                                     [](const TempDir& dir) {
                                         EXPECT_TRUE(bltest::makeFifo(dir.file("start.xml")));
                                         return dir.file("start.xml");
                                     },
                                     "it is a FIFO, not a regular file"},
                      UnreadableCase{"Folder",
                                     [](const TempDir& dir) {
                                         std::filesystem::create_directory(dir.file("start.xml"));
                                         return dir.file("start.xml");
                                     },
                                     "it is a folder, not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// The save must write to the file at the end of the chain and leave every link in "show"
// unchanged.
TEST(TimelineSave, ThroughALinkUpdatesTheFileItLeadsToAndKeepsTheLink) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("show"));
    std::filesystem::create_directories(dir.file("store/timelines"));
    writeFile(dir.file("store/timelines/start.xml"), "the author's old timeline");
    // show/start.xml -> show/via.xml -> ../store/timelines/start.xml: a chain with a relative end.
    std::filesystem::create_symlink("../store/timelines/start.xml", dir.file("show/via.xml"));
    // The first link's target is absolute; only the second is relative, and it resolves against
    // "show/", the folder it sits in.
    std::filesystem::create_symlink(dir.file("show/via.xml"), dir.file("show/start.xml"));
    // A link to a file not made yet: the save makes it there.
    std::filesystem::create_symlink("../store/timelines/sag.xml", dir.file("show/sag.xml"));
    const auto links = folderListing(dir.file("show"));

    for (const char* name : {"show/start.xml", "show/sag.xml"}) {
        Scene scene{5, 2};
        ASSERT_TRUE(bl::saveTimelineFile(dir.file(name), scene, fixtureTimeline())) << name;
    }
    // The links keep their targets exactly, and the two saved files appear in "store/timelines",
    // where the links lead.
    EXPECT_EQ(folderListing(dir.file("show")), links);
    const std::string saved = readFile(fixture("saved_v5.xml"));
    EXPECT_EQ(folderListing(dir.file("store/timelines")),
              (std::map<std::string, std::string>{{"start.xml", saved}, {"sag.xml", saved}}));
    Loaded l;
    l.load(dir.file("show/start.xml"));
    EXPECT_EQ(l.keyframes.size(), 2u);
}

// Leftovers are named ".start.xml.tmp-" plus six characters. Only those matching this exact file
// and suffix length are removed. Another timeline's temporary file, a longer suffix and the
// author's backup stay.
TEST(TimelineSave, RemovesWhatEarlierInterruptedSavesOfTheSameFileLeft) {
    TempDir dir;
    const std::map<std::string, std::string> others = {
        {".sag.xml.tmp-Ab12Cd", "another timeline's save"},
        {".start.xml.tmp-toolong", "not one of ours"},
        {"start.xml.backup", "the author's own copy"},
    };
    for (const auto& [name, text] : others)
        writeFile(dir.file(name), text);
    writeFile(dir.file(".start.xml.tmp-Ab12Cd"), "cut off");
    writeFile(dir.file(".start.xml.tmp-zZ9yY8"), "cut off too");

    Scene scene{5, 2};
    ASSERT_TRUE(bl::saveTimelineFile(dir.file("start.xml"), scene, fixtureTimeline()));
    auto expected = others;
    expected["start.xml"] = readFile(fixture("saved_v5.xml"));
    EXPECT_EQ(folderListing(dir.path()), expected);
}

struct LenientCase {
    const char* name;
    std::string from;
    std::string to;
    // Selects the one loaded value a case checks, as a float, so int and float fields share one
    // test.
    float (*get)(const dataGUI&);
    float expected;
};

std::ostream& operator<<(std::ostream& os, const LenientCase& c) {
    return os << c.name;
}

class LenientValue : public ::testing::TestWithParam<LenientCase> {};

// Number text is read from its start: blanks before it are skipped, what follows is ignored.
TEST_P(LenientValue, ReadsTheNumberAtTheStart) {
    TempDir dir;
    const auto& c = GetParam();
    Loaded l = loadText(dir, replaceFirst(readFile(fixture("saved_v5.xml")), c.from, c.to));
    ASSERT_EQ(l.keyframes.size(), 2u);
    EXPECT_EQ(c.get(l.keyframes[0]), c.expected);
}

float firstModel(const dataGUI& k) {
    return static_cast<float>(k.objects[0].model);
}
float lightRadius(const dataGUI& k) {
    return k.lightRadius;
}

// The archive's parser trims white space, so the leading blanks reach the number reader only where
// xml:space="preserve" keeps them. Model 33 and lightRadius 17.5 are the fixture values replaced
// here.
INSTANTIATE_TEST_SUITE_P(Texts, LenientValue,
                         ::testing::Values(LenientCase{"IntWithTrailingLetters", "<value33>33</value33>",
                                                       "<value33>12abc</value33>", firstModel, 12},
                                           LenientCase{"IntWithLeadingBlanks", "<value33>33</value33>",
                                                       "<value33 xml:space=\"preserve\">  12</value33>",
                                                       firstModel, 12},
                                           LenientCase{"FloatWithTrailingText", "<value17>17.5</value17>",
                                                       "<value17>12.5xyz</value17>", lightRadius, 12.5f},
                                           LenientCase{"FloatInExponentForm", "<value17>17.5</value17>",
                                                       "<value17>1.25e1</value17>", lightRadius, 12.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoolCase {
    const char* name;
    const char* text;
    int taken; // -1: not taken, otherwise the value read
};

class BoolValue : public ::testing::TestWithParam<BoolCase> {};

// Text other than "true" or "false" keeps default keyframe 0's mainLight. Running with both
// fallbacks shows the value comes from the default, not from a fixed false.
TEST_P(BoolValue, OnlyTrueAndFalseAreTaken) {
    TempDir dir;
    const auto& c = GetParam();
    const std::string text = replaceFirst(readFile(fixture("saved_v5.xml")), "<value13>true</value13>",
                                          std::string("<value13>") + c.text + "</value13>");
    for (bool fallback : {false, true}) {
        const std::string path = dir.file("track.xml");
        writeFile(path, text);
        Loaded l;
        l.defaults[0].mainLight = fallback;
        l.load(path);
        ASSERT_EQ(l.keyframes.size(), 2u);
        EXPECT_EQ(l.keyframes[0].mainLight, c.taken < 0 ? fallback : c.taken == 1) << "fallback " << fallback;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, BoolValue,
                         ::testing::Values(BoolCase{"True", "true", 1}, BoolCase{"False", "false", 0},
                                           BoolCase{"One", "1", -1}, BoolCase{"Zero", "0", -1},
                                           BoolCase{"Yes", "yes", -1}, BoolCase{"Empty", "", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// `make` turns the valid fixture text into the broken file, and `keyframesLeft` is the list length
// the failed load leaves behind.
struct MalformedCase {
    const char* name;
    std::function<std::string(const std::string& valid)> make;
    const char* says;  // a part of the error text
    int keyframesLeft; // how far reading got
};

// gtest prints parameters with these when it reports a failing case, so each shows its name.
std::ostream& operator<<(std::ostream& os, const BoolCase& c) {
    return os << c.name;
}
std::ostream& operator<<(std::ostream& os, const CountCase& c) {
    return os << c.name;
}
std::ostream& operator<<(std::ostream& os, const MalformedCase& c) {
    return os << c.name;
}

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, EndsWithOneErrorNamingTheFile) {
    TempDir dir;
    const auto& c = GetParam();
    // The file name contains a space, and the error message must still quote the whole path.
    const std::string path = dir.file("broken track.xml");
    writeFile(path, c.make(readFile(fixture("saved_v5.xml"))));
    Loaded l;
    l.keyframes = fixtureTimeline();
    try {
        l.load(path);
        FAIL() << "no error";
    } catch (const bl::TimelineFileError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("\"" + path + "\""), std::string::npos) << what;
        EXPECT_NE(what.find(c.says), std::string::npos) << what;
        EXPECT_EQ(what.find("likely due to"), std::string::npos) << what; // no guessing
    }
    EXPECT_EQ(static_cast<int>(l.keyframes.size()), c.keyframesLeft);
}

// Opens the root and the header and gives only the version, leaving both open for a case to
// finish.
const std::string kHeaderOnly = "<?xml version=\"1.0\"?>\n<cereal>\n<value0><value0>5</value0>";

// Deep nesting behind markup the parser reads as no element (from `open` to `close`, before the
// root element or first in it) that holds as many closing tags as the nesting has levels: a
// guard that counts those as closings is driven far below zero before the nesting.
MalformedCase nestedBehind(const char* name, const std::string& open, const std::string& close,
                           bool beforeRoot) {
    // The disguise sits inside markup the parser does not read as elements, such as a comment, a
    // processing instruction or an attribute value. Real nesting of 100000 levels follows, and it
    // must still be refused at 256.
    return {name,
            [=](const std::string&) {
                const int levels = 100000;
                std::string disguise = open;
                for (int i = 0; i < levels; ++i)
                    disguise += "</a>";
                disguise += close;
                std::string text = beforeRoot ? disguise + "<cereal>" : "<cereal>" + disguise;
                for (int i = 0; i < levels; ++i)
                    text += "<a>";
                for (int i = 0; i < levels; ++i)
                    text += "</a>";
                return text + "</cereal>";
            },
            "the document: elements nest deeper than 256 levels", 0};
}

INSTANTIATE_TEST_SUITE_P(
    Files, Malformed,
    ::testing::Values(
        MalformedCase{"NotXml", [](const std::string&) { return std::string("this is not < xml &"); },
                      "is malformed: the XML parser stopped at line 1, column 1 (byte 0): expected <", 0},
        MalformedCase{
            "CutInsideAKeyframe", [](const std::string& v) { return v.substr(0, v.find("<value40>")); },
            "is malformed: the file ends before its last element is closed (it stops at line 48, column 3)",
            0},
        MalformedCase{
            "CutInsideATag", [](const std::string& v) { return v.substr(0, v.rfind("</cereal>") + 4); },
            "is malformed: the file ends before its last element is closed (it stops at line 287, column 5)",
            0},
        MalformedCase{"JunkInAClosingTag",
                      [](const std::string&) {
                          // An attribute name in a closing tag is refused at the character where
                          // the parser expected ">".
                          return std::string(
                              "<cereal>\n<value0>\n  <value0>5</value0 x>\n</value0>\n</cereal>");
                      },
                      "is malformed: the XML parser stopped at line 3, column 21 (byte 38): expected >", 0},
        MalformedCase{"EmptyFile", [](const std::string&) { return std::string(); }, "root", 0},
        MalformedCase{"NoCerealRoot",
                      [](const std::string& v) { return replaceAll(v, "cereal>", "timeline>"); },
                      "the document: it has no root element named \"cereal\"", 0},
        MalformedCase{"EmptyRoot", [](const std::string&) { return std::string("<cereal></cereal>"); },
                      "root element is empty", 0},
        MalformedCase{"HeaderWithOneValue",
                      [](const std::string&) { return kHeaderOnly + "</value0></cereal>"; },
                      "the header needs 2", 0},
        MalformedCase{"CountNotANumber",
                      [](const std::string& v) {
                          // A count that is not a number fails while reading the header, before
                          // any keyframe is read.
                          return replaceFirst(v, "<value1>2</value1>", "<value1>two</value1>");
                      },
                      "the header: value 1 is not a number", 0},
        MalformedCase{"FloatNotANumber",
                      [](const std::string& v) { return replaceFirst(v, "<value17>17.5", "<value17>abc"); },
                      "keyframe 0: value 17 is not a number", 1},
        MalformedCase{"IntNotANumber",
                      [](const std::string& v) {
                          return replaceFirst(v, "<value33>1</value33>", "<value33>x1</value33>");
                      },
                      "keyframe 1: value 33 is not a number", 2},
        MalformedCase{"IntOutOfRange",
                      [](const std::string& v) {
                          return replaceFirst(v, "<value33>33</value33>", "<value33>99999999999</value33>");
                      },
                      "value 33 is out of range", 1},
        MalformedCase{"FloatOutOfRange",
                      [](const std::string& v) { return replaceFirst(v, "<value2>2.5", "<value2>1e999"); },
                      "value 2 is out of range", 1},
        MalformedCase{
            "FewerKeyframesThanCounted",
            [](const std::string& v) { return replaceFirst(v, "<value1>2</value1>", "<value1>5</value1>"); },
            "the header counts 5 keyframes but the file holds 2", 3},
        MalformedCase{"KeyframeWithTooFewValues",
                      [](const std::string& v) {
                          // Removes everything from the first keyframe's value 101 up to its
                          // closing tag, leaving values 0 to 100, which makes 101 values.
                          const auto from = v.find("\t\t<value101>101.5");
                          const auto to = v.find("\t</value1>");
                          return std::string(v).erase(from, to - from);
                      },
                      "keyframe 0: it holds only 101 values where a version-5 keyframe holds 138", 1},
        MalformedCase{
            "KeyframeWithoutValues",
            [](const std::string&) { return kHeaderOnly + "<value1>1</value1></value0><value1/></cereal>"; },
            "it holds only 0 values where a version-5 keyframe holds 138", 1},
        MalformedCase{"NestedTooDeeply",
                      [](const std::string&) {
                          // Each start tag carries an attribute whose value is ">", so nothing may
                          // count nesting by looking for that character.
                          const int levels = 100000;
                          std::string text = "<cereal>";
                          for (int i = 0; i < levels; ++i)
                              text += "<a x='>'>";
                          for (int i = 0; i < levels; ++i)
                              text += "</a>";
                          return text + "</cereal>";
                      },
                      "the document: elements nest deeper than 256 levels", 0},
        nestedBehind("NestedBehindAProcessingInstruction", "<?pi >", "?>", false),
        nestedBehind("NestedBehindTheXmlDeclaration", "<?xml version=\"1.0\" x='?>", "'?>", true),
        nestedBehind("NestedBehindADoctypeEntity", "<!DOCTYPE cereal [<!ENTITY e \"", "\">]>", true),
        nestedBehind("NestedBehindAComment", "<!-- >", "-->", false),
        nestedBehind("NestedBehindCData", "<![CDATA[ >", "]]>", false),
        nestedBehind("NestedBehindAnAttributeValue", "<b x=\">", "\"/>", false),
        MalformedCase{"Version1KeyframeTooShort",
                      [](const std::string&) {
                          return std::string("<cereal><h><v>1</v><c>1</c></h><k><a>1</a></k></cereal>");
                      },
                      "it holds only 1 values where a version-1 keyframe holds 110", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Saving must never lose the timeline already on disk.
class FailedSave : public ::testing::Test {
  protected:
    // `refuse` takes effect once the previous timeline is there.
    void expectOldFileKept(
        const std::string& path, const std::function<void()>& refuse = [] {}) {
        // `refuse` runs only after the old file exists, so it can make the folder unwritable
        // without stopping the setup. A skip inside it ends the check here.
        const std::string old = "<?xml version=\"1.0\"?>\n<cereal>the previous timeline</cereal>\n";
        writeFile(path, old);
        refuse();
        if (testing::Test::IsSkipped())
            return;
        kit::log::ScopedCapture log;
        Scene scene{5, 2};
        std::string failure;
        EXPECT_FALSE(bl::saveTimelineFile(path, scene, fixtureTimeline(), &failure));
        EXPECT_EQ(readFile(path), old);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].meta.level, kit::log::Level::Error);
        EXPECT_NE(log.entries()[0].text.find(path), std::string::npos) << log.entries()[0].text;
        // The failure text handed back to the caller is the same as the logged line.
        EXPECT_EQ(failure, log.entries()[0].text); // for the window too
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++entries;
        EXPECT_EQ(entries, 1) << "a temporary file was left behind";
    }
    TempDir dir;
};

TEST_F(FailedSave, WhenNoTemporaryFileCanBeMade) {
    // The name is as long as a name may be, so the temporary name beside it is too long.
    expectOldFileKept(dir.file(std::string(250, 't') + ".xml"));
}

TEST_F(FailedSave, WhenTheWriteFailsHalfWay) {
    // The document does not fit in 1000 bytes.
    const bltest::FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.applied());
    expectOldFileKept(dir.file("start.xml"));
}

// The folder becomes read-only only after the old file is written. The test is skipped when
// ReadOnlyFolder reports that it could not do this.
TEST_F(FailedSave, InAReadOnlyFolder) {
    std::unique_ptr<bltest::ReadOnlyFolder> readOnly;
    expectOldFileKept(dir.file("start.xml"), [&] {
        readOnly = std::make_unique<bltest::ReadOnlyFolder>(dir.path());
        if (!readOnly->whyNot().empty())
            GTEST_SKIP() << readOnly->whyNot();
    });
}

// A count of 3 with only two keyframes is refused before anything is written. The old text stays,
// and exactly one line is logged.
TEST(TimelineSave, RefusesACountBeyondTheList) {
    TempDir dir;
    const std::string path = dir.file("start.xml");
    writeFile(path, "old");
    kit::log::ScopedCapture log;
    Scene scene{5, 3};
    EXPECT_FALSE(bl::saveTimelineFile(path, scene, fixtureTimeline()));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(log.entries().size(), 1u);
}

} // namespace
