/*
 * Parses FBX text into a tree of records held by an FbxRecordStore. A record is a name followed by
 * ':', then comma-separated values and an optional braced block of child records. records()
 * collects siblings and recordBody() reads one record's values, recursing into records() for a
 * block. Values point into the input text: quoted strings are decoded in place, so the input
 * buffer is rewritten, and '*n { a: ... }' arrays stay text for FbxReadArray. Per-depth scratch
 * vectors gather records and values, which are handed to the store once complete; a syntax error
 * ends in fail with a line number.
 */
#include "fbx/FbxNumberText.h"
#include "fbx/FbxRecordIO.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace fbx::recordio {

namespace {

struct AsciiParser {
    const char* begin;
    const char* p;
    const char* end;
    FbxRecordStore& store;
    // Vectors indexed by depth, so reading a nested block never clears the vectors of the record
    // that contains it.
    Scratch scratch;

    // Lines are counted only for a message: every line end before p has been read.
    [[noreturn]] void error(const std::string& what) {
        const int line = 1 + static_cast<int>(std::count(begin, p, '\n'));
        fail(what + " on line " + std::to_string(line));
    }

    // find leaves p on a comment's line end, which the next pass skips, or at end when the last
    // line has none.
    void skip() {
        while (p < end) {
            char c = *p;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++p;
            } else if (c == ';') {
                p = find('\n');
            } else {
                break;
            }
        }
    }

    // The next c at or after p, or end.
    const char* find(char c) const {
        const char* at = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
        return at ? at : end;
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    // Digits, '_', '|', '-' and '.' may follow the first letter, so text such as "Prop-1.x" reads
    // as one identifier.
    static bool identChar(char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '|' || c == '-' || c == '.';
    }

    // Is the text at p an identifier followed by ':' (a record name)?
    bool atRecordName(std::string_view& name) {
        // p moves past the ':' only on success. On failure it stays put, so the caller can read
        // the text as a value: "Count: 3" yields the name "Count", while a lone "T" is left for
        // word().
        const char* q = p;
        if (q >= end || !(isLetter(*q) || *q == '_'))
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

    // Reads siblings until a '}' (nested) or the end of input (top level); a missing or extra '}'
    // fails. A depth beyond kMaxDepth fails before its scratch slot is used.
    FbxList<FbxRecord> records(bool nested, int depth) {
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
            values.clear();
            // r stays a valid reference during recordBody because nested blocks only touch the
            // next depth's vectors. values is kept before the next sibling clears it.
            recordBody(r, values, depth);
            r.values = store.keep(values);
        }
        return store.keep(found);
    }

    // Reads values until the record ends: at '{' (its children, which also close it), at '}' or
    // the end of input, at a value not preceded by a comma, or at the next record's name.
    // expectValue is true at the start and after each comma.
    void recordBody(FbxRecord& r, std::vector<FbxValue>& values, int depth) {
        bool expectValue = true;
        for (;;) {
            skip();
            if (p >= end)
                return;
            char c = *p;
            if (c == '{') {
                ++p;
                r.children = records(true, depth + 1);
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
            // atRecordName advanced p past the name, so p is put back for records() to read it
            // again.
            if (atRecordName(dummy)) { // a record without values
                p = save;
                return;
            }
            if (c == '}')
                return;
            if (c == '"')
                quoted(values.emplace_back());
            else if (c == '*')
                arrayText(values.emplace_back());
            else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')
                number(values.emplace_back());
            else if (isLetter(c))
                word(values.emplace_back());
            else
                error(std::string("unexpected character '") + c + "'");
            // A second value without a comma ends the record at the check above. In "A: 1 2",
            // recordBody returns before '2', and records() then fails with "expected a record
            // name".
            expectValue = false;
        }
    }

    // A quoted string, decoded in place.
    void quoted(FbxValue& v) {
        // A string ends at the first '"', because quotes inside are written as &quot;. The
        // const_cast lets unescapeQuotes shorten the string inside the input buffer.
        const char* s = ++p;
        p = find('"');
        if (p >= end)
            error("unterminated string");
        v.type = 'S';
        v.data = s;
        v.size = unescapeQuotes(const_cast<char*>(s), static_cast<size_t>(p - s));
        ++p;
    }

    // `*count { a: numbers }`: the numbers stay text until the array is read.
    void arrayText(FbxValue& v) {
        // The length must be an integer from 0 to INT32_MAX: "*3" passes, while "*1.5" or "*-1"
        // fails.
        ++p;
        v.type = 'a';
        FbxValue n;
        number(n);
        if (n.type != 'L' || n.i < 0 || n.i > std::numeric_limits<int32_t>::max())
            error("bad array length");
        v.count = static_cast<uint32_t>(n.i);
        skip();
        if (p >= end || *p != '{')
            error("expected '{' after array length");
        ++p;
        skip();
        std::string_view a;
        // 'a:' may be left out, but any other name fails.
        if (atRecordName(a) && a != "a")
            error("expected 'a:' in array");
        const char* s = p;
        // A '}' inside a comment must not close the array. Each pass looks for a ';' before the
        // next '}' and, if one is found, resumes at that comment's line end.
        for (;;) {
            const char* close = find('}');
            const char* comment =
                static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(close - p)));
            if (!comment) {
                p = close;
                break;
            }
            // A comment may hold any character up to the end of its line.
            p = comment;
            p = find('\n');
        }
        // If a comment runs to the end of input, find returns end and the next pass finds no '}'
        // either, so p is end here.
        if (p >= end)
            error("unterminated array");
        v.data = s;
        v.size = static_cast<uint32_t>(p - s);
        ++p;
        // Bounds the count by the text's length, so the later reservation cannot be driven by the
        // count alone. In "*9 {a: 1,2}" the text " 1,2" has 4 bytes, and 9 > 5 fails.
        if (v.count > v.size + 1)
            error("array claims more values than its text holds");
    }

