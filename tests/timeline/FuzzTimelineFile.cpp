// libFuzzer target: any bytes as a timeline file either load or end in TimelineFileError.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "src/timeline/TimelineFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The path is built once per process; the process id keeps fuzzing processes that run side by
    // side from writing the same file.
    static const std::string path = "/tmp/bl_fuzz_timeline_" + std::to_string(::getpid()) + ".xml";
    {
        // The inner block closes the stream, which flushes every byte, before the loader opens the
        // file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bl::Scene scene{5, 0};
    std::vector<bl::dataGUI> keyframes;
    bl::DefaultKeyframes defaults = bl::makeDefaultKeyframes();
    bl::dataGUI current;
    // Only TimelineFileError is caught; any other exception escapes and libFuzzer reports the
    // input as a crash.
    try {
        bl::loadTimelineFile(path, scene, keyframes, defaults, current);
    } catch (const bl::TimelineFileError&) {
    }
    std::remove(path.c_str());
    return 0;
}
