#include "kit/geom/ObjLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include <fast_float/fast_float.h>
#include <sys/mman.h>

namespace kit {

namespace detail {

namespace {
constexpr size_t kLargeBlock = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

void adviseHugePages(const void* p, size_t bytes) {
    const uintptr_t page = 4096;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // a hint: failure is harmless
}

// The arrays handed to the caller use the standard allocator: a hint over them still covers
// every whole 2 MB unit inside them.
template <class T> void reserveLarge(std::vector<T>& v, size_t count) {
    v.reserve(count);
    if (count * sizeof(T) >= kLargeBlock)
        adviseHugePages(v.data(), count * sizeof(T));
}
} // namespace

void* allocateLarge(size_t bytes) {
    if (bytes < kLargeBlock)
        return ::operator new(bytes);
    // Starting on a 2 MB boundary, all of the block can be huge pages.
    void* p = ::operator new(bytes, std::align_val_t(kHugePage));
    adviseHugePages(p, bytes);
    return p;
}

void releaseLarge(void* p, size_t bytes) {
    if (bytes < kLargeBlock)
        ::operator delete(p);
    else
        ::operator delete(p, std::align_val_t(kHugePage));
}

namespace {
size_t mixTriple(uint32_t p, uint32_t t, uint32_t n) {
    uint64_t k = uint64_t(p) * 0x9E3779B97F4A7C15ull ^ uint64_t(t) * 0xC2B2AE3D27D4EB4Full ^
                 uint64_t(n) * 0x165667B19E3779F9ull;
    k ^= k >> 29;
    k *= 0xBF58476D1CE4E5B9ull;
    k ^= k >> 32;
    return size_t(k);
}
} // namespace

VertexTripleTable::VertexTripleTable(size_t expectedPositions, size_t expectedVertices) {
    mHead.assign(expectedPositions, kNone);
    mVertices.reserve(expectedVertices);
}

void VertexTripleTable::growHeads(uint32_t p) {
    mHead.resize(std::max(size_t(p) + 1, mHead.size() * 2), kNone);
}

uint32_t VertexTripleTable::spill(uint32_t p, uint32_t t, uint32_t n, bool& inserted) {
    if ((mSpillCount + 1) * 10 > mSpill.size() * 7)
        rehash(std::max<size_t>(64, mSpill.size() * 2));
    const size_t mask = mSpill.size() - 1;
    size_t i = mixTriple(p, t, n) & mask;
    for (; mSpill[i].vertex != kNone; i = (i + 1) & mask)
        if (mSpill[i].p == p && mSpill[i].t == t && mSpill[i].n == n) {
            inserted = false;
            return mSpill[i].vertex;
        }
    const uint32_t v = uint32_t(mVertices.size());
    mVertices.push_back(Vertex{t, n, kNone}); // numbered like the others, found only here
    mSpill[i] = Slot{p, t, n, v};
    ++mSpillCount;
    inserted = true;
    return v;
}

void VertexTripleTable::rehash(size_t capacity) {
    std::vector<Slot> old(capacity, Slot{0, 0, 0, kNone});
    old.swap(mSpill);
    const size_t mask = capacity - 1;
    for (const Slot& s : old) {
        if (s.vertex == kNone)
            continue;
        size_t i = mixTriple(s.p, s.t, s.n) & mask;
        while (mSpill[i].vertex != kNone)
            i = (i + 1) & mask;
        mSpill[i] = s;
    }
}

} // namespace detail

namespace {

constexpr uint32_t kNone = detail::VertexTripleTable::kNone;
constexpr size_t kReadAhead = 8;

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}
inline bool isSpace(char c) {
    return isBlank(c) || isLineEnd(c);
}

struct Counts {
    size_t positions = 0, normals = 0, texCoords = 0, faces = 0;
};

// Statements of the lines that start in [p, end) (a line start is p itself or after a "\n").
Counts countStatements(const char* p, const char* end) {
    Counts c;
    while (p < end) {
        while (p < end && isBlank(*p))
            ++p;
        if (end - p >= 2) {
            if (p[0] == 'v' && isBlank(p[1])) {
                ++c.positions;
            } else if (p[0] == 'v' && end - p >= 3 && isBlank(p[2])) {
                c.normals += p[1] == 'n';
                c.texCoords += p[1] == 't';
            } else if (p[0] == 'f' && isBlank(p[1])) {
                ++c.faces;
            }
        }
        const void* nl = std::memchr(p, '\n', size_t(end - p));
        if (!nl)
            break;
        p = static_cast<const char*>(nl) + 1;
    }
    return c;
}

// How many statements of each kind to reserve room for: counted in a small text, estimated from
// evenly spread samples in a large one (a second pass over all of it would cost as much as a
// fifth of the parse). The arrays still grow should an estimate fall short.
Counts estimateStatements(const char* begin, const char* end) {
    constexpr size_t kSamples = 64, kWindow = 16 << 10;
    const size_t size = size_t(end - begin);
    if (size <= 4 * kSamples * kWindow)
        return countStatements(begin, end);
    Counts sum;
    size_t covered = 0;
    for (size_t i = 0; i < kSamples; ++i) {
        const char* from = begin + size / kSamples * i;
        const char* to = from + kWindow;
        const void* nl = std::memchr(from, '\n', kWindow);
        if (!nl)
            continue;
        from = static_cast<const char*>(nl) + 1;
        const void* last = memrchr(from, '\n', size_t(to - from));
        if (!last)
            continue;
        to = static_cast<const char*>(last) + 1;
        const Counts c = countStatements(from, to);
        sum.positions += c.positions, sum.normals += c.normals, sum.texCoords += c.texCoords,
            sum.faces += c.faces;
        covered += size_t(to - from);
    }
    if (covered == 0)
        return Counts{};
    auto scale = [&](size_t n) { return size_t(double(n) * double(size) / double(covered) * 1.05) + 16; };
    return Counts{scale(sum.positions), scale(sum.normals), scale(sum.texCoords), scale(sum.faces)};
}

class Parser {
  public:
    Parser(const DataSource& source, bool normals, bool texCoords, bool optimize)
        : mLabel(source.label()), mP(reinterpret_cast<const char*>(source.data())), mEnd(mP + source.size()),
          mWantNormals(normals), mWantTexCoords(texCoords), mOptimize(optimize) {}

