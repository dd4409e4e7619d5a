#pragma once
// Turns a music position into the current timeline segment and the live keyframe.
#include <vector>

#include "src/timeline/Keyframe.h"

namespace bl {

struct KeyframeSync {
    int keyframeIndex = 0;
    // Whether the position lies before the last keyframe's start; only then do the segment's
    // progress and the live keyframe hold values (past the last start, or with fewer than two
    // keyframes, the caller keeps what it had).
    bool inSegment = false;
    float segmentProgress = 0.0f; // 0..1, or the elapsed milliseconds when the segment has zero length
    dataGUI current;
};

// positionMs: the stream's position in whole milliseconds. keyframeCount: the timeline
// header's count (the keyframes beyond the list's end are never read). A position exactly at a
// keyframe's start belongs to the segment that ends there.
KeyframeSync syncKeyframeToMusic(int positionMs, const std::vector<dataGUI>& keyframes, int keyframeCount);

} // namespace bl
