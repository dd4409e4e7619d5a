#include "fbx/FbxRecord.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>

namespace fbx {

namespace {

constexpr char kMagic[] = "Kaydara FBX Binary  ";
constexpr size_t kHeaderSize = 27;
constexpr int kMaxDepth = 64;
// Deflate cannot expand data by more than about 1032:1; a larger claim is corrupt.
constexpr uint64_t kMaxInflateRatio = 1100;
constexpr uint64_t kMaxArrayBytes = uint64_t(1) << 31;

[[noreturn]] void fail(const std::string& what) {
    throw FbxFormatError(what);
}

size_t elemSize(char t) {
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

// Records and values gathered per nesting depth before they are moved into their parent, so that
// every record's lists are allocated once at their final size.
struct Scratch {
    std::vector<std::vector<FbxRecord>> records = std::vector<std::vector<FbxRecord>>(kMaxDepth + 2);
    std::vector<std::vector<FbxValue>> values = std::vector<std::vector<FbxValue>>(kMaxDepth + 2);
};

template <class T> void moveInto(std::vector<T>& from, std::vector<T>& to) {
    to.assign(std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

// ------------------------------------------------------------------ binary

struct BinaryParser {
    const char* base;
    size_t size;
    bool wide;
    Scratch scratch;

    size_t headerLen() const { return wide ? 25 : 13; }

    uint64_t word(size_t& pos) {
        uint64_t v = wide ? rd<uint64_t>(base + pos) : rd<uint32_t>(base + pos);
        pos += wide ? 8 : 4;
        return v;
    }

    static void need(size_t pos, uint64_t n, size_t limit, const char* what) {
        if (pos > limit || n > limit - pos)
            truncated(what, pos);
    }
    [[noreturn]] static void truncated(const char* what, size_t pos) {
        fail(std::string("truncated ") + what + " at byte " + std::to_string(pos));
    }

    // Reads one record at pos (bounded by limit). Returns false on a NULL record.
    bool record(size_t& pos, size_t limit, FbxRecord& out, int depth) {
        if (depth > kMaxDepth)
            fail("records nested too deeply");
        size_t start = pos;
        need(pos, headerLen(), limit, "record header");
        uint64_t endOffset = word(pos), numProps = word(pos), propLen = word(pos);
        uint8_t nameLen = static_cast<uint8_t>(base[pos++]);
        if (endOffset == 0 && numProps == 0 && propLen == 0 && nameLen == 0)
            return false;
        need(pos, nameLen, limit, "record name");
        out.name = std::string_view(base + pos, nameLen);
        pos += nameLen;
        // Some writers leave the end offset of a record without nested records at 0: it ends after
        // its values.
        if (endOffset == 0 && propLen <= limit - pos)
            endOffset = pos + propLen;
        if (endOffset > limit || endOffset < pos)
            fail("record '" + std::string(out.name) + "' at byte " + std::to_string(start) +
                 " ends outside its parent (truncated or corrupt file)");
        need(pos, propLen, endOffset, "property list");
        if (numProps > propLen)
            fail("record '" + std::string(out.name) + "' claims more values than bytes");
        size_t propEnd = pos + propLen;
        out.values.resize(numProps);
        for (auto& v : out.values)
            value(pos, propEnd, v);
        if (pos != propEnd)
            fail("record '" + std::string(out.name) + "' has a property list of the wrong length");
        const size_t sentinel = headerLen();
        std::vector<FbxRecord>& children = scratch.records[static_cast<size_t>(depth)];
        children.clear();
        while (pos < endOffset) {
            if (endOffset - pos >= sentinel) {
                bool zero = true;
                for (size_t k = 0; k < sentinel && zero; ++k)
                    zero = base[pos + k] == 0;
                if (zero) {
                    pos += sentinel;
                    break;
                }
            }
            children.emplace_back();
            if (!record(pos, endOffset, children.back(), depth + 1)) {
                children.pop_back();
                break;
            }
        }
        moveInto(children, out.children);
        if (pos != endOffset)
            fail("record '" + std::string(out.name) + "' does not end where its header says");
        return true;
    }

    void value(size_t& pos, size_t limit, FbxValue& v) {
        need(pos, 1, limit, "value");
        v.type = base[pos++];
        switch (v.type) {
        case 'Y':
            need(pos, 2, limit, "value");
            v.i = rd<int16_t>(base + pos);
            pos += 2;
            break;
        case 'C': // a flag, or a letter (the byte stays readable as one character)
            need(pos, 1, limit, "value");
            v.i = static_cast<uint8_t>(base[pos]) != 0;
            v.data = base + pos;
            v.size = 1;
            pos += 1;
            break;
        case 'Z': // a byte (audio clip records)
            need(pos, 1, limit, "value");
            v.i = static_cast<int8_t>(base[pos]);
            pos += 1;
            break;
        case 'I':
            need(pos, 4, limit, "value");
            v.i = rd<int32_t>(base + pos);
            pos += 4;
            break;
        case 'F':
            need(pos, 4, limit, "value");
            v.d = rd<float>(base + pos);
            pos += 4;
            break;
        case 'D':
            need(pos, 8, limit, "value");
            v.d = rd<double>(base + pos);
            pos += 8;
            break;
        case 'L':
            need(pos, 8, limit, "value");
            v.i = rd<int64_t>(base + pos);
            pos += 8;
            break;
        case 'S':
        case 'R': {
            need(pos, 4, limit, "string");
            uint32_t n = rd<uint32_t>(base + pos);
            pos += 4;
            need(pos, n, limit, "string");
            v.data = base + pos;
            v.size = n;
            pos += n;
            break;
        }
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'b':
        case 'c': {
            need(pos, 12, limit, "array header");
            v.count = rd<uint32_t>(base + pos);
            v.encoding = rd<uint32_t>(base + pos + 4);
            uint32_t len = rd<uint32_t>(base + pos + 8);
            pos += 12;
            need(pos, len, limit, "array");
            uint64_t bytes = uint64_t(v.count) * elemSize(v.type);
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
            break;
        }
        default:
            fail("unknown value type code " + std::to_string(static_cast<int>(v.type)));
        }
    }
};

// ------------------------------------------------------------------ ASCII

struct AsciiParser {
    const char* p;
    const char* end;
    int line = 1;
    Scratch scratch;

    [[noreturn]] void error(const std::string& what) { fail(what + " on line " + std::to_string(line)); }

    void skip() {
        while (p < end) {
            char c = *p;
            if (c == '\n') {
                ++line;
                ++p;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++p;
            } else if (c == ';') {
                while (p < end && *p != '\n')
                    ++p;
            } else {
                break;
            }
        }
    }

    static bool identChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '|' || c == '-' || c == '.';
    }

    // Is the text at p an identifier followed by ':' (a record name)?
    bool atRecordName(std::string_view& name) {
        const char* q = p;
        if (q >= end || !((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '_'))
            return false;
        while (q < end && identChar(*q))
            ++q;
        if (q < end && *q == ':') {
            name = std::string_view(p, static_cast<size_t>(q - p));
            p = q + 1;
            return true;
        }
        return false;
    }

    void records(std::vector<FbxRecord>& out, bool nested, int depth) {
        if (depth > kMaxDepth)
            error("records nested too deeply");
        std::vector<FbxRecord>& found = scratch.records[static_cast<size_t>(depth)];
        found.clear();
        for (;;) {
            skip();
            if (p >= end) {
                if (nested)
                    error("missing '}' at end of file");
                break;
            }
            if (*p == '}') {
                if (!nested)
                    error("unexpected '}'");
                ++p;
                break;
            }
            FbxRecord& r = found.emplace_back();
            if (!atRecordName(r.name))
                error("expected a record name");
            std::vector<FbxValue>& values = scratch.values[static_cast<size_t>(depth)];
            recordBody(r, values, depth);
            moveInto(values, r.values);
        }
        moveInto(found, out);
    }

    void recordBody(FbxRecord& r, std::vector<FbxValue>& values, int depth) {
        bool expectValue = true;
        for (;;) {
            skip();
            if (p >= end)
                return;
            char c = *p;
            if (c == '{') {
                ++p;
                records(r.children, true, depth + 1);
                return;
            }
            if (c == ',') {
                ++p;
                if (expectValue) { // an empty leading value, as in `Content: , "..."`
                    FbxValue v;
                    v.type = 'S';
                    values.push_back(v);
                }
                expectValue = true;
                continue;
            }
            if (!expectValue)
                return; // the next record begins
            std::string_view dummy;
            const char* save = p;
            int saveLine = line;
            if (atRecordName(dummy)) { // a record without values
                p = save;
                line = saveLine;
                return;
            }
            if (c == '}')
                return;
            FbxValue v;
            if (c == '"') {
                const char* s = ++p;
                while (p < end && *p != '"') {
                    if (*p == '\n')
                        ++line;
                    ++p;
                }
                if (p >= end)
                    error("unterminated string");
                v.type = 'S';
                v.data = s;
                v.size = unescapeQuotes(const_cast<char*>(s), static_cast<size_t>(p - s));
                ++p;
            } else if (c == '*') {
                ++p;
                v.type = 'a';
                FbxValue n = number();
                if (n.i < 0 || n.i > std::numeric_limits<int32_t>::max())
                    error("bad array length");
                v.count = static_cast<uint32_t>(n.i);
                skip();
                if (p >= end || *p != '{')
                    error("expected '{' after array length");
                ++p;
                skip();
                std::string_view a;
                if (atRecordName(a) && a != "a")
                    error("expected 'a:' in array");
                const char* s = p;
                while (p < end && *p != '}') {
                    if (*p == ';') // a comment, which may hold any character up to the end of its line
                        while (p + 1 < end && p[1] != '\n')
                            ++p;
                    if (*p == '\n')
                        ++line;
                    ++p;
                }
                if (p >= end)
                    error("unterminated array");
                v.data = s;
                v.size = static_cast<uint32_t>(p - s);
                ++p;
                if (v.count > v.size + 1)
                    error("array claims more values than its text holds");
            } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
                v = number();
            } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                const char* s = p;
                while (p < end && identChar(*p))
                    ++p;
                v.type = 'N';
                v.i = *s;
                v.data = s;
                v.size = static_cast<uint32_t>(p - s);
            } else {
                error(std::string("unexpected character '") + c + "'");
            }
            values.push_back(v);
            expectValue = false;
        }
    }

    // Text strings write a double quote as &quot;: decodes it in place, returns the new length.
    static uint32_t unescapeQuotes(char* s, size_t n) {
        static constexpr std::string_view kQuot = "&quot;";
        if (std::string_view(s, n).find(kQuot) == std::string_view::npos)
            return static_cast<uint32_t>(n);
        size_t out = 0;
        for (size_t i = 0; i < n;) {
            if (std::string_view(s + i, n - i).substr(0, kQuot.size()) == kQuot) {
                s[out++] = '"';
                i += kQuot.size();
            } else {
                s[out++] = s[i++];
            }
        }
        return static_cast<uint32_t>(out);
    }

    FbxValue number() {
        FbxValue v;
        const char* s = p;
        bool real = false;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' ||
                           ((*p == '-' || *p == '+') && (p[-1] == 'e' || p[-1] == 'E')))) {
            if (*p == '.' || *p == 'e' || *p == 'E')
                real = true;
            ++p;
        }
        if (p == s)
            error("expected a number");
        std::string text(s, static_cast<size_t>(p - s));
        if (p < end && *p == '#') { // 1.#INF, -1.#IND, 1.#QNAN
            const char* w = ++p;
            while (p < end && identChar(*p))
                ++p;
            std::string word(w, static_cast<size_t>(p - w));
            v.type = 'D';
            v.d = word.rfind("INF", 0) == 0 ? (text[0] == '-' ? -HUGE_VAL : HUGE_VAL)
                                            : std::numeric_limits<double>::quiet_NaN();
            return v;
        }
        if (real) {
            v.type = 'D';
            v.d = std::strtod(text.c_str(), nullptr);
        } else {
            v.type = 'L';
            v.i = std::strtoll(text.c_str(), nullptr, 10);
            v.d = static_cast<double>(v.i);
        }
        return v;
    }
};

// Converts a number of the file into an element: NaN and out-of-range reals become 0 or the limit.
template <class T, class Src> T castTo(Src v) {
    if constexpr (std::is_integral_v<T> && std::is_floating_point_v<Src>) {
        if (!(v == v))
            return 0;
        if (v >= static_cast<Src>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        if (v <= static_cast<Src>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        return static_cast<T>(v);
    } else {
        return static_cast<T>(v);
    }
}

template <class T> void readTextArray(const FbxValue& v, std::vector<T>& out) {
    out.clear();
    out.reserve(v.count);
    const char* p = v.data;
    const char* end = v.data + v.size;
    std::string buf;
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ',' || *p == ';')) {
            if (*p == ';')
                while (p < end && *p != '\n')
                    ++p;
            else
                ++p;
        }
        if (p >= end)
            break;
        const char* s = p;
        while (p < end && *p != ',' && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ';')
            ++p;
        buf.assign(s, static_cast<size_t>(p - s));
        char* stop = nullptr;
        double d = std::strtod(buf.c_str(), &stop);
        if (size_t hash = buf.find('#'); hash != std::string::npos) // 1.#INF, -1.#IND, 1.#QNAN
            d = buf.compare(hash + 1, 3, "INF") == 0 ? (buf[0] == '-' ? -HUGE_VAL : HUGE_VAL)
                                                     : std::numeric_limits<double>::quiet_NaN();
        if (stop == buf.c_str())
            fail("bad number '" + buf + "' in an array");
        if (out.size() >= v.count)
            fail("array holds more values than its length " + std::to_string(v.count));
        if constexpr (std::is_integral_v<T>) {
            if (buf.find_first_of(".eE") == std::string::npos)
                out.push_back(static_cast<T>(std::strtoll(buf.c_str(), nullptr, 10)));
            else
                out.push_back(castTo<T>(d));
        } else {
            out.push_back(static_cast<T>(d));
        }
    }
    if (out.size() != v.count)
        fail("array holds " + std::to_string(out.size()) + " values, not " + std::to_string(v.count));
}

