// How far the music clock is from the sample being heard, and whether the device is handed the
// stream without a break. Runs the sound library on SDL's `dummy` driver and on its `disk`
// driver (paced at real time), each in turn.
//
// The heard position is worked out from the device's side: the frames it has consumed (the disk
// driver's output file as it grows; for the dummy driver the blocks it asked for) minus what it
// still holds (the last block, drained at the pace the device actually kept until its next
// block), mapped to stream frames through the delivered samples themselves, which are matched
// against the file decoded by libvorbisfile directly.
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tests/sound/Delivered.h"
#include "tests/sound/OggFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;

struct Read {
    int64_t ns;
    int ms;
};

// The device had consumed `frames` frames by `ns`.
struct Consumed {
    int64_t ns;
    int64_t frames;
};

struct Capture {
    std::vector<Read> reads;
    std::vector<Consumed> consumed; // when the device thread asked for each block
    std::vector<float> tapped;      // what it was handed then
    std::vector<float> deviceFile;  // what the disk driver wrote, when it is the driver
    long backwards = 0;
};

// Starts the library on the driver, plays the stream from 0 and reads the position every 200 us
// for `seconds`, seeking to the next target every 40 ms when targets are given.
Capture capture(const char* driver, const std::string& music, const std::string& diskFile, double seconds,
                const std::vector<int>& targets, std::vector<int64_t>& sought) {
    Capture c;
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY"); // the disk driver then keeps real time
    FSOUND_SetBufferSize(50);
    FSOUND_STREAM* s = nullptr;
    if (!FSOUND_Init(kRate, 2, 0) || !sound::probe::snapshot().deviceOpen ||
        !(s = FSOUND_Stream_OpenFile(music.c_str(), 0x20000, 0))) {
        std::fprintf(stderr, "no %s audio device or no stream\n", driver);
        std::exit(1);
    }
    sound::probe::startTap(size_t((seconds + 1) * kRate));
    FSOUND_Stream_Play(0, s);
    sought = {0};
    const int64_t start = sound::probe::wallNowNs();
    int last = 0;
    size_t next = 0;
    for (int64_t now = start; now - start < int64_t(seconds * 1e9); now = sound::probe::wallNowNs()) {
        if (next < targets.size() && now - start > int64_t(next + 1) * 40000000) {
            FSOUND_Stream_SetTime(s, targets[next]);
            sought.push_back((int64_t(targets[next++]) * kRate + 999) / 1000);
            last = 0;
        }
        const int ms = FSOUND_Stream_GetTime(s);
        c.reads.push_back({sound::probe::wallNowNs(), ms});
        c.backwards += ms < last;
        last = ms;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    FSOUND_Close();
    sound::probe::Tap tap = sound::probe::stopTap();
    c.tapped = std::move(tap.samples);
    for (const auto& b : tap.blocks)
        c.consumed.push_back({b.wallNs, int64_t(b.firstFrame) + b.frames});
    if (std::string(driver) == "disk")
        c.deviceFile = soundtest::readFloats(diskFile);
    return c;
}

// The stream frame at device frame `d`, or -1 where the device played no frame of the stream.
int64_t streamFrameAt(const std::vector<soundtest::Run>& runs, int64_t d) {
    auto it = std::upper_bound(runs.begin(), runs.end(), d,
                               [](int64_t v, const soundtest::Run& r) { return v < int64_t(r.deviceFrame); });
    if (it == runs.begin())
        return -1;
    --it;
    if (it->streamFrame < 0 || d >= int64_t(it->deviceFrame + it->frames))
        return -1;
    return it->streamFrame + (d - int64_t(it->deviceFrame));
}

// Runs that break the stream without being asked to: frames of no run, silence between runs, or a
// run starting neither where the previous ended nor at a sought frame.
long discontinuities(const std::vector<soundtest::Run>& runs, const std::vector<int64_t>& sought) {
    const std::set<int64_t> asked(sought.begin(), sought.end());
    long count = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& r = runs[i];
        if (r.streamFrame < 0) {
            ++count;
            continue;
        }
        if (i == 0)
            continue;
        const auto& p = runs[i - 1];
        const bool gap = r.deviceFrame != p.deviceFrame + p.frames;
        const bool continues = r.streamFrame == p.streamFrame + int64_t(p.frames);
        count += gap || (!continues && !asked.count(r.streamFrame));
    }
    return count;
}

