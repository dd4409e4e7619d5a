#include "kit/audio/Audio.h"

#include <algorithm>

namespace kit::audio {
namespace {

// The buffer is made once, of the frames the decoder counted, and filled as they decode: the
// load holds the decoded audio and one chunk, whatever length the file states.
BufferRef decodeAll(VorbisDecoder& decoder) {
    const size_t channels = decoder.numChannels();
    const size_t frames = size_t(decoder.numFrames());
    if (frames > std::vector<float>().max_size() / channels)
        throw AudioFileExc(decoder.label(), "too long to hold in memory");
    auto buffer = std::make_shared<Buffer>(frames, channels, decoder.sampleRate());
    const size_t chunkFrames = 4096;
    std::vector<float> chunk(chunkFrames * channels);
    for (size_t at = 0; at < frames;) {
        const size_t got = decoder.read(chunk.data(), std::min(chunkFrames, frames - at));
        if (got == 0)
            break;
        for (size_t c = 0; c < channels; ++c) {
            float* out = buffer->getChannel(c) + at;
            for (size_t f = 0; f < got; ++f)
                out[f] = chunk[f * channels + c];
        }
        at += got;
    }
    return buffer;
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
