/*
 * Tests a streaming music API that plays Ogg Vorbis files on numbered channels: starting and
 * closing the library, opening, playing, pausing, seeking, stopping and closing streams, and
 * reading their position and length. Most tests run under the `Stream` fixture, which starts the
 * library at 44100 Hz stereo before each test and closes it after, with three files written once
 * for the whole suite. Timing is judged against `sound::probe::snapshot()`, whose callback count,
 * block size and peak tell how many blocks the audio device has taken and whether anything audible
 * was in them. The remaining tests swap the SDL audio driver through environment variables, either
 * to one that cannot open or to the disk driver, whose output file is matched sample for sample
 * against a full decode.
 */
#include "kit/log/Log.h"
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tests/sound/Delivered.h"
#include "tests/sound/OggFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sets environment variables for the life of the object.
class ScopedEnv {
  public:
    // Records each variable's prior value, or that it was unset, before overwriting it, so the
    // destructor can put things back as they were.
    ScopedEnv(std::initializer_list<std::pair<const char*, std::string>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            mSaved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            setenv(name, value.c_str(), 1);
        }
    }
    // Restores in the order the variables were given: a variable that was unset before is unset
    // again rather than left empty.
    ~ScopedEnv() {
        for (const auto& [name, old] : mSaved)
            old ? setenv(name, old->c_str(), 1) : unsetenv(name);
    }

  private:
    // The name pointers are kept as given, not copied, so the strings they point to must outlive
    // the object; every use here passes literals.
    std::vector<std::pair<const char*, std::optional<std::string>>> mSaved;
};

using bltest::waitUntil;

// Whole milliseconds from `since` until now, rounded up.
int msSince(Clock::time_point since) {
    // Rounding up means any elapsed time short of a millisecond still counts as 1 ms, so callers
    // can use the result as an upper bound on how far a stream may have moved.
    return int(std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Waits until the device has taken `count` more blocks.
void waitForBlocks(uint64_t count) {
    // Counts from the callback total at the moment of the call, so blocks taken earlier do not
    // count towards `count`.
    const uint64_t until = sound::probe::snapshot().callbacks + count;
    ASSERT_TRUE(waitUntil([&] { return sound::probe::snapshot().callbacks >= until; }))
        << "the audio device stopped taking blocks";
}

// The files are shared by every test in the suite, and the library is started and closed around
// each test, so no test sees another's streams or settings.
class Stream : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A 4 s 440 Hz tone at amplitude 0.5, the same length at amplitude 0 so that it is silent,
        // and 3000 bytes of one repeated byte, which is not an Ogg file.
        sDir = std::make_unique<soundtest::TempDir>();
        sTone = sDir->write("tone.ogg", soundtest::oggBytes(4.0, 2, 44100, 440, 0.5f));
        sSilence = sDir->write("silence.ogg", soundtest::oggBytes(4.0, 2, 44100, 440, 0.0f));
        sNoise = sDir->write("noise.ogg", std::string(3000, '\x33'));
    }
    // Releases the directory object after the last test of the suite.
    static void TearDownTestSuite() { sDir.reset(); }

    // An assertion here stops the test before its body runs if the library does not start.
    void SetUp() override { ASSERT_TRUE(FSOUND_Init(44100, 2, 0)); }
    // Closing after every test lets the next `SetUp` start fresh, even when the test body has
    // already closed or restarted the library.
    void TearDown() override { FSOUND_Close(); }

    // A stream whose file has been checked whole, as it is a moment after it opens.
    FSOUND_STREAM* open(const std::string& path) {
        // Returns the handle even when it is null; the expectations only record the failure for
        // that path.
        FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
        EXPECT_NE(s, nullptr) << path;
        EXPECT_TRUE(waitUntil([&] { return sound::probe::lengthChecked(s); })) << path;
        return s;
    }

    static inline std::unique_ptr<soundtest::TempDir> sDir;
    static inline std::string sTone, sSilence, sNoise;
};

