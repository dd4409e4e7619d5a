#include <iomanip>

#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"

namespace bl {

namespace {
constexpr int kStreamModeAccurate = 0x20000; // accurate length and seeking
} // namespace

FSOUND_STREAM* openTrackMusic(const std::string& track, std::string& failure) {
    const std::string file = track + ".ogg";
    FSOUND_STREAM* stream = nullptr;
    {
        // Why the sound library refuses the file becomes the caller's one line.
        kit::log::ScopedHold said;
        stream = FSOUND_Stream_OpenFile(file.c_str(), kStreamModeAccurate, 0);
        if (!stream) {
            failure.clear();
            for (const kit::log::Entry& entry : said.take())
                failure += (failure.empty() ? "" : "; ") + entry.text;
            if (failure.empty())
                failure = "the music \"" + file + "\" cannot be played";
            return nullptr;
        }
    }
    // A file that states no length it could hold is measured while it plays.
    if (FSOUND_Stream_GetLengthMs(stream) > 0)
        KIT_LOG_I("music \"" << file << "\": " << std::fixed << std::setprecision(1)
                             << FSOUND_Stream_GetLengthMs(stream) / 1000.0 << " s");
    else
        KIT_LOG_I("music \"" << file << "\": its length is found as it plays");
    return stream;
}

} // namespace bl
