#include "sound/fsound.h"

#include "kit/audio/VorbisDecoder.h"
#include "kit/log/Log.h"
#include "sound/Probe.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A stream's clock (guarded by the engine's mutex) and its decoding state (touched only by the
// audio device thread once the stream is open).
struct FSOUND_STREAM {
    std::string name;
    std::unique_ptr<kit::audio::VorbisDecoder> decoder;
    int rate = 0;
    int64_t frames = 0;
    int64_t lengthNs = 0;

    // Clock: the position was posNs at anchorNs; it runs from there while `running`.
    int64_t posNs = 0;
    int64_t anchorNs = 0;
    bool running = false;
    int channel = -1;
    bool resync = true;       // the device thread must realign its read position to the clock
    std::string pendingError; // a decoding failure seen by the device thread, logged by the caller's thread

    // Device thread only.
    double readFrame = 0;
    double drift = 0;         // how far readFrame runs ahead of the clock, smoothed (frames)
    std::vector<float> fifo;  // decoded stereo frames from fifoStart on
    std::vector<float> chunk; // one read from the decoder
    int64_t fifoStart = 0;
    bool atEnd = false;
    bool failed = false;
};

namespace {

constexpr float kVersion = 3.6f;
constexpr int kMaxChannels = 32;
// The device is realigned to the clock at once beyond this distance, and nudged (at most 2%
// faster or slower) beyond the dead band.
constexpr double kJumpSeconds = 0.004;
constexpr double kDeadBandSeconds = 0.001;
constexpr double kMaxSlew = 0.05;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Channel {
    FSOUND_STREAM* stream = nullptr;
    bool paused = false;
};

struct Engine {
    std::mutex mutex;
    // Settings for the next start.
    int bufferMs = 50;
    int mixer = 0, driver = -1, output = 0;

    bool running = false;
    int mixRate = 44100;
    std::vector<Channel> channels;
    bool sdlAudio = false;
    SDL_AudioDeviceID device = 0;
    int blockFrames = 0;
    std::vector<std::unique_ptr<FSOUND_STREAM>> streams; // never closed; freed at exit
    sound::probe::State probe;

    ~Engine() { closeDevice(); }

