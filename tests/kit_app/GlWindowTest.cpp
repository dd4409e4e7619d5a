/*
 * Checks that the GL test fixture gives a core-profile context of version 3.3 or later, whose
 * colour buffer clears to the requested colour and reads it back.
 */
#include "tests/support/GlTestContext.h"

namespace {
class GlWindowTest : public bltest::GlTest {};

TEST_F(GlWindowTest, CreatesCoreContextOfAtLeast33WithTheRequestedBuffers) {
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // 0.25, 0.5 and 0.75 of 255 are 63.75, 127.5 and 191.25; one step of slack accepts either
    // rounding.
    EXPECT_NEAR(px[0], 64, 1);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_NEAR(px[2], 191, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace
