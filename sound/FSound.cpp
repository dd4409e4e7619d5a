#include "sound/fsound.h"

#include "kit/audio/Playable.h"
#include "kit/audio/VorbisDecoder.h"
#include "kit/log/Log.h"
#include "sound/AlsaErrors.h"
#include "sound/Probe.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stream's clock (guarded by the engine's mutex) and its decoding state (touched by the audio
// device thread once the stream is open, and by the stream's checker, under the engine mutex,
// between two device blocks).
//
// A stream opens on the file's headers, its first audio and the length its last page states; a
// thread of its own then checks the whole file (kit::audio::Opening::Checked) and publishes the
// length it found, with the checked decoder, which the device plays from then on. Until
// then the stated length is reported (0 when the file states none it can hold) and the position
// stays short of it, so that a false statement neither ends the track early nor lets a seek go
// past what is known.
struct FSOUND_STREAM {
    std::string name;
    std::unique_ptr<kit::audio::VorbisDecoder> decoder;
    int rate = 0;
    size_t channels = 0;
    int64_t frames = 0;   // the length
    int64_t limit = 0;    // where the device stops handing frames: the length once checked
    bool checked = false; // the length is the frames the file decodes to
    bool checkFailed = false;
    bool rendering = false; // the device thread is rendering it outside the engine mutex
    std::atomic<bool> stopChecking{false};
    std::thread checker;

    int channel = -1;
    bool running = false; // on a channel that is not paused
    // Stopped or paused: the position. Running: the frame the device starts from while `restart`
    // is set, or, without a device, the position at anchorNs.
    int64_t frame = 0;
    bool restart = true;
    int64_t anchorNs = 0;
    // The last block the device was handed from this stream, and when it asked for it.
    int64_t blockStart = 0;
    int blockFrames = 0;
    int64_t blockNs = 0;
    std::string pendingError; // a decoding failure seen by the device thread, logged by the caller's thread

    // The device thread's, and the checker's under the engine mutex while the device thread does
    // not render the stream.
    int64_t decodedNext = 0; // the frame the decoder reads next
    std::vector<float> chunk;
    bool failed = false;

    FSOUND_STREAM() = default;
    FSOUND_STREAM(const FSOUND_STREAM&) = delete;
    FSOUND_STREAM& operator=(const FSOUND_STREAM&) = delete;
    ~FSOUND_STREAM() { stopChecker(); }
    // Not under the engine mutex, which the checker takes to publish.
    void stopChecker() {
        stopChecking = true;
        if (checker.joinable())
            checker.join();
    }
};