TEST_F(Stream, VersionIsThreePointSixAndSettingsAreTakenOnlyBeforeStart) {
    // An exact float comparison: the version must be the literal `3.6f`, with no tolerance.
    EXPECT_EQ(FSOUND_GetVersion(), 3.6f);
    // Running now: the settings belong to the next start.
    EXPECT_FALSE(FSOUND_SetMixer(7));
    // Like the mixer, the buffer size is refused while the library runs.
    EXPECT_FALSE(FSOUND_SetBufferSize(50));
    FSOUND_Close();
    // Once closed, the same settings are taken for the next start.
    EXPECT_TRUE(FSOUND_SetMixer(7));
    EXPECT_TRUE(FSOUND_SetDriver(-1));
    EXPECT_TRUE(FSOUND_SetOutput(2));
    EXPECT_TRUE(FSOUND_SetBufferSize(50));
    // A buffer size of zero is refused even while stopped.
    EXPECT_FALSE(FSOUND_SetBufferSize(0));
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    EXPECT_TRUE(sound::probe::snapshot().deviceOpen) << "the dummy audio driver should open";
}

TEST_F(Stream, InitFailsOnValuesOutOfRangeAndChangesNothing) {
    kit::log::ScopedCapture log;
    // A stream is opened and playing first so the failed starts below can be shown to leave it
    // running.
    FSOUND_STREAM* s = open(sTone);
    ASSERT_EQ(FSOUND_Stream_Play(0, s), 0);
    struct Case {
        int rate, channels;
    };
    // Rates of zero, negative, one below 8000 and one above 192000 Hz, and channel counts of 0 and
    // 33.
    for (Case c :
         {Case{0, 2}, Case{-44100, 2}, Case{7999, 2}, Case{192001, 2}, Case{44100, 0}, Case{44100, 33}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        EXPECT_FALSE(FSOUND_Init(c.rate, c.channels, 0));
    }
    // One matching log line is enough; the count of lines is not checked.
    EXPECT_TRUE(log.contains("unsupported mixing rate"));
    // The running library and its playing stream are untouched.
    waitForBlocks(3);
    EXPECT_GT(FSOUND_Stream_GetTime(s), 0);
    EXPECT_TRUE(FSOUND_SetPaused(0, true));

    // The show's path after a failure: close, and nothing plays or opens until a start.
    FSOUND_Close();
    // After a close, a bad start still fails and leaves the library stopped.
    EXPECT_FALSE(FSOUND_Init(0, 2, 0));
    EXPECT_EQ(FSOUND_Stream_OpenFile(sTone.c_str(), 0x20000, 0), nullptr);
    // The handle opened before the close stays valid: playing it fails only while stopped and
    // succeeds after the next start.
    EXPECT_EQ(FSOUND_Stream_Play(0, s), -1);
    EXPECT_FALSE(FSOUND_SetPaused(0, true));
    ASSERT_TRUE(FSOUND_Init(8000, 1, 0));
    EXPECT_EQ(FSOUND_Stream_Play(0, s), 0);
    // With the library started for one channel, channel 1 is out of range and refused.
    EXPECT_EQ(FSOUND_Stream_Play(1, s), -1) << "one channel asked for";
}

TEST_F(Stream, InitWhileRunningStartsOverWithEveryChannelStopped) {
    FSOUND_STREAM* s = open(sTone);
    FSOUND_Stream_Play(0, s);
    waitForBlocks(3);
    // A start while running stops every channel: the position read right after is held, not
    // advancing.
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    const int held = FSOUND_Stream_GetTime(s);
    EXPECT_GT(held, 0);
    waitForBlocks(3);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), held);
    EXPECT_TRUE(sound::probe::snapshot().deviceOpen);
    // Streams opened before stay valid and play on from where they stopped.
    EXPECT_EQ(FSOUND_Stream_Play(0, s), 0);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), held);
    waitForBlocks(3);
    EXPECT_GT(FSOUND_Stream_GetTime(s), held);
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
    // Every call below takes the null handle without failing the test and answers -1, zero or
    // false.
    EXPECT_EQ(FSOUND_Stream_Play(0, empty), -1);
    EXPECT_EQ(FSOUND_Stream_GetTime(empty), 0);
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(empty), 0);
    EXPECT_FALSE(FSOUND_Stream_SetTime(empty, 1000));
    EXPECT_FALSE(FSOUND_Stream_Stop(empty));
    EXPECT_EQ(FSOUND_Stream_GetTime(empty), 0);

    // Playing the empty handle leaves channel 0 to what it played.
    FSOUND_STREAM* s = open(sTone);
    FSOUND_Stream_Play(0, s);
    // Playing the null handle on channel 0 does not replace or stop the stream already playing
    // there.
    FSOUND_Stream_Play(0, empty);
    waitForBlocks(3);
    EXPECT_GT(FSOUND_Stream_GetTime(s), 0);
}

