/*
 * Finds the timeline segment holding a music position and blends its two keyframes by the elapsed
 * fraction of it.
 */
#include "src/timeline/KeyframeSync.h"

#include <algorithm>
#include <cmath>

namespace bl {

KeyframeSync syncKeyframeToMusic(int positionMs, const std::vector<dataGUI>& keyframes, int keyframeCount) {
    KeyframeSync r;
    const float t = static_cast<float>(positionMs);
    const int n = std::min(keyframeCount, static_cast<int>(keyframes.size()));

    // Looks for the first keyframe starting at or after the position; with starts 0, 10 and 20 s,
    // 15000 ms gives index 1 and 10000 ms gives 0.
    int candidate = n - 1;
    for (int i = 0; i < n; ++i) {
        if (keyframes[i].startTime * 1000.0f >= t) {
            candidate = i - 1;
            break;
        }
    }
    // A position at or before the first start gives -1, clamped to 0; with no keyframes n is 0 and
    // the index is 0.
    const int keyframeIndex = r.keyframeIndex = std::max(std::min(candidate, n - 1), 0);

    if (keyframeIndex >= n - 1)
        return r;
    r.inSegment = true;
    float& segmentProgress = r.segmentProgress;

    const dataGUI& k0 = keyframes[keyframeIndex];
    const dataGUI& k1 = keyframes[keyframeIndex + 1];
    segmentProgress = t - k0.startTime * 1000.0f;

    const float span = std::fabs(k0.startTime - k1.startTime);
    if (span == 0.0f) {
        r.current = k0;
        return r;
    }
    segmentProgress = segmentProgress / span / 1000.0f;
    if (segmentProgress > 1.0f)
        segmentProgress = 1.0f;
    if (segmentProgress < 0.0f)
        segmentProgress = 0.0f;
    r.current = interpolateKeyframes(k0, k1, segmentProgress);
    return r;
}

} // namespace bl