    void closeDevice() {
        // Not under the mutex: closing waits for the device thread, which takes it.
        if (device)
            SDL_CloseAudioDevice(device);
        if (sdlAudio)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device = 0;
        sdlAudio = false;
    }
};

Engine& engine() {
    static Engine e;
    return e;
}

// --- clock (engine mutex held) ---

int64_t positionNs(const FSOUND_STREAM& s, int64_t now) {
    if (!s.running)
        return s.posNs;
    return std::min(s.posNs + std::max<int64_t>(now - s.anchorNs, 0), s.lengthNs);
}

void setRunning(FSOUND_STREAM& s, bool running, int64_t now) {
    if (s.running == running)
        return;
    s.posNs = positionNs(s, now);
    s.anchorNs = now;
    s.running = running;
    s.resync = true;
}

void detach(Engine& e, FSOUND_STREAM& s, int64_t now) {
    if (s.channel >= 0 && size_t(s.channel) < e.channels.size() && e.channels[size_t(s.channel)].stream == &s)
        e.channels[size_t(s.channel)].stream = nullptr;
    s.channel = -1;
    setRunning(s, false, now);
}

void reportPendingError(FSOUND_STREAM& s) {
    if (!s.pendingError.empty()) {
        KIT_LOG_E(s.pendingError);
        s.pendingError.clear();
    }
}

// --- device thread ---

// Makes the decoded frames [first, last] available in the stream's fifo, as far as the file
// reaches.
void ensureDecoded(FSOUND_STREAM& s, int64_t first, int64_t last) {
    const int64_t have = s.fifoStart + int64_t(s.fifo.size() / 2);
    if (first < s.fifoStart || first > have + s.rate) {
        s.decoder->seek(first);
        s.fifo.clear();
        s.fifoStart = first;
        s.atEnd = false;
    } else if (first - s.fifoStart > 16384) {
        // Drop what has been played; a target up to a second past the decoded end is reached by
        // decoding on rather than seeking.
        const int64_t drop = std::min(first, have) - s.fifoStart;
        s.fifo.erase(s.fifo.begin(), s.fifo.begin() + drop * 2);
        s.fifoStart += drop;
    }
    // On the heap: the device thread's stack is small and the decoder needs its share of it.
    const size_t channels = s.decoder->numChannels();
    const size_t chunkFrames = 1024;
    s.chunk.resize(chunkFrames * channels);
    const float* chunk = s.chunk.data();
    while (!s.atEnd && s.fifoStart + int64_t(s.fifo.size() / 2) <= last) {
        size_t got = s.decoder->read(s.chunk.data(), chunkFrames);
        if (got == 0)
            s.atEnd = true;
        for (size_t f = 0; f < got; ++f) {
            float l = chunk[f * channels];
            float r = channels > 1 ? chunk[f * channels + 1] : l;
            s.fifo.push_back(l);
            s.fifo.push_back(r);
        }
    }
}

// Adds `frames` device frames of the stream to `out` (interleaved stereo), starting at the
// clock's position `target` (stream frames); returns what was handed. A decoding failure silences
// the stream from then on and is described in `error`.
sound::probe::Block render(FSOUND_STREAM& s, double target, bool resync, int mixRate, float* out, int frames,
                           int64_t wallNs, std::string& error) {
    const double ratio = double(s.rate) / mixRate;
    if (resync || std::fabs(s.readFrame - target) > kJumpSeconds * s.rate) {
        s.readFrame = target;
        s.drift = 0;
    }
    // Smoothed, so that a device calling back unevenly does not make the pitch waver.
    s.drift += 0.25 * ((s.readFrame - target) - s.drift);
    double slew = 0;
    if (std::fabs(s.drift) > kDeadBandSeconds * s.rate)
        slew = std::clamp(-0.5 * s.drift / (frames * ratio), -kMaxSlew, kMaxSlew);
    const double step = ratio * (1 + slew);
    const double start = s.readFrame;
    s.readFrame = std::min(start + frames * step, double(s.frames));

    if (!s.failed && start < double(s.frames)) {
        try {
            const int64_t first = int64_t(start);
            const int64_t last = std::min<int64_t>(int64_t(start + frames * step) + 1, s.frames - 1);
            ensureDecoded(s, first, last);
            const int64_t have = s.fifoStart + int64_t(s.fifo.size() / 2);
            for (int j = 0; j < frames; ++j) {
                const double p = start + j * step;
                const int64_t i = int64_t(p);
                if (i >= have)
                    break;
                const float f = float(p - double(i));
                const float* a = &s.fifo[size_t(i - s.fifoStart) * 2];
                const float* b = i + 1 < have ? a + 2 : a;
                out[j * 2] += a[0] + (b[0] - a[0]) * f;
                out[j * 2 + 1] += a[1] + (b[1] - a[1]) * f;
            }
        } catch (const std::exception& e) {
            s.failed = true;
            error = e.what();
        }
    }
    return {&s, wallNs, start, step, frames, s.rate};
}

void audioCallback(void* user, Uint8* bytes, int length) {
    Engine& e = *static_cast<Engine*>(user);
    float* out = reinterpret_cast<float*>(bytes);
    const int frames = length / int(2 * sizeof(float));
    std::fill(out, out + frames * 2, 0.0f);

    struct Job {
        FSOUND_STREAM* stream;
        double target;
        bool resync;
    };
    Job jobs[kMaxChannels];
    size_t jobCount = 0;
    const int64_t wall = nowNs();
    int mixRate;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        mixRate = e.mixRate;
        for (auto& c : e.channels) {
            FSOUND_STREAM* s = c.stream;
            if (!s || !s->running || jobCount == kMaxChannels)
                continue;
            jobs[jobCount++] = {s, double(positionNs(*s, wall)) * s->rate / 1e9, s->resync};
            s->resync = false;
        }
    }

    sound::probe::Block blocks[kMaxChannels];
    std::string errors[kMaxChannels];
    for (size_t j = 0; j < jobCount; ++j) {
        blocks[j] =
            render(*jobs[j].stream, jobs[j].target, jobs[j].resync, mixRate, out, frames, wall, errors[j]);
    }
    float peak = 0;
    for (int i = 0; i < frames * 2; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
        peak = std::max(peak, std::fabs(out[i]));
    }

    std::lock_guard<std::mutex> lock(e.mutex);
    e.probe.callbacks++;
    e.probe.peak = peak;
    std::fill(e.probe.channels.begin(), e.probe.channels.end(), sound::probe::Block{});
    for (size_t j = 0; j < jobCount; ++j) {
        FSOUND_STREAM* s = jobs[j].stream;
        if (s->channel >= 0 && size_t(s->channel) < e.probe.channels.size())
            e.probe.channels[size_t(s->channel)] = blocks[j];
        if (!errors[j].empty())
            s->pendingError = std::move(errors[j]);
    }
}

// Opens the audio device; false leaves the library silent on the wall clock.
bool openDevice(Engine& e, int mixRate, int bufferMs) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        KIT_LOG_W("No audio output (" << SDL_GetError() << "); the music clock runs silently");
        return false;
    }
    e.sdlAudio = true;
    // About a quarter of the requested latency per block, as a power of two.
    const double wanted = std::max(1, bufferMs) * mixRate / 4000.0;
    int block = 256;
    while (block < 4096 && block * 1.5 < wanted)
        block *= 2;

    SDL_AudioSpec want{}, have{};
    want.freq = mixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(block);
    want.callback = audioCallback;
    want.userdata = &e;
    e.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!e.device) {
        KIT_LOG_W("No audio device (" << SDL_GetError() << "); the music clock runs silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        e.sdlAudio = false;
        return false;
    }
    e.blockFrames = have.samples;
    return true;
}

} // namespace

float FSOUND_GetVersion() {
    return kVersion;
}

