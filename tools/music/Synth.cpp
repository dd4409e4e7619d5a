#include "tools/music/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace music {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kTableSize = 4096;
using Table = std::array<float, kTableSize + 1>; // one guard entry for interpolation

// A band-limited wave made of the harmonics given (amplitude per harmonic, 1-based).
Table makeTable(const std::vector<double>& harmonics) {
    // Sums sin((h+1)x) weighted by each amplitude over one period, then divides by the largest
    // absolute value, so the table's extreme has magnitude exactly 1.
    Table t{};
    double peak = 0;
    // Index kTableSize gives x = 2π, the same value as index 0, which lets read interpolate past
    // the last step.
    for (size_t i = 0; i <= kTableSize; ++i) {
        double x = 2 * kPi * double(i) / kTableSize, v = 0;
        for (size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * std::sin(double(h + 1) * x);
        t[i] = float(v);
        peak = std::max(peak, std::fabs(v));
    }
    for (auto& v : t)
        v = float(v / peak);
    return t;
}

const Table& sineTable() {
    static const Table t = makeTable({1.0, 0.12});
    return t;
}
const Table& sawTable() {
    static const Table t = makeTable({1, 1 / 2.0, 1 / 3.0, 1 / 4.0, 1 / 5.0, 1 / 6.0, 1 / 7.0});
    return t;
}
const Table& squareTable() {
    static const Table t = makeTable({1, 0, 1 / 3.0, 0, 1 / 5.0, 0, 1 / 7.0});
    return t;
}
const Table& triangleTable() {
    static const Table t = makeTable({1, 0, -1 / 9.0, 0, 1 / 25.0});
    return t;
}

// A small deterministic noise source.
struct Noise {
    uint32_t state = 0x1234567u;
    float next() {
        // Each step multiplies and adds modulo 2^32; reading the state as signed and dividing by
        // 2^31 gives a value in [-1, 1).
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state)) / 2147483648.0f;
    }
};

class Mix {
  public:
    explicit Mix(size_t frames) : mFrames(frames), mData(frames * 2, 0.0f) {}
    size_t frames() const { return mFrames; }
    std::vector<float>& data() { return mData; }

    // A pitched note with a linear attack and an exponential decay.
    void note(size_t start, double seconds, double hz, const Table& wave, double amp, double attack,
              double decay, double pan, double detune = 0) {
        // Sounds are clipped at the buffer end: a start at or past mFrames gives n = 0.
        const size_t n = std::min(size_t(seconds * kSampleRate), mFrames - std::min(start, mFrames));
        // Equal-power panning: pan 0 is all left, 1 all right, and 0.5 gives each side amp times
        // 0.707.
        const double left = amp * std::cos(pan * kPi / 2), right = amp * std::sin(pan * kPi / 2);
        double phaseL = 0, phaseR = 0;
        const double stepL = hz * (1 - detune) / kSampleRate, stepR = hz * (1 + detune) / kSampleRate;
        const double release = 0.01 * kSampleRate;
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / kSampleRate;
            double env =
                std::min(1.0, t / attack) * std::exp(-t / decay) * std::min(1.0, double(n - i) / release);
            add(start + i, left * env * read(wave, phaseL), right * env * read(wave, phaseR));
            // Adding the step and removing the whole part keeps the phase in [0, 1): 0.99 plus
            // 0.02 becomes 0.01.
            phaseL += stepL - std::floor(phaseL + stepL);
            phaseR += stepR - std::floor(phaseR + stepR);
        }
    }

    // A kick: a sine whose pitch falls fast, with a short noise click on its onset.
    void kick(size_t start, double amp, double fromHz, double toHz, Noise& noise) {
        const size_t n = std::min(size_t(0.35 * kSampleRate), mFrames - std::min(start, mFrames));
        double phase = 0;
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / kSampleRate;
            // Pitch slides from fromHz to toHz with a 30 ms time constant, while the body decays
            // over 160 ms and the click over 2 ms.
            double hz = toHz + (fromHz - toHz) * std::exp(-t / 0.03);
            double v = std::sin(2 * kPi * phase) * std::exp(-t / 0.16);
            v += 0.5 * noise.next() * std::exp(-t / 0.002);
            add(start + i, amp * v, amp * v);
            phase += hz / kSampleRate;
        }
    }

    // A wood-block click: a high, fast-decaying tone over a burst of noise.
    void click(size_t start, double amp, double hz, Noise& noise) {
        const size_t n = std::min(size_t(0.08 * kSampleRate), mFrames - std::min(start, mFrames));
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / kSampleRate;
            double v =
                std::sin(2 * kPi * hz * t) * std::exp(-t / 0.018) + 0.6 * noise.next() * std::exp(-t / 0.003);
            add(start + i, amp * v, amp * v);
        }
    }

    // A hi-hat: differentiated noise with a short decay.
    void hat(size_t start, double amp, double pan, Noise& noise) {
        const size_t n = std::min(size_t(0.06 * kSampleRate), mFrames - std::min(start, mFrames));
        float prev = 0;
        for (size_t i = 0; i < n; ++i) {
            float w = noise.next();
            double v = (w - prev) * std::exp(-double(i) / kSampleRate / 0.012);
            prev = w;
            // Unlike note, hats pan linearly: pan 0.3 sends 0.7 of the level left and 0.3 right.
            add(start + i, amp * v * (1 - pan), amp * v * pan);
        }
    }

  private:
    static double read(const Table& t, double phase) {
        // Phase 0.5 gives x = 2048, exactly entry 2048, and values between entries are
        // interpolated linearly. i + 1 reaches at most the guard entry.
        double x = phase * kTableSize;
        size_t i = size_t(x);
        double f = x - double(i);
        return t[i] + (t[i + 1] - t[i]) * f;
    }
    void add(size_t frame, double l, double r) {
        mData[frame * 2] += float(l);
        mData[frame * 2 + 1] += float(r);
    }

    size_t mFrames;
    std::vector<float> mData;
};

