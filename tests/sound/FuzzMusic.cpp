// libFuzzer target: any bytes as a music file either decode or end in AudioFileExc, through the
// decoder the music stream reads a file with (chunked reads, seeks) and the whole-file decode.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kit/audio/Audio.h"
#include "kit/audio/VorbisDecoder.h"

namespace {

void readToTheEnd(kit::audio::VorbisDecoder& decoder, std::vector<float>& chunk, size_t frames) {
    while (decoder.read(chunk.data(), frames) > 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/bl_fuzz_music_" + std::to_string(::getpid()) + ".ogg";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        kit::audio::VorbisDecoder decoder(path);
        constexpr size_t kBlockFrames = 1024; // a device block
        std::vector<float> chunk(kBlockFrames * decoder.numChannels());
        readToTheEnd(decoder, chunk, kBlockFrames);
        for (int64_t frame : {decoder.numFrames() / 2, decoder.numFrames(), int64_t(0)}) {
            decoder.seek(frame);
            decoder.read(chunk.data(), kBlockFrames);
        }
    } catch (const kit::audio::AudioFileExc&) {
    }
    try {
        kit::audio::load(path);
    } catch (const kit::audio::AudioFileExc&) {
    }
    return 0;
}
