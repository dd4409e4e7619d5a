/*
 * Parses numbers from character ranges the way the C library's strtod and strtoll read them in the
 * C locale. Ranges made only of plain number characters go to fast_float. Anything else is copied
 * into a NUL-terminated string and given to strtod or strtoll. readSpecialReal checks a whole text
 * for infinity and NaN spellings, including the C runtime's digits-then-'#' forms, and keeps the
 * sign only for infinity.
 */
#include "fbx/FbxNumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <fast_float/fast_float.h>

namespace fbx::recordio {

bool readPlainReal(const char* s, const char* e, double& out) {
    // fast_float reads these as strtod does, except a leading '+', which strtod takes and it does not.
    if (s == e || *s == '+')
        return false;
    const auto [ptr, ec] = fast_float::from_chars(s, e, out);
    // Success needs the whole range consumed, so "1.5e" or "1-2" fail here and the caller falls
    // back to strtod.
    return ec == std::errc() && ptr == e;
}

bool readReal(const char* s, const char* e, double& out) {
    // The fallback handles any range that fails the fast path, such as "+1", " 2" or "3.0,", and
    // strtod then reads only the leading number.
    if (std::all_of(s, e, plainRealChar) && readPlainReal(s, e, out))
        return true;
    // strtod needs a NUL-terminated string and the range may not end in one, so the text is copied
    // first.
    const std::string text(s, e);
    char* stop = nullptr;
    out = std::strtod(text.c_str(), &stop);
    return stop != text.c_str();
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool sameLetters(std::string_view text, std::string_view lower) {
    // OR-ing 0x20 folds only ASCII capitals onto lowercase letters, so `lower` must be given in
    // lowercase.
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(),
                                                     [](char a, char b) { return (a | 0x20) == b; });
}

} // namespace

bool readSpecialReal(std::string_view text, double& out) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    if (text.empty() || !(isDigit(text[0]) || (text[0] | 0x20) == 'i' || (text[0] | 0x20) == 'n'))
        return false; // most words: T, Y, F, W
    bool infinite = sameLetters(text, "inf") || sameLetters(text, "infinity");
    bool nan = sameLetters(text, "nan");
    const size_t hash = text.find('#');
    // For example "1.#INF00" has "1." before the '#', so word becomes "INF00" and then "INF" once
    // trailing digits are stripped.
    if (hash != std::string_view::npos && hash > 0 &&
        std::all_of(text.begin(), text.begin() + hash, [](char c) { return isDigit(c) || c == '.'; })) {
        std::string_view word = text.substr(hash + 1);
        while (!word.empty() && isDigit(word.back()))
            word.remove_suffix(1);
        infinite = word == "INF";
        nan = word == "IND" || word == "QNAN" || word == "SNAN";
    }
    if (!infinite && !nan)
        return false;
    // A sign counts only for infinity: "-1.#IND" still gives a quiet NaN.
    out = !infinite ? std::numeric_limits<double>::quiet_NaN() : negative ? -HUGE_VAL : HUGE_VAL;
    return true;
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
        // A lone "-" or an empty range skips the loop and reaches strtoll, which converts nothing
        // and returns 0.
        if (p == e)
            return negative ? -v : v;
    }
    return std::strtoll(std::string(s, e).c_str(), nullptr, 10);
}

} // namespace fbx::recordio
