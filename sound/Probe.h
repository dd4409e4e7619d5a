#pragma once
// What the audio device thread hands to the device, for tests and benchmarks that check the
// stream clock against the samples actually played.
#include <cstddef>
#include <cstdint>
#include <vector>

struct FSOUND_STREAM;

namespace sound::probe {

struct State {
    bool deviceOpen = false;
    int deviceRate = 0;     // the rate the device was opened at (the stream's, when one played)
    int blockFrames = 0;    // device frames per block
    uint64_t callbacks = 0; // device blocks handed since the device opened
    float peak = 0;         // largest absolute sample of the last block
};

State snapshot();
// The monotonic clock stream positions run on, in nanoseconds.
int64_t wallNowNs();

// Whether the stream's file has been checked whole and its length is the frames that decode.
bool lengthChecked(FSOUND_STREAM* stream);
// Whether that check refused the file (said once, and the stream ended where it got to).
bool checkFailed(FSOUND_STREAM* stream);
// While held, the checks of streams opened wait to start.
void holdChecks(bool held);

// One device block as the tap saw it.
struct TapBlock {
    int64_t wallNs = 0;      // when the device asked for it (wallNowNs's clock)
    uint64_t firstFrame = 0; // index of its first frame in Tap::samples
    int frames = 0;
};

// Every sample handed to the device between startTap and stopTap: interleaved stereo floats.
struct Tap {
    int rate = 0;
    std::vector<float> samples;
    std::vector<TapBlock> blocks;
};

// Room is made for `frames` frames up front; the tap stops growing when they are filled.
void startTap(size_t frames);
Tap stopTap();

} // namespace sound::probe
