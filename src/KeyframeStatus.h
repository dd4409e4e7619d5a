#pragma once
// The "KeyFrame #" read-out: index/count[progress], the progress in general notation with nine
// significant digits.
#include <cstdio>
#include <string>

namespace bl {

inline std::string keyframeStatusText(int keyframeIndex, int keyframeCount, float segmentProgress) {
    char progress[64];
    std::snprintf(progress, sizeof(progress), "%.*g", 9, double(segmentProgress));
    return std::to_string(keyframeIndex) + "/" + std::to_string(keyframeCount) + "[" + progress + "]";
}

} // namespace bl