    void run(std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals,
             std::vector<glm::vec2>& texCoords, std::vector<uint32_t>& indices) {
        const Counts counts = estimateStatements(mP, mEnd);
        mV.reserve(counts.positions);
        mVn.reserve(counts.normals);
        mVt.reserve(counts.texCoords);
        mOutPositions = &positions;
        mOutNormals = &normals;
        mOutTexCoords = &texCoords;
        mOutIndices = &indices;
        detail::reserveLarge(indices, counts.faces * 3);
        const size_t expectedVertices =
            mOptimize ? counts.positions + counts.positions / 8 : counts.faces * 3;
        detail::reserveLarge(positions, expectedVertices);
        if (mWantNormals && counts.normals)
            detail::reserveLarge(normals, expectedVertices);
        if (mWantTexCoords && counts.texCoords)
            detail::reserveLarge(texCoords, expectedVertices);
        if (mOptimize)
            mTable = detail::VertexTripleTable(counts.positions, expectedVertices);

        // The text is parsed in chunks that end with a line end and are followed by at least
        // kReadAhead readable bytes, so that every scan within a statement stops at that line end
        // without checking for the end of the data, and indices can be read eight bytes at a
        // time: the source up to such a line end, then the rest copied, with a line end added.
        const char* const begin = mP;
        const char* const end = mEnd;
        const char* bodyEnd = end - std::min<size_t>(size_t(end - begin), kReadAhead);
        while (bodyEnd > begin && bodyEnd[-1] != '\n')
            --bodyEnd;
        mEnd = bodyEnd;
        while (mP < mEnd)
            statement();
        if (bodyEnd < end) {
            std::string tail(bodyEnd, end);
            tail += '\n';
            const size_t length = tail.size();
            tail.append(kReadAhead, '\0');
            mP = tail.data();
            mEnd = mP + length;
            while (mP < mEnd)
                statement();
        }

        if (!mAnyNormal)
            std::vector<glm::vec3>().swap(normals);
        if (!mAnyTexCoord)
            std::vector<glm::vec2>().swap(texCoords);
    }

