/*
 * Fits a bar into a window. The width is capped at the window's and x clamped. The bottom is the
 * window's, or the top of the highest clear area the bar overlaps across. The height is cut at
 * that bottom but kept at least minHeight, and y moves up as far as it must to fit.
 */
#include "kit/params/Placement.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace kit::params::detail {

Placement fitInside(glm::vec2 pos, glm::vec2 size, glm::vec2 window, float minHeight) {
    return fitInside(pos, size, window, minHeight, {});
}

Placement fitInside(glm::vec2 pos, glm::vec2 size, glm::vec2 window, float minHeight,
                    const std::vector<glm::vec4>& clearAreas) {
    pos = glm::floor(pos);
    size = glm::floor(size);
    window = glm::max(glm::floor(window), glm::vec2(1.0f));
    Placement p;
    p.size.x = std::min(size.x, window.x);
    p.pos.x = std::clamp(pos.x, 0.0f, window.x - p.size.x);
    float bottom = window.y;
    // Bounds are exclusive: an area only touching the bar's side edge does not count.
    for (const glm::vec4& a : clearAreas)
        if (a.x < p.pos.x + p.size.x && p.pos.x < a.z)
            bottom = std::min(bottom, std::floor(a.y));
    bottom = std::max(bottom, 1.0f);
    const float least = std::min(size.y, std::floor(minHeight));
    // Window 600 high, no areas, size.y 320, minHeight 40: at pos.y 500 the height is 100 and y
    // stays 500; at pos.y 580 the height is held at 40 and y becomes 560.
    p.size.y = std::min(std::clamp(bottom - pos.y, least, size.y), bottom);
    p.pos.y = std::clamp(pos.y, 0.0f, bottom - p.size.y);
    return p;
}

} // namespace kit::params::detail