namespace {

constexpr float kVersion = 3.6f;
constexpr int kMaxChannels = 32;
// The rates the device is opened at: a mixing rate, or a stream's own.
constexpr int kMinRate = int(kit::audio::kMinSampleRate);
constexpr int kMaxRate = int(kit::audio::kMaxSampleRate);

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// value * num / den rounded down, for value >= 0, num >= 0 and den > 0, held at INT64_MAX.
int64_t scaled(int64_t value, int64_t num, int64_t den) {
    const __int128 exact = __int128(value) * num / den;
    return exact > INT64_MAX ? INT64_MAX : int64_t(exact);
}

int64_t framesIn(int64_t ns, int rate) {
    return scaled(std::max<int64_t>(ns, 0), rate, 1000000000);
}

// Whole milliseconds from the start to a frame; a time beyond what an int holds reads as its
// largest value.
int msOf(int64_t frame, int rate) {
    return int(std::min<int64_t>(scaled(std::max<int64_t>(frame, 0), 1000, rate), INT_MAX));
}

// The first frame whose time in whole milliseconds is `ms`.
int64_t frameOf(int ms, int rate) {
    return (int64_t(ms) * rate + 999) / 1000;
}

// A frame's time as "12.3 s".
std::string secondsText(int64_t frame, int rate) {
    const int tenths = int(std::min<int64_t>(scaled(std::max<int64_t>(frame, 0), 10, rate), INT_MAX));
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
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
    std::vector<Channel> channels;
    bool sdlAudio = false;
    // Changed only by the caller's thread, with the device closed.
    SDL_AudioDeviceID device = 0;
    int deviceRate = 0;
    std::atomic<bool> checksHeld{false};
    std::vector<std::unique_ptr<FSOUND_STREAM>> streams; // open until closed; freed at exit
    sound::probe::State probe;
    bool tapping = false;
    size_t tapRoom = 0;
    sound::probe::Tap tap;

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

// Keeps the device thread out of its callback, so that a request takes effect between two
// device blocks. Taken before the engine mutex.
class DeviceLock {
  public:
    explicit DeviceLock(const Engine& e) : mDevice(e.device) {
        if (mDevice)
            SDL_LockAudioDevice(mDevice);
    }
    ~DeviceLock() {
        if (mDevice)
            SDL_UnlockAudioDevice(mDevice);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    SDL_AudioDeviceID mDevice;
};

// --- clock (engine mutex held) ---

// The frame after the last one the device was handed: where it goes on from.
int64_t handedEnd(const FSOUND_STREAM& s) {
    return s.restart ? s.frame : s.blockStart + s.blockFrames;
}

// The frame being heard now. The device still holds the block it was handed last; it plays it
// from when it asked for it at its own rate, so the position is the block's start plus the time
// since, and stops at the block's end should the device stall.
int64_t positionFrame(const Engine& e, const FSOUND_STREAM& s, int64_t now) {
    if (!s.running)
        return s.frame;
    if (!e.device)
        return s.frame +
               std::min(framesIn(now - s.anchorNs, s.rate), std::max<int64_t>(s.limit - s.frame, 0));
    if (s.restart)
        return s.frame;
    return s.blockStart + std::min<int64_t>(framesIn(now - s.blockNs, e.deviceRate), s.blockFrames);
}

// The stream stops where the device will have played to: what was handed is heard, and a later
// start goes on from there.
void hold(Engine& e, FSOUND_STREAM& s, int64_t now) {
    if (!s.running)
        return;
    s.frame = e.device ? handedEnd(s) : positionFrame(e, s, now);
    s.running = false;
}

void run(FSOUND_STREAM& s, int64_t now) {
    s.running = true;
    s.restart = true;
    s.anchorNs = now;
}

void detach(Engine& e, FSOUND_STREAM& s, int64_t now) {
    if (s.channel >= 0 && size_t(s.channel) < e.channels.size() && e.channels[size_t(s.channel)].stream == &s)
        e.channels[size_t(s.channel)].stream = nullptr;
    s.channel = -1;
    hold(e, s, now);
}

// Before the device changes: every running stream starts again from where it got to.
void rebase(Engine& e, int64_t now) {
    for (auto& s : e.streams) {
        if (!s->running)
            continue;
        s->frame = e.device ? handedEnd(*s) : positionFrame(e, *s, now);
        run(*s, now);
    }
}

void reportPendingError(FSOUND_STREAM& s) {
    if (!s.pendingError.empty()) {
        KIT_LOG_E(s.pendingError);
        s.pendingError.clear();
    }
}

// --- the checker ---

// Checks the whole file of a stream and publishes what it found. A file that fails the check
// ends where the stream got to, said once.
void checkStream(Engine& e, FSOUND_STREAM& s) {
    while (e.checksHeld && !s.stopChecking)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::unique_ptr<kit::audio::VorbisDecoder> checked;
    std::string error;
    try {
        checked = std::make_unique<kit::audio::VorbisDecoder>(s.name, kit::audio::Opening::Checked,
                                                              &s.stopChecking);
        if (checked->sampleRate() != size_t(s.rate) || checked->numChannels() != s.channels)
            throw kit::audio::AudioFileExc(s.name, "it changed since it was opened");
    } catch (const kit::audio::AudioFileExc& ex) {
        if (s.stopChecking)
            return;
        error = ex.what();
    }
    // The decoders change hands between two device blocks.
    std::unique_lock<std::mutex> lock(e.mutex);
    while (s.rendering) {
        lock.unlock();
        if (s.stopChecking)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        lock.lock();
    }
    if (checked) {
        s.frames = checked->numFrames();
        s.decoder.swap(checked); // the headers' decoder goes here, its file closed at once
        s.decodedNext = -1;
        checked.reset();
    } else {
        // At least a millisecond, so that the show's clock reaches the end.
        s.frames = std::max<int64_t>(positionFrame(e, s, nowNs()), (s.rate + 999) / 1000);
        s.pendingError = error + "; the track ends at " + secondsText(s.frames, s.rate);
        s.checkFailed = true;
    }
    s.limit = s.frames;
    s.checked = true;
}

// --- device thread ---

// Adds the stream's frames [start, start + frames) to `out` (interleaved stereo). A decoding
// failure silences the stream from then on and is described in `error`; frames the file does not
// hold stay silent.
void render(FSOUND_STREAM& s, int64_t start, int frames, float* out, std::string& error) {
    if (s.failed || frames <= 0)
        return;
    try {
        if (s.decodedNext != start) {
            s.decoder->seek(start);
            s.decodedNext = start;
        }
        // On the heap: the device thread's stack is small and the decoder needs its share of it.
        const size_t channels = s.decoder->numChannels();
        s.chunk.resize(size_t(frames) * channels);
        const size_t got = s.decoder->read(s.chunk.data(), size_t(frames));
        s.decodedNext += int64_t(got);
        const float* in = s.chunk.data();
        for (size_t f = 0; f < got; ++f, in += channels) {
            out[f * 2] += in[0];
            out[f * 2 + 1] += channels > 1 ? in[1] : in[0];
        }
    } catch (const kit::audio::AudioFileExc& ex) {
        s.failed = true;
        error = "music \"" + s.name + "\" stopped playing at " + secondsText(start, s.rate) + ": " +
                ex.reason() + "; the rest of the track is silent";
    } catch (const std::exception& ex) {
        s.failed = true;
        error =
            "music \"" + s.name + "\" stopped playing at " + secondsText(start, s.rate) + ": " + ex.what();
    }
}

void recordTap(Engine& e, const float* out, int frames, int64_t wallNs) {
    const size_t n = std::min(size_t(frames), e.tapRoom);
    if (n == 0)
        return;
    e.tap.blocks.push_back({wallNs, uint64_t(e.tap.samples.size() / 2), int(n)});
    e.tap.samples.insert(e.tap.samples.end(), out, out + n * 2);
    e.tapRoom -= n;
}

void audioCallback(void* user, Uint8* bytes, int length) {
    Engine& e = *static_cast<Engine*>(user);
    float* out = reinterpret_cast<float*>(bytes);
    const int frames = length / int(2 * sizeof(float));
    std::fill(out, out + frames * 2, 0.0f);

    struct Job {
        FSOUND_STREAM* stream;
        int64_t start;
        int frames;
    };
    Job jobs[kMaxChannels];
    size_t jobCount = 0;
    const int64_t wall = nowNs();
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        for (auto& c : e.channels) {
            FSOUND_STREAM* s = c.stream;
            if (!s || !s->running || jobCount == kMaxChannels)
                continue;
            const int64_t start = handedEnd(*s);
            s->rendering = true;
            jobs[jobCount++] = {s, start, int(std::clamp<int64_t>(s->limit - start, 0, frames))};
        }
    }

    std::string errors[kMaxChannels];
    for (size_t j = 0; j < jobCount; ++j)
        render(*jobs[j].stream, jobs[j].start, jobs[j].frames, out, errors[j]);
    float peak = 0;
    for (int i = 0; i < frames * 2; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
        peak = std::max(peak, std::fabs(out[i]));
    }

    std::lock_guard<std::mutex> lock(e.mutex);
    for (size_t j = 0; j < jobCount; ++j) {
        FSOUND_STREAM& s = *jobs[j].stream;
        s.rendering = false;
        s.blockStart = jobs[j].start;
        s.blockFrames = jobs[j].frames;
        s.blockNs = wall;
        s.restart = false;
        if (!errors[j].empty())
            s.pendingError = std::move(errors[j]);
    }
    e.probe.callbacks++;
    e.probe.peak = peak;
    if (e.tapping)
        recordTap(e, out, frames, wall);
}

// Opens the audio device at `rate`; SDL converts to what the hardware plays when that differs.
// False leaves the library silent on the wall clock.
bool openDevice(Engine& e, int rate, int bufferMs) {
    if (!e.sdlAudio) {
        sound::silenceAlsaDiagnostics();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            KIT_LOG_W("No audio output (" << SDL_GetError() << "); the music clock runs silently");
            return false;
        }
        e.sdlAudio = true;
    }
    // About a quarter of the requested latency per block, as a power of two.
    const double wanted = std::max(1, bufferMs) * rate / 4000.0;
    int block = 256;
    while (block < 4096 && block * 1.5 < wanted)
        block *= 2;

    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(block);
    want.callback = audioCallback;
    want.userdata = &e;
    e.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!e.device) {
        KIT_LOG_W("No audio device (" << SDL_GetError() << "); the music clock runs silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        e.sdlAudio = false;
        return false;
    }
    std::lock_guard<std::mutex> lock(e.mutex);
    e.deviceRate = rate;
    e.probe = sound::probe::State{};
    e.probe.deviceOpen = true;
    e.probe.deviceRate = rate;
    e.probe.blockFrames = have.samples;
    return true;
}

// Reopens the audio device at another rate; the running streams go on from where they got to.
void reopenDevice(Engine& e, int rate) {
    int bufferMs;
    {
        DeviceLock device(e);
        std::lock_guard<std::mutex> lock(e.mutex);
        rebase(e, nowNs());
        bufferMs = e.bufferMs;
    }
    SDL_CloseAudioDevice(e.device);
    e.device = 0;
    const bool open = openDevice(e, rate, bufferMs);
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        rebase(e, nowNs());
        e.probe.deviceOpen = open;
    }
    if (open)
        SDL_PauseAudioDevice(e.device, 0);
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
    if (mixRate < kMinRate || mixRate > kMaxRate || maxChannels < 1 || maxChannels > kMaxChannels) {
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
        e.channels.assign(size_t(maxChannels), Channel{});
        e.probe = sound::probe::State{};
        bufferMs = e.bufferMs;
    }
    // The device thread starts taking the mutex once the device is unpaused.
    const bool open = openDevice(e, mixRate, bufferMs);
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.running = true;
    }
    if (open)
        SDL_PauseAudioDevice(e.device, 0);
    return true;
}