// The device plays a stream at the stream's own rate: one it cannot be opened at is refused.
TEST_F(Stream, MusicAtARateTheDeviceDoesNotPlayIsRefusedNamingTheFileAndTheRate) {
    const std::string bytes = soundtest::oggBytes(0.5, 2, 44100, 440, 0.5f);
    for (uint32_t rate : {1u, 7999u, 192001u, 4294967295u, 8000u, 192000u}) {
        SCOPED_TRACE(rate);
        // The same half-second file with only its stated sample rate rewritten; 8000 and 192000 Hz
        // are the edges that open, the rest are refused.
        const std::string path = sDir->write("rate.ogg", soundtest::withSampleRate(bytes, rate));
        kit::log::ScopedCapture log;
        FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
        if (rate == 8000 || rate == 192000) {
            EXPECT_NE(s, nullptr);
            EXPECT_TRUE(FSOUND_Stream_Close(s));
            continue;
        }
        EXPECT_EQ(s, nullptr);
        // The log line names the path in double quotes followed by a colon.
        EXPECT_TRUE(log.contains("\"" + path + "\": "));
        EXPECT_TRUE(log.contains("sample rate of " + std::to_string(rate) + " Hz"));
    }
}

TEST_F(Stream, PositionFollowsTheBlocksTheDeviceTookAndNeverGoesBack) {
    FSOUND_STREAM* s = open(sTone);
    // 4 s at 44100 Hz is 176400 frames, which is exactly 4000 ms.
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(s), 4000);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), 0);
    const uint64_t before = sound::probe::snapshot().callbacks;
    ASSERT_EQ(FSOUND_Stream_Play(0, s), 0);
    const auto probe = sound::probe::snapshot();
    const uint64_t after = probe.callbacks;
    // The length of one device block in milliseconds; a block of 1024 frames, for example, gives
    // about 23.2 ms.
    const double blockMs = probe.blockFrames * 1000.0 / 44100;
    // Every block from the play on carries the stream: the one being heard is the last handed.
    int last = 0;
    while (sound::probe::snapshot().callbacks < after + 20) {
        const uint64_t handedBefore = sound::probe::snapshot().callbacks;
        const int t = FSOUND_Stream_GetTime(s);
        const uint64_t handedAfter = sound::probe::snapshot().callbacks;
        ASSERT_GE(t, last) << "the position went back";
        last = t;
        // The lower bound counts the blocks handed since the play, less the one that may have only
        // just started, minus 1 ms for rounding; with 10 blocks of 23.2 ms the read must be at
        // least 9 × 23.2 − 1 = 207.8 ms.
        EXPECT_GE(t, (double(handedBefore - after) - 1) * blockMs - 1);
        // The upper bound counts every block handed since before the play, including the one taken
        // by the call itself.
        EXPECT_LE(t, double(handedAfter - before) * blockMs);
        // A short sleep, so that the loop reads the position several times within each block.
        std::this_thread::sleep_for(300us);
    }
    EXPECT_GT(last, 0);
    // A tone at amplitude 0.5 gives a peak above 0.3 only if it actually reached the device.
    EXPECT_GT(sound::probe::snapshot().peak, 0.3f) << "the tone is heard";
}

TEST_F(Stream, PausedChannelHoldsThePositionAndResumesFromIt) {
    FSOUND_STREAM* s = open(sTone);
    FSOUND_Stream_Play(0, s);
    waitForBlocks(4);
    ASSERT_TRUE(FSOUND_SetPaused(0, true));
    const int held = FSOUND_Stream_GetTime(s);
    EXPECT_GT(held, 0);
    waitForBlocks(3);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), held);
    EXPECT_EQ(sound::probe::snapshot().peak, 0.0f) << "a paused channel is silent";

    // A second pause must not move the held position.
    FSOUND_SetPaused(0, true); // pausing again changes nothing
    EXPECT_EQ(FSOUND_Stream_GetTime(s), held);
    ASSERT_TRUE(FSOUND_SetPaused(0, false));
    // Right after resuming a block may already have been taken, so the position can only be equal
    // or ahead.
    EXPECT_GE(FSOUND_Stream_GetTime(s), held);
    waitForBlocks(3);
    EXPECT_GT(FSOUND_Stream_GetTime(s), held);
    EXPECT_GT(sound::probe::snapshot().peak, 0.3f);
}

