#include "fbx/FbxNumberText.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <fast_float/fast_float.h>

namespace fbx::recordio {

bool readPlainReal(const char* s, const char* e, double& out) {
    // fast_float reads these as strtod does, except a leading '+', which strtod takes and it does not.
    if (s == e || *s == '+')
        return false;
    const auto [ptr, ec] = fast_float::from_chars(s, e, out);
    return ec == std::errc() && ptr == e;
}

bool readReal(const char* s, const char* e, double& out) {
    if (std::all_of(s, e, plainRealChar) && readPlainReal(s, e, out))
        return true;
    const std::string text(s, e);
    char* stop = nullptr;
    out = std::strtod(text.c_str(), &stop);
    return stop != text.c_str();
}

int64_t readInteger(const char* s, const char* e) {
    const char* p = s;
    const bool negative = p != e && *p == '-';
    if (negative)
        ++p;
    // Up to 18 digits cannot overflow; anything longer or not all digits goes to strtoll.
    if (p != e && e - p <= 18) {
        int64_t v = 0;
        for (; p != e && *p >= '0' && *p <= '9'; ++p)
            v = v * 10 + (*p - '0');
        if (p == e)
            return negative ? -v : v;
    }
    return std::strtoll(std::string(s, e).c_str(), nullptr, 10);
}

} // namespace fbx::recordio
