/*
 * Builds a binary FBX file in memory: a header, nested node records opened with begin and closed
 * with end, typed properties written in between, and a footer added by finish. Each node reserves
 * header fields that are patched once their values are known: 32-bit, or 64-bit from version 7500.
 * mOut and the mStack of open nodes are the state every method shares. A node's properties must
 * all be written before its first child begins, because its property count and length are fixed at
 * that point.
 */
#include "fbx/FbxRecordIO.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace fbx {

using recordio::kMagic;

// header runs here so that every node offset taken later from mOut.size() counts from the start of
// the file.
FbxBinaryWriter::FbxBinaryWriter(int version) : mVersion(version), mWide(version >= 7500) {
    header();
}

void FbxBinaryWriter::header() {
    put(kMagic, 20);
    const char tail[] = {0, 0x1A, 0};
    put(tail, 3);
    pod<uint32_t>(static_cast<uint32_t>(mVersion));
}

void FbxBinaryWriter::put(const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    mOut.insert(mOut.end(), c, c + n);
}

// Overwrites bytes already reserved at `at`: 8 bytes when wide, otherwise v truncated to 4 bytes.
void FbxBinaryWriter::patch(size_t at, uint64_t v) {
    if (mWide)
        std::memcpy(&mOut[at], &v, 8);
    else {
        uint32_t w = static_cast<uint32_t>(v);
        std::memcpy(&mOut[at], &w, 4);
    }
}

void FbxBinaryWriter::begin(std::string_view name) {
    // The first child of a node ends its property list, so the parent's count and byte length are
    // patched now; the parent's properties must all come before this call.
    if (!mStack.empty() && !mStack.back().hasChildren) {
        Open& parent = mStack.back();
        parent.hasChildren = true;
        size_t w = mWide ? 8 : 4;
        patch(parent.start + w, parent.numProps);
        patch(parent.start + 2 * w, mOut.size() - parent.propStart);
    }
    Open o;
    o.start = mOut.size();
    // Reserves the end offset, property count and property-list length (3 × 4 or 3 × 8 bytes),
    // zeroed until patched; the name's length is stored in a single byte.
    mOut.resize(mOut.size() + (mWide ? 24 : 12), 0);
    pod<uint8_t>(static_cast<uint8_t>(name.size()));
    put(name.data(), name.size());
    o.propStart = mOut.size();
    mStack.push_back(o);
}

void FbxBinaryWriter::end() {
    Open o = mStack.back();
    mStack.pop_back();
    size_t w = mWide ? 8 : 4;
    if (!o.hasChildren) {
        patch(o.start + w, o.numProps);
        patch(o.start + 2 * w, mOut.size() - o.propStart);
    }
    // A node that has children or no properties is closed by a zeroed record of 13 bytes (25 when
    // wide) before its end offset is patched.
    if (o.hasChildren || o.numProps == 0)
        mOut.resize(mOut.size() + (mWide ? 25 : 13), 0);
    patch(o.start, mOut.size());
}

// Counts the property on the innermost open node, so a node must be open when any property writer
// is called.
void FbxBinaryWriter::propTag(char c) {
    mStack.back().numProps++;
    pod<char>(c);
}

void FbxBinaryWriter::i16(int16_t v) {
    propTag('Y'), pod(v);
}
void FbxBinaryWriter::b(bool v) {
    propTag('C'), pod<uint8_t>(v ? 1 : 0);
}
void FbxBinaryWriter::c(char v) {
    propTag('C'), pod(v);
}
void FbxBinaryWriter::i32(int32_t v) {
    propTag('I'), pod(v);
}
void FbxBinaryWriter::f32(float v) {
    propTag('F'), pod(v);
}
void FbxBinaryWriter::f64(double v) {
    propTag('D'), pod(v);
}
void FbxBinaryWriter::i64(int64_t v) {
    propTag('L'), pod(v);
}
void FbxBinaryWriter::str(std::string_view s) {
    propTag('S');
    pod<uint32_t>(static_cast<uint32_t>(s.size()));
    put(s.data(), s.size());
}
void FbxBinaryWriter::raw(std::string_view s) {
    propTag('R');
    pod<uint32_t>(static_cast<uint32_t>(s.size()));
    put(s.data(), s.size());
}

void FbxBinaryWriter::array(char code, const void* data, size_t count, size_t es) {
    propTag(code);
    size_t bytes = count * es;
    pod<uint32_t>(static_cast<uint32_t>(count));
    // Arrays over 128 bytes are compressed at level 1; 40 doubles (320 bytes), for example, are
    // written as count, encoding 1, compressed length and data. If compress2 fails, the raw bytes
    // follow with encoding 0 instead.
    if (bytes > 128) {
        uLongf bound = compressBound(static_cast<uLong>(bytes));
        std::vector<Bytef> z(bound);
        if (compress2(z.data(), &bound, static_cast<const Bytef*>(data), static_cast<uLong>(bytes), 1) ==
            Z_OK) {
            pod<uint32_t>(1);
            pod<uint32_t>(static_cast<uint32_t>(bound));
            put(z.data(), bound);
            return;
        }
    }
    pod<uint32_t>(0);
    pod<uint32_t>(static_cast<uint32_t>(bytes));
    put(data, bytes);
}

void FbxBinaryWriter::arr(const std::vector<double>& v) {
    array('d', v.data(), v.size(), 8);
}
void FbxBinaryWriter::arr(const std::vector<float>& v) {
    array('f', v.data(), v.size(), 4);
}
void FbxBinaryWriter::arr(const std::vector<int>& v) {
    array('i', v.data(), v.size(), 4);
}
void FbxBinaryWriter::arr(const std::vector<int64_t>& v) {
    array('l', v.data(), v.size(), 8);
}

std::vector<char> FbxBinaryWriter::finish() {
    while (!mStack.empty())
        end();
    // This zeroed record ends the top-level node list and comes only after every open node has
    // been closed.
    mOut.resize(mOut.size() + (mWide ? 25 : 13), 0);
    static const unsigned char footerId[16] = {0xFA, 0xBC, 0xAB, 0x09, 0xD0, 0xC8, 0xD4, 0x66,
                                               0xB1, 0x76, 0xFB, 0x83, 0x1C, 0xF7, 0x26, 0x7E};
    static const unsigned char magic[16] = {0xF8, 0x5A, 0x8C, 0x6A, 0xDE, 0xF5, 0xD9, 0x7E,
                                            0xEC, 0xE9, 0x0C, 0xE3, 0x75, 0x8F, 0x29, 0x0B};
    put(footerId, 16);
    mOut.resize(mOut.size() + 4, 0);
    // Adds 1 to 16 zero bytes to reach a multiple of 16; a size that is already aligned, such as
    // 160, gains a full 16.
    size_t pad = 16 - (mOut.size() % 16);
    mOut.resize(mOut.size() + pad, 0);
    pod<uint32_t>(static_cast<uint32_t>(mVersion));
    mOut.resize(mOut.size() + 120, 0);
    put(magic, 16);
    return std::move(mOut);
}

} // namespace fbx