TEST_F(Stream, SetTimeIsReportedByTheNextRead) {
    FSOUND_STREAM* s = open(sTone);
    const int length = FSOUND_Stream_GetLengthMs(s);
    enum State { Stopped, Playing, Paused };
    for (State state : {Stopped, Playing, Paused}) {
        // Each state starts from a stop, so the previous state's channel does not carry over.
        FSOUND_Stream_Stop(s);
        if (state != Stopped)
            FSOUND_Stream_Play(0, s);
        // In the stopped state this unpauses a channel that plays nothing, and its result is not
        // checked.
        FSOUND_SetPaused(0, state == Paused);
        // Playing, a device block may have been handed from the new position since the seek and
        // played on for as long as the seek and the read took.
        auto expectReadAfterSeek = [&](int ms, Clock::time_point sought) {
            const int read = FSOUND_Stream_GetTime(s);
            EXPECT_GE(read, ms);
            // Stopped or paused, the read must equal the target exactly; playing, it may run ahead
            // by the time since the seek rounded up, so a seek to 1234 read 2 ms later may give up
            // to 1236.
            EXPECT_LE(read, state == Playing ? ms + msSince(sought) : ms);
        };
        // Includes the start, one millisecond in, and the length itself, which is a valid target.
        for (int ms : {1234, 1, 0, 3999, 2500, length}) {
            SCOPED_TRACE(::testing::Message() << "state " << state << ", " << ms << " ms");
            const auto sought = Clock::now();
            ASSERT_TRUE(FSOUND_Stream_SetTime(s, ms));
            expectReadAfterSeek(ms, sought);
        }
        // Out of range: refused, the position stays.
        const auto sought = Clock::now();
        // A known position is set first so the read after the two refused seeks shows they did not
        // move it.
        ASSERT_TRUE(FSOUND_Stream_SetTime(s, 2000));
        EXPECT_FALSE(FSOUND_Stream_SetTime(s, -1));
        EXPECT_FALSE(FSOUND_Stream_SetTime(s, length + 1));
        expectReadAfterSeek(2000, sought);
    }
}

TEST_F(Stream, StreamEndsWhereItsAudioEndsStopKeepsThePositionAndPlayGoesOnOrStartsOver) {
    // The same 4 s of audio, its last page stating 25 minutes: it ends as the genuine file does.
    const std::string tone = soundtest::oggBytes(4.0, 2, 44100, 440, 0.5f);
    // The stated length is 25 minutes in frames at 44100 Hz, far past the 4 s that decode.
    const std::string forged = sDir->write("forged.ogg", soundtest::withStatedLength(tone, 25 * 60 * 44100));
    FSOUND_STREAM* s = nullptr;
    for (const std::string& path : {forged, sTone}) {
        SCOPED_TRACE(path);
        s = open(path);
        // The length in milliseconds comes from the decoded frames, truncated: 176400 frames ×
        // 1000 / 44100 = 4000.
        const int audioMs = int(soundtest::decodeStereo(path).size() / 2 * 1000 / 44100);
        EXPECT_EQ(FSOUND_Stream_GetLengthMs(s), audioMs);
        FSOUND_Stream_Play(0, s);
        // A seek 40 ms before the end, so the end is reached within a few blocks.
        ASSERT_TRUE(FSOUND_Stream_SetTime(s, audioMs - 40));
        ASSERT_TRUE(waitUntil([&] { return FSOUND_Stream_GetTime(s) >= audioMs; }));
        // The position stops at the length, never beyond it.
        EXPECT_EQ(FSOUND_Stream_GetTime(s), audioMs) << "the end reads as the length exactly";
        waitForBlocks(3);
        EXPECT_EQ(FSOUND_Stream_GetTime(s), audioMs) << "the track goes on past its audio";
        EXPECT_EQ(sound::probe::snapshot().peak, 0.0f) << "nothing is heard past the end";
        // The forged stream is closed; the genuine tone's stream stays in `s` for the rest of the
        // test.
        if (path == forged)
            FSOUND_Stream_Close(s);
    }

    // Played again after its end, it starts over.
    FSOUND_Stream_Play(0, s);
    // Playing a stream that has ended restarts it at zero.
    EXPECT_EQ(FSOUND_Stream_GetTime(s), 0);

    // Stopped, it keeps its place; played again, it goes on from there.
    FSOUND_Stream_SetTime(s, 1500);
    // The waited blocks carry the position past 1500, which the check after the stop relies on.
    waitForBlocks(3);
    EXPECT_TRUE(FSOUND_Stream_Stop(s));
    const int stopped = FSOUND_Stream_GetTime(s);
    // The blocks played after the seek moved the position past where it was set.
    EXPECT_GT(stopped, 1500);
    waitForBlocks(3);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), stopped);
    EXPECT_EQ(sound::probe::snapshot().peak, 0.0f) << "a stopped stream is silent";
    FSOUND_Stream_Play(0, s);
    // A play after a stop resumes from the stopped position rather than from zero.
    EXPECT_EQ(FSOUND_Stream_GetTime(s), stopped);
    waitForBlocks(3);
    EXPECT_GT(FSOUND_Stream_GetTime(s), stopped);
}

