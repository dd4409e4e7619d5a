/*
 * Checks bl::syncKeyframeToMusic through a helper that applies its result the way the show does:
 * the index is always taken, but the progress and live keyframe only inside a segment. Each table
 * case gives start times in seconds and a position in milliseconds. It states the expected index,
 * the progress, and whether the live keyframe stays, becomes a blend of the segment's two
 * keyframes, or becomes a copy of the first keyframe.
 */
#include <limits>

#include <gtest/gtest.h>

#include "src/timeline/KeyframeSync.h"
#include "tests/timeline/KeyframeTestSupport.h"

namespace {

using bl::dataGUI;

// Stands for the whole list as the count; no case uses INT_MIN as a real count, and NegativeCount
// uses -5.
constexpr int kAll = std::numeric_limits<int>::min();

// Keyframes that differ in blended fields (camera x) and in stepped ones (type, models).
std::vector<dataGUI> timeline(const std::vector<float>& starts) {
    std::vector<dataGUI> keyframes;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        dataGUI k = bltest::fixtureKeyframe();
        k.startTime = starts[i];
        // Index i goes into blended fields (camera x as 100i, rotation x as i) and into stepped
        // ones (type, object 0's model), so a result shows which keyframes it came from.
        k.camPos.x = 100.0f * static_cast<float>(i);
        k.camRot = bl::quatXYZW(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
        k.type = static_cast<int>(i);
        k.objects[0].model = static_cast<int>(i);
        keyframes.push_back(k);
    }
    return keyframes;
}

enum class Live { Untouched, Interpolated, CopyOfFirst };

struct SyncCase {
    const char* name;
    std::vector<float> starts;
    int count; // the header count, or kAll for the number of starts
    int positionMs;
    int index;
    Live live;
    float progress; // when the live keyframe is set
};

std::ostream& operator<<(std::ostream& os, const SyncCase& c) {
    return os << c.name;
}

// Applies a synchronisation to the caller's index, progress and live keyframe, as the show does.
void sync(int positionMs, const std::vector<dataGUI>& keyframes, int count, int& index, float& progress,
          dataGUI& current) {
    const bl::KeyframeSync r = bl::syncKeyframeToMusic(positionMs, keyframes, count);
    index = r.keyframeIndex;
    // Outside a segment the caller's progress and live keyframe keep what they held.
    if (r.inSegment) {
        progress = r.segmentProgress;
        current = r.current;
    }
}

class Sync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(Sync, FindsTheSegmentAndSetsTheLiveKeyframe) {
    const SyncCase& c = GetParam();
    const std::vector<dataGUI> keyframes = timeline(c.starts);
    const int count = c.count == kAll ? static_cast<int>(keyframes.size()) : c.count;

    const float oldProgress = 0.625f;
    dataGUI sentinel;
    sentinel.camPos = {-7.0f, -7.0f, -7.0f};
    sentinel.objects[0].name = "sentinel";

    // No case expects these values, so a field the call left alone can be told from one it set.
    int index = 99;
    float progress = oldProgress;
    dataGUI current = sentinel;
    sync(c.positionMs, keyframes, count, index, progress, current);

    EXPECT_EQ(index, c.index);
    switch (c.live) {
    case Live::Untouched:
        EXPECT_EQ(progress, oldProgress);
        EXPECT_TRUE(bltest::sameKeyframe(current, sentinel));
        break;
    case Live::CopyOfFirst:
        EXPECT_EQ(progress, c.progress);
        EXPECT_TRUE(bltest::sameKeyframe(current, keyframes[index]));
        break;
    case Live::Interpolated:
        // Progress comes from a division, so it is compared within a few float steps; for example,
        // 2500 ms into {0, 10} gives 2500 / 10000 = 0.25.
        EXPECT_FLOAT_EQ(progress, c.progress);
        EXPECT_TRUE(bltest::sameKeyframe(
            current, bl::interpolateKeyframes(keyframes[index], keyframes[index + 1], progress)));
        // The stepped fields come from the segment's first keyframe.
        EXPECT_EQ(current.type, index);
        EXPECT_EQ(current.objects[0].model, index);
        break;
    }
}

// At 15000 ms in the unsorted {0, 20, 10}, the segment is 0 to 20 s, giving 15000 / 20000 = 0.75.
// With equal starts {5, 5, 10} at 3000 ms, the first keyframe is copied and the progress is 3000 -
// 5000 = -2000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sync,
    ::testing::Values(
        SyncCase{"EmptyTimeline", {}, kAll, 5000, 0, Live::Untouched, 0},
        SyncCase{"OneKeyframeAfterItsStart", {0}, kAll, 5000, 0, Live::Untouched, 0},
        SyncCase{"OneKeyframeBeforeItsStart", {3}, kAll, 1000, 0, Live::Untouched, 0},
        SyncCase{"BeforeTheFirstStart", {1, 10}, kAll, 500, 0, Live::Interpolated, 0.0f},
        SyncCase{"NegativePosition", {0, 10}, kAll, -600, 0, Live::Interpolated, 0.0f},
        SyncCase{"AtTheFirstStart", {0, 10}, kAll, 0, 0, Live::Interpolated, 0.0f},
        SyncCase{"AQuarterIntoTheSegment", {0, 10}, kAll, 2500, 0, Live::Interpolated, 0.25f},
        SyncCase{"ExactlyAtTheSecondStart", {0, 10}, kAll, 10000, 0, Live::Interpolated, 1.0f},
        SyncCase{"ExactlyAtTheThirdStart", {0, 10, 20}, kAll, 20000, 1, Live::Interpolated, 1.0f},
        SyncCase{"JustPastTheSecondStart", {0, 10, 20}, kAll, 10001, 1, Live::Interpolated, 0.0001f},
        SyncCase{"HalfwayThroughTheSecondSegment", {0, 10, 20}, kAll, 15000, 1, Live::Interpolated, 0.5f},
        SyncCase{"PastTheLastStart", {0, 10}, kAll, 10001, 1, Live::Untouched, 0},
        SyncCase{"FarPastTheLastStart", {0, 10, 20}, kAll, 600000, 2, Live::Untouched, 0},
        SyncCase{"EqualStartsBeforeThem", {5, 5, 10}, kAll, 3000, 0, Live::CopyOfFirst, -2000.0f},
        SyncCase{"EqualStartsAtThem", {5, 5, 10}, kAll, 5000, 0, Live::CopyOfFirst, 0.0f},
        SyncCase{
            "UnsortedTakesTheFirstStartNotBefore", {0, 20, 10}, kAll, 15000, 0, Live::Interpolated, 0.75f},
        SyncCase{"CountBelowTheListLength", {0, 10, 20}, 2, 15000, 1, Live::Untouched, 0},
        SyncCase{"NegativeCount", {0, 10}, -5, 5000, 0, Live::Untouched, 0}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

// At 7500 ms the progress becomes 0.75 and current becomes the blend of keyframes 0 and 1. At
// 12000 ms, past the last start, only the index moves, to 1.
TEST(Sync, PastTheLastStartKeepsWhatTheLastSegmentLeft) {
    const std::vector<dataGUI> keyframes = timeline({0, 10});
    int index = 0;
    float progress = 0.0f;
    dataGUI current;
    sync(7500, keyframes, 2, index, progress, current);
    const dataGUI left = current;
    sync(12000, keyframes, 2, index, progress, current);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(progress, 0.75f);
    EXPECT_TRUE(bltest::sameKeyframe(current, left));
}

} // namespace
