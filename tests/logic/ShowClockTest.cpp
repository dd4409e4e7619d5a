#include <gtest/gtest.h>

#include "src/ShowClock.h"

namespace {

TEST(ShowClock, ReadsTimeAndProgressFromTheStream) {
    struct Case {
        int length, position;
        float progress, time;
        bool next;
    };
    const Case cases[] = {
        {0, 1234, 0.0f, 1.234f, false},        // no length: no progress, the time still follows
        {60000, 30000, 0.5f, 30.0f, false},
        {60000, 60000, 1.0f, 60.0f, true},      // exactly at the end requests the next track
        {60000, 61000, 61.0f / 60.0f, 61.0f, true},
    };
    for (const Case& c : cases) {
        ShowClock clock;
        clock.advance(c.length, c.position);
        EXPECT_FLOAT_EQ(clock.streamProgress, c.progress) << c.position;
        EXPECT_FLOAT_EQ(clock.time, c.time);
        EXPECT_EQ(clock.nextScene, c.next);
        EXPECT_EQ(clock.trackAdvances, c.next ? 1 : 0);
    }
}

TEST(ShowClock, AdvancesAutomaticallyAtMostTwiceAndNotWhileARequestIsPending) {
    ShowClock clock;
    clock.advance(1000, 1000);
    EXPECT_TRUE(clock.nextScene);
    clock.advance(1000, 1000); // request still pending: no second count
    EXPECT_EQ(clock.trackAdvances, 1);
    clock.nextScene = false; // the update consumed it
    clock.advance(1000, 1000);
    EXPECT_EQ(clock.trackAdvances, 2);
    clock.nextScene = false;
    clock.advance(1000, 1000);
    EXPECT_FALSE(clock.nextScene);
    EXPECT_EQ(clock.trackAdvances, 2);
}

TEST(ShowClock, ARequestAlreadySetIsNotCounted) {
    ShowClock clock;
    clock.nextScene = true;
    clock.advance(500, 500);
    EXPECT_EQ(clock.trackAdvances, 0);
}

} // namespace
