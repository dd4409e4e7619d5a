#pragma once
// A track's timeline file: cereal XML holding a Scene header and then every keyframe.
#include <stdexcept>
#include <string>
#include <vector>

#include "src/timeline/DefaultKeyframes.h"
#include "src/timeline/Keyframe.h"

namespace cereal {
class XMLOutputArchive;
class XMLInputArchive;
} // namespace cereal

namespace bl {

// The header of a timeline file.
struct Scene {
    int version = 0;       // format version of the file being read
    int keyframeCount = 0; // keyframes in the timeline and in the file
};

// The format version every save writes.
constexpr int kTimelineVersion = 5;

// A timeline file that cannot be read as a timeline; what() names the file and the fault.
class TimelineFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The contents of the header element and of one keyframe element, in file order. The keyframe
// functions store the values the given format version holds; a value the version lacks is not
// written, and not touched when read. Reading throws TimelineFileError when an element holds
// too few values or a value does not convert to its number type.
void writeSceneHeader(cereal::XMLOutputArchive& ar, const Scene& scene);
void readSceneHeader(cereal::XMLInputArchive& ar, Scene& scene);
void writeKeyframeRecord(cereal::XMLOutputArchive& ar, const dataGUI& keyframe, int version);
void readKeyframeRecord(cereal::XMLInputArchive& ar, dataGUI& keyframe, int version);

// Empties `keyframes` and fills it from the file at `path`, each keyframe starting as a copy of
// defaults[0]; the live keyframe becomes the first one read, if any. When there is no such file,
// the timeline becomes defaults[0] and defaults[1] with their starts set to 0 s and 10 s (written
// into `defaults` too) and `current` is left alone.
// Throws TimelineFileError, naming the file and the cause, for a file that is there but cannot
// be read (or is not a regular file: nothing waits on a FIFO or a device), leaving the list
// empty; and for a file that is not a timeline, leaving the lists as far as reading got.
// What was loaded (the file and its keyframe count, or that the defaults stand in) is logged.
void loadTimelineFile(const std::string& path, Scene& scene, std::vector<dataGUI>& keyframes,
                      DefaultKeyframes& defaults, dataGUI& current);

// The document a save writes: the header with the current format version and the first
// scene.keyframeCount keyframes (as many as the list holds, if fewer, and the header counts
// those). Empty when out of memory.
std::string timelineDocument(const Scene& scene, const std::vector<dataGUI>& keyframes);

// Sets scene.version to 5 and writes the header and the first scene.keyframeCount keyframes
// (timelineDocument), replacing the file whole (replaceFileAtomically): a name that is a symbolic
// link saves into the file the link leads to and keeps the link. A save logs one line. On
// failure the file is left as it was, the error logged names the file and the cause, is also
// given in `failure`, and the result is false.
bool saveTimelineFile(const std::string& path, Scene& scene, const std::vector<dataGUI>& keyframes,
                      std::string* failure = nullptr);

} // namespace bl
