#include "kit/audio/Audio.h"

#include <algorithm>

namespace kit::audio {
namespace {

BufferRef decodeAll(VorbisDecoder& decoder) {
    const size_t channels = decoder.numChannels();
    const size_t chunkFrames = 4096;
    std::vector<float> chunk(chunkFrames * channels);
    // The frame count in the last page sizes the buffer; a file whose data ends early or runs
    // on past it is kept at the length actually decoded.
    auto buffer = std::make_shared<Buffer>(size_t(decoder.numFrames()), channels, decoder.sampleRate());
    std::vector<std::vector<float>> overflow(channels);
    size_t frames = 0;
    while (size_t got = decoder.read(chunk.data(), chunkFrames)) {
        for (size_t f = 0; f < got; ++f, ++frames)
            for (size_t c = 0; c < channels; ++c) {
                float s = chunk[f * channels + c];
                if (frames < buffer->getNumFrames())
                    buffer->getChannel(c)[frames] = s;
                else
                    overflow[c].push_back(s);
            }
    }
    if (frames == buffer->getNumFrames())
        return buffer;

    auto exact = std::make_shared<Buffer>(frames, channels, decoder.sampleRate());
    const size_t kept = std::min(frames, buffer->getNumFrames());
    for (size_t c = 0; c < channels; ++c) {
        std::copy_n(buffer->getChannel(c), kept, exact->getChannel(c));
        std::copy(overflow[c].begin(), overflow[c].end(), exact->getChannel(c) + kept);
    }
    return exact;
}

} // namespace

BufferRef load(const std::string& path) {
    VorbisDecoder decoder(path);
    return decodeAll(decoder);
}

BufferRef load(const DataSourceRef& source) {
    VorbisDecoder decoder(source);
    return decodeAll(decoder);
}

} // namespace kit::audio
