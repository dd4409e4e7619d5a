#pragma once
// Shared state of all bars in the process: the live bars in creation order, the creation
// counter of controls, the refresh clock. Main thread only.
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

} // namespace kit::params::detail
