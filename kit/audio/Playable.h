#pragma once
// What music the show can play: the one rule the music stream and the whole-file decode share, so
// that a file one of them takes the other takes too.
#include <string>

namespace kit::audio {

// The sample rates the audio device is opened at, a stream's own or a mixing rate.
constexpr long kMinSampleRate = 8000;
constexpr long kMaxSampleRate = 192000;
// A Vorbis stream carries 1 to 255 channels; the first two are heard.
constexpr long kMaxChannels = 255;

// Why audio of this format cannot be played, naming the value; empty when it can.
inline std::string unplayableFormat(long channels, long sampleRate) {
    if (channels < 1 || channels > kMaxChannels)
        return std::to_string(channels) + " audio channels, where 1 to " + std::to_string(kMaxChannels) +
               " are played";
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
        return "its sample rate of " + std::to_string(sampleRate) + " Hz is outside the " +
               std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) +
               " Hz the audio device plays";
    return {};
}

} // namespace kit::audio
