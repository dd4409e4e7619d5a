#pragma once
// The application kit: settings, the application base with its virtual entries, the window
// services the application calls on itself, and the launcher that runs it.
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include <glm/glm.hpp>

#include "kit/app/Events.h"
#include "kit/app/GlWindow.h"
#include "kit/image/Image.h"

union SDL_Event;

namespace kit::app {

// What the renderer asks of the GL context. The kit always makes a 3.3 core context with these
// buffers; the record documents the request.
struct RendererGl {
    struct Options {
        int major = 3, minor = 3;
        bool coreProfile = true;
        int msaa = 0;
        int colorBits = 8;
        int depthBits = 24;
        bool stencil = false;
        bool debug = false;
        Options& version(int maj, int min) {
            major = maj;
            minor = min;
            return *this;
        }
        Options& msaaSamples(int n) {
            msaa = n;
            return *this;
        }
        Options& depthBufferDepth(int n) {
            depthBits = n;
            return *this;
        }
        Options& stencilBuffer(bool on) {
            stencil = on;
            return *this;
        }
        Options& debugContext(bool on) {
            debug = on;
            return *this;
        }
    };
    Options options;
    RendererGl() = default;
    explicit RendererGl(const Options& o) : options(o) {}
};

struct FullScreenOptions {
    int display = -1; // no particular display
    bool kioskMode = true;
    bool secondaryDisplayBlanking = false;
    bool exclusive = false;
};

class Settings {
  public:
    void setTitle(const std::string& title) { mTitle = title; }
    void setWindowSize(int w, int h) { mWindowSize = {w, h}; }
    void setFullScreen(bool fullScreen, const FullScreenOptions& options = FullScreenOptions()) {
        mFullScreen = fullScreen;
        mFullScreenOptions = options;
    }
    // The frame loop is held to at most this many frames a second, unless disabled.
    void setFrameRate(float framesPerSecond) { mFrameRate = framesPerSecond; }
    void disableFrameRate() { mFrameRateEnabled = false; }
    void setShouldQuit(bool quit = true) { mShouldQuit = quit; }

    const std::string& getTitle() const { return mTitle; }
    glm::ivec2 getWindowSize() const { return mWindowSize; }
    bool isFullScreen() const { return mFullScreen; }
    const FullScreenOptions& getFullScreenOptions() const { return mFullScreenOptions; }
    bool isFrameRateEnabled() const { return mFrameRateEnabled; }
    float getFrameRate() const { return mFrameRate; }
    bool getShouldQuit() const { return mShouldQuit; }

  private:
    std::string mTitle = "kit";
    glm::ivec2 mWindowSize{640, 480};
    bool mFullScreen = false;
    FullScreenOptions mFullScreenOptions;
    bool mFrameRateEnabled = true;
    float mFrameRate = 60.0f;
    bool mShouldQuit = false;
};

// Overrides a launch applies on top of what the settings callback asked (tests, headless runs).
struct LaunchOverrides {
    bool hidden = false;
    bool forceWindowed = false;
    glm::ivec2 windowSize{0, 0}; // 0: keep the requested size
};

class AppBase {
  public:
    AppBase(); // opens the window and makes its GL context current
    virtual ~AppBase();
    AppBase(const AppBase&) = delete;
    AppBase& operator=(const AppBase&) = delete;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void mouseDown(MouseEvent) {}
    virtual void mouseUp(MouseEvent) {}
    virtual void mouseDrag(MouseEvent) {}
    virtual void mouseMove(MouseEvent) {}
    virtual void keyDown(KeyEvent) {}
    virtual void keyUp(KeyEvent) {}
    virtual void resize() {}

    // Ends the application after the current step; during set-up, after `setup`. A non-zero
    // exit code ends it as a failure: the launcher returns the first such code given.
    void quit(int exitCode = 0) {
        mQuitRequested = true;
        if (mExitCode == 0)
            mExitCode = exitCode;
    }
    bool isQuitRequested() const { return mQuitRequested; }
    int getExitCode() const { return mExitCode; }

