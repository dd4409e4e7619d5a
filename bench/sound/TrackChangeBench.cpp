// What the music costs the frame that changes track and the start-up, with a 30-minute track
// against the 75-s track the show ships: the next track's stream opened, the replaced one closed
// and the next played (as a track change does, the track before having played long enough for its
// file to be checked), and the start track's stream opened with its waveform decoded (as start-up
// does). Runs the sound library on SDL's dummy driver.
//
//   bench_track_change [FOLDER]
//
// FOLDER (default: the working folder) keeps the 30-minute track, the start track encoded 24 times
// over, between runs; making it takes about a minute.
#include "kit/audio/Audio.h"
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tools/music/OggEncoder.h"
#include "tools/music/Synth.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string longTrack(const std::string& folder) {
    const std::string path = folder + "/music-30min.ogg";
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "making %s...\n", path.c_str());
        const auto& style = music::trackStyle("start");
        const std::vector<float> samples = music::renderTrack(style);
        const size_t frames = samples.size() / music::kChannels;
        music::writeFile(path, music::encodeOggVorbis(samples.data(), frames, music::kChannels,
                                                      music::kSampleRate, 0.3f, "start", 24));
    }
    return path;
}

// The file decoded straight through by libvorbisfile alone: what one decode of it costs.
double referenceDecodeMs(const std::string& path) {
    const auto start = Clock::now();
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return -1;
    float** pcm = nullptr;
    int link = 0;
    while (ov_read_float(&vf, &pcm, 4096, &link) > 0) {
    }
    ov_clear(&vf);
    return msSince(start);
}

struct Track {
    const char* name;
    std::string path;
    std::vector<double> change, open, waveform;
    double decodeMs = 0;
};

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    std::vector<Track> tracks = {{"75 s", std::string(BL_SHOW_DIR) + "/start.ogg"},
                                 {"30 min", longTrack(folder)}};
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!FSOUND_Init(44100, 2, 0)) {
        std::fprintf(stderr, "the sound library does not start\n");
        return 1;
    }

    // A track change: the next track's stream opened, the replaced one closed, the next played.
    FSOUND_STREAM* playing = nullptr;
    auto change = [&](const std::string& path) {
        const auto start = Clock::now();
        FSOUND_STREAM* next = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
        FSOUND_Stream_Close(playing);
        FSOUND_Stream_Play(0, next);
        const double ms = msSince(start);
        playing = next;
        if (!next) {
            std::fprintf(stderr, "%s does not open\n", path.c_str());
            std::exit(1);
        }
        while (!sound::probe::lengthChecked(next))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ms;
    };
    for (auto& t : tracks) // the files in the page cache
        change(t.path), t.decodeMs = referenceDecodeMs(t.path);
    constexpr int kRounds = 9;
    for (int round = 0; round < kRounds; ++round)
        for (auto& t : tracks)
            t.change.push_back(change(t.path));
    FSOUND_Stream_Close(playing);

    // Start-up: the start track's stream opened, then its waveform decoded.
    for (int round = 0; round < 3; ++round) {
        for (auto& t : tracks) {
            auto start = Clock::now();
            FSOUND_STREAM* s = FSOUND_Stream_OpenFile(t.path.c_str(), 0x20000, 0);
            t.open.push_back(msSince(start));
            start = Clock::now();
            const auto buffer = kit::audio::load(t.path);
            t.waveform.push_back(msSince(start));
            FSOUND_Stream_Close(s);
        }
    }
    FSOUND_Close();

    std::printf("%-8s %14s %12s %14s %16s\n", "track", "change (ms)", "open (ms)", "waveform (ms)",
                "one decode (ms)");
    for (const auto& t : tracks)
        std::printf("%-8s %14.2f %12.2f %14.1f %16.1f\n", t.name, median(t.change), median(t.open),
                    median(t.waveform), t.decodeMs);
    const Track &a = tracks[0], &b = tracks[1];
    const double changeRatio = median(b.change) / median(a.change);
    const double startA = median(a.open) + median(a.waveform), startB = median(b.open) + median(b.waveform);
    std::printf("track change, 30 min against 75 s: %.2fx (goal <= 1.2x)\n", changeRatio);
    std::printf("start-up music, 30 min: %.1f ms against 1.3 x %.1f ms + its waveform's %.1f ms = %.1f ms"
                " (goal: no more)\n",
                startB, startA, median(b.waveform), 1.3 * startA + median(b.waveform));
    std::printf("waveform of 30 min: %.2f times one decode by libvorbisfile alone (which keeps no samples)\n",
                median(b.waveform) / b.decodeMs);
    return 0;
}
