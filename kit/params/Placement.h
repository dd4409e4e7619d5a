#pragma once
// Where a bar is shown in a window of a given size: wholly inside it, at the bar's own place and
// size wherever they fit.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace kit::params::detail {

struct Placement {
    glm::vec2 pos, size;
};

// A bar keeps its width (its columns do not scroll) and moves left only as far as it must. It
// keeps its top and is cut at the window's bottom, its rows scrolling instead, but not below
// `minHeight` (its title and a row): lower than that it moves up. In a window narrower or lower
// than that, the bar fills it. Whole pixels.
Placement fitInside(glm::vec2 pos, glm::vec2 size, glm::vec2 window, float minHeight);

// As above, and the bar leaves clear the areas given (x0, y0, x1, y1, bounds exclusive), which
// lie along the window's bottom: over one of them, the bar ends where the highest of them begins.
Placement fitInside(glm::vec2 pos, glm::vec2 size, glm::vec2 window, float minHeight,
                    const std::vector<glm::vec4>& clearAreas);

} // namespace kit::params::detail