void FSOUND_Close() {
    Engine& e = engine();
    {
        DeviceLock device(e);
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
        s->decoder = std::make_unique<kit::audio::VorbisDecoder>(name, kit::audio::Opening::Headers);
    } catch (const kit::audio::AudioFileExc& ex) {
        KIT_LOG_W(ex.what());
        return nullptr;
    }
    s->name = name;
    // The decoder took only music the device plays (kit/audio/Playable.h).
    s->rate = int(s->decoder->sampleRate());
    s->channels = s->decoder->numChannels();
    s->frames = s->decoder->numFrames();
    s->limit = INT64_MAX;
    FSOUND_STREAM* stream = s.get();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.streams.push_back(std::move(s));
    stream->checker = std::thread(checkStream, std::ref(e), std::ref(*stream));
    return stream;
}

bool FSOUND_Stream_Close(FSOUND_STREAM* stream) {
    Engine& e = engine();
    if (!stream)
        return false;
    std::unique_ptr<FSOUND_STREAM> closed;
    {
        DeviceLock device(e);
        std::lock_guard<std::mutex> lock(e.mutex);
        auto open = std::find_if(e.streams.begin(), e.streams.end(),
                                 [&](const std::unique_ptr<FSOUND_STREAM>& s) { return s.get() == stream; });
        if (open == e.streams.end())
            return false;
        reportPendingError(*stream);
        detach(e, *stream, nowNs());
        closed = std::move(*open);
        e.streams.erase(open);
    }
    // The checker is stopped, and the file and the decoders released, outside the locks.
    closed->stopChecker();
    return true;
}

