// The X server stamps every input with its own time. SDL stamps its events when it reads them,
// once per frame, so two clicks read in two slow frames look a frame apart however quick they
// were; the server's time of a press says how far apart they really were.
#include "kit/params/Registry.h" // before the X11 headers, whose macros (Bool, None) clash

#include <SDL.h>
#include <SDL_syswm.h>

namespace kit::params::detail {

void enableServerInputTimes() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

std::optional<uint32_t> serverButtonPressTime(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    // Buttons 4 and up are the wheel.
    if (x.type == ButtonPress && x.xbutton.button >= Button1 && x.xbutton.button <= Button3)
        return uint32_t(x.xbutton.time);
#else
    (void)e;
#endif
    return std::nullopt;
}

} // namespace kit::params::detail
