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
constexpr int kArchiveFlags = rx::parse_trim_whitespace | rx::parse_no_data_nodes | rx::parse_declaration_node;

// How deeply the elements of the tree the parser builds from `text` nest; throws rx::parse_error
// where the parser does.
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
            if (child->type() == rx::node_element) {
                deepest = std::max(deepest, depth + 1);
                open.emplace_back(child, depth + 1);
            }
    }
    return deepest;
}

} // namespace bltest