int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream) {
    Engine& e = engine();
    if (!stream)
        return -1;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        reportPendingError(*stream);
        if (!e.running || channel < 0 || size_t(channel) >= e.channels.size())
            return -1;
    }
    if (e.device && stream->rate != e.deviceRate)
        reopenDevice(e, stream->rate);
    DeviceLock device(e);
    std::lock_guard<std::mutex> lock(e.mutex);
    const int64_t now = nowNs();
    Channel& c = e.channels[size_t(channel)];
    if (c.stream && c.stream != stream)
        detach(e, *c.stream, now);
    detach(e, *stream, now);
    if (stream->checked && stream->frame >= stream->frames)
        stream->frame = 0;
    c.stream = stream;
    c.paused = false;
    stream->channel = channel;
    run(*stream, now);
    return channel;
}

bool FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
    Engine& e = engine();
    if (!stream)
        return false;
    DeviceLock device(e);
    std::lock_guard<std::mutex> lock(e.mutex);
    reportPendingError(*stream);
    detach(e, *stream, nowNs());
    return true;
}

bool FSOUND_SetPaused(int channel, bool paused) {
    Engine& e = engine();
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (!e.running || channel < 0 || size_t(channel) >= e.channels.size())
            return false;
        if (e.channels[size_t(channel)].paused == paused)
            return true;
    }
    DeviceLock device(e);
    std::lock_guard<std::mutex> lock(e.mutex);
    Channel& c = e.channels[size_t(channel)];
    c.paused = paused;
    if (c.stream) {
        if (paused)
            hold(e, *c.stream, nowNs());
        else
            run(*c.stream, nowNs());
    }
    return true;
}