  private:
    [[noreturn, gnu::cold, gnu::noinline]] void fail(const std::string& what) const {
        throw ObjLoadExc("OBJ \"" + mLabel + "\" line " + std::to_string(mLine) + ": " + what);
    }

    std::string tokenAt(const char* p) const {
        const char* q = p;
        while (q < mEnd && !isSpace(*q) && q - p < 40)
            ++q;
        std::string t(p, q);
        for (char& c : t)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                c = '?';
        return t;
    }

    void skipBlank() {
        while (isBlank(*mP))
            ++mP;
    }
    bool atLineEnd() const { return isLineEnd(*mP) || *mP == '#'; }

    // Line ends: "\n", "\r\n" or a lone "\r".
    void consumeLineEnd() {
        if (*mP == '\r')
            ++mP;
        if (mP < mEnd && *mP == '\n')
            ++mP;
        ++mLine;
    }
    void skipLine() {
        while (!isLineEnd(*mP))
            ++mP;
        consumeLineEnd();
    }
    // After the last value of a statement: only blanks or a comment may remain.
    void endStatement() {
        skipBlank();
        if (*mP == '#')
            skipLine();
        else if (!isLineEnd(*mP))
            fail("unexpected \"" + tokenAt(mP) + "\" at the end of the statement");
        else
            consumeLineEnd();
    }

    bool number(float& out) {
        skipBlank();
        if (atLineEnd())
            return false;
        // Plain decimals of up to 19 digits, which is what exporters write: the digits make an
        // integer below 2^64; up to 2^53 it is exact in double, and so is a power of ten up to
        // 10^22, so one division gives the correctly rounded double. Rounding that on to float is
        // correct unless it lies exactly halfway between two floats, where the decimal itself may
        // lie just beside the halfway point; those few take the general parser.
        const char* q = mP;
        const bool negative = *q == '-';
        q += negative || *q == '+';
        const char* digits = q;
        uint64_t mantissa = 0;
        while (unsigned(*q - '0') < 10u)
            mantissa = mantissa * 10 + unsigned(*q++ - '0');
        int count = int(q - digits), fraction = 0;
        if (*q == '.') {
            const char* f = ++q;
            while (unsigned(*q - '0') < 10u)
                mantissa = mantissa * 10 + unsigned(*q++ - '0');
            fraction = int(q - f);
            count += fraction;
        }
        if (count > 0 && count <= 19 && fraction <= 22 && mantissa <= (uint64_t(1) << 53) && isSpace(*q)) {
            static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            const double value = double(mantissa) / kPow10[fraction];
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            constexpr uint64_t kBelowFloat = (uint64_t(1) << 29) - 1; // double bits a float drops
            if ((bits & kBelowFloat) != uint64_t(1) << 28) {
                out = float(negative ? -value : value);
                mP = q;
                return true;
            }
        }
        return generalNumber(out);
    }
    // Any decimal or scientific number, correctly rounded. Values past the float range, and
    // nonzero values that round to zero, are out of range.
    bool generalNumber(float& out) {
        const char* start = mP + (*mP == '+');
        const auto [ptr, ec] = fast_float::from_chars(start, mEnd, out);
        const char* lead = start + (*start == '-');
        const bool literal = (*lead | 0x20) == 'i' || (*lead | 0x20) == 'n'; // "inf", "nan"
        const bool outOfRange =
            ec == std::errc() && !literal && (std::isinf(out) || (out == 0.0f && anyNonZeroDigit(lead, ptr)));
        if (ec != std::errc() || outOfRange || !isSpace(*ptr) || !std::isfinite(out))
            numberFault(outOfRange || (ec == std::errc() && isSpace(*ptr)));
        mP = ptr;
        return true;
    }
    static bool anyNonZeroDigit(const char* p, const char* end) {
        for (; p < end && (unsigned(*p - '0') < 10u || *p == '.'); ++p)
            if (*p > '0')
                return true;
        return false;
    }
    [[noreturn, gnu::cold, gnu::noinline]] void numberFault(bool outOfRange) const {
        if (outOfRange)
            fail("number \"" + tokenAt(mP) + "\" is out of range");
        fail("\"" + tokenAt(mP) + "\" is not a number");
    }

