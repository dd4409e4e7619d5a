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
    if (stream)
        KIT_LOG_I("music \"" << file << "\": " << std::fixed << std::setprecision(1)
                             << FSOUND_Stream_GetLengthMs(stream) / 1000.0 << " s");
    return stream;
}

} // namespace bl
