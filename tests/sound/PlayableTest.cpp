// What music the show plays and what it refuses, said the same way by the music stream and the
// whole-file decode of the waveform; and what each reads of a file to open it.
#include "kit/audio/Audio.h"
#include "kit/audio/VorbisDecoder.h"
#include "kit/log/Log.h"
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tests/sound/Delivered.h"
#include "tests/sound/OggFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using soundtest::TempDir;

// The reason the whole-file decode gives for refusing the file, empty when it takes it.
std::string waveformRefusal(const std::string& path) {
    try {
        kit::audio::load(path);
        return {};
    } catch (const kit::audio::AudioFileExc& e) {
        return e.reason();
    }
}

struct Refused {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason; // found in the reason both give; empty: both play the file
};

std::string withRate(uint32_t rate) {
    return soundtest::withSampleRate(soundtest::oggBytes(0.5, 2, 44100, 440, 0.5f), rate);
}

// The first packet of another codec's Ogg file, and enough after it to look whole.
std::string otherCodec(const std::string& magic) {
    return soundtest::oggOfPackets(
        {magic + std::string(30, '\x01'), std::string(40, '\x02'), std::string(400, '\x03')});
}

std::string cutInsideHeaders() {
    const std::string headers = soundtest::oggHeadersOnly(soundtest::oggBytes(0.5, 2, 44100, 440, 0.5f));
    return headers.substr(0, headers.size() - 200);
}

const std::vector<Refused>& refusedCases() {
    static const std::vector<Refused> cases = {
        {"rate1", [] { return withRate(1); }, "its sample rate of 1 Hz is outside the 8000 to 192000 Hz"},
        {"rate7999", [] { return withRate(7999); }, "its sample rate of 7999 Hz is outside"},
        {"rate192001", [] { return withRate(192001); }, "its sample rate of 192001 Hz is outside"},
        {"rate4294967295", [] { return withRate(4294967295u); },
         "its sample rate of 4294967295 Hz is outside"},
        {"rate8000", [] { return withRate(8000); }, ""},
        {"rate192000", [] { return withRate(192000); }, ""},
        {"opus", [] { return otherCodec("OpusHead"); }, "not Ogg Vorbis data: it holds Opus, another codec"},
        {"flac",
         [] {
             return otherCodec("\x7f"
                               "FLAC");
         },
         "not Ogg Vorbis data: it holds FLAC, another codec"},
        {"speex", [] { return otherCodec("Speex   "); },
         "not Ogg Vorbis data: it holds Speex, another codec"},
        {"unknown", [] { return otherCodec("NotACodec"); },
         "not Ogg Vorbis data: its first packet is of no codec known here"},
        {"cutInHeaders", cutInsideHeaders, "cut short inside its Vorbis headers (1 of 3)"},
        {"empty", [] { return std::string(); }, "not Ogg Vorbis data: the file is empty"},
        {"noPage", [] { return std::string(3000, '\x33'); }, "not Ogg Vorbis data: it holds no Ogg page"},
    };
    return cases;
}

TEST(Playable, TheStreamAndTheWaveformTakeTheSameMusicAndRefuseTheRestForTheSameReason) {
    TempDir dir;
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    for (const auto& c : refusedCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(std::string(c.name) + ".ogg", c.bytes());
        const std::string refusal = waveformRefusal(path);
        kit::log::ScopedCapture log;
        FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
        if (std::string(c.reason).empty()) {
            EXPECT_EQ(refusal, "");
            EXPECT_NE(s, nullptr);
            EXPECT_TRUE(FSOUND_Stream_Close(s));
            continue;
        }
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
        EXPECT_EQ(s, nullptr);
        EXPECT_TRUE(log.contains("\"" + path + "\": " + refusal)) << "the stream says otherwise";
    }
    FSOUND_Close();
}

