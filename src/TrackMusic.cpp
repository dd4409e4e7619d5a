#include <iomanip>

#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"

namespace bl {

namespace {
constexpr int kStreamModeAccurate = 0x20000; // accurate length and seeking
} // namespace

FSOUND_STREAM* openTrackMusic(const std::string& track) {
    const std::string file = track + ".ogg";
    FSOUND_STREAM* stream = FSOUND_Stream_OpenFile(file.c_str(), kStreamModeAccurate, 0);
    // A file that states no length it could hold is measured while it plays.
    if (stream && FSOUND_Stream_GetLengthMs(stream) > 0)
        KIT_LOG_I("music \"" << file << "\": " << std::fixed << std::setprecision(1)
                             << FSOUND_Stream_GetLengthMs(stream) / 1000.0 << " s");
    else if (stream)
        KIT_LOG_I("music \"" << file << "\": its length is found as it plays");
    return stream;
}

} // namespace bl
