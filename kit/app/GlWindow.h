#pragma once
// One SDL window with an OpenGL 3.3 core context (8 bits per channel with alpha, 24-bit depth,
// no stencil, no multisampling, no debug context), made current on creation.
// Under SDL_VIDEODRIVER=offscreen it is a real context without a display.
#include <string>

#include <glm/glm.hpp>

struct SDL_Window;

namespace kit::app {

class GlWindow {
  public:
    struct Options {
        std::string title = "kit";
        int width = 640;
        int height = 360;
        bool fullScreen = false;
        bool hidden = false;
        bool resizable = true;
    };
    explicit GlWindow(const Options& options);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    SDL_Window* sdlWindow() const { return mWindow; }
    void* glContext() const { return mContext; }
    void makeCurrent();
    void swap();
    glm::ivec2 sizeInPoints() const;
    glm::ivec2 sizeInPixels() const;
    void setVerticalSync(bool on);

  private:
    SDL_Window* mWindow = nullptr;
    void* mContext = nullptr;
};

} // namespace kit::app