// How far each position read was from the frame being heard then: the device had consumed the
// blocks it asked for, less the part of the last one not yet drained at the pace it kept until it
// asked again.
std::vector<double> clockErrors(const Capture& c, const std::vector<soundtest::Run>& runs) {
    std::vector<double> errors;
    for (const Read& r : c.reads) {
        auto next = std::upper_bound(c.consumed.begin(), c.consumed.end(), r.ns,
                                     [](int64_t v, const Consumed& e) { return v < e.ns; });
        if (next == c.consumed.begin() || next == c.consumed.end() || next - 1 == c.consumed.begin())
            continue;
        const Consumed& at = *(next - 1);
        const int64_t block = at.frames - (next - 2)->frames;
        const double drained = double(r.ns - at.ns) / double(next->ns - at.ns);
        const int64_t frame = streamFrameAt(runs, at.frames - block + int64_t(double(block) * drained));
        if (frame >= 0)
            errors.push_back(r.ms - double(frame) * 1000.0 / kRate);
    }
    return errors;
}

void report(const char* driver, const Capture& c, const std::vector<float>& reference,
            const std::vector<int64_t>& sought, bool clock) {
    const auto runs = soundtest::runsOf(c.tapped, reference);
    std::printf("  handed to the device: %zu runs, %ld discontinuities; reads going back: %ld\n", runs.size(),
                discontinuities(runs, sought), c.backwards);
    if (!c.deviceFile.empty()) {
        const auto fileRuns = soundtest::runsOf(c.deviceFile, reference);
        std::printf("  written by the disk driver: %zu runs, %ld discontinuities\n", fileRuns.size(),
                    discontinuities(fileRuns, sought));
    }
    if (!clock)
        return;
    std::vector<double> magnitudes;
    double sum = 0;
    for (double e : clockErrors(c, runs)) {
        sum += e;
        magnitudes.push_back(std::fabs(e));
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    auto at = [&](double q) {
        return magnitudes.empty() ? 0.0 : magnitudes[size_t(q * double(magnitudes.size() - 1))];
    };
    std::printf(
        "  position - heard (%zu reads): mean %+.2f ms, |p99| %.2f ms, worst %.2f ms (goal: 5 ms at p99)\n",
        magnitudes.size(), magnitudes.empty() ? 0.0 : sum / double(magnitudes.size()), at(0.99),
        magnitudes.empty() ? 0.0 : magnitudes.back());
    (void)driver;
}

// Seeks at random moments while playing and reads the position right after each seek.
void seekReads(const char* driver, const std::string& music, int seeks, std::mt19937& random) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    FSOUND_Init(kRate, 2, 0);
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(music.c_str(), 0x20000, 0);
    FSOUND_Stream_Play(0, s);
    const int length = FSOUND_Stream_GetLengthMs(s);
    int exact = 0, worst = 0;
    for (int i = 0; i < seeks; ++i) {
        const int target = int(random() % unsigned(length - 1000));
        FSOUND_Stream_SetTime(s, target);
        const int read = FSOUND_Stream_GetTime(s);
        exact += read == target;
        worst = std::max(worst, std::abs(read - target));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    }
    const auto probe = sound::probe::snapshot();
    FSOUND_Close();
    std::printf("  seek then read (%d seeks): %d report the sought time exactly, worst %d ms off; "
                "device %d Hz, %d-frame blocks\n",
                seeks, exact, worst, probe.deviceRate, probe.blockFrames);
}

} // namespace

int main() {
    soundtest::TempDir dir;
    const std::string music = dir.write("bench.ogg", soundtest::sweepOggBytes(30.0, 2, kRate));
    const std::vector<float> reference = soundtest::decodeStereo(music);
    const std::string diskFile = dir.file("device.raw");
    std::mt19937 random(7);
    for (const char* driver : {"dummy", "disk"}) {
        std::vector<int64_t> sought;
        std::printf("%s driver, playing 5 s:\n", driver);
        Capture playing = capture(driver, music, diskFile, 5.0, {}, sought);
        report(driver, playing, reference, sought, true);

        std::vector<int> targets;
        for (int i = 0; i < 60; ++i)
            targets.push_back(int(random() % 25000u));
        std::printf("%s driver, seeking every 40 ms:\n", driver);
        Capture seeking = capture(driver, music, diskFile, 2.5, targets, sought);
        report(driver, seeking, reference, sought, false);
        seekReads(driver, music, 200, random);
    }
    return 0;
}
