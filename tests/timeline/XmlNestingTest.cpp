/*
 * Checks that bl::xmlNestingDepth and the parser-backed bltest::parsedDepth give the same depth
 * for each text, and that both match the expected depth. The cases cover markup inside comments,
 * CDATA, processing instructions, declarations, doctype subsets and attribute values, where it
 * must not count. They also cover unchecked closing names, self-closed elements, several roots and
 * text cut short by a NUL.
 */
#include <string>

#include <gtest/gtest.h>

#include "src/timeline/XmlNesting.h"
#include "tests/timeline/ParsedXmlDepth.h"

namespace {

using bltest::parsedDepth;

// One case: a test name, the input text, and the deepest element level that the parser builds from
// it.
struct NestingCase {
    const char* name;
    std::string text; // a document the parser takes
    int depth;
};

// Prints only the name, so failure messages show the case name rather than the raw text.
std::ostream& operator<<(std::ostream& os, const NestingCase& c) {
    return os << c.name;
}

class XmlNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(XmlNesting, CountsTheLevelsTheParserBuilds) {
    const auto& c = GetParam();
    EXPECT_EQ(parsedDepth(c.text), c.depth);
    EXPECT_EQ(bl::xmlNestingDepth(c.text), c.depth);
}

// The lambda turns each case name into the test's suffix, so names must be unique and valid
// identifiers. The NUL case builds its string with an explicit length of 17, so the bytes after
// the NUL stay in the text. TwoRoots expects the larger depth of its two trees, 3 from s/b/c.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlNesting,
    ::testing::Values(
        NestingCase{"Plain", "<r><a><b>x</b></a><c/></r>", 3},
        NestingCase{"ClosingNamesAreNotChecked", "<r><a></b></c>", 2},
        NestingCase{"MarkupInAProcessingInstruction", "<r><?pi > <a><a></a></a></a> ?><a></a></r>", 2},
        NestingCase{"MarkupInTheXmlDeclaration", "<?xml version='1.0' x='?> <a><a>' y=\"</a>\"?><r></r>", 1},
        NestingCase{"MarkupInTheDoctypeSubset",
                    "<!DOCTYPE r [<!ENTITY e '</a><a><a>'><!ENTITY f \"[x]\">]><r><a></a></r>", 2},
        NestingCase{"MarkupInAComment", "<r><!-- > <a><a> </a></a></a> --><a></a></r>", 2},
        NestingCase{"MarkupInCData", "<r><![CDATA[ > <a><a></a></a></a> ]]></r>", 1},
        NestingCase{"MarkupInAttributeValues", "<r x='<a>' y=\"</a>'\"><a z = '>'></a></r>", 2},
        NestingCase{"OtherMarkupEndsAtItsFirstBracket", "<r><!x <a>><b></b></r>", 2},
        NestingCase{"MarkupInText", "<r>a > b <a></a></r>", 2},
        NestingCase{"ByteOrderMark", "\xEF\xBB\xBF<r><a></a></r>", 2},
        NestingCase{"TheTextEndsAtNul", std::string("<r></r>\0<a><a><a>", 17), 1},
        NestingCase{"SelfClosedElementsOpenNoLevel", "<r><a><b/><c x='1' /></a><d y=\"/>\"/></r>", 2},
        NestingCase{"TwoRoots", "<r><a></a></r><s><b><c></c></b></s>", 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