template <class Src, class T> void convertInto(const char* bytes, size_t count, std::vector<T>& out) {
    out.resize(count);
    if constexpr (std::is_same_v<Src, T>) {
        if (count != 0)
            std::memcpy(out.data(), bytes, count * sizeof(T));
    } else {
        for (size_t k = 0; k < count; ++k)
            out[k] = castTo<T>(rd<Src>(bytes + k * sizeof(Src)));
    }
}

// Inflates a zlib stream that must give exactly outSize bytes (its checksum is checked).
bool inflateExactly(const char* in, size_t inSize, char* out, size_t outSize) {
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    return decompressor && libdeflate_zlib_decompress(decompressor.get(), in, inSize, out, outSize,
                                                      nullptr) == LIBDEFLATE_SUCCESS;
}

// The binary array type code whose elements are Ts as they are (0: none).
template <class T> constexpr char storedAs() {
    if constexpr (std::is_same_v<T, double>)
        return 'd';
    else if constexpr (std::is_same_v<T, float>)
        return 'f';
    else if constexpr (std::is_same_v<T, int64_t>)
        return 'l';
    else if constexpr (std::is_same_v<T, int32_t>)
        return 'i';
    else
        return 0;
}

template <class T> void readArrayT(const FbxValue& v, std::vector<T>& out) {
    if (v.type == 'a') {
        readTextArray(v, out);
        return;
    }
    size_t es = elemSize(v.type);
    if (es == 0)
        fail("value is not an array");
    const char* bytes = v.data;
    std::vector<char> inflated;
    size_t n = size_t(v.count) * es;
    if (v.encoding == 1) {
        // Elements stored as they are kept inflate straight into place.
        const bool inPlace = sizeof(T) == es && v.type == storedAs<T>();
        if (inPlace)
            out.resize(v.count);
        else
            inflated.resize(n);
        char* into = inPlace ? reinterpret_cast<char*>(out.data()) : inflated.data();
        if (!inflateExactly(v.data, v.size, into, n))
            fail("compressed array does not inflate to its declared size");
        if (inPlace)
            return;
        bytes = inflated.data();
    }
    switch (v.type) {
    case 'f':
        convertInto<float>(bytes, v.count, out);
        break;
    case 'd':
        convertInto<double>(bytes, v.count, out);
        break;
    case 'l':
        convertInto<int64_t>(bytes, v.count, out);
        break;
    case 'i':
        convertInto<int32_t>(bytes, v.count, out);
        break;
    default:
        convertInto<uint8_t>(bytes, v.count, out);
        break;
    }
}

