// Numbers written as text in ASCII files, read exactly as strtod and strtoll read them (C locale),
// with the common plain forms taken on a fast path.
#pragma once

#include <cstdint>
#include <string_view>

namespace fbx::recordio {

// Reads a real from the start of [s, e) like strtod; false when strtod would convert nothing.
bool readReal(const char* s, const char* e, double& out);

// Whether c may stand in a real of the plain form: digits, '.', 'e', 'E' and signs.
constexpr bool plainRealChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
}

// The fast path alone, for callers that know every character of [s, e) is a plainRealChar: true when
// it reads all of it, exactly as strtod would.
bool readPlainReal(const char* s, const char* e, double& out);

// Reads the whole of `text` when it is infinity or NaN as the authoring tools write them: strtod's
// [sign] inf, infinity and nan in any case, and the C runtime's [sign] digits.#INF, #IND, #QNAN or
// #SNAN with any digits after (1.#INF00, -1.#IND). False for anything else.
bool readSpecialReal(std::string_view text, double& out);

// Reads a base-10 integer from the start of [s, e) like strtoll (saturating, 0 when nothing converts).
int64_t readInteger(const char* s, const char* e);

} // namespace fbx::recordio
