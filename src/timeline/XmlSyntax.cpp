/*
 * Parses a copy of the text with the flags cereal's XML archive uses and, when the parser throws,
 * turns the position it gives into words for the log. rapidxml parses in place and reads up to a
 * NUL, so xmlSyntaxFault hands it a terminated copy and leaves the caller's string untouched.
 * placeOf turns a byte offset into a 1-based line and column, and a stop at or past the text's end
 * is reported as an unclosed element.
 */
#include "src/timeline/XmlSyntax.h"

#include <algorithm>
#include <vector>

#include <cereal/macros.hpp> // the parser header expects its macros

#include <cereal/external/rapidxml/rapidxml.hpp>

namespace bl {

namespace {

// The flags cereal::XMLInputArchive parses with.
constexpr int kArchiveFlags = cereal::rapidxml::parse_trim_whitespace |
                              cereal::rapidxml::parse_no_data_nodes |
                              cereal::rapidxml::parse_declaration_node;

std::string placeOf(const std::string& text, size_t offset) {
    const auto begin = text.begin();
    const auto at = begin + std::ptrdiff_t(offset);
    const size_t line = size_t(std::count(begin, at, '\n')) + 1;
    const size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t column = lineStart == std::string::npos || offset == 0 ? offset + 1 : offset - lineStart;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

std::string xmlSyntaxFault(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    cereal::rapidxml::xml_document<char> document;
    try {
        document.parse<kArchiveFlags>(buffer.data());
        return std::string();
    } catch (const cereal::rapidxml::parse_error& e) {
        const char* where = e.where<char>();
        // A position outside the buffer is treated as the end of the text, so it is reported as an
        // unclosed element rather than as a byte offset.
        const size_t offset = where >= buffer.data() && where < buffer.data() + buffer.size()
                                  ? size_t(where - buffer.data())
                                  : text.size();
        if (offset >= text.size())
            return "the file ends before its last element is closed (it stops at " +
                   placeOf(text, text.size()) + ")";
        return "the XML parser stopped at " + placeOf(text, offset) + " (byte " + std::to_string(offset) +
               "): " + e.what();
    }
}

} // namespace bl
