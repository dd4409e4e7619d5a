/*
 * Parses the binary FBX record tree in tree.bytes into tree.root and tree.store. Each record has a
 * header (end offset, value count, value-byte length), 32-bit below version 7500 and 64-bit from
 * it. Then come a name, its typed values, and nested records closed by an all-zero record.
 * record() checks every length against the bytes its parent allows before reading. Values point
 * into tree.bytes, and arrays are only measured here, to be decoded later by FbxReadArray. Any
 * inconsistency ends in fail naming a byte position.
 */
#include "fbx/FbxRecordIO.h"

#include <cstdint>
#include <new>
#include <string>

namespace fbx::recordio {

namespace {

// Caps an array's decoded bytes at 2^31; for example, 300,000,000 doubles (2.4e9 bytes) are
// refused.
constexpr uint64_t kMaxArrayBytes = uint64_t(1) << 31;

struct BinaryParser {
    const char* base;
    size_t size;
    bool wide;
    FbxRecordStore& store;
    Scratch scratch;

    // Three 8-byte or 4-byte fields plus the name-length byte give 25 or 13 bytes, which is also
    // the size of the all-zero record that closes a list.
    size_t headerLen() const { return wide ? 25 : 13; }

    // The end offset, value count and value bytes of a record header.
    void header(size_t& pos, uint64_t& endOffset, uint64_t& numProps, uint64_t& propLen) const {
        if (wide) {
            endOffset = rd<uint64_t>(base + pos);
            numProps = rd<uint64_t>(base + pos + 8);
            propLen = rd<uint64_t>(base + pos + 16);
            pos += 24;
        } else {
            endOffset = rd<uint32_t>(base + pos);
            numProps = rd<uint32_t>(base + pos + 4);
            propLen = rd<uint32_t>(base + pos + 8);
            pos += 12;
        }
    }

    // Checks that n bytes fit between pos and limit without computing pos + n, which could
    // overflow. With pos 10 and limit 20, n 10 passes and n 11 fails.
    static void need(size_t pos, uint64_t n, size_t limit, const char* what) {
        if (pos > limit || n > limit - pos)
            truncated(what, pos);
    }
    [[noreturn]] static void truncated(const char* what, size_t pos) {
        fail(std::string("truncated ") + what + " at byte " + std::to_string(pos));
    }

    static bool allZero(const char* p, size_t n) {
        size_t k = 0;
        for (; k + 8 <= n; k += 8)
            if (rd<uint64_t>(p + k) != 0)
                return false;
        for (; k < n; ++k)
            if (p[k] != 0)
                return false;
        return true;
    }

    // Reads one record at pos (bounded by limit). Returns false on a NULL record.
    bool record(size_t& pos, size_t limit, FbxRecord& out, int depth) {
        if (depth > kMaxDepth)
            fail("records nested too deeply");
        size_t start = pos;
        need(pos, headerLen(), limit, "record header");
        uint64_t endOffset, numProps, propLen;
        header(pos, endOffset, numProps, propLen);
        uint8_t nameLen = static_cast<uint8_t>(base[pos++]);
        // All four fields at zero mark the NULL record that ends a list of records.
        if (endOffset == 0 && numProps == 0 && propLen == 0 && nameLen == 0)
            return false;
        need(pos, nameLen, limit, "record name");
        out.name = std::string_view(base + pos, nameLen);
        pos += nameLen;
        // Some writers leave the end offset of a record without nested records at 0: it ends after
        // its values.
        if (endOffset == 0 && propLen <= limit - pos)
            endOffset = pos + propLen;
        // endOffset is an absolute position in the file, so it must lie between the end of the
        // name and the parent's limit.
        if (endOffset > limit || endOffset < pos)
            fail("record '" + std::string(out.name) + "' at byte " + std::to_string(start) +
                 " ends outside its parent (truncated or corrupt file)");
        need(pos, propLen, endOffset, "property list");
        // Each value takes at least its type byte, so numProps is bounded by the bytes present
        // before store.values makes room for it.
        if (numProps > propLen)
            fail("record '" + std::string(out.name) + "' claims more values than bytes");
        size_t propEnd = pos + propLen;
        FbxValue* values = store.values(numProps);
        for (uint64_t k = 0; k < numProps; ++k)
            value(pos, propEnd, *new (values + k) FbxValue());
        out.values = FbxList<FbxValue>(values, numProps);
        if (pos != propEnd)
            fail("record '" + std::string(out.name) + "' has a property list of the wrong length");
        const size_t sentinel = headerLen();
        // Each depth has its own vector, so children.back() stays valid while the child's own
        // children fill the next depth's vector.
        std::vector<FbxRecord>& children = scratch.records[static_cast<size_t>(depth)];
        children.clear();
        while (pos < endOffset) {
            // A list ends at the all-zero record. If fewer than headerLen bytes remain, the
            // record() call below fails on a truncated header.
            if (endOffset - pos >= sentinel && allZero(base + pos, sentinel)) {
                pos += sentinel;
                break;
            }
            children.emplace_back();
            // record() also returns false on a NULL record, which ends the list the same way.
            if (!record(pos, endOffset, children.back(), depth + 1)) {
                children.pop_back();
                break;
            }
        }
        out.children = store.keep(children);
        if (pos != endOffset)
            fail("record '" + std::string(out.name) + "' does not end where its header says");
        return true;
    }