TEST_F(Stream, TrackChangeOnChannelZeroMakesOnlyTheNewStreamRunAndBeHeard) {
    FSOUND_STREAM* first = open(sTone);
    FSOUND_STREAM* second = open(sSilence);
    FSOUND_Stream_Play(0, first);
    waitForBlocks(3);
    EXPECT_GT(sound::probe::snapshot().peak, 0.3f) << "the tone is heard";

    // The show plays the next track on channel 0 without stopping the previous one.
    ASSERT_EQ(FSOUND_Stream_Play(0, second), 0);
    // The new stream starts from its beginning, not from the previous track's position.
    EXPECT_EQ(FSOUND_Stream_GetTime(second), 0);
    const int firstHeld = FSOUND_Stream_GetTime(first);
    waitForBlocks(4);
    // The previous stream, replaced on channel 0, no longer advances.
    EXPECT_EQ(FSOUND_Stream_GetTime(first), firstHeld);
    EXPECT_GT(FSOUND_Stream_GetTime(second), 0);
    // The second file is silent, so a zero peak shows the tone left the device.
    EXPECT_EQ(sound::probe::snapshot().peak, 0.0f) << "the previous track is still heard";

    // Pausing channel 0 now holds the new stream.
    FSOUND_SetPaused(0, true);
    // The pause applies to whichever stream channel 0 now holds.
    const int secondHeld = FSOUND_Stream_GetTime(second);
    waitForBlocks(2);
    EXPECT_EQ(FSOUND_Stream_GetTime(second), secondHeld);
}

// Counts this process's open file descriptors through `/proc/self/fd`, which is Linux-only; the
// iterator's own descriptor is counted every time, so differences between two counts are still
// exact.
size_t openFiles() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST_F(Stream, CloseSilencesTheStreamAndGivesBackItsFileLeavingTheOthersRunning) {
    const size_t filesBefore = openFiles();
    FSOUND_STREAM* closing = open(sTone);
    FSOUND_STREAM* staying = open(sSilence);
    // Each open stream holds one file descriptor until it is closed.
    EXPECT_EQ(openFiles(), filesBefore + 2);
    // The silent stream plays on channel 1 and the tone on channel 0, so closing the tone can be
    // shown to leave channel 1 running.
    FSOUND_Stream_Play(1, staying);
    FSOUND_Stream_Play(0, closing);
    waitForBlocks(3);
    EXPECT_GT(sound::probe::snapshot().peak, 0.3f) << "the tone is heard";

    EXPECT_TRUE(FSOUND_Stream_Close(closing));
    EXPECT_EQ(openFiles(), filesBefore + 1);
    const int stayingAt = FSOUND_Stream_GetTime(staying);
    waitForBlocks(3);
    EXPECT_EQ(sound::probe::snapshot().peak, 0.0f) << "the closed stream is still heard";
    EXPECT_GT(FSOUND_Stream_GetTime(staying), stayingAt);

    // A second close of the same handle and a close of null both answer false.
    EXPECT_FALSE(FSOUND_Stream_Close(closing)) << "closed twice";
    EXPECT_FALSE(FSOUND_Stream_Close(nullptr));
    EXPECT_TRUE(FSOUND_Stream_Close(staying));
    // With both streams closed, the descriptor count is back where it started.
    EXPECT_EQ(openFiles(), filesBefore);
}

