#pragma once

namespace bl {
// The show clock: the music stream's length and position turned into the show time, the
// progress through the track, and the request for the next track at its end (at most twice in
// the life of the program, and not while a request is pending).
constexpr int kMaxAutomaticTrackAdvances = 2;

struct ShowClockReading {
    float streamLengthMs = 0.0f;
    float streamProgress = 0.0f; // position over length, 0 without a length
    float time = 0.0f;           // seconds
    bool requestsNextTrack = false;

    // Records the request, if the reading makes one, as the pending track change it becomes.
    void applyTrackRequest(bool& nextScenePending, int& trackAdvances) const {
        if (!requestsNextTrack)
            return;
        nextScenePending = true;
        ++trackAdvances;
    }
};

inline ShowClockReading advanceShowClock(int lengthMs, int positionMs, bool nextScenePending, int trackAdvances) {
    ShowClockReading r;
    r.streamLengthMs = float(lengthMs);
    const float position = float(positionMs);
    r.streamProgress = r.streamLengthMs > 0.0f ? position / r.streamLengthMs : 0.0f;
    r.time = position / 1000.0f;
    r.requestsNextTrack =
        r.streamProgress >= 1.0f && !nextScenePending && trackAdvances < kMaxAutomaticTrackAdvances;
    return r;
}

} // namespace bl
