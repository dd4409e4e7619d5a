#pragma once
// The stand-in show music: two short pieces rendered from a fixed recipe, the same samples on
// every run, each with a percussive hit on every beat so that sync with the music is visible.
#include <cstddef>
#include <string>
#include <vector>

namespace music {

struct TrackStyle {
    std::string name;             // the track's base name ("start", "sag")
    double seconds;               // length
    double bpm;                   // beats per minute; every beat carries a percussive hit
    double rootHz;                // key note of the piece
    std::vector<int> progression; // chord roots in semitones above the key note, one per bar
    bool minor;                   // minor or major triads
    int timbre; // 0: soft sine arpeggio, kick and hats; 1: saw pad, square bass, wood clicks
};

// The known tracks; throws std::runtime_error for another name.
const TrackStyle& trackStyle(const std::string& name);

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

// Interleaved stereo samples at kSampleRate, peak 0.8.
std::vector<float> renderTrack(const TrackStyle& style);

// The frame at which beat `beat` (0-based) starts.
size_t beatFrame(const TrackStyle& style, size_t beat);

} // namespace music