TEST_F(Stream, DamagedDataPlaysOnWithTheClockRunning) {
    std::string bytes = soundtest::oggBytes(8.0, 2, 44100, 440, 0.5f);
    // XOR with 0x55 flips bits in 2000 bytes starting at the middle of the file's bytes.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 2000; ++i)
        bytes[i] = char(bytes[i] ^ 0x55);
    FSOUND_STREAM* s = open(sDir->write("damaged.ogg", bytes));
    FSOUND_Stream_Play(0, s);
    // Play across the damaged pages.
    for (int ms : {3000, 3500, 4000, 4500}) {
        FSOUND_Stream_SetTime(s, ms);
        waitForBlocks(3);
        // After each seek, the clock still passes the sought point despite the flipped bytes.
        EXPECT_GT(FSOUND_Stream_GetTime(s), ms);
    }
    EXPECT_GT(sound::probe::snapshot().peak, 0.3f);
}

TEST(StreamWithoutDevice, ClockRunsOnTheWallClockWhenNoAudioDeviceOpens) {
    soundtest::TempDir dir;
    const std::string path = dir.write("tone.ogg", soundtest::oggBytes(2.0, 2, 44100, 440, 0.5f));
    bool started;
    {
        // The variable is set only around the start; the unknown driver name keeps the device from
        // opening, yet the start succeeds.
        ScopedEnv env({{"SDL_AUDIODRIVER", "no-such-driver"}});
        started = FSOUND_Init(44100, 2, 0);
    }
    ASSERT_TRUE(started);
    EXPECT_FALSE(sound::probe::snapshot().deviceOpen);

    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
    ASSERT_NE(s, nullptr);
    const auto beforePlay = Clock::now();
    FSOUND_Stream_Play(0, s);
    // How long the play call itself took, rounded up.
    const int afterPlayMs = msSince(beforePlay);
    std::this_thread::sleep_for(300ms);
    // From after the play to before the read, less the rounding of both clocks.
    const int leastMs = msSince(beforePlay) - afterPlayMs - 2;
    const int t = FSOUND_Stream_GetTime(s);
    // The wall time since the play, up to the stream's end, as far as the readings around it tell.
    EXPECT_GE(t, std::min(leastMs, FSOUND_Stream_GetLengthMs(s)));
    EXPECT_LE(t, msSince(beforePlay));
    // With no device, no block is ever taken, so the position can only come from the wall clock.
    EXPECT_EQ(sound::probe::snapshot().callbacks, 0u);
    FSOUND_Close();
}

// Through SDL's disk driver, which writes what the device is handed to a file, faster than real
// time here so that seconds of music take a fraction of a second.
struct DiskCase {
    int rate;
    int channels;
    bool chained; // 10 s as links of 4, 3.5 and 2.5 s joined in one logical stream
};

// The chained links start their sweeps at 4.0 and 7.5 s so the waveform runs on unbroken across
// the joins; `false` joins them in one logical stream.
std::string diskMusic(const DiskCase& c) {
    if (!c.chained)
        return soundtest::sweepOggBytes(10.0, c.channels, c.rate);
    return soundtest::oggChain({soundtest::sweepOggBytes(4.0, c.channels, c.rate),
                                soundtest::sweepOggBytes(3.5, c.channels, c.rate, 4.0),
                                soundtest::sweepOggBytes(2.5, c.channels, c.rate, 7.5)},
                               false);
}

// Parameterised by rate, channel count and whether the music is chained.
class StreamOnDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(StreamOnDisk, TheDeviceReceivesTheDecodedStreamSampleForSampleAcrossSeekAndPause) {
    const DiskCase c = GetParam();
    soundtest::TempDir dir;
    const std::string music = dir.write("sweep.ogg", diskMusic(c));
    const std::string output = dir.file("device.raw");
    // The disk driver writes each block handed to the device into `output`, with a 1 ms delay
    // between blocks.
    ScopedEnv env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", output}, {"SDL_DISKAUDIODELAY", "1"}});
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    ASSERT_TRUE(sound::probe::snapshot().deviceOpen);
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(music.c_str(), 0x20000, 0);
    ASSERT_NE(s, nullptr);

