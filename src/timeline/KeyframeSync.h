#pragma once
// Turns a music position into the current timeline segment and the live keyframe.
#include <vector>

#include "src/timeline/Keyframe.h"

namespace bl {

// positionMs: the stream's position in whole milliseconds. keyframeCount: the timeline
// header's count (the keyframes beyond the list's end are never read).
// Always sets keyframeIndex. When the position lies before the last keyframe's start, also
// sets segmentProgress (0..1, or the elapsed milliseconds when the segment has zero length)
// and current; past the last start, or with fewer than two keyframes, those two are left as
// they are. A position exactly at a keyframe's start belongs to the segment that ends there.
void syncKeyframeToMusic(int positionMs, const std::vector<dataGUI>& keyframes, int keyframeCount,
                         int& keyframeIndex, float& segmentProgress, dataGUI& current);

} // namespace bl
