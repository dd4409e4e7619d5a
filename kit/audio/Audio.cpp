#include "kit/audio/Audio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace kit::audio {

namespace {
// The system is asked to back the samples of a long track with large memory pages: filling it then
// takes a fault every 2 MiB of the whole pages inside it, not every 4 KiB.
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

void preferLargePages(void* data, size_t bytes) {
    const uintptr_t begin = (uintptr_t(data) + kLargePage - 1) / kLargePage * kLargePage;
    const uintptr_t end = (uintptr_t(data) + bytes) / kLargePage * kLargePage;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // a hint only
}
} // namespace

Buffer::Buffer(size_t numFrames, size_t numChannels, size_t sampleRate, bool silent)
    : mFrames(numFrames), mChannels(numChannels), mSampleRate(sampleRate),
      mData(static_cast<float*>(::operator new(numFrames* numChannels * sizeof(float)))) {
    if (silent)
        std::fill(mData.get(), mData.get() + numFrames * numChannels, 0.0f);
    else
        preferLargePages(mData.get(), numFrames * numChannels * sizeof(float));
}

void Buffer::Release::operator()(float* data) const {
    ::operator delete(data);
}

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
