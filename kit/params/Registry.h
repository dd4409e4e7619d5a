#pragma once
// Shared state of all bars in the process: the live bars in creation order, the creation
// counter of controls, the refresh clock. Main thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/params/Params.h"

namespace kit::params::detail {

std::vector<InterfaceGl*>& bars();
uint64_t nextControlOrder();
double now();

// Finds the editable control that takes a pressed key (the first created over all bars) and
// acts on it; false when none carries the key.
bool dispatchKey(const KeyShortcut& pressed);

// The ImGui side (Gui.cpp).
void drawBars();
bool guiHandleEvent(const SDL_Event& event); // true when the bars used it
void guiBarRemoved(InterfaceGl* bar);
std::optional<glm::vec4> drawnRect(const InterfaceGl* bar, uint64_t order);
std::optional<glm::vec4> drawnBarRect(const InterfaceGl* bar);

// The window system's own input times (InputTime.cpp): asks SDL for the events that carry them,
// and reads the time of a mouse button press (left, middle or right) from one.
void enableServerInputTimes();
std::optional<uint32_t> serverButtonPressTime(const SDL_Event& event);

} // namespace kit::params::detail
