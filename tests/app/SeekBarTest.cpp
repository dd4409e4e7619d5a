/*
 * Tests mouse and space-bar control of the music on a 1920x1080 show that starts paused with its
 * stream set to 1234 ms, so any move shows as a change from 1234. A press in the grab region
 * starts a seek; drags then move the stream only inside the drag region, and a release inside the
 * grab region ends the seek. A click or a space press lets the paused music run, and the next
 * update or press holds it again.
 */
#include "sound/fsound.h"
#include "tests/app/AppFixture.h"
#include "tests/support/WaitUntil.h"

namespace {

using bltest::ShowFolder;

class SeekBar : public bltest::RunningShow {
  protected:
    void SetUp() override {
        startPaused(1920, 1080); // the seek regions' own numbers are for this size
        FSOUND_Stream_SetTime(app->mStream, 1234);
        length = FSOUND_Stream_GetLengthMs(app->mStream);
        ASSERT_GT(length, 0);
    }
    int position() { return FSOUND_Stream_GetTime(app->mStream); }
    int length = 0;
};

TEST_F(SeekBar, APressInTheGrabRegionStartsASeekThatOnlyDragsInTheDragRegionMove) {
    runner->mouseDown(350, 1000);
    EXPECT_TRUE(app->mSeekDragging);
    runner->mouseDrag(370, 1000); // left of the drag region
    EXPECT_EQ(position(), 1234);
    runner->mouseDrag(1150, 1000);
    // The drag region starts at x 380 and is 1540 pixels wide: x 1150 is 770 pixels in, which is
    // half the length, and x 381 gives 1/1540.
    EXPECT_EQ(position(), int(770.0f / 1540.0f * float(length)));
    runner->mouseDrag(381, 1000);
    EXPECT_EQ(position(), int(1.0f / 1540.0f * float(length)));
    // Both ends, 380 and 1920, lie outside the drag region.
    for (int x : {380, 1920}) {
        FSOUND_Stream_SetTime(app->mStream, 1234);
        runner->mouseDrag(x, 1000);
        EXPECT_EQ(position(), 1234) << x;
    }
    runner->mouseDrag(1150, 900); // y = 900 is outside
    EXPECT_EQ(position(), 1234);
    runner->mouseUp(1700, 1000); // outside the grab region: the seek stays on
    EXPECT_TRUE(app->mSeekDragging);
    runner->mouseUp(1000, 1000);
    EXPECT_FALSE(app->mSeekDragging);
    runner->mouseDrag(1150, 1000);
    EXPECT_EQ(position(), 1234);
}

TEST_F(SeekBar, APressOutsideTheGrabRegionStartsNoSeek) {
    for (auto [x, y] : {std::pair{1700, 1000}, std::pair{1000, 900}, std::pair{320, 1000}}) {
        runner->mouseDown(x, y);
        EXPECT_FALSE(app->mSeekDragging) << x << "," << y;
    }
}

TEST_F(SeekBar, AClickLetsThePausedMusicRunOnlyUntilTheNextUpdate) {
    runner->mouseDown(1000, 1000);
    EXPECT_TRUE(bltest::waitUntil([&] { return position() > 1234; })) << "the music does not run";
    runner->runFrames(1);
    const int held = position();
    SDL_Delay(150);
    EXPECT_EQ(position(), held);
}

TEST_F(SeekBar, SpaceTogglesPauseAndAppliesItAtOnce) {
    runner->keyDown(SDLK_SPACE); // "Pause" goes off and the music runs
    EXPECT_FALSE(app->mPause);
    EXPECT_TRUE(bltest::waitUntil([&] { return position() > 1234; })) << "the music does not run";
    runner->keyDown(SDLK_SPACE); // and on again: held
    EXPECT_TRUE(app->mPause);
    const int held = position();
    SDL_Delay(150);
    EXPECT_EQ(position(), held);
}

} // namespace