    void hideCursor();
    void showCursor();
    bool isCursorHidden() const { return mCursorHidden; }
    bool isFullScreen() const;
    void setFullScreen(bool fullScreen, const FullScreenOptions& options = FullScreenOptions());

    glm::ivec2 getWindowSize() const; // points
    int getWindowWidth() const { return getWindowSize().x; }
    int getWindowHeight() const { return getWindowSize().y; }
    float getWindowAspectRatio() const;
    float getWindowContentScale() const;

    double getElapsedSeconds() const;
    uint32_t getElapsedFrames() const { return mElapsedFrames; }
    float getAverageFps() const { return mAverageFps; }
    void setVerticalSync(bool on);

    // The window's current colour buffer: 8-bit RGB, top row first.
    Image copyWindowSurface() const;

    GlWindow& getWindow() const { return *mWindow; }
    static AppBase* get() { return sInstance; }

    // One step of the frame loop: events, update, draw, swap. The launcher and the test
    // harness drive the application through these.
    void privateSetup();
    bool privateFrame(); // false once quit was requested
    void dispatchEvent(const SDL_Event& event);
    void privateUpdate();
    void privateDraw();
    void privateResize();
    // Waits out what is left of the frame period, when the frame rate is capped.
    void paceFrame();

  private:
    std::unique_ptr<GlWindow> mWindow;
    bool mQuitRequested = false;
    int mExitCode = 0;
    bool mCursorHidden = false;
    int mMouseButtons = 0;
    uint32_t mElapsedFrames = 0;
    float mAverageFps = 0.0f;
    double mFpsWindowStart = 0.0;
    uint32_t mFpsWindowFrames = 0;
    uint64_t mStartCounter = 0;
    double mFramePeriod = 0.0; // seconds; 0 runs frames as fast as they come
    double mNextFrameAt = 0.0;
    glm::ivec2 mLastSize{0, 0};
    static AppBase* sInstance;
};

// Points to pixels for the current window.
glm::ivec2 toPixels(glm::ivec2 points);
float toPixels(float points);

// The folder of the running executable.
std::string getAppPath();

// Filters that see every window event before the application; a filter returning true
// consumes the event (the tweak bars register one).
using EventFilter = std::function<bool(const SDL_Event&)>;
int addEventFilter(EventFilter filter);
void removeEventFilter(int id);

namespace detail {
// Settings and overrides for the window the next AppBase opens.
void setPendingLaunch(const Settings& settings, const RendererGl& renderer, const LaunchOverrides& overrides);
std::string demangle(const char* name);
// A demangled class name without the namespaces around it ("bl::BrightloomEngineApp" gives
// "BrightloomEngineApp"); template arguments keep theirs.
std::string unqualifiedName(const std::string& name);
template <class App> std::string registeredTitle() {
    return unqualifiedName(demangle(typeid(App).name()));
}
int launch(const std::string& title, const std::function<std::unique_ptr<AppBase>()>& create,
           const RendererGl& renderer, const std::function<void(Settings*)>& prepareSettings,
           const LaunchOverrides& overrides);
} // namespace detail

// Runs the application: settings callback, construction (window and context first), `setup`,
// then the frame loop until quit. The title registered in the settings is the application class's
// name. Returns the exit code given to `quit` (0 when none). An exception that leaves any step is
// logged with its text, in one line, and gives a non-zero exit code.
template <class App>
int runApp(const RendererGl& renderer, const std::function<void(Settings*)>& prepareSettings,
           const LaunchOverrides& overrides = LaunchOverrides()) {
    return detail::launch(
        detail::registeredTitle<App>(), [] { return std::unique_ptr<AppBase>(new App()); }, renderer,
        prepareSettings, overrides);
}

} // namespace kit::app
