#include "src/timeline/XmlNesting.h"

#include <algorithm>
#include <cstring>

#include <cereal/macros.hpp> // the parser header expects its macros

#include <cereal/external/rapidxml/rapidxml.hpp>

namespace bl {

namespace {

// The parser's own character classes, so that names, blanks and quoted values end where it
// ends them.
using Classes = cereal::rapidxml::internal::lookup_tables<0>;

bool in(const unsigned char (&table)[256], char c) {
    return table[static_cast<unsigned char>(c)] != 0;
}

// Follows the parser (flags as the archive sets them: comments, processing instructions, CDATA
// and the DOCTYPE are skipped; the XML declaration is read with its attributes). Each step
// returns false where the parser would throw.
class NestingScan {
  public:
    explicit NestingScan(const char* text) : p(text) {}

    int deepest() {
        if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        for (;;) {
            skip(Classes::lookup_whitespace);
            if (*p == '\0' || (mDepth == 0 && *p != '<'))
                break; // the end, or text outside the root (which the parser refuses)
            bool ok = true;
            if (*p != '<')
                skip(Classes::lookup_text);
            else if (mDepth > 0 && p[1] == '/')
                ok = closingTag();
            else {
                ++p;
                ok = node();
            }
            if (!ok)
                break;
        }
        return mDeepest;
    }

  private:
    void skip(const unsigned char (&table)[256]) {
        while (in(table, *p))
            ++p;
    }

    // Steps past the first `end` ahead; false if the text ends first.
    bool skipPast(const char* end) {
        const std::size_t length = std::strlen(end);
        for (; *p != '\0'; ++p)
            if (std::strncmp(p, end, length) == 0) {
                p += length;
                return true;
            }
        return false;
    }

    bool startsWith(const char* s) const { return std::strncmp(p, s, std::strlen(s)) == 0; }

    bool closingTag() {
        p += 2;
        skip(Classes::lookup_node_name);
        skip(Classes::lookup_whitespace);
        if (*p != '>')
            return false;
        ++p;
        --mDepth;
        return true;
    }

    // What follows a '<' that does not close an element.
    bool node() {
        if (*p == '?') {
            ++p;
            const bool declaration = (p[0] == 'x' || p[0] == 'X') && (p[1] == 'm' || p[1] == 'M') &&
                                     (p[2] == 'l' || p[2] == 'L') && in(Classes::lookup_whitespace, p[3]);
            if (!declaration)
                return skipPast("?>");
            p += 4;
            skip(Classes::lookup_whitespace);
            if (!attributes() || !startsWith("?>"))
                return false;
            p += 2;
            return true;
        }
        if (*p == '!') {
            if (startsWith("!--")) {
                p += 3;
                return skipPast("-->");
            }
            if (startsWith("![CDATA[")) {
                p += 8;
                return skipPast("]]>");
            }
            if (startsWith("!DOCTYPE") && in(Classes::lookup_whitespace, p[8])) {
                p += 9;
                return doctype();
            }
            ++p;
            return skipPast(">");
        }
        return element();
    }

    // Up to its '>', stepping over the internal subset by counting brackets, quotes or not.
    bool doctype() {
        while (*p != '>') {
            if (*p == '\0')
                return false;
            if (*p++ != '[')
                continue;
            for (int brackets = 1; brackets > 0; ++p) {
                if (*p == '\0')
                    return false;
                brackets += *p == '[' ? 1 : *p == ']' ? -1 : 0;
            }
        }
        ++p;
        return true;
    }

    bool element() {
        const char* name = p;
        skip(Classes::lookup_node_name);
        if (p == name)
            return false;
        skip(Classes::lookup_whitespace);
        if (!attributes())
            return false;
        if (*p == '>') {
            ++p;
            mDeepest = std::max(mDeepest, ++mDepth);
            return true;
        }
        if (!startsWith("/>"))
            return false;
        p += 2;
        return true;
    }

    bool attributes() {
        while (in(Classes::lookup_attribute_name, *p)) {
            skip(Classes::lookup_attribute_name);
            skip(Classes::lookup_whitespace);
            if (*p != '=')
                return false;
            ++p;
            skip(Classes::lookup_whitespace);
            const char quote = *p;
            if (quote != '\'' && quote != '"')
                return false;
            ++p;
            while (*p != quote && *p != '\0')
                ++p;
            if (*p != quote)
                return false;
            ++p;
            skip(Classes::lookup_whitespace);
        }
        return true;
    }

    const char* p;
    int mDepth = 0;
    int mDeepest = 0;
};

} // namespace

int xmlNestingDepth(const std::string& text) {
    return NestingScan(text.c_str()).deepest();
}

} // namespace bl
