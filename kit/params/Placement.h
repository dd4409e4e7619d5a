#pragma once
// Where a bar is shown in a window of a given size: wholly inside it, at the bar's own place and
// size wherever they fit.
#include <glm/vec2.hpp>

namespace kit::params::detail {

struct Placement {
    glm::vec2 pos, size;
};

// A bar keeps its width (its columns do not scroll) and moves left only as far as it must. It
// keeps its top and is cut at the window's bottom, its rows scrolling instead, but not below
// `minHeight` (its title and a row): lower than that it moves up. In a window narrower or lower
// than that, the bar fills it. Whole pixels.
Placement fitInside(glm::vec2 pos, glm::vec2 size, glm::vec2 window, float minHeight);

} // namespace kit::params::detail
