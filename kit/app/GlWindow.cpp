/*
 * Opens one SDL window with an OpenGL 3.3 core, forward-compatible context and wraps the calls
 * made on it: make current, swap, size queries and swap interval. The constructor starts SDL video
 * if needed and sets the context attributes before it creates the window. If context creation
 * fails, it destroys the window; the destructor releases the context before the window.
 */
#include "kit/app/GlWindow.h"

#include <stdexcept>

#include <SDL.h>
#include <epoxy/gl.h>

namespace kit::app {

GlWindow::GlWindow(const Options& options) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("SDL video start failed: ") + SDL_GetError());
    // Resetting clears attributes left by an earlier window, and every attribute must be set
    // before SDL_CreateWindow because together they choose the window's pixel format.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.hidden)
        flags |= SDL_WINDOW_HIDDEN;
    if (options.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullScreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    mWindow = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.width, options.height, flags);
    if (!mWindow)
        throw std::runtime_error(std::string("window creation failed: ") + SDL_GetError());
    mContext = SDL_GL_CreateContext(mWindow);
    // The error text is copied before SDL_DestroyWindow, which may replace SDL's error string; the
    // window is destroyed here because a destructor does not run for a constructor that throws.
    if (!mContext) {
        std::string err = SDL_GetError();
        SDL_DestroyWindow(mWindow);
        throw std::runtime_error("OpenGL 3.3 core context creation failed: " + err);
    }
    SDL_GL_MakeCurrent(mWindow, mContext);
}

GlWindow::~GlWindow() {
    if (mContext)
        SDL_GL_DeleteContext(mContext);
    if (mWindow)
        SDL_DestroyWindow(mWindow);
}

void GlWindow::makeCurrent() {
    SDL_GL_MakeCurrent(mWindow, mContext);
}

void GlWindow::swap() {
    SDL_GL_SwapWindow(mWindow);
}

glm::ivec2 GlWindow::sizeInPoints() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(mWindow, &w, &h);
    return {w, h};
}

glm::ivec2 GlWindow::sizeInPixels() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mWindow, &w, &h);
    return {w, h};
}

void GlWindow::setVerticalSync(bool on) {
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

} // namespace kit::app
