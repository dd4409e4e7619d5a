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
void checkVersion(int version) {
    if (version < 6000 || version >= 8000)
        fail("unsupported FBX version " + std::to_string(version) + " (versions 6000 to 7999 are read)");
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
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes > mLeft) {
        if (bytes > kLargestBlock / 4) { // a long list gets a block of its own
            mBlocks.emplace_back(new char[bytes]);
            return mBlocks.back().get();
        }
        mBlockSize = std::min(std::max(mBlockSize * 2, kFirstBlock), kLargestBlock);
        mBlocks.emplace_back(new char[mBlockSize]);
        mNext = mBlocks.back().get();
        mLeft = mBlockSize;
    }
    void* p = mNext;
    mNext += bytes;
    mLeft -= bytes;
    return p;
}

bool FbxIsBinary(const char* data, size_t size) {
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
        tree.version = static_cast<int>(recordio::rd<uint32_t>(data + 23));
        checkVersion(tree.version);
        recordio::parseBinary(tree);
        return;
    }
    tree.binary = false;
    // Text files: reject anything with NUL bytes or without FBX records.
    if (size == 0)
        fail("not an FBX file (the file is empty)");
    if (std::memchr(data, 0, size) != nullptr)
        fail("not an FBX file (neither the binary signature nor text)");
    tree.root.children = recordio::parseAscii(data, size, tree.store);
    const FbxRecord* header = tree.root.find("FBXHeaderExtension");
    const FbxRecord* ver = header ? header->find("FBXVersion") : nullptr;
    if (!ver || ver->values.empty())
        fail("not an FBX file (no FBXHeaderExtension/FBXVersion record)");
    tree.version = static_cast<int>(ver->values[0].asInt());
    checkVersion(tree.version);
}

} // namespace fbx
