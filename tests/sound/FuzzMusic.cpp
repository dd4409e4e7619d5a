// libFuzzer target: any bytes as a music file either decode or end in AudioFileExc, through the
// decoder the music stream reads a file with (chunked reads, seeks) and the whole-file decode.
// Each input is tried as it is and again with its pages' checksums set, so that changed bytes
// reach the decoder instead of failing the page check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kit/audio/Audio.h"
#include "kit/audio/VorbisDecoder.h"
#include "tests/sound/OggPages.h"

namespace {

void decode(const std::string& path) {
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
        kit::audio::load(path);
    } catch (const kit::audio::AudioFileExc&) {
    }
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/bl_fuzz_music_" + std::to_string(::getpid()) + ".ogg";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    write(path, bytes);
    decode(path);

    const auto pages = soundtest::oggPages(bytes);
    if (!pages.empty()) {
        for (const auto& page : pages)
            soundtest::setOggPageChecksum(bytes, page);
        write(path, bytes);
        decode(path);
    }
    std::remove(path.c_str());
    return 0;
}
