// How closely the stream clock follows the samples handed to the audio device, and how fast a
// seek shows. Run with SDL_AUDIODRIVER=dummy on a machine without a sound card.
#include "sound/Probe.h"
#include "sound/fsound.h"
#include "tests/sound/OggFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The stream position, in ms, that the device is playing at `nowNs` according to the last
// block it was handed: the block's first sample plus the time since, within the block.
bool handedMs(const sound::probe::State& p, const FSOUND_STREAM* s, int64_t nowNs, double& ms) {
    if (p.channels.empty() || p.channels[0].stream != s)
        return false;
    const auto& b = p.channels[0];
    const double into = std::min(double(nowNs - b.wallNs) * 1e-9 * p.mixRate, double(b.frames));
    ms = (b.startFrame + into * b.step) * 1000.0 / b.streamRate;
    return true;
}

void clockAgainstDevice(FSOUND_STREAM* s, double seconds) {
    FSOUND_Stream_SetTime(s, 0);
    FSOUND_Stream_Play(0, s);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    const int t0 = FSOUND_Stream_GetTime(s);
    const uint64_t blocks0 = sound::probe::snapshot().callbacks;
    double sum = 0, sumAbs = 0, worst = 0;
    std::vector<double> absErrors;
    long samples = 0, backwards = 0, lateBlocks = 0;
    int last = t0;
    int64_t lastBlockNs = 0;
    while (msSince(start) < seconds * 1000) {
        const int t = FSOUND_Stream_GetTime(s);
        const int64_t now = sound::probe::wallNowNs();
        const auto p = sound::probe::snapshot();
        double ref;
        if (handedMs(p, s, now, ref)) {
            const double err = t - ref;
            sum += err;
            sumAbs += std::fabs(err);
            worst = std::max(worst, std::fabs(err));
            absErrors.push_back(std::fabs(err));
            ++samples;
            // A block handed well after the previous one ran out: the device thread was held up.
            const int64_t blockNs = p.channels[0].wallNs;
            if (lastBlockNs && blockNs != lastBlockNs &&
                double(blockNs - lastBlockNs) > 1.5e9 * p.blockFrames / p.mixRate)
                ++lateBlocks;
            lastBlockNs = blockNs;
        }
        backwards += t < last;
        last = t;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    const double wall = msSince(start);
    const int t1 = FSOUND_Stream_GetTime(s);
    const auto p = sound::probe::snapshot();
    const double deviceMs = double(p.callbacks - blocks0) * p.blockFrames * 1000.0 / p.mixRate;
    std::printf("clock vs samples handed to the device (%ld reads over %.1f s, %d-frame blocks):\n", samples,
                wall / 1000, p.blockFrames);
    std::printf("  mean error %+.2f ms, mean |error| %.2f ms, worst |error| %.2f ms (goal: within 5 ms)\n",
                samples ? sum / double(samples) : 0.0, samples ? sumAbs / double(samples) : 0.0, worst);
    std::sort(absErrors.begin(), absErrors.end());
    auto percentile = [&](double q) {
        return absErrors.empty() ? 0.0 : absErrors[size_t(q * double(absErrors.size() - 1))];
    };
    std::printf("  |error| at the 50th / 99th / 99.9th percentile: %.2f / %.2f / %.2f ms\n", percentile(0.5),
                percentile(0.99), percentile(0.999));
    std::printf("  device blocks handed late (more than 1.5 blocks after the previous): %ld\n", lateBlocks);
    std::printf("  reads going backwards while playing: %ld (goal: 0)\n", backwards);
    std::printf("  clock advanced %d ms in %.1f ms of wall time; the device took %.1f ms of samples\n",
                t1 - t0, wall, deviceMs);
}

void seekLatency(FSOUND_STREAM* s, int seeks) {
    std::mt19937 random(7);
    const int length = FSOUND_Stream_GetLengthMs(s);
    FSOUND_Stream_Play(0, s);
    std::vector<double> callUs, heardMs;
    int reportedExactly = 0;
    for (int i = 0; i < seeks; ++i) {
        const int target = int(random() % unsigned(length - 2000));
        const auto t = Clock::now();
        FSOUND_Stream_SetTime(s, target);
        const int read = FSOUND_Stream_GetTime(s);
        callUs.push_back(msSince(t) * 1000);
        reportedExactly += read == target;
        // Wait for the device to be handed samples from the new position.
        for (;;) {
            const auto p = sound::probe::snapshot();
            const auto& b = p.channels[0];
            const double blockMs = b.streamRate ? b.startFrame * 1000.0 / b.streamRate : -1;
            if (b.stream == s &&
                b.wallNs >=
                    std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() &&
                std::fabs(blockMs - target) < 100) {
                heardMs.push_back(msSince(t));
                break;
            }
            if (msSince(t) > 1000) {
                heardMs.push_back(1000);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0 : sum / double(v.size());
    };
    std::printf("seek (%d seeks while playing):\n", seeks);
    std::printf("  next read reports the new time: %d of %d\n", reportedExactly, seeks);
    std::printf("  SetTime + GetTime: mean %.1f us, worst %.1f us\n", mean(callUs),
                *std::max_element(callUs.begin(), callUs.end()));
    std::printf("  until the device is handed the new position: mean %.1f ms, worst %.1f ms\n", mean(heardMs),
                *std::max_element(heardMs.begin(), heardMs.end()));
}

} // namespace

int main() {
    soundtest::TempDir dir;
    const std::string path = dir.write("bench.ogg", soundtest::oggBytes(30.0, 2, 44100, 330, 0.4f));
    FSOUND_SetBufferSize(50);
    if (!FSOUND_Init(44100, 2, 0)) {
        std::fprintf(stderr, "FSOUND_Init failed\n");
        return 1;
    }
    const auto probe = sound::probe::snapshot();
    std::printf("audio device: %s\n", probe.deviceOpen ? "open" : "none (wall clock only)");
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(path.c_str(), 0x20000, 0);
    if (!s)
        return 1;
    clockAgainstDevice(s, 5.0);
    seekLatency(s, 100);
    FSOUND_Close();
    return 0;
}
