#pragma once
// What the audio device thread last handed to the device, for tests and benchmarks that check
// the stream clock against the samples actually played.
#include <cstdint>
#include <vector>

struct FSOUND_STREAM;

namespace sound::probe {

// One channel's part of the last device block.
struct Block {
    const FSOUND_STREAM* stream = nullptr; // nullptr: the channel handed nothing
    int64_t wallNs = 0;                    // when the block was handed (wallNowNs's clock)
    double startFrame = 0;                 // stream frame at the first sample of the block
    double step = 1;                       // stream frames per device frame
    int frames = 0;                        // device frames in the block
    int streamRate = 0;                    // the stream's sample rate
};

struct State {
    bool deviceOpen = false;
    int mixRate = 0;
    int blockFrames = 0;
    uint64_t callbacks = 0; // device blocks handed since FSOUND_Init
    float peak = 0;         // largest absolute sample of the last block
    std::vector<Block> channels;
};

State snapshot();
// The monotonic clock stream positions run on, in nanoseconds.
int64_t wallNowNs();

} // namespace sound::probe
