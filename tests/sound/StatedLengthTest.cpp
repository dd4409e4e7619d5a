// Music whose pages state a length other than the audio they hold: a forged final position, and
// chained files (links in their own logical streams, or joined copies that share one). The frames
// that decode, as libvorbisfile gives them read straight through, are the length everywhere.
#include "kit/audio/Audio.h"
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tests/sound/Delivered.h"
#include "tests/sound/OggFixture.h"
#include "tests/support/HeldMemory.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using soundtest::withStatedLength;

struct Case {
    std::string name;
    std::string bytes;
    size_t linkFrames = 0; // a chain's: the sum of its links' frames
};

// Sweeps of the lengths given, each going on from where the one before ended, and their frames.
std::vector<std::string> sweepLinks(const std::vector<double>& seconds, size_t& frames) {
    std::vector<std::string> links;
    frames = 0;
    double from = 0;
    for (double s : seconds) {
        links.push_back(soundtest::sweepOggBytes(s, 2, 44100, from));
        frames += size_t(s * 44100);
        from += s;
    }
    return links;
}

std::vector<Case> statedLengthCases() {
    // Two seconds: more than one audio page, so that the first does not fix where the audio starts.
    const std::string clip = soundtest::oggBytes(2.0, 2, 44100, 440, 0.5f);
    size_t linkFrames = 0;
    const std::vector<std::string> links = sweepLinks({0.6, 0.9, 0.4}, linkFrames);
    return {
        {"a 2 s clip stating 25 minutes", withStatedLength(clip, int64_t(25) * 60 * 44100)},
        {"stating 2^28 frames", withStatedLength(clip, int64_t(1) << 28)},
        {"stating 2^40 frames", withStatedLength(clip, int64_t(1) << 40)},
        {"stating 2^54 frames", withStatedLength(clip, int64_t(1) << 54)},
        {"stating 2^62 frames", withStatedLength(clip, int64_t(1) << 62)},
        {"stating 1000 frames", withStatedLength(clip, 1000)},
        {"a chain of links in their own streams", soundtest::oggChain(links, true), linkFrames},
        {"a chain of joined copies in one stream", soundtest::oggChain(links, false)},
    };
}

TEST(StatedLength, TheWholeFileDecodeHoldsTheFramesThatDecodeAndNothingMore) {
    soundtest::TempDir dir;
    for (const auto& c : statedLengthCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("music.ogg", c.bytes);
        const std::vector<float> reference = soundtest::decodeStereo(path);
        const size_t frames = reference.size() / 2;
        ASSERT_GT(frames, 40000u);
        if (c.linkFrames) {
            EXPECT_EQ(frames, c.linkFrames);
        }

        bltest::markHeldPeak();
        const size_t before = bltest::heldBytes();
        kit::audio::BufferRef buffer;
        try {
            buffer = kit::audio::load(path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const size_t peak = bltest::peakHeldBytes() - before;
        ASSERT_EQ(buffer->getNumFrames(), frames);
        ASSERT_EQ(buffer->getNumChannels(), 2u);
        for (size_t f = 0; f < frames; ++f)
            ASSERT_EQ(buffer->getChannel(1)[f], reference[f * 2 + 1]) << "frame " << f;
        // The decoded audio, one chunk of 4096 frames being decoded, and a little bookkeeping.
        const size_t decoded = frames * 2 * sizeof(float);
        EXPECT_LE(peak, decoded + 4096 * 2 * sizeof(float) + 16384) << "decoded audio: " << decoded;
    }
}

TEST(StatedLength, TheStreamIsAsLongAsTheWaveformAndSeeksToItsEnd) {
    soundtest::TempDir dir;
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    for (const auto& c : statedLengthCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("music.ogg", c.bytes);
        const int64_t frames = int64_t(kit::audio::load(path)->getNumFrames());
        ASSERT_EQ(size_t(frames), soundtest::decodeStereo(path).size() / 2);

        FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(bltest::waitUntil([&] { return sound::probe::lengthChecked(s); }));
        const int length = FSOUND_Stream_GetLengthMs(s);
        EXPECT_EQ(length, int(frames * 1000 / 44100));
        EXPECT_TRUE(FSOUND_Stream_SetTime(s, length));
        EXPECT_EQ(FSOUND_Stream_GetTime(s), length);
        EXPECT_FALSE(FSOUND_Stream_SetTime(s, length + 1));
        EXPECT_TRUE(FSOUND_Stream_Close(s));
    }
    FSOUND_Close();
}

// The last link of a chain without its first page, which holds its identification header: its
// pages are not Vorbis that can be read, and the links before it play. (Opening such a file
// seekable, libvorbisfile 1.3.7 fails and loses the headers it read: a leak the sanitized build
// reports.)
TEST(StatedLength, AChainWhoseLastLinkLostItsHeadersPlaysTheLinksBeforeIt) {
    size_t before = 0;
    const std::vector<std::string> links = sweepLinks({0.6, 0.9}, before);
    const std::string last = soundtest::withSerial(soundtest::sweepOggBytes(0.4, 2, 44100, 1.5), 0x5e002);
    const std::string bytes =
        soundtest::oggChain(links, true) + last.substr(soundtest::oggPages(last)[1].offset);
    soundtest::TempDir dir;
    const std::string path = dir.write("chain.ogg", bytes);
    EXPECT_EQ(kit::audio::load(path)->getNumFrames(), before);

    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(bltest::waitUntil([&] { return sound::probe::lengthChecked(s); }));
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(s), int(before * 1000 / 44100));
    FSOUND_Close();
}

} // namespace
