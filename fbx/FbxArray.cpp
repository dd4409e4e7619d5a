/*
 * Turns an array value from either reader into a vector of doubles, floats, ints or 64-bit ints.
 * Text arrays (type 'a', kept as text by the ASCII reader) are split and parsed one number at a
 * time. Binary arrays are read from their raw payload, or first inflated with libdeflate, then
 * converted element by element when the stored type differs from the wanted one. Reals that land
 * in an integer vector are clamped by castTo. A count mismatch, a bad number or a failed inflate
 * ends in fail.
 */
#include "fbx/FbxNumberText.h"
#include "fbx/FbxRecordIO.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace fbx {

using recordio::elemSize;
using recordio::fail;
using recordio::rd;

namespace {

// Converts a number of the file into an element: NaN and out-of-range reals become 0 or the limit.
template <class T, class Src> T castTo(Src v) {
    // Only a real-to-integer conversion needs guarding, because casting NaN or an out-of-range
    // real to an integer is undefined behavior. For example castTo<int32_t>(3e10) gives 2147483647
    // and castTo<int32_t>(-1e20) gives the minimum.
    if constexpr (std::is_integral_v<T> && std::is_floating_point_v<Src>) {
        if (!(v == v))
            return 0;
        // The limit converted to Src may round up (the int32 maximum as a float is 2147483648), so
        // >= also catches a value equal to that rounded limit, which a plain cast would overflow.
        if (v >= static_cast<Src>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        if (v <= static_cast<Src>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        return static_cast<T>(v);
    } else {
        // Integer to real, integer to integer and real to real conversions are plain casts.
        return static_cast<T>(v);
    }
}

// What a character of a text array is: a separator ends a number; the rest say what the number holds.
enum : unsigned char {
    kSeparator = 1,
    kDigit = 2,
    kMinus = 4,
    kPointOrExponent = 8,
    kHash = 16,
    kPlus = 32,
    kOther = 64,
    kNotPlainReal = 128 // with kHash and kOther: a number holding it is not of the plain form
};

// Filled at compile time. Each byte value gets one base class, and the kNotPlainReal bit is added
// to every non-separator character that recordio::plainRealChar rejects. One OR over a token's
// classes then tells whether the plain real reader may be tried.
struct TextClasses {
    unsigned char of[256];
    constexpr TextClasses() : of() {
        for (int c = 0; c < 256; ++c)
            of[c] = kOther;
        for (unsigned char c : {' ', '\t', '\r', '\n', ',', ';'})
            of[c] = kSeparator;
        for (int c = '0'; c <= '9'; ++c)
            of[c] = kDigit;
        of[static_cast<unsigned char>('-')] = kMinus;
        for (unsigned char c : {'.', 'e', 'E'})
            of[c] = kPointOrExponent;
        of[static_cast<unsigned char>('#')] = kHash;
        of[static_cast<unsigned char>('+')] = kPlus;
        for (int c = 0; c < 256; ++c)
            if (of[c] != kSeparator && !recordio::plainRealChar(static_cast<char>(c)))
                of[c] |= kNotPlainReal;
    }
};
constexpr TextClasses kText;

inline unsigned textClass(char c) {
    return kText.of[static_cast<unsigned char>(c)];
}

// Parses text such as "1,2,-3.5" into out and requires exactly v.count values; a ';' found among
// separators starts a comment that runs to the line end. Each token is scanned once to OR its
// classes into seen, which then picks the reader.
template <class T> void readTextArray(const FbxValue& v, std::vector<T>& out) {
    out.clear();
    // The ASCII reader rejects a count above the text length plus one, so this reservation stays
    // bounded by the text.
    out.reserve(v.count);
    const char* p = v.data;
    const char* end = v.data + v.size;
    while (p < end) {
        while (p < end && textClass(*p) == kSeparator) {
            if (*p == ';')
                while (p < end && *p != '\n')
                    ++p;
            else
                ++p;
        }
        if (p >= end)
            break;
        const char* s = p;
        unsigned seen = 0;
        for (unsigned c; p < end && (c = textClass(*p)) != kSeparator; ++p)
            seen |= c;
        // Called just before each push in both paths, so a value beyond v.count fails at once
        // instead of growing out.
        auto room = [&] {
            if (out.size() >= v.count)
                fail("array holds more values than its length " + std::to_string(v.count));
        };
        // Digits with at most a leading minus: a whole number, which also reads as a real.
        if constexpr (std::is_integral_v<T>) {
            // std::find rejects a minus after the first character, so "1-2" goes to the real
            // readers. "-42" has only kDigit and kMinus and reads directly as -42.
            if ((seen & ~(kDigit | kMinus)) == 0 && (seen & kDigit) && std::find(s + 1, p, '-') == p) {
                room();
                out.push_back(static_cast<T>(recordio::readInteger(s, p)));
                continue;
            }
        }
        const std::string_view text(s, static_cast<size_t>(p - s));
        double d = 0;
        // The plain reader is tried only when every character may appear in a plain real; if it
        // declines, readReal gets the same text.
        const bool converted = (seen & kHash)
                                   ? recordio::readSpecialReal(text, d) // 1.#INF, -1.#IND
                                   : (!(seen & kNotPlainReal) && recordio::readPlainReal(s, p, d)) ||
                                         recordio::readReal(s, p, d);
        if (!converted)
            fail("bad number '" + std::string(text) + "' in an array");
        room();
        // Tokens without '.', 'e' or 'E' are re-read as integers instead of taken from d, which
        // would lose precision above 2^53. Other tokens go through castTo, so "2.5e3" gives 2500
        // and "1e30" the type's maximum.
        if constexpr (std::is_integral_v<T>) {
            if (!(seen & kPointOrExponent))
                out.push_back(static_cast<T>(recordio::readInteger(s, p)));
            else
                out.push_back(castTo<T>(d));
        } else {
            out.push_back(static_cast<T>(d));
        }
    }
    // Fewer values than the declared length fail here.
    if (out.size() != v.count)
        fail("array holds " + std::to_string(out.size()) + " values, not " + std::to_string(v.count));
}

// Fills out with count elements stored as Src at bytes. When Src is T the bytes are copied as one
// block; the count != 0 check keeps memcpy away from the possibly null data pointer of an empty
// vector.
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
    // One decompressor per thread, made on first use and freed through Free at thread exit, so
    // concurrent reads never share one.
    thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    // With a null actual-size pointer, libdeflate reports any output other than exactly outSize
    // bytes as a failure. A failed allocation also yields false.
    return decompressor && libdeflate_zlib_decompress(decompressor.get(), in, inSize, out, outSize,
                                                      nullptr) == LIBDEFLATE_SUCCESS;
}

// The binary array type code whose elements are Ts as they are (0: none).
template <class T> constexpr char storedAs() {
    // Only these four codes can be inflated straight into a vector of T.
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

// elemSize gives the bytes per element of the type code, and n the bytes of all v.count elements.
// The binary reader has already checked that a raw payload is exactly that size and capped
// compressed ones at 2^31 bytes.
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
        // From here on, bytes is either the raw payload inside the file or the inflated copy, and
        // both are read the same way.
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
    // Remaining array codes, such as 'b' and 'c' from the binary reader, are read as one unsigned
    // byte per element.
    default:
        convertInto<uint8_t>(bytes, v.count, out);
        break;
    }
}

} // namespace

// Each overload only fixes the element type for readArrayT.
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

} // namespace fbx
