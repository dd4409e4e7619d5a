/*
 * Tests the app's per-frame update: render targets rebuilt when settings change, a track change
 * with the sound off, and what a pause holds still. Each test drives the app with runFrames,
 * changes public members between frames and reads back a resize count, stream times, the lights'
 * uniform buffer and status values. CountingApp counts resize calls so the rebuild test can count
 * rebuilds per frame.
 */
#include <cstring>

#include "sound/fsound.h"
#include "tests/app/AppFixture.h"
#include "tests/support/WaitUntil.h"

namespace {

using bltest::ShowFolder;

class CountingApp : public bl::BrightloomEngineApp {
  public:
    // Counts, then runs the base resize, so the app rebuilds as before and only a count is added.
    void resize() override {
        ++resizes;
        bl::BrightloomEngineApp::resize();
    }
    int resizes = 0;
};

TEST(Update, ARenderTargetSwitchRebuildsOnceAndASwitchBackWithinAFrameNever) {
    ShowFolder folder;
    auto runner = bltest::startApp<CountingApp>();
    auto& app = runner->as<CountingApp>();
    runner->setup();
    runner->runFrames(1);
    // Startup resizes are left out; only those caused by the cases count.
    const int before = app.resizes;

    struct Case {
        const char* what;
        std::function<void()> change;
        int expected;
    };
    const Case cases[] = {
        {"AO 2 to 0", [&] { app.mAoMode = 0; }, 1},
        {"AO back to 2", [&] { app.mAoMode = 2; }, 1},
        {"quality off", [&] { app.mHighQuality = false; }, 1},
        {"rays off", [&] { app.mPassRays = false; }, 1},
        {"switched and back",
         [&] {
             // Set and reset before any frame: the update sees no change and must not rebuild, so
             // a rebuild follows a changed value, not an assignment.
             app.mPassRays = true;
             app.mPassRays = false;
         },
         0},
        {"nothing", [] {}, 0},
    };
    int seen = before;
    for (const Case& c : cases) {
        c.change();
        runner->runFrames(1);
        EXPECT_EQ(app.resizes - seen, c.expected) << c.what;
        seen = app.resizes;
        // A second frame with nothing changed shows the first frame consumed the change.
        runner->runFrames(1);
        EXPECT_EQ(app.resizes, seen) << c.what << ": a second frame rebuilds nothing";
    }
    EXPECT_EQ(app.mFboAccum->getWidth(), 320); // quality off halves the base size
}

TEST(Update, ATrackChangeWithTheSoundOffOpensTheNextTrackWithoutPlayingIt) {
    ShowFolder folder;
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    runner->setup();
    app.mSound = false;
    runner->runFrames(1);
    EXPECT_FALSE(app.mSoundPlaying);
    FSOUND_STREAM* first = app.mStream;
    app.mNextScene = true;
    runner->runFrames(1);
    EXPECT_EQ(bl::trackIndex, 1);
    EXPECT_FALSE(app.mNextScene);
    EXPECT_NE(app.mStream, first);
    EXPECT_FALSE(app.mSoundPlaying);
    // With the sound off the new stream is opened but not played, so its time must not move over
    // 200 ms.
    const int held = FSOUND_Stream_GetTime(app.mStream);
    SDL_Delay(200);
    EXPECT_EQ(FSOUND_Stream_GetTime(app.mStream), held);
    app.mSound = true; // switching the sound on plays the new stream
    runner->runFrames(1);
    EXPECT_TRUE(app.mSoundPlaying);
    // waitUntil polls, so the stream has time to start before the time is compared.
    EXPECT_TRUE(bltest::waitUntil([&] { return FSOUND_Stream_GetTime(app.mStream) > held; }))
        << "the new stream does not play";
    app.mNextScene = true; // past the last name the list starts again
    runner->runFrames(1);
    // This show folder lists two tracks, so the second change wraps the index to 0.
    EXPECT_EQ(bl::trackIndex, 0);
}

// The lights' whole uniform buffer as the shaders see it.
std::vector<unsigned char> uploadedLights(bl::BrightloomEngineApp& app) {
    // Sized to the whole buffer; if map returns null the bytes stay zero.
    std::vector<unsigned char> bytes(app.mLightsUbo->getSize());
    const void* mapped = app.mLightsUbo->map(GL_READ_ONLY);
    if (mapped)
        std::memcpy(bytes.data(), mapped, bytes.size());
    app.mLightsUbo->unmap();
    return bytes;
}

TEST(Update, PauseHoldsTheLightsAndTheStatusTextShowsThePreviousSynchronisation) {
    ShowFolder folder({"start.xml"}); // the default keyframes: starts at 0 s and 10 s
    auto runner = bltest::startApp();
    auto& app = runner->as<bl::BrightloomEngineApp>();
    app.mNumLights = 4; // three orbiting lights besides the inert one
    runner->setup();
    runner->runFrames(1);
    app.mPause = true;
    runner->runFrames(1);

    struct Held {
        std::vector<glm::vec3> positions;
        std::vector<unsigned char> uploaded;
        glm::vec3 shadowEye;
    };
    auto now = [&] {
        Held h;
        for (const bl::Light& l : app.mLights)
            h.positions.push_back(l.position);
        h.uploaded = uploadedLights(app);
        h.shadowEye = app.mShadowCamera.getEyePoint();
        return h;
    };
    const Held before = now();
    // With keyframes at 0 s and 10 s, 2500 ms is a quarter of the first segment: progress 0.25 and
    // status "0/2[0.25]".
    FSOUND_Stream_SetTime(app.mStream, 2500);
    for (auto& k : app.mKeyframes) // the keyframe light moves: the shadow camera would follow it
        k.lightPos += glm::vec3(1.0f, 2.0f, 3.0f);
    // Wall-clock time passes first, so lights that do not move show the pause holding them, not
    // too short a wait.
    SDL_Delay(100); // the orbit follows the wall clock
    runner->runFrames(1);
    EXPECT_EQ(app.mKeyframeIndex, 0);
    EXPECT_FLOAT_EQ(app.mSegmentProgress, 0.25f);
    runner->runFrames(1);
    // After a second paused frame the stream is still at 2500 ms.
    EXPECT_EQ(FSOUND_Stream_GetTime(app.mStream), 2500);
    const Held paused = now();
    for (size_t i = 1; i + 1 < before.positions.size(); ++i)
        EXPECT_EQ(paused.positions[i], before.positions[i]) << "light " << i;
    EXPECT_TRUE(paused.uploaded == before.uploaded) << "the uploaded lights changed";
    EXPECT_EQ(paused.shadowEye, before.shadowEye);
    EXPECT_FLOAT_EQ(app.mTime, 2.5f);
    EXPECT_EQ(app.mKeyframeStatus, "0/2[0.25]");

    // Unpaused, the same frames move all three.
    app.mPause = false;
    // The same two frames as in the paused part, now unpaused, so any difference comes from the
    // pause.
    runner->runFrames(2);
    const Held running = now();
    EXPECT_NE(running.positions[1], before.positions[1]);
    EXPECT_FALSE(running.uploaded == before.uploaded);
    EXPECT_NE(running.shadowEye, before.shadowEye);
}

} // namespace
