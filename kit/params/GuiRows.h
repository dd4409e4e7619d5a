#pragma once
// One row of a bar, drawn into the current ImGui window (GuiRows.cpp); where it lies on screen goes
// back to the bars' input handling (Gui.cpp).
#include <cstdint>

#include <imgui.h>

#include "kit/params/Params.h"

namespace kit::params::detail {

void drawRow(InterfaceGl& bar, Control& c);

// A visible button's area, where a press and release press it.
void recordButton(const InterfaceGl& bar, uint64_t order, ImVec2 min, ImVec2 max);
// A row's value area, for drawnRect.
void recordValueArea(const InterfaceGl& bar, uint64_t order, ImVec2 min, ImVec2 max);

} // namespace kit::params::detail
