#include "kit/log/Log.h"
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tests/sound/OggFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Stream : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sDir = std::make_unique<soundtest::TempDir>();
        sTone = sDir->write("tone.ogg", soundtest::oggBytes(4.0, 2, 44100, 440, 0.5f));
        sSilence = sDir->write("silence.ogg", soundtest::oggBytes(4.0, 2, 44100, 440, 0.0f));
        sNoise = sDir->write("noise.ogg", std::string(3000, '\x33'));
    }
    static void TearDownTestSuite() { sDir.reset(); }

    void SetUp() override { ASSERT_TRUE(FSOUND_Init(44100, 2, 0)); }
    void TearDown() override { FSOUND_Close(); }

    FSOUND_STREAM* open(const std::string& path) {
        FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
        EXPECT_NE(s, nullptr) << path;
        return s;
    }

    // Waits until the device has taken `count` more blocks.
    static void waitForBlocks(uint64_t count) {
        const uint64_t until = sound::probe::snapshot().callbacks + count;
        const auto deadline = Clock::now() + 2s;
        while (sound::probe::snapshot().callbacks < until && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_GE(sound::probe::snapshot().callbacks, until) << "the audio device stopped taking blocks";
    }

    static inline std::unique_ptr<soundtest::TempDir> sDir;
    static inline std::string sTone, sSilence, sNoise;
};

TEST_F(Stream, VersionIsThreePointSixAndSettingsAreTakenOnlyBeforeStart) {
    EXPECT_EQ(FSOUND_GetVersion(), 3.6f);
    // Running now: the settings belong to the next start.
    EXPECT_FALSE(FSOUND_SetMixer(7));
    EXPECT_FALSE(FSOUND_SetBufferSize(50));
    FSOUND_Close();
    EXPECT_TRUE(FSOUND_SetMixer(7));
    EXPECT_TRUE(FSOUND_SetDriver(-1));
    EXPECT_TRUE(FSOUND_SetOutput(2));
    EXPECT_TRUE(FSOUND_SetBufferSize(50));
    EXPECT_FALSE(FSOUND_SetBufferSize(0));
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    EXPECT_TRUE(sound::probe::snapshot().deviceOpen) << "the dummy audio driver should open";
}

TEST_F(Stream, InitFailsOnValuesOutOfRangeAndChangesNothing) {
    kit::log::ScopedCapture log;
    FSOUND_STREAM* s = open(sTone);
    ASSERT_EQ(FSOUND_Stream_Play(0, s), 0);
    struct Case {
        int rate, channels;
    };
    for (Case c :
         {Case{0, 2}, Case{-44100, 2}, Case{7999, 2}, Case{192001, 2}, Case{44100, 0}, Case{44100, 33}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        EXPECT_FALSE(FSOUND_Init(c.rate, c.channels, 0));
    }
    EXPECT_TRUE(log.contains("unsupported mixing rate"));
    // The running library and its playing stream are untouched.
    std::this_thread::sleep_for(30ms);
    EXPECT_GE(FSOUND_Stream_GetTime(s), 25);
    EXPECT_TRUE(FSOUND_SetPaused(0, true));

    // The show's path after a failure: close, and nothing plays or opens until a start.
    FSOUND_Close();
    EXPECT_FALSE(FSOUND_Init(0, 2, 0));
    EXPECT_EQ(FSOUND_Stream_OpenFile(sTone.c_str(), 0x20000, 0), nullptr);
    EXPECT_EQ(FSOUND_Stream_Play(0, s), -1);
    EXPECT_FALSE(FSOUND_SetPaused(0, true));
    ASSERT_TRUE(FSOUND_Init(8000, 1, 0));
    EXPECT_EQ(FSOUND_Stream_Play(0, s), 0);
    EXPECT_EQ(FSOUND_Stream_Play(1, s), -1) << "one channel asked for";
}

TEST_F(Stream, InitWhileRunningStartsOverWithEveryChannelStopped) {
    FSOUND_STREAM* s = open(sTone);
    FSOUND_Stream_Play(0, s);
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    const int held = FSOUND_Stream_GetTime(s);
    EXPECT_GE(held, 45);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), held);
    EXPECT_TRUE(sound::probe::snapshot().deviceOpen);
    // Streams opened before stay valid and play on.
    EXPECT_EQ(FSOUND_Stream_Play(0, s), 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_GE(FSOUND_Stream_GetTime(s), held + 25);
}

