// How deeply the XML parser of cereal's XML archive nests the elements of a text: what the nesting
// guard must count.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <cereal/macros.hpp> // the parser header expects its macros

#include <cereal/external/rapidxml/rapidxml.hpp>

namespace bltest {

namespace rx = cereal::rapidxml;

// The flags cereal::XMLInputArchive parses with.
constexpr int kArchiveFlags =
    rx::parse_trim_whitespace | rx::parse_no_data_nodes | rx::parse_declaration_node;

// Whether the start tag of an element of the tree parsed in place in `buffer` (a copy of `text`)
// ends with "/>": the parser descends into no level for such an element. The tree does not say; the
// text after the element's name or its last attribute value does.
inline bool selfClosed(const std::string& text, const char* buffer, const rx::xml_node<>& element) {
    size_t at = static_cast<size_t>(element.name() - buffer) + element.name_size();
    if (const rx::xml_attribute<>* last = element.last_attribute()) {
        at = static_cast<size_t>(last->value() - buffer);
        at = text.find(text[at - 1], at) + 1; // past the closing quote
    }
    while (at < text.size() &&
           rx::internal::lookup_tables<0>::lookup_whitespace[static_cast<unsigned char>(text[at])])
        ++at;
    return text.compare(at, 2, "/>") == 0;
}

// How many levels of elements the parser descends into for `text`: the depth of the tree it builds,
// where an element closed in its start tag opens no level. Throws rx::parse_error where the parser
// does.
inline int parsedDepth(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rx::xml_document<> doc;
    doc.parse<kArchiveFlags>(buffer.data());
    int deepest = 0;
    std::vector<std::pair<const rx::xml_node<>*, int>> open{{&doc, 0}};
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        for (auto* child = node->first_node(); child; child = child->next_sibling())
            if (child->type() == rx::node_element && !selfClosed(text, buffer.data(), *child)) {
                deepest = std::max(deepest, depth + 1);
                open.emplace_back(child, depth + 1);
            }
    }
    return deepest;
}

} // namespace bltest
