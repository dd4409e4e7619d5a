/*
 * Tests the whole-file Ogg Vorbis decode of kit::audio and the FSOUND stream opener against
 * fixture bytes from oggBytes, written into a TempDir and loaded by path or from memory. Good
 * files are checked for frame count, channels, rate and signal level. Inputs that cannot play,
 * such as a missing file, non-Ogg bytes, a broken header, a FIFO or audio-free pages, must throw
 * AudioFileExc with the path and a reason. The stream open must return null and log the same text.
 * Stream opens sit between FSOUND_Init and FSOUND_Close.
 */
#include "kit/audio/Audio.h"
#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "tests/sound/OggFixture.h"
#include "tests/support/Fifo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using soundtest::oggBytes;
using soundtest::TempDir;

// Sums squares in double and returns the root of their mean; n of 0 returns 0 instead of dividing
// by zero. A sine of amplitude 0.5 gives 0.5/√2 ≈ 0.354.
double rms(const float* s, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

struct Format {
    int channels;
    int rate;
    double seconds;
};

class AudioLoadFormats : public ::testing::TestWithParam<Format> {};

TEST_P(AudioLoadFormats, DecodesWholeFileWithItsFrameCountRateAndSamples) {
    const Format fmt = GetParam();
    TempDir dir;
    const std::string path = dir.write("clip.ogg", oggBytes(fmt.seconds, fmt.channels, fmt.rate, 440, 0.5f));

    kit::audio::BufferRef buffer = kit::audio::load(path);
    ASSERT_TRUE(buffer);
    // Expected frames are seconds times rate, truncated: 0.5 s at 22050 Hz gives 11025 and 0.25 s
    // at 48000 Hz gives 12000.
    EXPECT_EQ(buffer->getNumFrames(), size_t(fmt.seconds * fmt.rate));
    EXPECT_EQ(buffer->getNumChannels(), size_t(fmt.channels));
    EXPECT_EQ(buffer->getSampleRate(), size_t(fmt.rate));
    // Channel 0 carries a sine of amplitude 0.5 (RMS 0.354), the others silence.
    EXPECT_NEAR(rms(buffer->getChannel(0), buffer->getNumFrames()), 0.5 / std::sqrt(2.0), 0.03);
    for (size_t c = 1; c < buffer->getNumChannels(); ++c)
        EXPECT_LT(rms(buffer->getChannel(c), buffer->getNumFrames()), 0.02);

    // The same bytes from memory decode to the same samples.
    kit::audio::BufferRef fromMemory = kit::audio::load(kit::loadFile(path));
    // This is an ASSERT so a size mismatch stops the test before std::equal reads getSize()
    // samples from fromMemory.
    ASSERT_EQ(fromMemory->getSize(), buffer->getSize());
    EXPECT_TRUE(std::equal(buffer->getData(), buffer->getData() + buffer->getSize(), fromMemory->getData()));
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioLoadFormats,
                         ::testing::Values(Format{2, 44100, 1.0}, Format{1, 22050, 0.5},
                                           Format{2, 48000, 0.25}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             // Channels and rate together keep the three cases' names distinct,
                             // e.g. "1ch_22050Hz".
                             return std::to_string(info.param.channels) + "ch_" +
                                    std::to_string(info.param.rate) + "Hz";
                         });

struct BadFile {
    const char* name;
    // When false, the case only builds the path and never creates the file.
    bool written; // false: no such file
    std::string bytes;
    const char* reason;
};

TEST(AudioLoad, FilesThatCannotBeDecodedThrowNamingTheFileAndTheReason) {
    TempDir dir;
    std::string good = oggBytes(0.5, 2, 44100, 440, 0.5f);
    std::string badHeader = good;
    // Overwrites bytes 28 to 59; the size bound keeps a short fixture from being written past its
    // end.
    for (size_t i = 28; i < 60 && i < badHeader.size(); ++i) // inside the identification header
        badHeader[i] = char(0x5a);
    const std::vector<BadFile> cases = {
        {"missing.ogg", false, "", "No such file"},
        {"empty.ogg", true, "", "not Ogg Vorbis"},
        {"noise.ogg", true, std::string(4000, '\x7f'), "not Ogg Vorbis"},
        {"text.ogg", true, "this is not a sound file at all", "not Ogg Vorbis"},
        {"header.ogg", true, badHeader, "not Ogg Vorbis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // dir.file only names the path, so the "missing" case stays absent.
        std::string path = dir.file(c.name);
        if (c.written)
            dir.write(c.name, c.bytes);
        try {
            kit::audio::load(path);
            // Reached only if load returns normally; the catch checks that both the path and the
            // reason appear in the message.
            ADD_FAILURE() << "no exception";
        } catch (const kit::audio::AudioFileExc& e) {
            std::string text = e.what();
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

// A FIFO in place of the music: the whole-file decode and the stream refuse it at once.
TEST(AudioLoad, AFifoNamedLikeTheMusicIsRefusedWithoutWaitingOnIt) {
    TempDir dir;
    const std::string path = dir.file("start.ogg");
    ASSERT_TRUE(bltest::makeFifo(path));
    try {
        bltest::readWithoutWaitingOn(path, [&] { kit::audio::load(path); });
        ADD_FAILURE() << "no exception";
    } catch (const kit::audio::AudioFileExc& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("\"" + path + "\": it is a FIFO, not a regular file"), std::string::npos) << text;
    }

    // The stream path reports through the log rather than by throwing, so its result must be null
    // and the FIFO message must show in the capture.
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    kit::log::ScopedCapture log;
    EXPECT_EQ(
        bltest::readWithoutWaitingOn(path, [&] { return FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0); }),
        nullptr);
    EXPECT_TRUE(log.contains("\"" + path + "\": it is a FIFO, not a regular file"));
    FSOUND_Close();
}

TEST(AudioLoad, MissingDataSourceThrows) {
    EXPECT_THROW(kit::audio::load(kit::DataSourceRef()), kit::audio::AudioFileExc);
}

TEST(AudioLoad, CutOrDamagedFileDecodesWhatItHolds) {
    TempDir dir;
    const std::string bytes = oggBytes(8.0, 2, 44100, 440, 0.5f);
    std::string damaged = bytes;
    // XOR with 0x55 alters 2000 bytes from the middle, while the cut case keeps only the first
    // half. Either way, more than 1 s and less than the full 8 s should survive, at the sine's
    // level.
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 2000; ++i)
        damaged[i] = char(damaged[i] ^ 0x55);
    // Decoding ends with the last whole page the file holds, and skips pages that fail their check.
    for (const auto& [name, data] :
         {std::pair{"cut.ogg", bytes.substr(0, bytes.size() / 2)}, std::pair{"damaged.ogg", damaged}}) {
        SCOPED_TRACE(name);
        kit::audio::BufferRef buffer = kit::audio::load(dir.write(name, data));
        EXPECT_GT(buffer->getNumFrames(), 44100u);
        EXPECT_LT(buffer->getNumFrames(), 8u * 44100u);
        EXPECT_NEAR(rms(buffer->getChannel(0), buffer->getNumFrames()), 0.5 / std::sqrt(2.0), 0.03);
    }
}

// Music with no audio that decodes would play as 0 ms and hold the show clock at 0: the
// whole-file decode and the stream refuse it as they refuse a file that is not Ogg Vorbis.
TEST(AudioLoad, MusicThatDecodesToNothingIsRefusedNamingTheFile) {
    TempDir dir;
    const std::string good = oggBytes(0.5, 2, 44100, 440, 0.5f);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"headers-only.ogg", soundtest::oggHeadersOnly(good)},
        {"garbled-pages.ogg", soundtest::oggAudioPagesGarbled(good)},
        {"unusable-packets.ogg", soundtest::oggAudioPacketsUnusable(good)},
    };
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // A second "OggS" past offset 0 shows each fixture still holds more than its first page.
        // Without it, the case would only repeat the "not Ogg Vorbis" cases.
        ASSERT_LT(bytes.find("OggS", 1), bytes.size()) << "the fixture keeps its header pages";
        const std::string path = dir.write(name, bytes);
        try {
            kit::audio::load(path);
            ADD_FAILURE() << "no exception";
        } catch (const kit::audio::AudioFileExc& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\": holds no audio"), std::string::npos)
                << e.what();
        }
        // Made inside the loop so each case checks only its own log lines.
        kit::log::ScopedCapture log;
        EXPECT_EQ(FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0), nullptr);
        EXPECT_TRUE(log.contains("\"" + path + "\": holds no audio"));
    }
    FSOUND_Close();
    // The intact file the cases were made from decodes.
    EXPECT_GT(kit::audio::load(dir.write("good.ogg", good))->getNumFrames(), 0u);
}

TEST(BufferPlayerNode, GivesTheDecodedSamplesChannelZeroFirst) {
    TempDir dir;
    auto buffer = kit::audio::load(dir.write("clip.ogg", oggBytes(0.5, 2, 44100, 440, 0.5f)));
    kit::audio::BufferPlayerNode node(buffer);
    EXPECT_EQ(node.getBuffer(), buffer);
    EXPECT_EQ(node.getNumFrames(), buffer->getNumFrames());
    // Samples are stored one channel after another: channel 0 starts the data and channel 1 starts
    // getNumFrames later, e.g. at 22050 for 0.5 s at 44100 Hz.
    EXPECT_EQ(node.getBuffer()->getData(), buffer->getChannel(0));
    EXPECT_EQ(buffer->getChannel(1), buffer->getData() + buffer->getNumFrames());

    // A null buffer yields a node reporting 0 frames rather than failing.
    kit::audio::BufferPlayerNode empty(nullptr);
    EXPECT_EQ(empty.getNumFrames(), 0u);
}

} // namespace
