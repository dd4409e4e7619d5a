// The bars on screen: one Dear ImGui context for all bars, fed from the SDL events the runner
// hands to handleEvent, drawn with ImGui's OpenGL 3 renderer into the default framebuffer.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <optional>

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "kit/log/Log.h"
#include "kit/params/GuiRows.h"
#include "kit/params/Placement.h"
#include "kit/params/Registry.h"

namespace kit::params::detail {
namespace {

// When an input happened, in milliseconds: the window system's own time of the input when it
// tells it, else the time the event was queued (for all inputs read in one go, the same).
struct InputTime {
    uint32_t ms = 0;
    bool server = false;
    bool within(const InputTime& later, double limitMs) const {
        return server == later.server && double(later.ms - ms) <= limitMs;
    }
};

struct Rect {
    ImVec2 min, max;
    bool contains(const ImVec2& p) const {
        return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
    }
};

struct Gui {
    ImGuiContext* context = nullptr;
    SDL_Window* window = nullptr;
    void* glContext = nullptr;
    std::optional<Uint32> lastFrameTicks; // when ImGui's last frame ran, on the SDL tick clock
    // The last press of each button, on the clock of the input's own times, for double-clicks.
    struct Press {
        InputTime time;
        bool valid = false;
    } lastPress[3];
    std::optional<std::pair<int, bool>> pressRepeats; // the press the next frame sees: a double-click?
    std::optional<uint32_t> serverPressTime;          // the window system's time of the coming press
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};
    bool mouseDown[3] = {false, false, false};
    bool captured = false; // a press began over a bar
    bool wantText = false; // a text field has the keyboard
    bool failed = false;
    std::map<const InterfaceGl*, Rect> rects; // where each bar was drawn last
    // The size each bar would have in a window large enough (its own, or as the user resized it),
    // and the size it was given last, which ImGui keeps unless the user resizes it.
    struct Sizes {
        glm::vec2 wanted{0.0f}, given{0.0f};
    };
    std::map<const InterfaceGl*, Sizes> sizes;
    // Buttons are pressed in the event dispatch (a press and a release on the same button), not
    // while drawing.
    struct RowArea {
        Rect rect;
        const InterfaceGl* bar = nullptr;
        uint64_t order = 0;
    };
    std::vector<RowArea> buttons; // visible buttons of the last frame
    std::vector<RowArea> rows;    // value areas of the last frame
    bool popupOpen = false;       // a drop-down or colour picker covers the bars
    std::optional<RowArea> pressedButton;
};

Gui& gui() {
    static Gui g;
    return g;
}

const char* getClipboard(void*) {
    static std::string text;
    char* t = SDL_GetClipboardText();
    text = t ? t : "";
    SDL_free(t);
    return text.c_str();
}

void setClipboard(void*, const char* text) {
    SDL_SetClipboardText(text);
}

bool ensureGui() {
    Gui& g = gui();
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    void* glContext = SDL_GL_GetCurrentContext();
    if (g.context) {
        if (glContext == g.glContext && window == g.window)
            return true;
        if (!g.failed)
            KIT_LOG_E("tweak bars: drawn with another GL context than the first time; not drawn");
        g.failed = true;
        return false;
    }
    if (!window || !glContext) {
        if (!g.failed)
            KIT_LOG_E("tweak bars: no current GL window; not drawn");
        g.failed = true;
        return false;
    }
    g.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(g.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // the bars' own state is not saved
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange; // the application owns the cursor
    io.BackendPlatformName = "kit_params_sdl";
    enableServerInputTimes();
    io.SetClipboardTextFn = setClipboard;
    io.GetClipboardTextFn = getClipboard;
    static const std::pair<int, int> keyMap[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},
        {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},
        {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
        {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN},
        {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},
        {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
        {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},
        {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
        {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
        {ImGuiKey_A, SDL_SCANCODE_A},
        {ImGuiKey_C, SDL_SCANCODE_C},
        {ImGuiKey_V, SDL_SCANCODE_V},
        {ImGuiKey_X, SDL_SCANCODE_X},
        {ImGuiKey_Y, SDL_SCANCODE_Y},
        {ImGuiKey_Z, SDL_SCANCODE_Z},
    };
    for (const auto& k : keyMap)
        io.KeyMap[k.first] = k.second;

    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FrameRounding = 0.0f;
    style.ScrollbarRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.ItemSpacing = ImVec2(4, 3);
    style.ItemInnerSpacing = ImVec2(2, 2);
    style.FramePadding = ImVec2(3, 2);
    style.IndentSpacing = 6.0f;
    style.WindowPadding = ImVec2(6, 3);
    style.ScrollbarSize = 9.0f;
    style.ButtonTextAlign = ImVec2(0.0f, 0.5f);

    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        KIT_LOG_E("tweak bars: the OpenGL 3 renderer of Dear ImGui did not start; not drawn");
        ImGui::DestroyContext(g.context);
        g.context = nullptr;
        g.failed = true;
        return false;
    }
    g.window = window;
    g.glContext = glContext;
    g.failed = false;
    return true;
}

void shutdownGui() {
    Gui& g = gui();
    if (!g.context)
        return;
    ImGui::SetCurrentContext(g.context);
    // The renderer's GL objects can only be deleted in their own context; when it is gone the
    // driver has freed them already.
    if (SDL_GL_GetCurrentContext() == g.glContext)
        ImGui_ImplOpenGL3_Shutdown();
    else
        ImGui::GetIO().BackendRendererUserData = nullptr;
    ImGui::DestroyContext(g.context);
    g = Gui();
}

// --- one bar ----------------------------------------------------------------------------------

ImVec4 channelColor(const glm::ivec4& c, float scale = 1.0f) {
    const auto ch = [](int v) { return float(std::clamp(v, 0, 255)) / 255.0f; };
    return ImVec4(std::min(1.0f, ch(c.r) * scale), std::min(1.0f, ch(c.g) * scale),
                  std::min(1.0f, ch(c.b) * scale), ch(c.a));
}

// The bar's colours pushed onto ImGui's style; returns how many.
int pushBarColors(const InterfaceGl& bar) {
    const glm::ivec4 color = bar.getColor();
    const ImVec4 bg = channelColor(color);
    const ImVec4 title = channelColor(color, 0.75f);
    // Light text unless asked otherwise or the bar is light and mostly opaque.
    const float luminance = 0.2126f * bg.x + 0.7152f * bg.y + 0.0722f * bg.z;
    const bool dark = bar.darkText().value_or(luminance > 0.6f && bg.w > 0.5f);
    const ImVec4 text = dark ? ImVec4(0, 0, 0, 1) : ImVec4(1, 1, 1, 1);
    int colors = 0;
    auto push = [&](ImGuiCol idx, const ImVec4& v) {
        ImGui::PushStyleColor(idx, v);
        ++colors;
    };
    push(ImGuiCol_WindowBg, bg);
    push(ImGuiCol_TitleBg, ImVec4(title.x, title.y, title.z, std::max(0.85f, bg.w)));
    push(ImGuiCol_TitleBgActive, ImVec4(title.x, title.y, title.z, std::max(0.95f, bg.w)));
    push(ImGuiCol_TitleBgCollapsed, ImVec4(title.x, title.y, title.z, std::max(0.85f, bg.w)));
    push(ImGuiCol_Text, text);
    push(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0.35f));
    push(ImGuiCol_Header, ImVec4(1, 1, 1, 0.14f));
    push(ImGuiCol_HeaderHovered, ImVec4(1, 1, 1, 0.24f));
    push(ImGuiCol_Button, ImVec4(1, 1, 1, 0.10f));
    push(ImGuiCol_ButtonHovered, ImVec4(1, 1, 1, 0.25f));
    return colors;
}

// Where the bar goes and how big: its own values whenever they were set or cannot change, else
// where the user moved or resized it; in every case wholly inside the window and clear of the
// bar's clear areas.
void placeBar(InterfaceGl& bar, const std::string& id, float minHeight) {
    const ImGuiWindow* window = ImGui::FindWindowByName(id.c_str());
    const bool ownPos = !window || bar.positionPending() || !bar.isMovable();
    const bool ownSize = !window || bar.sizePending() || !bar.isResizable();
    bar.clearPositionPending();
    bar.clearSizePending();
    Gui::Sizes& sizes = gui().sizes[&bar];
    const glm::vec2 pos = ownPos ? glm::vec2(bar.getPosition()) : glm::vec2(window->Pos.x, window->Pos.y);
    if (ownSize)
        sizes.wanted = glm::vec2(bar.getSize());
    else if (window->SizeFull.x != sizes.given.x || window->SizeFull.y != sizes.given.y)
        sizes.wanted = glm::vec2(window->SizeFull.x, window->SizeFull.y);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const Placement p =
        fitInside(pos, sizes.wanted, glm::vec2(display.x, display.y), minHeight, bar.getClearAreas());
    sizes.given = p.size;
    ImGui::SetNextWindowPos(ImVec2(p.pos.x, p.pos.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(p.size.x, p.size.y), ImGuiCond_Always);
}

// The title drawn as a strip along the top edge, for a bar drawn on one line.
void drawTitleStrip(const InterfaceGl& bar) {
    const ImVec2 wp = ImGui::GetWindowPos();
    const ImVec2 strip(wp.x + ImGui::GetWindowWidth(), wp.y + ImGui::GetFrameHeight());
    ImGui::PushClipRect(wp, strip, false);
    ImGui::GetWindowDrawList()->AddRectFilled(wp, strip, ImGui::GetColorU32(ImGuiCol_TitleBgActive));
    ImGui::PopClipRect();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(bar.getTitle().c_str());
}

// Rows in creation order; a group stands where it was first named and holds all its rows.
void drawRows(InterfaceGl& bar, bool besideTitle) {
    std::vector<std::string> shownGroups;
    auto& controls = bar.mutableControls();
    for (size_t i = 0; i < controls.size(); ++i) {
        const std::string group = controls[i].group;
        if (group.empty()) {
            if (besideTitle)
                ImGui::SameLine(0.0f, 4.0f * ImGui::GetStyle().ItemSpacing.x);
            besideTitle = false;
            drawRow(bar, controls[i]);
            continue;
        }
        besideTitle = false;
        if (std::find(shownGroups.begin(), shownGroups.end(), group) != shownGroups.end())
            continue;
        shownGroups.push_back(group);
        ImGui::PushID(group.c_str());
        if (ImGui::CollapsingHeader(group.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::Indent();
            for (size_t j = i; j < controls.size(); ++j)
                if (controls[j].group == group)
                    drawRow(bar, controls[j]);
            ImGui::Unindent();
        }
        ImGui::PopID();
    }
}

void drawBar(InterfaceGl& bar) {
    const int colors = pushBarColors(bar);
    // A bar too low for its title line above two rows draws its title and its first row on one
    // line along its top edge, so that the row stays readable when something covers the bar's
    // lower part.
    const float lineH = ImGui::GetFrameHeight();
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool oneLine =
        float(bar.getSize().y) < 3.0f * lineH + 2.0f * style.ItemSpacing.y + 2.0f * style.WindowPadding.y;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings;
    if (oneLine) {
        flags |= ImGuiWindowFlags_NoTitleBar;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, 0.0f));
    }
    if (!bar.isResizable())
        flags |= ImGuiWindowFlags_NoResize;
    if (!bar.isMovable())
        flags |= ImGuiWindowFlags_NoMove;
    const std::string id = bar.getTitle() + "###bar" + std::to_string(reinterpret_cast<uintptr_t>(&bar));
    placeBar(bar, id, 2.0f * lineH + style.ItemSpacing.y + 2.0f * style.WindowPadding.y);
    const bool open = ImGui::Begin(id.c_str(), nullptr, flags);
    if (oneLine)
        ImGui::PopStyleVar();
    if (open) {
        if (oneLine)
            drawTitleStrip(bar);
        drawRows(bar, oneLine);
    }
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    gui().rects[&bar] = Rect{wp, ImVec2(wp.x + ws.x, wp.y + ws.y)};
    ImGui::End();
    ImGui::PopStyleColor(colors);
}

int buttonIndex(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

bool overBar(const ImVec2& p) {
    for (const auto& r : gui().rects)
        if (r.second.contains(p))
            return true;
    return false;
}

// Dear ImGui 1.86 reads the mouse buttons and keys as states once per frame, so a press and
// its release between two frames would collapse into nothing, and its double-click clock runs on
// frame times. Every button or key edge therefore runs a frame of the bars' widgets of its own,
// when the event comes and at the event's time; the drawn frame then only adds what came after.
void beginFrame(Uint32 ticks) {
    Gui& g = gui();
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(g.window, &w, &h);
    SDL_GL_GetDrawableSize(g.window, &dw, &dh);
    io.DisplaySize = ImVec2(float(std::max(w, 1)), float(std::max(h, 1)));
    io.DisplayFramebufferScale =
        ImVec2(w > 0 ? float(dw) / float(w) : 1.0f, h > 0 ? float(dh) / float(h) : 1.0f);
    // Events stamped before the last frame (clocks of other sources) count as just after it.
    const Sint32 elapsedMs = g.lastFrameTicks ? Sint32(ticks - *g.lastFrameTicks) : 16;
    io.DeltaTime = std::max(1e-4f, float(elapsedMs) / 1000.0f);
    if (!g.lastFrameTicks || elapsedMs > 0)
        g.lastFrameTicks = ticks;
    io.MousePos = g.mouse;
    for (int i = 0; i < 3; ++i)
        io.MouseDown[i] = g.mouseDown[i];
    // ImGui takes a press for a double-click by its own frame clock; the press's own time decides.
    if (g.pressRepeats) {
        const auto [button, repeats] = *g.pressRepeats;
        io.MouseClickedTime[button] = repeats ? ImGui::GetTime() + double(io.DeltaTime) : -1e30;
        g.pressRepeats.reset();
    }
    ImGui::NewFrame();
    g.rects.clear();
    g.buttons.clear();
    g.rows.clear();
    const std::vector<InterfaceGl*> all = bars(); // a button may add or remove bars
    for (InterfaceGl* bar : all) {
        bar->refreshValues();
        drawBar(*bar);
    }
    g.popupOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

void endFrame() {
    // ImGui keeps the flag up for a while after the field let go.
    gui().wantText = ImGui::GetIO().WantTextInput && ImGui::IsAnyItemActive();
}

Uint32 eventTicks(const SDL_Event& e) {
    return e.common.timestamp ? e.common.timestamp : SDL_GetTicks();
}

// One frame of widgets for an input edge; nothing is drawn.
void inputFrame(const SDL_Event& e) {
    beginFrame(eventTicks(e));
    ImGui::EndFrame();
    endFrame();
}

// A button edge at `at`: with a button held, the widgets first see the mouse arrive there, so a
// drag and its release inside one frame still move what was dragged.
void moveBeforeEdge(const SDL_Event& e, ImVec2 at) {
    Gui& g = gui();
    g.mouse = at;
    const ImVec2 seen = ImGui::GetIO().MousePos;
    if ((g.mouseDown[0] || g.mouseDown[1] || g.mouseDown[2]) && (seen.x != at.x || seen.y != at.y))
        inputFrame(e);
}

// A press: a button under it is pressed on release; a press over a bar keeps the mouse for the
// bars until every button is up.
bool mouseButtonDown(const SDL_Event& e) {
    Gui& g = gui();
    moveBeforeEdge(e, ImVec2(float(e.button.x), float(e.button.y)));
    const int b = buttonIndex(e.button.button);
    if (b == 0 && !g.popupOpen)
        for (const auto& hit : g.buttons)
            if (hit.rect.contains(g.mouse))
                g.pressedButton = hit;
    if (overBar(g.mouse))
        g.captured = true;
    const std::optional<uint32_t> serverTime = g.serverPressTime;
    g.serverPressTime.reset();
    if (b >= 0) {
        const InputTime time = serverTime ? InputTime{*serverTime, true} : InputTime{eventTicks(e), false};
        Gui::Press& last = g.lastPress[b];
        const double doubleClickMs = double(ImGui::GetIO().MouseDoubleClickTime) * 1000.0;
        g.pressRepeats = std::make_pair(b, last.valid && last.time.within(time, doubleClickMs));
        last = {time, true};
        g.mouseDown[b] = true;
        inputFrame(e);
    }
    return g.captured;
}

bool mouseButtonUp(const SDL_Event& e) {
    Gui& g = gui();
    moveBeforeEdge(e, ImVec2(float(e.button.x), float(e.button.y)));
    const int b = buttonIndex(e.button.button);
    if (b >= 0) {
        g.mouseDown[b] = false;
        inputFrame(e);
    }
    const bool captured = g.captured;
    if (!g.mouseDown[0] && !g.mouseDown[1] && !g.mouseDown[2])
        g.captured = false;
    if (b == 0 && g.pressedButton) {
        const Gui::RowArea hit = *g.pressedButton;
        g.pressedButton.reset();
        const auto& all = bars();
        const auto it = std::find(all.begin(), all.end(), hit.bar);
        if (hit.rect.contains(g.mouse) && it != all.end())
            if (Control* c = (*it)->controlByOrder(hit.order))
                (*it)->applyKey(*c, true);
    }
    return captured;
}

// The key belongs to the field that had the keyboard when it came (Return ends the typing).
bool keyEdge(const SDL_Event& e) {
    ImGuiIO& io = ImGui::GetIO();
    const bool taken = gui().wantText;
    const int sc = e.key.keysym.scancode;
    if (sc >= 0 && sc < int(IM_ARRAYSIZE(io.KeysDown)))
        io.KeysDown[sc] = e.type == SDL_KEYDOWN;
    const int mod = e.key.keysym.mod;
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
    inputFrame(e);
    return taken;
}

} // namespace

void recordButton(const InterfaceGl& bar, uint64_t order, ImVec2 min, ImVec2 max) {
    gui().buttons.push_back({Rect{min, max}, &bar, order});
    gui().rows.push_back({Rect{min, max}, &bar, order});
}

void recordValueArea(const InterfaceGl& bar, uint64_t order, ImVec2 min, ImVec2 max) {
    gui().rows.push_back({Rect{min, max}, &bar, order});
}

void drawBars() {
    if (bars().empty() || !ensureGui())
        return;
    Gui& g = gui();
    ImGui::SetCurrentContext(g.context);
    int w = 0, h = 0;
    SDL_GetWindowSize(g.window, &w, &h);
    if (w <= 0 || h <= 0)
        return;

    GLint unpackRowLength = 0; // the font upload on the first frame resets it
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
    ImGui_ImplOpenGL3_NewFrame();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
    beginFrame(SDL_GetTicks());
    ImGui::Render();

    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    endFrame();
}

std::optional<glm::vec4> drawnRect(const InterfaceGl* bar, uint64_t order) {
    const auto& rows = gui().rows;
    const auto it = std::find_if(rows.rbegin(), rows.rend(),
                                 [&](const Gui::RowArea& r) { return r.bar == bar && r.order == order; });
    if (it == rows.rend())
        return std::nullopt;
    return glm::vec4(it->rect.min.x, it->rect.min.y, it->rect.max.x, it->rect.max.y);
}

std::optional<glm::vec4> drawnBarRect(const InterfaceGl* bar) {
    const auto it = gui().rects.find(bar);
    if (it == gui().rects.end())
        return std::nullopt;
    return glm::vec4(it->second.min.x, it->second.min.y, it->second.max.x, it->second.max.y);
}

void guiBarRemoved(InterfaceGl* bar) {
    Gui& g = gui();
    g.rects.erase(bar);
    g.sizes.erase(bar);
    g.rows.erase(
        std::remove_if(g.rows.begin(), g.rows.end(), [&](const Gui::RowArea& r) { return r.bar == bar; }),
        g.rows.end());
    g.buttons.erase(std::remove_if(g.buttons.begin(), g.buttons.end(),
                                   [&](const Gui::RowArea& h) { return h.bar == bar; }),
                    g.buttons.end());
    if (g.pressedButton && g.pressedButton->bar == bar)
        g.pressedButton.reset();
    if (bars().empty())
        shutdownGui();
}

bool guiHandleEvent(const SDL_Event& e) {
    Gui& g = gui();
    if (!g.context)
        return false; // nothing drawn yet: only shortcuts apply
    ImGui::SetCurrentContext(g.context);
    ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        g.mouse = ImVec2(float(e.motion.x), float(e.motion.y));
        const bool anyDown = g.mouseDown[0] || g.mouseDown[1] || g.mouseDown[2];
        return g.captured || (!anyDown && overBar(g.mouse));
    }
    case SDL_MOUSEBUTTONDOWN:
        return mouseButtonDown(e);
    case SDL_MOUSEBUTTONUP:
        return mouseButtonUp(e);
    case SDL_MOUSEWHEEL:
        if (!overBar(g.mouse))
            return false;
        io.MouseWheel += e.wheel.y > 0 ? 1.0f : e.wheel.y < 0 ? -1.0f : 0.0f;
        io.MouseWheelH += e.wheel.x > 0 ? 1.0f : e.wheel.x < 0 ? -1.0f : 0.0f;
        return true;
    case SDL_TEXTINPUT:
        if (!g.wantText)
            return false;
        io.AddInputCharactersUTF8(e.text.text);
        inputFrame(e);
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return keyEdge(e);
    case SDL_SYSWMEVENT:
        if (const auto t = serverButtonPressTime(e))
            g.serverPressTime = t;
        return false;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            io.AddFocusEvent(true);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            io.AddFocusEvent(false);
        else if (e.window.event == SDL_WINDOWEVENT_LEAVE && !g.captured)
            g.mouse = ImVec2(-FLT_MAX, -FLT_MAX);
        return false;
    default:
        return false;
    }
}

} // namespace kit::params::detail
