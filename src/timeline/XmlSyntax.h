#pragma once
// Where the XML parser of cereal's XML archive gives up on a text, in words for the log.
#include <string>

namespace bl {

// Empty when the parser reads `text` as the archive parses it. Otherwise what went wrong: that the
// text ends before its last element is closed, or the line, column and byte where the parser
// stopped and why. Nesting is not limited here: give only texts whose depth has been checked.
std::string xmlSyntaxFault(const std::string& text);

} // namespace bl
