/*
 * Checks that bl::keyframeStatusText prints "index/count[progress]" with up to nine significant
 * digits, so 1/3 prints as 0.333333343 and whole values drop the decimal point.
 */
#include <gtest/gtest.h>

#include "src/KeyframeStatus.h"

namespace {

TEST(KeyframeStatus, PrintsIndexCountAndProgressWithNineSignificantDigits) {
    struct Case {
        int index, count;
        float progress;
        const char* text;
    };
    const Case cases[] = {
        {3, 12, 0.25f, "3/12[0.25]"}, {0, 2, 0.0f, "0/2[0]"},       {1, 2, 1.0f / 3.0f, "1/2[0.333333343]"},
        {0, 0, 2500.0f, "0/0[2500]"}, {5, 6, -12.5f, "5/6[-12.5]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bl::keyframeStatusText(c.index, c.count, c.progress), c.text);
}

} // namespace
