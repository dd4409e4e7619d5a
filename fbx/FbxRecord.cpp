/*
 * Recognises a binary or text FBX by its signature, checks its version against the 6000 to 7999
 * range, and hands the bytes to the binary or ASCII record parser, leaving the records under the
 * tree's root. FbxParse is the entry point, and refuse and checkVersion end reading by calling
 * fail. Binary files older than 6.0 are parsed only to name their version in the error message.
 * FbxRecordStore::take gives out 8-byte-aligned memory from growing blocks.
 */
#include "fbx/FbxRecordIO.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace fbx {

using recordio::elemSize;
using recordio::fail;
using recordio::kMagic;

namespace {

// FBX 6.0 to 7.7 and the 7.x versions after it share one record form.
constexpr int64_t kOldestVersion = 6000, kNewestVersion = 7999;

// "binary FBX 5.x (version 5800)", "text FBX version 70000": what a file of that version is.
std::string describe(const char* kind, int64_t version) {
    // For example, 7400 gives "binary FBX 7.x (version 7400)", and 70000 gives "text FBX version
    // 70000".
    const std::string number = std::to_string(version);
    if (version >= 1000 && version < 10000)
        return std::string(kind) + " FBX " + std::to_string(version / 1000) + ".x (version " + number + ")";
    return std::string(kind) + " FBX version " + number;
}

[[noreturn]] void refuse(const std::string& what) {
    fail(what + " is not supported (versions " + std::to_string(kOldestVersion) + " to " +
         std::to_string(kNewestVersion) + " are read)");
}

void checkVersion(const char* kind, int64_t version) {
    if (version < kOldestVersion || version > kNewestVersion)
        refuse(describe(kind, version));
}

// Binary files before 6.0 carry another number in the header; their FBXHeaderExtension, when it
// reads as records, holds the version.
[[noreturn]] void refuseOlderBinary(FbxDocumentTree& tree, uint32_t headerVersion) {
    // Any format error while probing is swallowed, the partly read root is cleared, and every path
    // ends in refuse.
    int64_t version = 0;
    tree.version = static_cast<int>(headerVersion);
    try {
        recordio::parseBinary(tree);
        const FbxRecord* header = tree.root.find("FBXHeaderExtension");
        const FbxRecord* ver = header ? header->find("FBXVersion") : nullptr;
        if (ver && !ver->values.empty() && ver->values[0].isNumber())
            version = ver->values[0].asInt();
    } catch (const FbxFormatError&) {
    }
    tree.root = FbxRecord();
    // A header version such as 5800 is named as "binary FBX 5.x"; a missing or unusable one gives
    // the generic message.
    if (version > 0 && version < kOldestVersion)
        refuse(describe("binary", version));
    refuse("binary FBX older than 6.0 (header version " + std::to_string(headerVersion) + ")");
}

} // namespace

bool FbxValue::isArray() const {
    return type == 'a' || elemSize(type) != 0;
}
std::string FbxValue::asString() const {
    if (type == 'S' || type == 'R' || type == 'N')
        return std::string(view());
    return std::string();
}

void* FbxRecordStore::take(size_t bytes) {
    constexpr size_t kFirstBlock = size_t(16) << 10, kLargestBlock = size_t(1) << 20;
    if (bytes == 0)
        return nullptr;
    // Rounds up to a multiple of 8; for example, 13 bytes take 16.
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes > mLeft) {
        // A request above 256 KiB gets its own block, and the current block keeps its remaining
        // space for later requests.
        if (bytes > kLargestBlock / 4) { // a long list gets a block of its own
            mBlocks.emplace_back(new char[bytes]);
            return mBlocks.back().get();
        }
        // Block sizes double from 16 KiB up to a 1 MiB ceiling, but a block is never smaller than
        // the request.
        mBlockSize = std::min(std::max(mBlockSize * 2, kFirstBlock), kLargestBlock);
        const size_t block = std::max(mBlockSize, bytes);
        mBlocks.emplace_back(new char[block]);
        mNext = mBlocks.back().get();
        mLeft = block;
    }
    void* p = mNext;
    mNext += bytes;
    mLeft -= bytes;
    return p;
}

bool FbxIsBinary(const char* data, size_t size) {
    // Needs the whole 18-byte signature, so shorter input is treated as text.
    return size >= 18 && std::memcmp(data, kMagic, 18) == 0;
}

void FbxParse(FbxDocumentTree& tree) {
    const char* data = tree.bytes.data();
    size_t size = tree.bytes.size();
    tree.root = FbxRecord();
    if (FbxIsBinary(data, size)) {
        tree.binary = true;
        if (size < recordio::kHeaderSize)
            fail("truncated binary header");
        const uint32_t version = recordio::rd<uint32_t>(data + 23);
        // The byte before the version is 0 in every little-endian file.
        if (data[22] != 0)
            refuse("big-endian binary FBX (version " + std::to_string(__builtin_bswap32(version)) + ")");
        if (version < kOldestVersion)
            refuseOlderBinary(tree, version);
        checkVersion("binary", version);
        tree.version = static_cast<int>(version);
        recordio::parseBinary(tree);
        return;
    }
    tree.binary = false;
    // Text files: reject anything with NUL bytes or without FBX records.
    if (size == 0)
        fail("not an FBX file (the file is empty)");
    // Any NUL byte rules out text, so a damaged binary file is refused here.
    if (std::memchr(data, 0, size) != nullptr)
        fail("not an FBX file (neither the binary signature nor text)");
    tree.root.children = recordio::parseAscii(data, size, tree.store);
    const FbxRecord* header = tree.root.find("FBXHeaderExtension");
    const FbxRecord* ver = header ? header->find("FBXVersion") : nullptr;
    if (!ver || ver->values.empty())
        fail("not an FBX file (no FBXHeaderExtension/FBXVersion record)");
    // The version comes from the first value of FBXHeaderExtension/FBXVersion.
    checkVersion("text", ver->values[0].asInt());
    tree.version = static_cast<int>(ver->values[0].asInt());
}

} // namespace fbx