TEST_F(Stream, EmptyHandleIsAcceptedEverywhereAndReportsZero) {
    kit::log::ScopedCapture log;
    // A file that is missing or is not Ogg Vorbis gives the empty handle, with a log line.
    EXPECT_EQ(FSOUND_Stream_OpenFile(sDir->file("missing.ogg").c_str(), 0x20000, 0), nullptr);
    EXPECT_EQ(FSOUND_Stream_OpenFile(sNoise.c_str(), 0x20000, 0), nullptr);
    EXPECT_EQ(FSOUND_Stream_OpenFile(nullptr, 0x20000, 0), nullptr);
    EXPECT_TRUE(log.contains("missing.ogg"));
    EXPECT_TRUE(log.contains("noise.ogg"));

    FSOUND_STREAM* empty = nullptr;
    EXPECT_EQ(FSOUND_Stream_Play(0, empty), -1);
    EXPECT_EQ(FSOUND_Stream_GetTime(empty), 0);
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(empty), 0);
    EXPECT_FALSE(FSOUND_Stream_SetTime(empty, 1000));
    EXPECT_FALSE(FSOUND_Stream_Stop(empty));
    EXPECT_EQ(FSOUND_Stream_GetTime(empty), 0);

    // Playing the empty handle leaves channel 0 to what it played.
    FSOUND_STREAM* s = open(sTone);
    FSOUND_Stream_Play(0, s);
    FSOUND_Stream_Play(0, empty);
    std::this_thread::sleep_for(30ms);
    EXPECT_GT(FSOUND_Stream_GetTime(s), 0);
}

TEST_F(Stream, ClockAdvancesAtRealTimeWithTheSamplesHandedToTheDevice) {
    FSOUND_STREAM* s = open(sTone);
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(s), 4000);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), 0);
    ASSERT_EQ(FSOUND_Stream_Play(0, s), 0);
    const auto start = Clock::now();
    const int t0 = FSOUND_Stream_GetTime(s);
    std::this_thread::sleep_for(2s);
    const int t1 = FSOUND_Stream_GetTime(s);
    const auto probe = sound::probe::snapshot();
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    EXPECT_NEAR(double(t1 - t0), wallMs, 50.0);
    // The device was handed this stream's samples at the clock's position, and they were heard.
    ASSERT_EQ(probe.channels.at(0).stream, s);
    const double handedMs = probe.channels[0].startFrame * 1000.0 / probe.channels[0].streamRate;
    EXPECT_NEAR(handedMs, double(t1), 60.0);
    EXPECT_GT(probe.peak, 0.3f);
}

TEST_F(Stream, PausedChannelHoldsThePositionAndResumesFromIt) {
    FSOUND_STREAM* s = open(sTone);
    FSOUND_Stream_Play(0, s);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(FSOUND_SetPaused(0, true));
    const int held = FSOUND_Stream_GetTime(s);
    EXPECT_GE(held, 90);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), held);
    waitForBlocks(2);
    EXPECT_EQ(sound::probe::snapshot().peak, 0.0f) << "a paused channel is silent";

    FSOUND_SetPaused(0, true); // pausing again changes nothing
    EXPECT_EQ(FSOUND_Stream_GetTime(s), held);
    ASSERT_TRUE(FSOUND_SetPaused(0, false));
    std::this_thread::sleep_for(100ms);
    const int resumed = FSOUND_Stream_GetTime(s);
    EXPECT_GE(resumed, held + 90);
    EXPECT_LE(resumed, held + 140);
}

TEST_F(Stream, SetTimeIsReportedByTheNextRead) {
    FSOUND_STREAM* s = open(sTone);
    const int length = FSOUND_Stream_GetLengthMs(s);
    enum State { Stopped, Playing, Paused };
    for (State state : {Stopped, Playing, Paused}) {
        FSOUND_Stream_Stop(s);
        if (state != Stopped)
            FSOUND_Stream_Play(0, s);
        FSOUND_SetPaused(0, state == Paused);
        for (int ms : {1234, 1, 0, 3999, 2500}) {
            SCOPED_TRACE(::testing::Message() << "state " << state << ", " << ms << " ms");
            ASSERT_TRUE(FSOUND_Stream_SetTime(s, ms));
            const int read = FSOUND_Stream_GetTime(s);
            if (state == Playing) {
                EXPECT_GE(read, ms);
                EXPECT_LE(read, ms + 5);
            } else {
                EXPECT_EQ(read, ms);
            }
        }
        // Out of range: refused, the position stays.
        ASSERT_TRUE(FSOUND_Stream_SetTime(s, 2000));
        EXPECT_FALSE(FSOUND_Stream_SetTime(s, -1));
        EXPECT_FALSE(FSOUND_Stream_SetTime(s, length + 1));
        EXPECT_NEAR(FSOUND_Stream_GetTime(s), 2000, state == Playing ? 5 : 0);
    }
}