    void vector(const char* what, int minCount, int maxCount, float* out, int outCount) {
        float extra = 0.0f;
        int n = 0;
        while (n < maxCount && number(n < outCount ? out[n] : extra))
            ++n;
        if (n < minCount)
            fail(std::string(what) + " needs " + std::to_string(minCount) + " numbers, found " +
                 std::to_string(n));
        endStatement();
    }

    // A 1-based or negative (relative) OBJ index resolved to 0-based against `count`.
    uint32_t index(const char* what, size_t count) {
        const char* q = mP;
        const bool negative = *q == '-';
        q += negative;
        // Up to seven digits at once: find the first byte that is not a digit, then combine the
        // digit bytes in three multiplications.
        uint64_t chunk;
        std::memcpy(&chunk, q, 8);
        const uint64_t nibbles = (chunk & 0xF0F0F0F0F0F0F0F0ull) |
                                 (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4);
        const uint64_t nonDigits = nibbles ^ 0x3333333333333333ull; // zero bytes are digits
        uint64_t value = 0;
        int length;
        if (nonDigits != 0) {
            length = __builtin_ctzll(nonDigits) / 8;
            if (length > 0) {
                uint64_t d = (chunk - 0x3030303030303030ull) << (8 * (8 - length));
                d = d * 10 + (d >> 8);
                value = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
                         (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
                        32;
            }
        } else {
            const char* r = q; // eight digits or more; a value past 32 bits stays past them
            for (; unsigned(*r - '0') < 10u; ++r)
                if (value <= 0xffffffffu)
                    value = value * 10 + unsigned(*r - '0');
            length = int(r - q);
        }
        q += length;
        const uint64_t resolved = negative ? uint64_t(count) - value : value - 1;
        if (length == 0 || value == 0 || resolved >= count)
            indexFault(what, count);
        mP = q;
        return uint32_t(resolved);
    }
    [[noreturn, gnu::cold, gnu::noinline]] void indexFault(const char* what, size_t count) const {
        const char* q = mP;
        const bool negative = *q == '-';
        q += negative;
        const char* digits = q;
        while (unsigned(*q - '0') < 10u)
            ++q;
        const std::string text = q - digits > 18 ? tokenAt(mP) : std::string(mP, q);
        if (q == digits)
            fail("bad " + std::string(what) + " index \"" + tokenAt(mP) + "\"");
        if (q - digits <= 18 && std::stoll(text) == 0)
            fail(std::string(what) + " index 0 is not allowed (indices start at 1)");
        fail(std::string(what) + " index " + text + " is out of range (" + std::to_string(count) +
             " defined so far)");
    }

    uint32_t vertexFor(uint32_t p, uint32_t t, uint32_t n) {
        const uint32_t next = uint32_t(mOutPositions->size());
        if (mOptimize) {
            bool inserted = false;
            const uint32_t v = mTable.findOrAdd(p, t, n, inserted);
            if (!inserted)
                return v;
        }
        mOutPositions->push_back(mV[p]);
        if (!mVn.empty() && mWantNormals)
            mOutNormals->push_back(n == kNone ? glm::vec3(0.0f) : mVn[n]);
        if (!mVt.empty() && mWantTexCoords)
            mOutTexCoords->push_back(t == kNone ? glm::vec2(0.0f) : mVt[t]);
        return next;
    }

    void face() {
        const size_t positions = mV.size(), texCoords = mVt.size(), normals = mVn.size();
        int corners = 0;
        uint32_t first = 0, previous = 0;
        for (;;) {
            skipBlank();
            if (atLineEnd())
                break;
            const char* cornerStart = mP;
            const uint32_t p = index("position", positions);
            uint32_t t = kNone, n = kNone;
            if (*mP == '/') {
                ++mP;
                if (*mP != '/')
                    t = index("texture coordinate", texCoords);
                if (*mP == '/') {
                    ++mP;
                    n = index("normal", normals);
                }
            }
            if (!isSpace(*mP))
                fail("bad face vertex \"" + tokenAt(cornerStart) + "\"");
            if (!mWantTexCoords)
                t = kNone;
            if (!mWantNormals)
                n = kNone;
            mAnyTexCoord |= t != kNone;
            mAnyNormal |= n != kNone;
            const uint32_t v = vertexFor(p, t, n);
            if (corners == 0)
                first = v;
            else if (corners >= 2) {
                mOutIndices->push_back(first);
                mOutIndices->push_back(previous);
                mOutIndices->push_back(v);
            }
            previous = v;
            ++corners;
        }
        if (corners < 3)
            fail("face with " + std::to_string(corners) + " vertices (a face needs at least 3)");
        endStatement();
    }

    void statement() {
        skipBlank();
        if (mP >= mEnd)
            return;
        const char c = *mP;
        if (isLineEnd(c)) {
            consumeLineEnd();
            return;
        }
        if (c == '#') {
            skipLine();
            return;
        }
        // mP is not at the line end here, so the next character exists.
        if (c == 'v' && isSpace(mP[1])) {
            ++mP;
            glm::vec3 v;
            vector("vertex", 3, 7, &v.x, 3);
            mV.push_back(v);
        } else if (c == 'v' && mP[1] == 'n' && isSpace(mP[2])) {
            mP += 2;
            glm::vec3 n;
            vector("normal", 3, 3, &n.x, 3);
            if (mVn.empty() && mWantNormals) // vertices made before the first normal get zero
                mOutNormals->resize(mOutPositions->size());
            mVn.push_back(n);
        } else if (c == 'v' && mP[1] == 't' && isSpace(mP[2])) {
            mP += 2;
            float uvw[3] = {0.0f, 0.0f, 0.0f};
            vector("texture coordinate", 1, 3, uvw, 3);
            if (mVt.empty() && mWantTexCoords)
                mOutTexCoords->resize(mOutPositions->size());
            mVt.emplace_back(uvw[0], uvw[1]);
        } else if (c == 'f' && isSpace(mP[1])) {
            ++mP;
            face();
        } else {
            // Statements this reader does not keep (groups, objects, materials, smoothing groups,
            // lines, curves) are skipped; anything that is not a statement keyword is an error.
            const char* k = mP;
            bool keyword = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            while (k < mEnd && !isSpace(*k) && keyword) {
                const char d = *k++;
                keyword =
                    (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || (d >= '0' && d <= '9') || d == '_';
            }
            if (!keyword)
                fail("unknown statement \"" + tokenAt(mP) + "\"");
            skipLine();
        }
    }

    const std::string& mLabel;
    const char* mP;
    const char* mEnd;
    size_t mLine = 1;
    const bool mWantNormals, mWantTexCoords, mOptimize;
    bool mAnyNormal = false, mAnyTexCoord = false;

    detail::LargeVector<glm::vec3> mV, mVn;
    detail::LargeVector<glm::vec2> mVt;
    detail::VertexTripleTable mTable;

    std::vector<glm::vec3>* mOutPositions = nullptr;
    std::vector<glm::vec3>* mOutNormals = nullptr;
    std::vector<glm::vec2>* mOutTexCoords = nullptr;
    std::vector<uint32_t>* mOutIndices = nullptr;
};

} // namespace

ObjLoader::ObjLoader(const DataSourceRef& source, bool includeNormals, bool includeTexCoords, bool optimize) {
    if (!source)
        throw ObjLoadExc("OBJ: no data source");
    Parser(*source, includeNormals, includeTexCoords, optimize)
        .run(mPositions, mNormals, mTexCoords, mIndices);
}

} // namespace kit
