/*
 * Runs an application on SDL. The launcher stores settings in a function-static pending record and
 * then builds the application; the AppBase constructor takes no arguments and reads that record to
 * open the window. Each frame drains SDL events through the registered filters and then the
 * virtual handlers, calls update and draw, swaps, and sleeps to cap the frame rate. A static
 * instance pointer lets the free point-to-pixel helpers find the window's content scale.
 */
#include "kit/app/App.h"

#include <algorithm>
#include <cxxabi.h>
#include <map>
#include <unistd.h>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>

#include "kit/gl/Context.h"
#include "kit/gl/GlslProg.h"
#include "kit/log/Log.h"

namespace kit::app {

// The constructor sets this and the destructor of the same object clears it; while it is null,
// toPixels uses a scale of 1.
AppBase* AppBase::sInstance = nullptr;

namespace {

struct PendingLaunch {
    Settings settings;
    RendererGl renderer;
    LaunchOverrides overrides;
};
PendingLaunch& pending() {
    static PendingLaunch p;
    return p;
}

// Filters are keyed by id, so they run in ascending id order, which is the order they were added.
std::map<int, EventFilter>& filters() {
    static std::map<int, EventFilter> f;
    return f;
}
int gNextFilterId = 1;

// Like a fresh window: the viewport over the whole window and window matrices, origin top left.
void resetWindowMatrices(glm::ivec2 pixels) {
    glViewport(0, 0, pixels.x, pixels.y);
    kit::gl::setMatricesWindow(pixels, true);
}

Uint32 sdlFullScreenFlag(const FullScreenOptions& options) {
    return options.exclusive ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// Maps a key code to the character a US layout would type. Shifted digits and punctuation come
// from two parallel strings, so shift with '1' gives '!'. Tab, arrows, function keys and other
// non-printable keys give 0.
char32_t typedCharacter(SDL_Keycode key, bool shift) {
    if (key >= 'a' && key <= 'z')
        return shift ? char32_t(key - 'a' + 'A') : char32_t(key);
    if (key == SDLK_SPACE)
        return U' ';
    if (key == SDLK_RETURN)
        return U'\r';
    if (key == SDLK_ESCAPE)
        return 27;
    if (key >= 32 && key < 127) {
        static const char* plain = "1234567890-=[];',./`\\";
        static const char* shifted = "!@#$%^&*()_+{}:\"<>?~|";
        if (shift)
            for (int i = 0; plain[i]; ++i)
                if (plain[i] == key)
                    return char32_t(shifted[i]);
        return char32_t(key);
    }
    return 0;
}

KeyEvent keyEventOf(const SDL_KeyboardEvent& key) {
    const SDL_Keymod mod = SDL_Keymod(key.keysym.mod);
    const bool shift = mod & KMOD_SHIFT;
    return KeyEvent(key.keysym.sym, typedCharacter(key.keysym.sym, shift), shift, mod & KMOD_CTRL,
                    mod & KMOD_ALT);
}

} // namespace

// Reads the pending launch record, so detail::setPendingLaunch must run before any AppBase is
// built. The override size wins only when both of its components are positive: {800, 0} keeps the
// size from the settings.
AppBase::AppBase() {
    const PendingLaunch& launch = pending();
    GlWindow::Options options;
    options.title = launch.settings.getTitle();
    glm::ivec2 size = launch.settings.getWindowSize();
    if (launch.overrides.windowSize.x > 0 && launch.overrides.windowSize.y > 0)
        size = launch.overrides.windowSize;
    options.width = size.x;
    options.height = size.y;
    options.hidden = launch.overrides.hidden;
    options.fullScreen = launch.settings.isFullScreen() && !launch.overrides.forceWindowed;
    mWindow = std::make_unique<GlWindow>(options);
    if (options.fullScreen)
        SDL_SetWindowFullscreen(mWindow->sdlWindow(),
                                sdlFullScreenFlag(launch.settings.getFullScreenOptions()));
    mStartCounter = SDL_GetPerformanceCounter();
    // A 60 fps setting gives a period of about 0.0167 s; a disabled or non-positive rate leaves 0,
    // which makes paceFrame return at once.
    if (launch.settings.isFrameRateEnabled() && launch.settings.getFrameRate() > 0.0f)
        mFramePeriod = 1.0 / double(launch.settings.getFrameRate());
    mLastSize = getWindowSize();
    sInstance = this;
    resetWindowMatrices(mWindow->sizeInPixels());
}

AppBase::~AppBase() {
    if (sInstance == this)
        sInstance = nullptr;
}

void AppBase::hideCursor() {
    SDL_ShowCursor(SDL_DISABLE);
    mCursorHidden = true;
}

void AppBase::showCursor() {
    SDL_ShowCursor(SDL_ENABLE);
    mCursorHidden = false;
}

bool AppBase::isFullScreen() const {
    return SDL_GetWindowFlags(mWindow->sdlWindow()) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void AppBase::setFullScreen(bool fullScreen, const FullScreenOptions& options) {
    SDL_SetWindowFullscreen(mWindow->sdlWindow(), fullScreen ? sdlFullScreenFlag(options) : 0);
}

glm::ivec2 AppBase::getWindowSize() const {
    return mWindow->sizeInPoints();
}

float AppBase::getWindowAspectRatio() const {
    glm::ivec2 s = getWindowSize();
    return s.y > 0 ? float(s.x) / float(s.y) : 1.0f;
}

float AppBase::getWindowContentScale() const {
    glm::ivec2 pts = mWindow->sizeInPoints();
    glm::ivec2 px = mWindow->sizeInPixels();
    return pts.x > 0 ? float(px.x) / float(pts.x) : 1.0f;
}

double AppBase::getElapsedSeconds() const {
    return double(SDL_GetPerformanceCounter() - mStartCounter) / double(SDL_GetPerformanceFrequency());
}

void AppBase::setVerticalSync(bool on) {
    mWindow->setVerticalSync(on);
}

// Saves and restores the read framebuffer, read buffer and pack alignment around the read. The
// read buffer is restored only when the default framebuffer was bound, since that is the
// framebuffer whose read buffer is changed here.
Image AppBase::copyWindowSurface() const {
    glm::ivec2 size = mWindow->sizeInPixels();
    Image image;
    image.width = size.x;
    image.height = size.y;
    image.channels = 3;
    image.pixels.resize(size_t(size.x) * size.y * 3);
    GLint readFbo = 0, readBuffer = 0, packAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // An RGB row of width 5 is 15 bytes, which is not a multiple of 4, hence alignment 1.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, image.pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    if (readFbo == 0)
        glReadBuffer(GLenum(readBuffer));
    // GL rows run bottom to top.
    const size_t rowBytes = size_t(size.x) * 3;
    std::vector<uint8_t> row(rowBytes);
    // Swaps row y with its mirror for the top half only; with a height of 3, rows 0 and 2 swap and
    // row 1 stays in place.
    for (int y = 0; y < size.y / 2; ++y) {
        uint8_t* a = image.pixels.data() + size_t(y) * rowBytes;
        uint8_t* b = image.pixels.data() + size_t(size.y - 1 - y) * rowBytes;
        std::copy(a, a + rowBytes, row.data());
        std::copy(b, b + rowBytes, a);
        std::copy(row.data(), row.data() + rowBytes, b);
    }
    return image;
}

void AppBase::privateSetup() {
    setup();
}

// The size is recorded first so that later events repeating it are ignored, and the viewport and
// matrices are reset before the application's resize sees the new size.
void AppBase::privateResize() {
    mLastSize = getWindowSize();
    resetWindowMatrices(mWindow->sizeInPixels());
    resize();
}

void AppBase::dispatchEvent(const SDL_Event& event) {
    // Quit and window events are handled here and never reach the filters or handlers; only a size
    // change that alters the size in points calls privateResize.
    if (event.type == SDL_QUIT) {
        quit();
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && getWindowSize() != mLastSize)
            privateResize();
        return;
    }
    // Iterates over a copy, so a filter may add or remove filters, itself included, during
    // dispatch; the first filter returning true consumes the event.
    for (auto& [id, filter] : std::map<int, EventFilter>(filters()))
        if (filter(event))
            return;
    const bool shift = SDL_GetModState() & KMOD_SHIFT;
    auto buttonMask = [](Uint8 button) {
        return button == SDL_BUTTON_LEFT    ? MouseEvent::LEFT
               : button == SDL_BUTTON_RIGHT ? MouseEvent::RIGHT
                                            : MouseEvent::MIDDLE;
    };
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        mMouseButtons |= buttonMask(event.button.button);
        mouseDown(MouseEvent({event.button.x, event.button.y}, mMouseButtons, shift));
        break;
    case SDL_MOUSEBUTTONUP:
        mouseUp(MouseEvent({event.button.x, event.button.y}, buttonMask(event.button.button), shift));
        mMouseButtons &= ~buttonMask(event.button.button);
        break;
    case SDL_MOUSEMOTION:
        // When SDL reports held buttons but no press was tracked, as after a press outside the
        // window, the drag is reported as a left-button drag.
        if (event.motion.state)
            mouseDrag(MouseEvent({event.motion.x, event.motion.y},
                                 mMouseButtons ? mMouseButtons : MouseEvent::LEFT, shift));
        else
            mouseMove(MouseEvent({event.motion.x, event.motion.y}, 0, shift));
        break;
    case SDL_KEYDOWN:
        keyDown(keyEventOf(event.key));
        break;
    case SDL_KEYUP:
        keyUp(keyEventOf(event.key));
        break;
    default:
        break;
    }
}

// Averages each span of at least one second half and half with the previous average, and the first
// span sets it directly: 61 frames in 1.02 s give 59.8, and an average of 60 becomes 59.9.
void AppBase::privateUpdate() {
    update();
    ++mElapsedFrames;
    ++mFpsWindowFrames;
    const double now = getElapsedSeconds();
    if (now - mFpsWindowStart >= 1.0) {
        const float fps = float(mFpsWindowFrames / (now - mFpsWindowStart));
        mAverageFps = mAverageFps == 0.0f ? fps : mAverageFps * 0.5f + fps * 0.5f;
        mFpsWindowStart = now;
        mFpsWindowFrames = 0;
    }
}

void AppBase::privateDraw() {
    draw();
    mWindow->swap();
    kit::gl::GlslProg::reportUnknownUniforms();
}

bool AppBase::privateFrame() {
    SDL_Event event;
    while (!mQuitRequested && SDL_PollEvent(&event))
        dispatchEvent(event);
    // A quit from an event skips update and draw; a quit during update or draw still finishes the
    // frame and its pacing.
    if (mQuitRequested)
        return false;
    privateUpdate();
    privateDraw();
    paceFrame();
    return !mQuitRequested;
}

// The next deadline counts from the later of the old deadline and now, so a late frame starts no
// catch-up burst. With a period of 1/60 s and a deadline of 1.000, finishing at 0.990 sleeps about
// 10 ms and sets 1.0167, while finishing at 1.030 sets 1.0467.
void AppBase::paceFrame() {
    if (mFramePeriod <= 0.0)
        return;
    double now = getElapsedSeconds();
    if (mNextFrameAt > now) {
        SDL_Delay(Uint32((mNextFrameAt - now) * 1000.0));
        now = getElapsedSeconds();
    }
    mNextFrameAt = std::max(mNextFrameAt, now) + mFramePeriod;
}

glm::ivec2 toPixels(glm::ivec2 points) {
    AppBase* app = AppBase::get();
    const float scale = app ? app->getWindowContentScale() : 1.0f;
    return glm::ivec2(glm::vec2(points) * scale);
}

float toPixels(float points) {
    AppBase* app = AppBase::get();
    return points * (app ? app->getWindowContentScale() : 1.0f);
}

std::string getAppPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, size_t(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

int addEventFilter(EventFilter filter) {
    filters()[gNextFilterId] = std::move(filter);
    return gNextFilterId++;
}

void removeEventFilter(int id) {
    filters().erase(id);
}

namespace detail {

std::string demangle(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = (status == 0 && out) ? out : name;
    std::free(out);
    return result;
}

std::string unqualifiedName(const std::string& name) {
    size_t start = 0;
    int nesting = 0; // inside template arguments or "(anonymous namespace)"
    // Stops one short of the end because a separator needs two characters; the last top-level "::"
    // marks the start. "a::B<c::D>" gives "B<c::D>", and "(anonymous namespace)::Foo" gives "Foo"
    // because the parentheses count as nesting.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(')
            ++nesting;
        else if ((c == '>' || c == ')') && nesting > 0)
            --nesting;
        else if (nesting == 0 && c == ':' && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
}

void setPendingLaunch(const Settings& settings, const RendererGl& renderer,
                      const LaunchOverrides& overrides) {
    pending() = PendingLaunch{settings, renderer, overrides};
}

namespace {
int reportFailure(const char* step, const std::exception& e) {
    KIT_LOG_E("stopped by an error in " << step << ": " << e.what());
    return 1;
}
} // namespace

int launch(const std::string& title, const std::function<std::unique_ptr<AppBase>()>& create,
           const RendererGl& renderer, const std::function<void(Settings*)>& prepareSettings,
           const LaunchOverrides& overrides) {
    Settings settings;
    settings.setTitle(title);
    if (prepareSettings)
        prepareSettings(&settings);
    // A settings callback can end the launch here with code 0 before any window opens.
    if (settings.getShouldQuit())
        return 0;
    setPendingLaunch(settings, renderer, overrides);
    std::unique_ptr<AppBase> app;
    int exitCode = 0;
    const char* step = "construction";
    try {
        app = create();
        step = "setup";
        app->privateSetup();
        step = "the frame loop";
        while (app->privateFrame()) {
        }
        exitCode = app->getExitCode();
        step = "shutdown";
        app.reset();
    } catch (const std::exception& e) {
        // An exception returns 1 without reaching SDL_Quit; an application that was already built
        // is destroyed as launch returns.
        return reportFailure(step, e);
    }
    SDL_Quit();
    return exitCode;
}

} // namespace detail

} // namespace kit::app