    // Infinity or NaN, written from s up to p.
    void special(const char* s, FbxValue& v) {
        const std::string_view text(s, static_cast<size_t>(p - s));
        v.type = 'D';
        if (!readSpecialReal(text, v.d))
            error("bad number '" + std::string(text) + "'");
    }

    // A bare word (T, Y, F, N, W, ...), or infinity or NaN written as one (inf, nan).
    void word(FbxValue& v) {
        const char* s = p;
        while (p < end && identChar(*p))
            ++p;
        if (readSpecialReal(std::string_view(s, static_cast<size_t>(p - s)), v.d)) {
            v.type = 'D';
            return;
        }
        // A word that is neither infinity nor NaN keeps its first letter in i (for example "Y"
        // gives 'Y') and its whole text in data and size.
        v.type = 'N';
        v.i = *s;
        v.data = s;
        v.size = static_cast<uint32_t>(p - s);
    }

    // Text strings write a double quote as &quot;: decodes it in place, returns the new length.
    static uint32_t unescapeQuotes(char* s, size_t n) {
        static constexpr std::string_view kQuot = "&quot;";
        if (std::string_view(s, n).find(kQuot) == std::string_view::npos)
            return static_cast<uint32_t>(n);
        size_t out = 0;
        for (size_t i = 0; i < n;) {
            // substr clips at the string's end, so a partial "&quo" at the very end is copied as
            // it is.
            if (std::string_view(s + i, n - i).substr(0, kQuot.size()) == kQuot) {
                s[out++] = '"';
                i += kQuot.size();
            } else {
                s[out++] = s[i++];
            }
        }
        std::fill(s + out, s + n, ' '); // no line end counts twice in a message's line number
        return static_cast<uint32_t>(out);
    }

    // Scans an optional sign, then digits, '.', 'e' and 'E', allowing a sign only right after e or
    // E. So "1.5e-3" is one token and is marked real.
    void number(FbxValue& v) {
        const char* s = p;
        bool real = false;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        for (; p < end; ++p) {
            const char c = *p;
            if (c >= '0' && c <= '9')
                continue;
            if (c == '.' || c == 'e' || c == 'E')
                real = true;
            else if (!((c == '-' || c == '+') && (p[-1] == 'e' || p[-1] == 'E')))
                break;
        }
        // Nothing is scanned when the text starts with neither a sign, a digit nor a real mark, as
        // in "*{" with no length.
        if (p == s)
            error("expected a number");
        const char* e = p;
        if (p < end && (*p == '#' || isLetter(*p))) { // 1.#INF, -1.#IND, -inf, -nan
            while (p < end && (identChar(*p) || *p == '#'))
                ++p;
            special(s, v);
            return;
        }
        if (real) {
            v.type = 'D';
            // If readReal rejects the text, the value becomes 0 without an error.
            if (!readReal(s, e, v.d))
                v.d = 0;
        } else {
            v.type = 'L';
            v.i = readInteger(s, e);
            // Integers also fill d, so a reader that wants a real gets one from an 'L' value.
            v.d = static_cast<double>(v.i);
        }
    }
};

} // namespace

FbxList<FbxRecord> parseAscii(const char* data, size_t size, FbxRecordStore& store) {
    // Scratch starts empty, and the top level is not nested, so only the end of input ends it.
    AsciiParser ap{data, data, data + size, store, {}};
    return ap.records(false, 0);
}

} // namespace fbx::recordio