int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) {
    if (!stream)
        return 0;
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    reportPendingError(*stream);
    const int ms = msOf(positionFrame(e, *stream, nowNs()), stream->rate);
    if (stream->checked || stream->frames == 0)
        return ms;
    return std::min(ms, std::max(0, msOf(stream->frames, stream->rate) - 1));
}

int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream) {
    if (!stream)
        return 0;
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    return msOf(stream->frames, stream->rate);
}

bool FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms) {
    if (!stream)
        return false;
    Engine& e = engine();
    DeviceLock device(e);
    std::lock_guard<std::mutex> lock(e.mutex);
    reportPendingError(*stream);
    // A stream of no known length takes no seek: the seek bar would map every place to 0.
    const bool lengthKnown = stream->checked || stream->frames > 0;
    if (!lengthKnown || ms < 0 || ms > msOf(stream->frames, stream->rate))
        return false;
    stream->frame = frameOf(ms, stream->rate);
    stream->restart = true;
    stream->anchorNs = nowNs();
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

void holdChecks(bool held) {
    engine().checksHeld = held;
}

bool lengthChecked(FSOUND_STREAM* stream) {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    return stream && stream->checked;
}

bool checkFailed(FSOUND_STREAM* stream) {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    return stream && stream->checkFailed;
}

void startTap(size_t frames) {
    Engine& e = engine();
    Tap tap;
    tap.samples.reserve(frames * 2);
    tap.blocks.reserve(frames / 64 + 16);
    std::lock_guard<std::mutex> lock(e.mutex);
    tap.rate = e.deviceRate;
    e.tap = std::move(tap);
    e.tapRoom = frames;
    e.tapping = true;
}

Tap stopTap() {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.tapping = false;
    return std::move(e.tap);
}

} // namespace sound::probe