namespace {
bool setBeforeInit(int& setting, int value) {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (e.running)
        return false;
    setting = value;
    return true;
}
} // namespace

bool FSOUND_SetMixer(int mixer) {
    return setBeforeInit(engine().mixer, mixer);
}
bool FSOUND_SetDriver(int driver) {
    return setBeforeInit(engine().driver, driver);
}
bool FSOUND_SetOutput(int output) {
    return setBeforeInit(engine().output, output);
}
bool FSOUND_SetBufferSize(int ms) {
    return ms > 0 && setBeforeInit(engine().bufferMs, ms);
}

bool FSOUND_Init(int mixRate, int maxChannels, unsigned int /*flags*/) {
    Engine& e = engine();
    if (mixRate < 8000 || mixRate > 192000 || maxChannels < 1 || maxChannels > kMaxChannels) {
        KIT_LOG_E("FSOUND_Init: unsupported mixing rate " << mixRate << " Hz or channel count "
                                                          << maxChannels);
        return false;
    }
    bool wasRunning;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        wasRunning = e.running;
    }
    if (wasRunning) // starting again starts over, as after a close
        FSOUND_Close();
    int bufferMs;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.mixRate = mixRate;
        e.channels.assign(size_t(maxChannels), Channel{});
        e.probe = sound::probe::State{};
        e.probe.mixRate = mixRate;
        e.probe.channels.assign(size_t(maxChannels), sound::probe::Block{});
        bufferMs = e.bufferMs;
    }
    // The device thread starts taking the mutex once the device is unpaused.
    const bool open = openDevice(e, mixRate, bufferMs);
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.running = true;
        e.probe.deviceOpen = open;
        e.probe.blockFrames = e.blockFrames;
    }
    if (open)
        SDL_PauseAudioDevice(e.device, 0);
    return true;
}

void FSOUND_Close() {
    Engine& e = engine();
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        const int64_t now = nowNs();
        for (auto& s : e.streams)
            detach(e, *s, now);
        e.running = false;
        e.probe.deviceOpen = false;
    }
    e.closeDevice();
}

FSOUND_STREAM* FSOUND_Stream_OpenFile(const char* name, unsigned int /*mode*/, int /*length*/) {
    Engine& e = engine();
    if (!name)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (!e.running) {
            KIT_LOG_W("Cannot open stream \"" << name << "\": the sound library is not running");
            return nullptr;
        }
    }
    auto s = std::make_unique<FSOUND_STREAM>();
    try {
        s->decoder = std::make_unique<kit::audio::VorbisDecoder>(name);
    } catch (const kit::audio::AudioFileExc& ex) {
        KIT_LOG_W(ex.what());
        return nullptr;
    }
    s->name = name;
    s->rate = int(s->decoder->sampleRate());
    s->frames = s->decoder->numFrames();
    s->lengthNs = int64_t(std::llround(double(s->frames) * 1e9 / s->rate));
    std::lock_guard<std::mutex> lock(e.mutex);
    e.streams.push_back(std::move(s));
    return e.streams.back().get();
}

int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream) {
    Engine& e = engine();
    if (!stream)
        return -1;
    std::lock_guard<std::mutex> lock(e.mutex);
    reportPendingError(*stream);
    if (!e.running || channel < 0 || size_t(channel) >= e.channels.size())
        return -1;
    const int64_t now = nowNs();
    Channel& c = e.channels[size_t(channel)];
    if (c.stream && c.stream != stream)
        detach(e, *c.stream, now);
    detach(e, *stream, now);
    if (stream->posNs >= stream->lengthNs)
        stream->posNs = 0;
    c.stream = stream;
    c.paused = false;
    stream->channel = channel;
    setRunning(*stream, true, now);
    return channel;
}

bool FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
    Engine& e = engine();
    if (!stream)
        return false;
    std::lock_guard<std::mutex> lock(e.mutex);
    reportPendingError(*stream);
    detach(e, *stream, nowNs());
    stream->posNs = 0;
    return true;
}

bool FSOUND_SetPaused(int channel, bool paused) {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (!e.running || channel < 0 || size_t(channel) >= e.channels.size())
        return false;
    Channel& c = e.channels[size_t(channel)];
    c.paused = paused;
    if (c.stream)
        setRunning(*c.stream, !paused, nowNs());
    return true;
}

int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) {
    if (!stream)
        return 0;
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    reportPendingError(*stream);
    return int(positionNs(*stream, nowNs()) / 1000000);
}

int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream) {
    if (!stream)
        return 0;
    return int(stream->lengthNs / 1000000);
}

bool FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms) {
    if (!stream)
        return false;
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    reportPendingError(*stream);
    const int64_t ns = int64_t(ms) * 1000000;
    if (ms < 0 || ns > stream->lengthNs)
        return false;
    stream->posNs = ns;
    stream->anchorNs = nowNs();
    stream->resync = true;
    return true;
}

namespace sound::probe {

State snapshot() {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    return e.probe;
}

int64_t wallNowNs() {
    return nowNs();
}

} // namespace sound::probe
