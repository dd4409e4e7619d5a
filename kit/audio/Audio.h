#pragma once
// The kit's audio file loading: a whole Ogg Vorbis file decoded to float samples, and the
// buffer player node that holds such samples (read here for display; this kit never plays it).
#include "kit/audio/VorbisDecoder.h"
#include "kit/resources/Resources.h"

#include <cstddef>
#include <memory>
#include <string>

namespace kit::audio {

// Float samples stored channel after channel: all frames of channel 0, then of channel 1, ...
class Buffer {
  public:
    // Silence of that size.
    Buffer(size_t numFrames = 0, size_t numChannels = 1, size_t sampleRate = 44100)
        : Buffer(numFrames, numChannels, sampleRate, true) {}
    // Room for that many frames that a decode fills: its samples are not set.
    static std::shared_ptr<Buffer> toFill(size_t numFrames, size_t numChannels, size_t sampleRate) {
        return std::shared_ptr<Buffer>(new Buffer(numFrames, numChannels, sampleRate, false));
    }

    size_t getNumFrames() const { return mFrames; }
    size_t getNumChannels() const { return mChannels; }
    size_t getSampleRate() const { return mSampleRate; }
    size_t getSize() const { return mFrames * mChannels; }
    bool isEmpty() const { return getSize() == 0; }

    float* getData() { return mData.get(); }
    const float* getData() const { return mData.get(); }
    float* getChannel(size_t channel) { return mData.get() + channel * mFrames; }
    const float* getChannel(size_t channel) const { return mData.get() + channel * mFrames; }

    // Keeps the first `frames` frames of each channel (no more than it holds), channel after
    // channel as before.
    void keepFrames(size_t frames);

  private:
    Buffer(size_t numFrames, size_t numChannels, size_t sampleRate, bool silent);

    struct Release {
        void operator()(float* data) const;
    };
    size_t mFrames;
    size_t mChannels;
    size_t mSampleRate;
    std::unique_ptr<float[], Release> mData;
};
using BufferRef = std::shared_ptr<Buffer>;

// Decode a whole Ogg Vorbis file. Throw AudioFileExc naming the file and the reason when it
// cannot be opened or decoded.
BufferRef load(const std::string& path);
BufferRef load(const DataSourceRef& source);

// Holds a decoded buffer for whoever reads its samples.
class BufferPlayerNode {
  public:
    explicit BufferPlayerNode(BufferRef buffer) : mBuffer(std::move(buffer)) {}

    const BufferRef& getBuffer() const { return mBuffer; }
    size_t getNumFrames() const { return mBuffer ? mBuffer->getNumFrames() : 0; }

  private:
    BufferRef mBuffer;
};
using BufferPlayerNodeRef = std::shared_ptr<BufferPlayerNode>;

} // namespace kit::audio
