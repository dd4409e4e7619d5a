#include "kit/audio/Audio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace kit::audio {

void Buffer::keepFrames(size_t frames) {
    if (frames >= mFrames)
        return;
    for (size_t c = 1; c < mChannels; ++c)
        std::memmove(mData.get() + c * frames, mData.get() + c * mFrames, frames * sizeof(float));
    mFrames = frames;
}

namespace {

// Decodes the file once into a buffer made of the frames the decoder found, its samples not set
// first: the load holds the decoded audio and one chunk, whatever length the file states.
BufferRef decodeAll(VorbisDecoder& decoder) {
    const size_t channels = decoder.numChannels();
    const size_t frames = size_t(decoder.numFrames());
    if (frames > size_t(PTRDIFF_MAX) / sizeof(float) / channels)
        throw AudioFileExc(decoder.label(), "too long to hold in memory");
    BufferRef buffer;
    try {
        buffer = Buffer::toFill(frames, channels, decoder.sampleRate());
    } catch (const std::bad_alloc&) {
        throw AudioFileExc(decoder.label(), "too long to hold in memory");
    }
    const size_t chunkFrames = 4096;
    std::vector<float> chunk(chunkFrames * channels);
    size_t at = 0;
    while (at < frames) {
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
    // The decoder's length is the frames that decode; should the file have changed since it was
    // opened, the buffer holds what decoded now.
    buffer->keepFrames(at);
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
