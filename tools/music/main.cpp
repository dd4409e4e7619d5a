// Writes one stand-in music track as Ogg Vorbis: music_gen <track name> <output path>
#include "tools/music/OggEncoder.h"
#include "tools/music/Synth.h"

#include <cstdio>
#include <exception>

// Exit status 2 means a wrong argument count, and 1 means an unknown track name or a throw while
// rendering, encoding or writing.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <track name> <output.ogg>\n", argv[0]);
        return 2;
    }
    try {
        const music::TrackStyle& style = music::trackStyle(argv[1]);
        std::vector<float> samples = music::renderTrack(style);
        // Two interleaved floats make one frame. Quality 0.2 is a fixed VBR setting, and the track
        // name becomes the title tag.
        size_t frames = samples.size() / music::kChannels;
        music::writeFile(argv[2], music::encodeOggVorbis(samples.data(), frames, music::kChannels,
                                                         music::kSampleRate, 0.2f, style.name));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
