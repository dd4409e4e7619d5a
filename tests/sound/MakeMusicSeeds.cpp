// Writes the music fuzz target's seeds that reach the length paths into a folder (the committed
// ones are in tests/sound/fuzz-corpus): chained files, lengths the last page states falsely, a
// file shorter than a block, and files refused for their rate, their codec or their cut headers. Mono 8 kHz
// keeps them to kilobytes; the same library version always writes the same bytes.
//
//   make_music_seeds FOLDER
#include "tests/sound/OggFixture.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    constexpr int kRate = 8000;
    std::vector<std::string> links;
    double from = 0;
    for (double seconds : {0.4, 0.3, 0.5}) {
        links.push_back(soundtest::sweepOggBytes(seconds, 1, kRate, from));
        from += seconds;
    }
    // Noise fills more than one audio page in little time, so that the stated length is the last
    // page's alone.
    std::vector<float> noise(size_t(1.5 * kRate));
    uint32_t state = 1;
    for (float& sample : noise) {
        state = state * 1664525u + 1013904223u;
        sample = float(int32_t(state)) / 4294967296.0f;
    }
    const std::string clip = music::encodeOggVorbis(noise.data(), noise.size(), 1, kRate, 0.3f);
    const std::vector<std::pair<const char*, std::string>> seeds = {
        {"chain-one-stream.ogg", soundtest::oggChain(links, false)},
        {"chain-own-streams.ogg", soundtest::oggChain(links, true)},
        {"stating-2p62-frames.ogg", soundtest::withStatedLength(clip, int64_t(1) << 62)},
        {"stating-too-few-frames.ogg", soundtest::withStatedLength(clip, 100)},
        {"shorter-than-a-block.ogg", soundtest::sweepOggBytes(0.005, 1, kRate)},
        {"rate-7999.ogg", soundtest::withSampleRate(links[0], 7999)},
        {"opus-head.ogg", soundtest::oggOfPackets({std::string("OpusHead\x01\x02\x38\x01", 12), "OpusTags"})},
        {"cut-in-headers.ogg", soundtest::oggHeadersOnly(links[0]).substr(0, 200)},
    };
    try {
        for (const auto& [name, bytes] : seeds) {
            music::writeFile(folder + "/" + name, bytes);
            std::printf("%s: %zu bytes\n", name, bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
