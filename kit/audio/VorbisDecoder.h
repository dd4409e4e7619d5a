#pragma once
// Ogg Vorbis decoding through libvorbisfile, from a file on disk or from bytes in memory.
// One decoder serves both the whole-file load and the music stream's chunked reads.
#include "kit/resources/Resources.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kit::audio {

// A file that cannot be opened or decoded; the text names the file and the reason.
class AudioFileExc : public std::runtime_error {
  public:
    AudioFileExc(const std::string& label, const std::string& reason)
        : std::runtime_error("Cannot read audio file \"" + label + "\": " + reason), mReason(reason) {}
    const std::string& reason() const { return mReason; }

  private:
    std::string mReason;
};

// How much of a file is read to open it.
enum class Opening {
    // Every page, and what decodes where the pages do not settle it: numFrames() is the frames the
    // file decodes to.
    Checked,
    // The headers, the first audio and the last page: the file decodes and can be played, and
    // numFrames() is the length its last page states, unchecked (0 when it states none that its
    // size can hold). The file is read straight through, and reopened to go back.
    Headers,
};

class VorbisDecoder {
  public:
    // Both throw AudioFileExc when the bytes cannot be read, are not Ogg Vorbis, hold no audio
    // that decodes or are not music the show plays (kit/audio/Playable.h). Setting `stop` (from
    // another thread) ends the opening of a file with AudioFileExc.
    explicit VorbisDecoder(const std::string& path, Opening opening = Opening::Checked,
                           const std::atomic<bool>* stop = nullptr);
    explicit VorbisDecoder(DataSourceRef source);
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    const std::string& label() const { return mLabel; }
    size_t numChannels() const { return mChannels; }
    size_t sampleRate() const { return mSampleRate; }
    // Frames the whole file decodes to. The length its last page states is taken only from a file
    // whose pages are whole, in order and in one logical stream, with positions no page's packets
    // can exceed, and whose last stretch decodes to exactly that end; any other file is decoded
    // whole when it is opened to count them.
    int64_t numFrames() const { return mFrames; }
    bool lengthChecked() const { return mOpening == Opening::Checked; }
    // The frames decoded to open the file (its first audio, its end, or all of it to count them).
    int64_t framesDecodedToOpen() const { return mDecodedToOpen; }

    // Decodes up to `frames` frames into `dst` as interleaved floats (numChannels() per frame).
    // Returns the frames written, 0 at the end. Throws AudioFileExc when the data is broken.
    size_t read(float* dst, size_t frames);
    // Moves to a frame (0 to numFrames(), or on to where the audio ends in a file opened by its
    // headers), sample-accurately. Throws AudioFileExc when the file cannot seek there.
    void seek(int64_t frame);

  private:
    void open(void* source, const void* callbacks, uint64_t bytes);
    void openFormat();
    void openHeaders(uint64_t bytes);
    void stopIfAsked() const;
    void reopen();
    long nextFrames(float*** pcm, size_t most);
    size_t decode(float* dst, size_t frames);
    void rewind();
    static uint64_t mostFrames(uint64_t bytes);
    bool endHolds(int64_t stated);
    int64_t countFrames(uint64_t bytes);

    struct Impl;
    std::unique_ptr<Impl> mImpl;
    std::string mLabel;
    size_t mChannels = 0;
    size_t mSampleRate = 0;
    int64_t mFrames = 0;
    int64_t mNext = 0; // the frame read() gives next
    Opening mOpening = Opening::Checked;
    const std::atomic<bool>* mStop = nullptr;
    int64_t mDecodedToOpen = 0;
    // The library's seek goes by the positions the pages state; it is used only where they agree
    // with the frames that decode.
    bool mPagePositionsHold = false;
};

} // namespace kit::audio
