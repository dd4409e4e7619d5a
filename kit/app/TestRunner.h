#pragma once
// Drives a real application object on the current (offscreen) video driver for tests: the same
// construction, `setup`, frames and event dispatch as the launcher, one step at a time.
#include <memory>

#include <SDL.h>

#include "kit/app/App.h"

namespace kit::app {

class TestRunner {
  public:
    template <class App, class... Args>
    static std::unique_ptr<TestRunner> create(const std::function<void(Settings*)>& prepareSettings,
                                              LaunchOverrides overrides, Args&&... args) {
        Settings settings;
        settings.setTitle(detail::registeredTitle<App>());
        if (prepareSettings)
            prepareSettings(&settings);
        detail::setPendingLaunch(settings, RendererGl(), overrides);
        auto runner = std::unique_ptr<TestRunner>(new TestRunner());
        runner->mApp = std::make_unique<App>(std::forward<Args>(args)...);
        return runner;
    }

    AppBase& app() { return *mApp; }
    template <class App> App& as() { return static_cast<App&>(*mApp); }

    void setup() { mApp->privateSetup(); }
    // Runs up to n frames (events, update, draw, swap); stops early once quit was requested.
    // Returns the number of frames drawn.
    int runFrames(int n) {
        int drawn = 0;
        for (int i = 0; i < n; ++i) {
            SDL_Event event;
            while (!mApp->isQuitRequested() && SDL_PollEvent(&event))
                mApp->dispatchEvent(event);
            if (mApp->isQuitRequested())
                break;
            mApp->privateUpdate();
            mApp->privateDraw();
            ++drawn;
        }
        return drawn;
    }

    void mouseDown(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        mouseButton(SDL_MOUSEBUTTONDOWN, x, y, button);
    }
    void mouseUp(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        mouseButton(SDL_MOUSEBUTTONUP, x, y, button);
    }
    void mouseDrag(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
        mApp->dispatchEvent(e);
    }
    void keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        SDL_SetModState(SDL_Keymod(mod));
        mApp->dispatchEvent(e);
        SDL_SetModState(KMOD_NONE);
    }

  private:
    TestRunner() = default;
    void mouseButton(Uint32 type, int x, int y, Uint8 button) {
        SDL_Event e{};
        e.type = type;
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        mApp->dispatchEvent(e);
    }
    std::unique_ptr<AppBase> mApp;
};

} // namespace kit::app
