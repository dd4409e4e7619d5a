/*
 * Checks kit::fs::readRegularFile and openRegularFile against real files, links, FIFOs, folders
 * and devices in a temporary folder. It covers whole and capped reads, the error code and reason
 * for each kind of unreachable path, and refusal of anything that is not a regular file.
 */
#include "tests/support/TempFolder.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/fs/RegularFile.h"
#include "tests/support/Fifo.h"

namespace {

namespace fs = std::filesystem;

class RegularFile : public ::testing::Test {
  protected:
    // Builds the path of name inside the test's temporary folder; write stores bytes there
    // unchanged.
    std::string file(const std::string& name) const { return folder.file(name); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    bltest::TempFolder folder;
    const std::string dir = folder.path();
};

TEST_F(RegularFile, ReadsTheWholeFileOrItsHead) {
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    write("big", big);
    write("empty", "");
    kit::fs::ReadFailure failure;
    std::string text;
    ASSERT_TRUE(kit::fs::readRegularFile(file("big"), text, failure)) << failure.reason;
    EXPECT_EQ(text, big);
    std::vector<char> head;
    // The final 1024 caps the read, so only the first 1024 bytes come back, here into a vector.
    ASSERT_TRUE(kit::fs::readRegularFile(file("big"), head, failure, 1024));
    EXPECT_EQ(std::string(head.begin(), head.end()), big.substr(0, 1024));
    ASSERT_TRUE(kit::fs::readRegularFile(file("empty"), text, failure));
    EXPECT_TRUE(text.empty());
    // Through a link, as the file it leads to.
    fs::create_symlink("big", file("link"));
    ASSERT_TRUE(kit::fs::readRegularFile(file("link"), text, failure));
    EXPECT_EQ(text, big);
}

TEST_F(RegularFile, OnlyAMissingFileCountsAsMissing) {
    write("plain", "x");
    // Two links that name each other, so resolving either one fails with ELOOP.
    fs::create_symlink("loop-b", file("loop-a"));
    fs::create_symlink("loop-a", file("loop-b"));
    struct Case {
        const char* name;
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"missing", file("none"), ENOENT},
        {"missing folder", file("none/file"), ENOENT},
        {"file as a folder", file("plain/file"), ENOTDIR},
        {"link loop", file("loop-a"), ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::fs::ReadFailure failure;
        std::string out = "kept?";
        EXPECT_FALSE(kit::fs::readRegularFile(c.path, out, failure));
        EXPECT_EQ(failure.code, c.code);
        // Only ENOENT counts as missing, and a missing folder on the path also gives ENOENT;
        // ENOTDIR and ELOOP do not.
        EXPECT_EQ(failure.missing(), c.code == ENOENT);
        EXPECT_EQ(failure.reason, std::strerror(c.code));
    }
}

TEST_F(RegularFile, RefusesWhatIsNotARegularFileWithoutWaitingOnIt) {
    ASSERT_TRUE(bltest::makeFifo(file("fifo")));
    fs::create_directory(file("folder"));
    // The link is followed, so it is reported as the FIFO it names.
    fs::create_symlink(file("fifo"), file("link-to-fifo"));
    const std::pair<std::string, std::string> cases[] = {
        {file("fifo"), "it is a FIFO, not a regular file"},
        {file("link-to-fifo"), "it is a FIFO, not a regular file"},
        {file("folder"), "it is a folder, not a regular file"},
        {"/dev/null", "it is a character device, not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        kit::fs::ReadFailure failure;
        // openRegularFile must give -1 for each path. For the FIFOs this matters because a plain
        // open for reading blocks until a writer appears.
        EXPECT_EQ(bltest::readWithoutWaitingOn(path, [&] { return kit::fs::openRegularFile(path, failure); }),
                  -1);
        EXPECT_EQ(failure.reason, reason);
        EXPECT_FALSE(failure.missing());
    }
}

} // namespace