    // Reads the type byte and the value after it. Fixed-size numbers go into i or d, while strings
    // and arrays only note where their bytes lie.
    void value(size_t& pos, size_t limit, FbxValue& v) {
        need(pos, 1, limit, "value");
        v.type = base[pos++];
        switch (v.type) {
        case 'Y':
            v.i = fixed<int16_t>(pos, limit, "value");
            break;
        case 'C': // a flag, or a letter (the byte stays readable as one character)
            v.data = base + pos;
            v.size = 1;
            v.i = fixed<uint8_t>(pos, limit, "value") != 0;
            break;
        case 'Z': // a byte (audio clip records)
            v.i = fixed<int8_t>(pos, limit, "value");
            break;
        case 'I':
            v.i = fixed<int32_t>(pos, limit, "value");
            break;
        case 'F':
            v.d = fixed<float>(pos, limit, "value");
            break;
        case 'D':
            v.d = fixed<double>(pos, limit, "value");
            break;
        case 'L':
            v.i = fixed<int64_t>(pos, limit, "value");
            break;
        case 'S':
        case 'R':
            stringOrRaw(pos, limit, v);
            break;
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'b':
        case 'c':
            array(pos, limit, v);
            break;
        default:
            fail("unknown value type code " + std::to_string(static_cast<int>(v.type)));
        }
    }

    // One fixed-size number at pos.
    template <class T> T fixed(size_t& pos, size_t limit, const char* what) {
        need(pos, sizeof(T), limit, what);
        T x = rd<T>(base + pos);
        pos += sizeof(T);
        return x;
    }

    // S, R: a length and that many bytes.
    void stringOrRaw(size_t& pos, size_t limit, FbxValue& v) {
        uint32_t n = fixed<uint32_t>(pos, limit, "string");
        need(pos, n, limit, "string");
        v.data = base + pos;
        v.size = n;
        pos += n;
    }

    // Arrays: element count, encoding and payload length, then the payload.
    void array(size_t& pos, size_t limit, FbxValue& v) {
        need(pos, 12, limit, "array header");
        v.count = rd<uint32_t>(base + pos);
        v.encoding = rd<uint32_t>(base + pos + 4);
        uint32_t len = rd<uint32_t>(base + pos + 8);
        pos += 12;
        need(pos, len, limit, "array");
        // Computed in 64 bits, so a count near 2^32 times an element size cannot wrap.
        uint64_t bytes = uint64_t(v.count) * elemSize(v.type);
        // A raw payload must hold exactly count elements. A compressed one may claim at most
        // kMaxInflateRatio times its length plus 64 bytes, and never more than kMaxArrayBytes,
        // which bounds the buffer FbxReadArray inflates into.
        if (v.encoding == 0) {
            if (bytes != len)
                fail("raw array of " + std::to_string(v.count) + " elements has " + std::to_string(len) +
                     " bytes");
        } else if (v.encoding == 1) {
            if (bytes > uint64_t(len) * kMaxInflateRatio + 64 || bytes > kMaxArrayBytes)
                fail("compressed array claims an impossible size");
        } else {
            fail("array with unknown encoding " + std::to_string(v.encoding));
        }
        v.data = base + pos;
        v.size = len;
        pos += len;
    }
};

} // namespace

// Version 7500 and later use the wide headers. Records start after the kHeaderSize-byte file
// header, and the document ends at a top-level NULL record; reaching the end of the bytes first
// fails.
void parseBinary(FbxDocumentTree& tree) {
    const char* data = tree.bytes.data();
    size_t size = tree.bytes.size();
    BinaryParser bp{data, size, tree.version >= 7500, tree.store, {}};
    size_t pos = kHeaderSize;
    std::vector<FbxRecord> top;
    for (;;) {
        if (pos >= size)
            fail("truncated file: the end record of the document is missing");
        FbxRecord r;
        if (!bp.record(pos, size, r, 0))
            break;
        top.push_back(r);
    }
    tree.root.children = tree.store.keep(top);
}

} // namespace fbx::recordio