// A genuine file is opened without being decoded whole: the stream reads its first audio, its
// check and the waveform's decoder its last stretch. A file whose pages do not settle its length
// is decoded whole by the check.
TEST(Playable, AGenuineFileIsOpenedWithoutDecodingItWhole) {
    TempDir dir;
    const std::string tone = soundtest::oggBytes(30.0, 2, 44100, 440, 0.5f);
    const int64_t frames = 30 * 44100;
    ASSERT_EQ(soundtest::decodeStereo(dir.write("music.ogg", tone)).size() / 2, size_t(frames));
    struct Case {
        const char* name;
        std::string bytes;
        bool counted; // by the checked opening, which otherwise decodes the last 32768 frames at most
    };
    const std::vector<Case> cases = {
        {"genuine", tone, false},
        {"stating fewer frames", soundtest::withStatedLength(tone, frames - 5000), true},
        {"stating more frames", soundtest::withStatedLength(tone, frames + 5000), true},
        {"a chain", soundtest::oggChain({tone, tone}, true), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("music.ogg", c.bytes);
        const kit::audio::VorbisDecoder headers(path, kit::audio::Opening::Headers);
        EXPECT_LE(headers.framesDecodedToOpen(), 4096);
        EXPECT_FALSE(headers.lengthChecked());
        const kit::audio::VorbisDecoder checked(path);
        EXPECT_TRUE(checked.lengthChecked());
        if (c.counted)
            EXPECT_EQ(checked.framesDecodedToOpen(), checked.numFrames());
        else
            EXPECT_LE(checked.framesDecodedToOpen(), int64_t(1) << 15);
        EXPECT_EQ(size_t(checked.numFrames()), soundtest::decodeStereo(path).size() / 2);
    }
}

// Checks held back: the streams report the length their files state, and the position stays short
// of it, so that a file that states too little neither ends early nor lets a seek pass it.
class HeldChecks {
  public:
    HeldChecks() { sound::probe::holdChecks(true); }
    ~HeldChecks() { sound::probe::holdChecks(false); }
};

TEST(Playable, UntilItsFileIsCheckedAStreamReportsTheStatedLengthAndStaysShortOfIt) {
    TempDir dir;
    const std::string tone = soundtest::oggBytes(4.0, 2, 44100, 440, 0.5f);
    const std::string genuine = dir.write("genuine.ogg", tone);
    const std::string statingLess = dir.write("less.ogg", soundtest::withStatedLength(tone, 441)); // 10 ms
    const std::string statingMore = dir.write("more.ogg", soundtest::withStatedLength(tone, 10 * 44100));
    // Its last page ends another logical stream: it states no length of the first.
    const std::string chain = dir.write("chain.ogg", soundtest::oggChain({tone, tone}, true));
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    std::vector<FSOUND_STREAM*> streams;
    {
        HeldChecks held;
        for (const auto& path : {genuine, statingLess, statingMore, chain})
            streams.push_back(FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0));
        for (FSOUND_STREAM* s : streams)
            ASSERT_NE(s, nullptr);
        EXPECT_EQ(FSOUND_Stream_GetLengthMs(streams[0]), 4000);
        EXPECT_EQ(FSOUND_Stream_GetLengthMs(streams[1]), 10);
        EXPECT_EQ(FSOUND_Stream_GetLengthMs(streams[2]), 10000);
        EXPECT_EQ(FSOUND_Stream_GetLengthMs(streams[3]), 0);
        EXPECT_FALSE(FSOUND_Stream_SetTime(streams[3], 0)) << "a seek without a length";

        // The stream that states 10 ms plays on past them, its position held at 9.
        ASSERT_EQ(FSOUND_Stream_Play(0, streams[1]), 0);
        const uint64_t until = sound::probe::snapshot().callbacks + 8; // 8 blocks: well past 10 ms
        ASSERT_TRUE(bltest::waitUntil([&] { return sound::probe::snapshot().callbacks >= until; }));
        EXPECT_EQ(FSOUND_Stream_GetTime(streams[1]), 9);
        EXPECT_GT(sound::probe::snapshot().peak, 0.3f) << "the tone is heard past the stated end";
        EXPECT_FALSE(FSOUND_Stream_SetTime(streams[1], 11));

        // The genuine stream sought to its end reads a millisecond short of it.
        EXPECT_TRUE(FSOUND_Stream_SetTime(streams[0], 4000));
        EXPECT_EQ(FSOUND_Stream_GetTime(streams[0]), 3999);
        for (FSOUND_STREAM* s : streams)
            EXPECT_FALSE(sound::probe::lengthChecked(s));
    }
    for (FSOUND_STREAM* s : streams)
        ASSERT_TRUE(bltest::waitUntil([&] { return sound::probe::lengthChecked(s); }));
    // Then each is as long as its audio (a forged end cuts a file's last block, or does not).
    const std::vector<std::string> paths = {genuine, statingLess, statingMore, chain};
    for (size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(FSOUND_Stream_GetLengthMs(streams[i]),
                  int(soundtest::decodeStereo(paths[i]).size() / 2 * 1000 / 44100));
        EXPECT_FALSE(sound::probe::checkFailed(streams[i]));
    }
    EXPECT_EQ(FSOUND_Stream_GetTime(streams[0]), 4000);
    EXPECT_GT(FSOUND_Stream_GetTime(streams[1]), 9) << "the position goes on from where the audio got to";
    for (FSOUND_STREAM* s : streams)
        EXPECT_TRUE(FSOUND_Stream_Close(s));
    FSOUND_Close();
}

