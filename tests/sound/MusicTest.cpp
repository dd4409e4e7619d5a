#include "kit/audio/Audio.h"
#include "tools/music/Synth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Energy of the sample-to-sample change of channel 0 over [from, to): high for clicks and
// hits, low for sustained tones.
double transientEnergy(const kit::audio::Buffer& b, size_t from, size_t to) {
    const float* s = b.getChannel(0);
    double sum = 0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, b.getNumFrames()); ++i)
        sum += double(s[i] - s[i - 1]) * (s[i] - s[i - 1]);
    return sum;
}

struct Track {
    const char* name;
    double seconds;
};

class StandInMusic : public ::testing::TestWithParam<Track> {};

TEST_P(StandInMusic, IsStereo44100HzOfItsLengthWithAHitOnEveryBeat) {
    const Track track = GetParam();
    const auto buffer = kit::audio::load(std::string(BL_SHOW_DIR) + "/" + track.name + ".ogg");
    EXPECT_EQ(buffer->getSampleRate(), 44100u);
    EXPECT_EQ(buffer->getNumChannels(), 2u);
    EXPECT_NEAR(double(buffer->getNumFrames()) / 44100.0, track.seconds, 0.01);

    // Every beat up to the final fade starts with a hit that stands out from the moment before.
    const music::TrackStyle& style = music::trackStyle(track.name);
    const size_t ms = 44;
    size_t beats = 0, hits = 0;
    for (size_t b = 1; music::beatFrame(style, b) + 3 * 44100 < buffer->getNumFrames(); ++b, ++beats) {
        const size_t at = music::beatFrame(style, b);
        const double after = transientEnergy(*buffer, at, at + 15 * ms);
        const double before = transientEnergy(*buffer, at - 45 * ms, at - 30 * ms);
        hits += after > 4 * before;
    }
    EXPECT_GT(beats, 100u);
    EXPECT_EQ(hits, beats);
}

INSTANTIATE_TEST_SUITE_P(Tracks, StandInMusic, ::testing::Values(Track{"start", 75.0}, Track{"sag", 90.0}),
                         [](const ::testing::TestParamInfo<Track>& info) {
                             return std::string(info.param.name);
                         });

TEST(StandInMusic, TracksDifferInTempoAndKey) {
    const auto& start = music::trackStyle("start");
    const auto& sag = music::trackStyle("sag");
    EXPECT_NE(start.bpm, sag.bpm);
    EXPECT_NE(start.minor, sag.minor);
    // Beats of one track fall off the other's grid within the first bars.
    EXPECT_NE(music::beatFrame(start, 3), music::beatFrame(sag, 2));
    EXPECT_THROW(music::trackStyle("finale"), std::runtime_error);
}

} // namespace
