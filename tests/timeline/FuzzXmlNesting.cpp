// libFuzzer target: the nesting guard against the XML parser it guards. Wherever the parser reads a
// text, the guard counts exactly the depth of the tree the parser builds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/timeline/XmlNesting.h"
#include "tests/timeline/ParsedXmlDepth.h"

namespace {
// The parser recurses once per level: texts counted deeper are not given to it, as the loader
// refuses them (far deeper than its limit, far shallower than a stack allows).
constexpr int kDeepestParsed = 1000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int counted = bl::xmlNestingDepth(text);
    if (counted > kDeepestParsed)
        return 0;
    int parsed = 0;
    try {
        parsed = bltest::parsedDepth(text);
    } catch (const bltest::rx::parse_error&) {
        return 0;
    }
    if (parsed != counted) {
        std::fprintf(stderr, "the guard counts %d levels where the parser builds %d\n", counted, parsed);
        std::abort();
    }
    return 0;
}