// A file whose first link plays but which the check refuses (a later link changes the sample
// rate): the stream ends where it got to, at least a millisecond in, and says why once.
TEST(Playable, AStreamWhoseFileFailsItsCheckEndsAndSaysWhy) {
    TempDir dir;
    const std::string path =
        dir.write("changing.ogg", soundtest::oggChain({soundtest::oggBytes(1.0, 2, 44100, 440, 0.5f),
                                                       soundtest::oggBytes(1.0, 2, 22050, 440, 0.5f)},
                                                      true));
    EXPECT_NE(waveformRefusal(path).find("channel count or sample rate changes inside the file"),
              std::string::npos);
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(bltest::waitUntil([&] { return sound::probe::lengthChecked(s); }));
    EXPECT_TRUE(sound::probe::checkFailed(s));
    kit::log::ScopedCapture log;
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(s), 1);
    ASSERT_EQ(FSOUND_Stream_Play(0, s), 0);
    ASSERT_TRUE(bltest::waitUntil([&] { return FSOUND_Stream_GetTime(s) >= 1; }));
    EXPECT_EQ(FSOUND_Stream_GetTime(s), 1);
    const std::string said =
        "\"" + path + "\": channel count or sample rate changes inside the file; the track ends at 0.0 s";
    size_t times = 0;
    for (const auto& entry : log.entries())
        times += entry.text.find(said) != std::string::npos;
    EXPECT_EQ(times, 1u);
    FSOUND_Close();
}

} // namespace

namespace {

// The file cut short under a stream that plays it, as when it is rewritten while the show runs:
// the stream falls silent and says once which file broke, where and how.
TEST(Playable, AStreamWhoseFileBreaksWhilePlayingSaysWhichFileWhereAndHow) {
    TempDir dir;
    const std::string bytes = soundtest::oggBytes(8.0, 2, 44100, 440, 0.5f);
    // A chained file is read straight through: going back, it is opened again.
    const std::string chain = soundtest::oggChain(
        {soundtest::oggBytes(4.0, 2, 44100, 440, 0.5f), soundtest::oggBytes(4.0, 2, 44100, 440, 0.5f)}, true);
    struct Case {
        std::string bytes;
        size_t keptBytes;
        int playedFromMs; // before the file breaks
        int seekMs;
        const char* reason;
    };
    for (const Case& c :
         {Case{bytes, bytes.size() / 4, 0, 6000, "6.0 s: the data ends before the place sought"},
          Case{chain, 0, 2000, 1000, "1.0 s: not Ogg Vorbis data: the file is empty"}}) {
        SCOPED_TRACE(c.reason);
        const std::string path = dir.write("breaking.ogg", c.bytes);
        ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
        FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(bltest::waitUntil([&] { return sound::probe::lengthChecked(s); }));
        ASSERT_TRUE(FSOUND_Stream_SetTime(s, c.playedFromMs));
        ASSERT_EQ(FSOUND_Stream_Play(0, s), 0);
        const uint64_t played = sound::probe::snapshot().callbacks + 3;
        ASSERT_TRUE(bltest::waitUntil([&] { return sound::probe::snapshot().callbacks >= played; }));
        ASSERT_TRUE(FSOUND_Stream_Stop(s));
        std::filesystem::resize_file(path, c.keptBytes);
        kit::log::ScopedCapture log;
        ASSERT_TRUE(FSOUND_Stream_SetTime(s, c.seekMs));
        ASSERT_EQ(FSOUND_Stream_Play(0, s), 0);
        const uint64_t after = sound::probe::snapshot().callbacks + 3;
        ASSERT_TRUE(bltest::waitUntil([&] { return sound::probe::snapshot().callbacks >= after; }));
        FSOUND_Stream_GetTime(s);
        ASSERT_EQ(log.entries().size(), 1u);
        const std::string said = log.entries()[0].text;
        EXPECT_NE(said.find("music \"" + path + "\" stopped playing at " + c.reason), std::string::npos)
            << said;
        EXPECT_EQ(said.find("decoder error"), std::string::npos) << said;
        EXPECT_EQ(sound::probe::snapshot().peak, 0.0f) << "the broken stream is still heard";
        EXPECT_TRUE(FSOUND_Stream_Close(s));
        FSOUND_Close();
    }
}

} // namespace
