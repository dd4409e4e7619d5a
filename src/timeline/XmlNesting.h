#pragma once
// How deeply a text nests elements, as the XML parser of cereal's XML archive reads it.
#include <string>

namespace bl {

// The deepest nesting of elements the parser of cereal::XMLInputArchive reaches in `text`, found
// without recursion: it descends one call per level, so a text nested deeply enough would
// exhaust the stack. Every construct is stepped over as that parser steps over it (the XML
// declaration and its attributes, processing instructions, comments, CDATA sections, the
// DOCTYPE with its internal subset, other `<!` markup, attribute values, text), and the text
// ends at its first NUL character, as it does for the parser. Where the parser would give up
// on the text, so does the count.
int xmlNestingDepth(const std::string& text);

} // namespace bl
