#pragma once
// A GoogleTest fixture base with a live OpenGL 3.3 core context on a hidden window
// (SDL_VIDEODRIVER=offscreen works without a display). One context per test suite.
#include <memory>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "kit/app/GlWindow.h"

namespace bltest {

class GlTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        kit::app::GlWindow::Options o;
        o.title = "test";
        o.width = 640;
        o.height = 360;
        o.hidden = true;
        window() = std::make_unique<kit::app::GlWindow>(o);
    }
    static void TearDownTestSuite() { window().reset(); }
    void SetUp() override { ASSERT_TRUE(window()) << "no GL context"; window()->makeCurrent(); }
    static std::unique_ptr<kit::app::GlWindow>& window() {
        static std::unique_ptr<kit::app::GlWindow> w;
        return w;
    }
};

} // namespace bltest
