// libFuzzer target: any bytes as a music file either decode or end in AudioFileExc, through the
// decoder the music stream reads a file with (chunked reads, seeks) and the whole-file decode; and
// the show's music stream opens them or refuses them, reports a length that is never negative,
// seeks across it and plays them to their end. Each input is tried as it is and again with its
// pages' checksums set, so that changed bytes reach the decoder instead of failing the page check.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "kit/audio/Audio.h"
#include "kit/audio/VorbisDecoder.h"
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tests/sound/OggPages.h"

namespace {

// The length of the whole-file decode in milliseconds, -1 when it refuses the file.
int64_t decode(const std::string& path) {
    try {
        kit::audio::VorbisDecoder decoder(path);
        constexpr size_t kBlockFrames = 1024; // a device block
        std::vector<float> chunk(kBlockFrames * decoder.numChannels());
        while (decoder.read(chunk.data(), kBlockFrames) > 0) {
        }
        for (int64_t frame : {decoder.numFrames() / 2, decoder.numFrames(), int64_t(0)}) {
            decoder.seek(frame);
            decoder.read(chunk.data(), kBlockFrames);
        }
    } catch (const kit::audio::AudioFileExc&) {
    }
    try {
        const auto buffer = kit::audio::load(path);
        return int64_t(buffer->getNumFrames()) * 1000 / int64_t(buffer->getSampleRate());
    } catch (const kit::audio::AudioFileExc&) {
        return -1;
    }
}

// The stream plays on SDL's disk driver into /dev/null, a device block a millisecond: many times
// faster than real time, and nearly idle between inputs. Started once; again should a file's rate
// have left it without a device.
bool soundRunning() {
    if (!sound::probe::snapshot().deviceOpen) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        FSOUND_Init(44100, 2, 0);
    }
    return sound::probe::snapshot().deviceOpen;
}

void waitForBlocks(uint64_t count) {
    const uint64_t until = sound::probe::snapshot().callbacks + count;
    while (sound::probe::snapshot().deviceOpen && sound::probe::snapshot().callbacks < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// The stream of a file the whole-file decode gave `waveformMs` of (-1: refused): the two take the
// same files and agree on their length, once the stream has checked its file.
void stream(const std::string& path, int64_t waveformMs) {
    if (!soundRunning())
        return;
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
    if (!s) {
        if (waveformMs >= 0)
            std::abort(); // the stream refuses music the waveform took
        return;
    }
    while (!sound::probe::lengthChecked(s))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (sound::probe::checkFailed(s) != (waveformMs < 0))
        std::abort(); // one of them refuses what the other takes
    const int length = FSOUND_Stream_GetLengthMs(s);
    if (length < 0 || (waveformMs >= 0 && length != waveformMs))
        std::abort();
    for (int ms : {length / 2, length, -1, length + 1, 0})
        FSOUND_Stream_SetTime(s, ms);
    FSOUND_Stream_Play(0, s);
    FSOUND_Stream_SetTime(s, length / 2);
    waitForBlocks(2);
    // The last tenth of a second, to the end.
    FSOUND_Stream_SetTime(s, std::max(0, length - 100));
    while (sound::probe::snapshot().deviceOpen && FSOUND_Stream_GetTime(s) < length)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    FSOUND_Stream_Close(s);
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void tryBytes(const std::string& path, const std::string& bytes) {
    write(path, bytes);
    stream(path, decode(path));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/bl_fuzz_music_" + std::to_string(::getpid()) + ".ogg";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    tryBytes(path, bytes);

    const auto pages = soundtest::oggPages(bytes);
    if (!pages.empty()) {
        for (const auto& page : pages)
            soundtest::setOggPageChecksum(bytes, page);
        tryBytes(path, bytes);
    }
    std::remove(path.c_str());
    return 0;
}