double semitones(double hz, int n) {
    // Equal temperament: n = 12 doubles the frequency, and 110 Hz with n = 3 gives about 130.81
    // Hz.
    return hz * std::pow(2.0, n / 12.0);
}

} // namespace

const TrackStyle& trackStyle(const std::string& name) {
    static const std::vector<TrackStyle> styles = {
        // A minor, 120 beats a minute, Am F C G
        {"start", 75.0, 120.0, 110.0, {0, 8, 3, 10}, true, 0},
        // D major, 90 beats a minute, D Bm G A
        {"sag", 90.0, 90.0, 146.83, {0, 9, 5, 7}, false, 1},
    };
    for (auto& s : styles)
        if (s.name == name)
            return s;
    throw std::runtime_error("No stand-in music named \"" + name + "\"");
}

size_t beatFrame(const TrackStyle& style, size_t beat) {
    // Rounded to the nearest frame: at 120 bpm beat 1 starts at frame 22050, at 90 bpm at 29400.
    return size_t(std::llround(double(beat) * 60.0 / style.bpm * kSampleRate));
}

std::vector<float> renderTrack(const TrackStyle& style) {
    Mix mix(size_t(style.seconds * kSampleRate));
    Noise noise;
    const double beat = 60.0 / style.bpm;
    // Only whole beats are played: 75 s at 120 bpm gives 150 beats, and 90 s at 90 bpm gives 135.
    const size_t beats = size_t(style.seconds / beat);
    const std::array<int, 3> triad = {0, style.minor ? 3 : 4, 7};

    for (size_t b = 0; b < beats; ++b) {
        const size_t at = beatFrame(style, b);
        // Four beats make a bar, and the progression repeats bar by bar: with four chords, bar 4
        // (0-based) uses the first chord again.
        const size_t bar = b / 4, inBar = b % 4;
        const int chord = style.progression[bar % style.progression.size()];
        const double root = semitones(style.rootHz, chord);

        if (style.timbre == 0) {
            mix.kick(at, inBar == 0 ? 0.95 : 0.8, 130, 45, noise);
            // Hats fall halfway between beats, 11025 frames after the beat at 120 bpm, alternating
            // left and right.
            mix.hat(at + beatFrame(style, 1) / 2, 0.25, b % 2 ? 0.3 : 0.7, noise);
            mix.note(at, beat * 0.95, root / 2, triangleTable(), 0.35, 0.005, 0.4, 0.5);
            for (int e = 0; e < 2; ++e) { // arpeggio in eighth notes, two octaves up
                // The index walks the triad two steps per beat: beat 0 plays tones 0 and 1, beat 1
                // plays 2 and 0, and beat 2 plays 1 and 2.
                int tone = triad[(b * 2 + size_t(e)) % 3] + (e ? 12 : 0);
                mix.note(at + size_t(e * beat / 2 * kSampleRate), beat * 0.6, semitones(root * 2, tone),
                         sineTable(), 0.16, 0.003, 0.18, e ? 0.25 : 0.75);
            }
        } else {
            // The first beat of a bar gets a louder, higher click; the kick lands only on the
            // first and third beats.
            mix.click(at, inBar == 0 ? 0.7 : 0.55, inBar == 0 ? 1600 : 1150, noise);
            if (inBar == 0 || inBar == 2)
                mix.kick(at, 0.6, 90, 50, noise);
            mix.note(at, beat * 0.5, root / 2, squareTable(), 0.22, 0.004, 0.25, 0.5);
            if (inBar == 0)
                for (int tone : triad) // a slow pad over the whole bar
                    mix.note(at, beat * 4, semitones(root, tone), sawTable(), 0.09, beat * 1.2, beat * 3, 0.5,
                             0.003);
            mix.note(at + size_t(beat / 2 * kSampleRate), beat * 0.3, semitones(root * 2, triad[b % 3]),
                     sawTable(), 0.08, 0.002, 0.08, b % 2 ? 0.2 : 0.8);
        }
    }

    auto& data = mix.data();
    const size_t fade = size_t(2.0 * kSampleRate);
    // The last two seconds fade linearly, from gain 1 down to 1/88200 on the final frame. A track
    // shorter than two seconds starts its fade below 1.
    for (size_t f = mix.frames() - std::min(fade, mix.frames()); f < mix.frames(); ++f) {
        float g = float(mix.frames() - f) / float(fade);
        data[f * 2] *= g;
        data[f * 2 + 1] *= g;
    }
    float peak = 0;
    for (float v : data)
        peak = std::max(peak, std::fabs(v));
    // A silent mix stays silent instead of being divided by zero.
    if (peak > 0)
        for (float& v : data)
            v *= 0.8f / peak;
    return data;
}

} // namespace music
