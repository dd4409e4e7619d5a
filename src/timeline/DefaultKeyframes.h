#pragma once
// The program's own two keyframes: the timeline of a track without a file, and the values
// every keyframe read from a file starts from.
#include <array>

#include "src/timeline/Keyframe.h"

namespace bl {

using DefaultKeyframes = std::array<dataGUI, 2>;

// Sets the fields that default keyframe `which` (0 or 1) defines; every other field of
// `keyframe` is left as it is.
void setDefaultKeyframeFields(dataGUI& keyframe, int which);

// Both default keyframes, each starting from a default-constructed record.
DefaultKeyframes makeDefaultKeyframes();

// Fills defaults[0], copies it into the live keyframe, then fills defaults[1].
void fillDefaultKeyframes(DefaultKeyframes& defaults, dataGUI& current);

} // namespace bl
