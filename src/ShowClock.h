#pragma once
// The show clock: the music stream's length and position turned into the show time, the
// progress through the track, and the request for the next track at its end (at most twice in
// the life of the program, and not while a request is pending).
constexpr int kMaxAutomaticTrackAdvances = 2;

inline void advanceShowClock(int lengthMs, int positionMs, float& streamLengthMs, float& streamProgress,
                             float& time, bool& nextScene, int& trackAdvances) {
    streamLengthMs = float(lengthMs);
    const float position = float(positionMs);
    streamProgress = streamLengthMs > 0.0f ? position / streamLengthMs : 0.0f;
    time = position / 1000.0f;
    if (streamProgress >= 1.0f && !nextScene && trackAdvances < kMaxAutomaticTrackAdvances) {
        nextScene = true;
        ++trackAdvances;
    }
}