TEST_F(Stream, StreamEndsAtItsLengthAndStopRewinds) {
    FSOUND_STREAM* s = open(sTone);
    const int length = FSOUND_Stream_GetLengthMs(s);
    FSOUND_Stream_Play(0, s);
    ASSERT_TRUE(FSOUND_Stream_SetTime(s, length - 40));
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), length) << "the end reads as the length exactly";
    waitForBlocks(2);
    EXPECT_EQ(sound::probe::snapshot().peak, 0.0f) << "nothing is heard past the end";

    // Played again after its end, it starts over.
    FSOUND_Stream_Play(0, s);
    EXPECT_LT(FSOUND_Stream_GetTime(s), 20);

    FSOUND_Stream_SetTime(s, 1500);
    EXPECT_TRUE(FSOUND_Stream_Stop(s));
    EXPECT_EQ(FSOUND_Stream_GetTime(s), 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), 0);
}

TEST_F(Stream, TrackChangeOnChannelZeroMakesOnlyTheNewStreamRunAndBeHeard) {
    FSOUND_STREAM* first = open(sTone);
    FSOUND_STREAM* second = open(sSilence);
    FSOUND_Stream_Play(0, first);
    std::this_thread::sleep_for(60ms);
    waitForBlocks(2);
    EXPECT_GT(sound::probe::snapshot().peak, 0.3f) << "the tone is heard";

    // The show plays the next track on channel 0 without stopping the previous one.
    ASSERT_EQ(FSOUND_Stream_Play(0, second), 0);
    const int firstHeld = FSOUND_Stream_GetTime(first);
    std::this_thread::sleep_for(120ms);
    waitForBlocks(2);
    EXPECT_EQ(FSOUND_Stream_GetTime(first), firstHeld);
    EXPECT_GE(FSOUND_Stream_GetTime(second), 110);
    const auto probe = sound::probe::snapshot();
    EXPECT_EQ(probe.channels.at(0).stream, second);
    EXPECT_EQ(probe.peak, 0.0f) << "the previous track is still heard";

    // Pausing channel 0 now holds the new stream.
    FSOUND_SetPaused(0, true);
    const int secondHeld = FSOUND_Stream_GetTime(second);
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(FSOUND_Stream_GetTime(second), secondHeld);
}

TEST_F(Stream, DamagedDataPlaysOnWithTheClockRunning) {
    std::string bytes = soundtest::oggBytes(8.0, 2, 44100, 440, 0.5f);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 2000; ++i)
        bytes[i] = char(bytes[i] ^ 0x55);
    FSOUND_STREAM* s = open(sDir->write("damaged.ogg", bytes));
    FSOUND_Stream_Play(0, s);
    // Play across the damaged pages.
    for (int ms : {3000, 3500, 4000, 4500}) {
        FSOUND_Stream_SetTime(s, ms);
        waitForBlocks(3);
        EXPECT_GE(FSOUND_Stream_GetTime(s), ms + 20);
    }
    EXPECT_GT(sound::probe::snapshot().peak, 0.3f);
}

TEST(StreamWithoutDevice, ClockRunsOnTheWallClockWhenNoAudioDeviceOpens) {
    soundtest::TempDir dir;
    const std::string path = dir.write("tone.ogg", soundtest::oggBytes(2.0, 2, 44100, 440, 0.5f));
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const bool started = FSOUND_Init(44100, 2, 0);
    previous ? setenv("SDL_AUDIODRIVER", saved.c_str(), 1) : unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(started);
    EXPECT_FALSE(sound::probe::snapshot().deviceOpen);

    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
    ASSERT_NE(s, nullptr);
    FSOUND_Stream_Play(0, s);
    const auto start = Clock::now();
    std::this_thread::sleep_for(300ms);
    const int t = FSOUND_Stream_GetTime(s);
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_NEAR(double(t), wallMs, 20.0);
    EXPECT_EQ(sound::probe::snapshot().callbacks, 0u);
    FSOUND_Close();
}

} // namespace