// FBX 6.0 to 7.7 and the 7.x versions after it share one record form.
void checkVersion(int version) {
    if (version < 6000 || version >= 8000)
        fail("unsupported FBX version " + std::to_string(version) + " (versions 6000 to 7999 are read)");
}

} // namespace

bool FbxValue::isArray() const {
    return type == 'a' || elemSize(type) != 0;
}
bool FbxValue::isNumber() const {
    return type == 'Y' || type == 'C' || type == 'Z' || type == 'I' || type == 'F' || type == 'D' ||
           type == 'L';
}
int64_t FbxValue::asInt() const {
    if (type == 'F' || type == 'D') {
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        return static_cast<int64_t>(d);
    }
    if (type == 'N')
        return (i == 'T' || i == 'Y') ? 1 : 0;
    return i;
}
double FbxValue::asDouble() const {
    if (type == 'F' || type == 'D')
        return d;
    return static_cast<double>(asInt());
}
std::string FbxValue::asString() const {
    if (type == 'S' || type == 'R' || type == 'N')
        return std::string(view());
    return std::string();
}

const FbxRecord* FbxRecord::find(std::string_view childName) const {
    for (const auto& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

void FbxReadArray(const FbxValue& v, std::vector<double>& out) {
    readArrayT(v, out);
}
void FbxReadArray(const FbxValue& v, std::vector<float>& out) {
    readArrayT(v, out);
}
void FbxReadArray(const FbxValue& v, std::vector<int>& out) {
    readArrayT(v, out);
}
void FbxReadArray(const FbxValue& v, std::vector<int64_t>& out) {
    readArrayT(v, out);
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
        if (size < kHeaderSize)
            fail("truncated binary header");
        tree.version = static_cast<int>(rd<uint32_t>(data + 23));
        checkVersion(tree.version);
        BinaryParser bp{data, size, tree.version >= 7500, {}};
        size_t pos = kHeaderSize;
        for (;;) {
            if (pos >= size)
                fail("truncated file: the end record of the document is missing");
            FbxRecord r;
            if (!bp.record(pos, size, r, 0))
                break;
            tree.root.children.push_back(std::move(r));
        }
        return;
    }
    tree.binary = false;
    // Text files: reject anything with NUL bytes or without FBX records.
    if (size == 0)
        fail("not an FBX file (the file is empty)");
    if (std::memchr(data, 0, size) != nullptr)
        fail("not an FBX file (neither the binary signature nor text)");
    AsciiParser ap{data, data + size, 1, {}};
    ap.records(tree.root.children, false, 0);
    const FbxRecord* header = tree.root.find("FBXHeaderExtension");
    const FbxRecord* ver = header ? header->find("FBXVersion") : nullptr;
    if (!ver || ver->values.empty())
        fail("not an FBX file (no FBXHeaderExtension/FBXVersion record)");
    tree.version = static_cast<int>(ver->values[0].asInt());
    checkVersion(tree.version);
}

// ------------------------------------------------------------------ writer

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

void FbxBinaryWriter::patch(size_t at, uint64_t v) {
    if (mWide)
        std::memcpy(&mOut[at], &v, 8);
    else {
        uint32_t w = static_cast<uint32_t>(v);
        std::memcpy(&mOut[at], &w, 4);
    }
}

void FbxBinaryWriter::begin(std::string_view name) {
    if (!mStack.empty() && !mStack.back().hasChildren) {
        Open& parent = mStack.back();
        parent.hasChildren = true;
        size_t w = mWide ? 8 : 4;
        patch(parent.start + w, parent.numProps);
        patch(parent.start + 2 * w, mOut.size() - parent.propStart);
    }
    Open o;
    o.start = mOut.size();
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
    if (o.hasChildren || o.numProps == 0)
        mOut.resize(mOut.size() + (mWide ? 25 : 13), 0);
    patch(o.start, mOut.size());
}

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
    mOut.resize(mOut.size() + (mWide ? 25 : 13), 0);
    static const unsigned char footerId[16] = {0xFA, 0xBC, 0xAB, 0x09, 0xD0, 0xC8, 0xD4, 0x66,
                                               0xB1, 0x76, 0xFB, 0x83, 0x1C, 0xF7, 0x26, 0x7E};
    static const unsigned char magic[16] = {0xF8, 0x5A, 0x8C, 0x6A, 0xDE, 0xF5, 0xD9, 0x7E,
                                            0xEC, 0xE9, 0x0C, 0xE3, 0x75, 0x8F, 0x29, 0x0B};
    put(footerId, 16);
    mOut.resize(mOut.size() + 4, 0);
    size_t pad = 16 - (mOut.size() % 16);
    mOut.resize(mOut.size() + pad, 0);
    pod<uint32_t>(static_cast<uint32_t>(mVersion));
    mOut.resize(mOut.size() + 120, 0);
    put(magic, 16);
    return std::move(mOut);
}

} // namespace fbx
