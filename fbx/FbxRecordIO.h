// What the record readers and the writer share: the binary signature, the nesting limit, the
// largest inflate ratio, the error, the element sizes of array codes and the per-depth scratch lists.
#pragma once

#include "fbx/FbxRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fbx::recordio {

inline constexpr char kMagic[] = "Kaydara FBX Binary  ";
inline constexpr size_t kHeaderSize = 27;
inline constexpr int kMaxDepth = 64;
// Deflate cannot expand data by more than about 1032:1; a larger claim is corrupt.
inline constexpr uint64_t kMaxInflateRatio = 1100;

[[noreturn]] inline void fail(const std::string& what) {
    throw FbxFormatError(what);
}

inline size_t elemSize(char t) {
    switch (t) {
    case 'f':
    case 'i':
        return 4;
    case 'd':
    case 'l':
        return 8;
    case 'b':
    case 'c':
        return 1;
    default:
        return 0;
    }
}

template <class T> T rd(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Records and values gathered per nesting depth before they are kept in the tree's store, so that
// each list is stored once, in one piece.
struct Scratch {
    std::vector<std::vector<FbxRecord>> records = std::vector<std::vector<FbxRecord>>(kMaxDepth + 2);
    std::vector<std::vector<FbxValue>> values = std::vector<std::vector<FbxValue>>(kMaxDepth + 2);
};

// Reads the records of a binary file after its header (tree.version set) into tree.root.children.
void parseBinary(FbxDocumentTree& tree);
// Reads the records of a text file into the store; returns the top-level records.
FbxList<FbxRecord> parseAscii(const char* data, size_t size, FbxRecordStore& store);

} // namespace fbx::recordio
