#pragma once
// The show clock: the music stream's length and position turned into the show time, the
// progress through the track, and the request for the next track at its end.
struct ShowClock {
    float streamLengthMs = 0.0f;
    float streamProgress = 0.0f;
    float time = 0.0f; // seconds
    bool nextScene = false;
    int trackAdvances = 0;

    static constexpr int kMaxAutomaticAdvances = 2;

    void advance(int lengthMs, int positionMs) {
        streamLengthMs = float(lengthMs);
        const float position = float(positionMs);
        streamProgress = streamLengthMs > 0.0f ? position / streamLengthMs : 0.0f;
        time = position / 1000.0f;
        if (streamProgress >= 1.0f && !nextScene && trackAdvances < kMaxAutomaticAdvances) {
            nextScene = true;
            ++trackAdvances;
        }
    }
};