    ASSERT_EQ(FSOUND_Stream_Play(0, s), 0);
    // Although the library started at 44100 Hz, the device runs at the stream's rate, here 48000
    // Hz for the mono case.
    EXPECT_EQ(sound::probe::snapshot().deviceRate, c.rate) << "the device runs at the stream's rate";
    // Playing past 5.2 s before the seek makes the first run at least 5 s long.
    ASSERT_TRUE(waitUntil([&] { return FSOUND_Stream_GetTime(s) >= 5200; }));
    ASSERT_TRUE(FSOUND_Stream_SetTime(s, 7000));
    // The read right after the seek is the sought position exactly, even while playing.
    EXPECT_EQ(FSOUND_Stream_GetTime(s), 7000);
    ASSERT_TRUE(waitUntil([&] { return FSOUND_Stream_GetTime(s) >= 7500; }));
    // The pause comes after 7.5 s, which in the chained case is past the join between the second
    // and third links.
    ASSERT_TRUE(FSOUND_SetPaused(0, true));
    const int held = FSOUND_Stream_GetTime(s);
    waitForBlocks(5);
    EXPECT_EQ(FSOUND_Stream_GetTime(s), held);
    ASSERT_TRUE(FSOUND_SetPaused(0, false));
    // After resuming, at least 500 ms more play so the third run has frames to match.
    ASSERT_TRUE(waitUntil([&] { return FSOUND_Stream_GetTime(s) >= held + 500; }));
    // The library is closed before the device file is read.
    FSOUND_Close();

    int rate = 0;
    const std::vector<float> reference = soundtest::decodeStereo(music, &rate);
    ASSERT_EQ(rate, c.rate);
    // Splits the device output into runs, each a stretch of device frames that matches consecutive
    // stream frames of the reference decode.
    const auto runs = soundtest::runsOf(soundtest::readFloats(output), reference);
    // Three runs: from the start, from the seek, and from the resume after the pause.
    ASSERT_EQ(runs.size(), 3u) << "one run from the start, one from the seek, one after the pause";
    for (const auto& run : runs)
        ASSERT_GE(run.streamFrame, 0) << "frames of no run of the stream at device frame " << run.deviceFrame;
    // The frame of the 7000 ms seek: 7000 × 48000 / 1000 = 336000 at 48 kHz.
    const int64_t sought = int64_t(7000) * c.rate / 1000;
    EXPECT_EQ(runs[0].streamFrame, 0);
    EXPECT_GE(runs[0].frames, size_t(5 * c.rate));
    // The seek leaves no gap: the second run begins on the device frame right after the first run
    // ends.
    EXPECT_EQ(runs[1].deviceFrame, runs[0].deviceFrame + runs[0].frames)
        << "a gap before the sought position";
    EXPECT_EQ(runs[1].streamFrame, sought);
    // While paused the device gets frames that are not music, so the third run starts later on the
    // device.
    EXPECT_GT(runs[2].deviceFrame, runs[1].deviceFrame + runs[1].frames) << "no silence while paused";
    // On resume the stream goes on at the next frame, with none lost or repeated.
    EXPECT_EQ(runs[2].streamFrame, runs[1].streamFrame + int64_t(runs[1].frames))
        << "lost or repeated on resume";
    // The held position, truncated to whole milliseconds, equals the frame the device resumed
    // from.
    EXPECT_EQ(held, int(runs[2].streamFrame * 1000 / c.rate))
        << "the held position is where the device goes on";
}

// Names each case from its parameters, such as `44100Hz2chChained` for the third.
INSTANTIATE_TEST_SUITE_P(Formats, StreamOnDisk,
                         ::testing::Values(DiskCase{44100, 2, false}, DiskCase{48000, 1, false},
                                           DiskCase{44100, 2, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "Hz" +
                                    std::to_string(info.param.channels) + "ch" +
                                    (info.param.chained ? "Chained" : "");
                         });

} // namespace
