/*
 * Drives bl::advanceShowClock through a small Clock that keeps the reading's length, progress and
 * time, and then lets the reading update the pending next-track flag and the automatic-advance
 * count. Time is the stream position in seconds. Progress is the position divided by the length,
 * or 0 when the length is 0. Reaching the end requests the next track, counted only while no
 * request is pending and at most twice.
 */
#include <gtest/gtest.h>

#include "src/ShowClock.h"

namespace {

struct Clock {
    float lengthMs = 0, progress = 0, time = 0;
    bool next = false;
    int advances = 0;
    // Feeds the current flag and count into the reading and then hands both to applyTrackRequest,
    // so the next call sees what this one changed.
    void advance(int length, int position) {
        const bl::ShowClockReading r = bl::advanceShowClock(length, position, next, advances);
        lengthMs = r.streamLengthMs;
        progress = r.streamProgress;
        time = r.time;
        r.applyTrackRequest(next, advances);
    }
};

TEST(ShowClock, ReadsTimeAndProgressFromTheStream) {
    struct Case {
        int length, position;
        float progress, time;
        bool next;
    };
    // A position past the length gives progress above 1, here 61000 / 60000, with no clamping.
    const Case cases[] = {
        {0, 1234, 0.0f, 1.234f, false}, // no length: no progress, the time still follows
        {60000, 30000, 0.5f, 30.0f, false},
        {60000, 60000, 1.0f, 60.0f, true}, // exactly at the end requests the next track
        {60000, 61000, 61.0f / 60.0f, 61.0f, true},
    };
    for (const Case& c : cases) {
        Clock clock;
        clock.advance(c.length, c.position);
        EXPECT_FLOAT_EQ(clock.lengthMs, float(c.length));
        EXPECT_FLOAT_EQ(clock.progress, c.progress) << c.position;
        EXPECT_FLOAT_EQ(clock.time, c.time);
        EXPECT_EQ(clock.next, c.next);
        EXPECT_EQ(clock.advances, c.next ? 1 : 0);
    }
}

TEST(ShowClock, AdvancesAutomaticallyAtMostTwiceAndNotWhileARequestIsPending) {
    Clock clock;
    clock.advance(1000, 1000);
    EXPECT_TRUE(clock.next);
    clock.advance(1000, 1000); // request still pending: no second count
    EXPECT_EQ(clock.advances, 1);
    // Clearing the flag stands in for the consumer taking the request, which lets the next
    // end-of-stream reading count again.
    clock.next = false; // the update consumed it
    clock.advance(1000, 1000);
    EXPECT_EQ(clock.advances, 2);
    clock.next = false;
    clock.advance(1000, 1000);
    EXPECT_FALSE(clock.next);
    EXPECT_EQ(clock.advances, 2);
}

TEST(ShowClock, ARequestAlreadySetIsNotCounted) {
    Clock clock;
    clock.next = true;
    clock.advance(500, 500);
    EXPECT_EQ(clock.advances, 0);
}

} // namespace
