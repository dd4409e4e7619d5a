#include "kit/params/Placement.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace kit::params::detail {

Placement fitInside(glm::vec2 pos, glm::vec2 size, glm::vec2 window, float minHeight) {
    pos = glm::floor(pos);
    size = glm::floor(size);
    window = glm::max(glm::floor(window), glm::vec2(1.0f));
    Placement p;
    p.size.x = std::min(size.x, window.x);
    p.pos.x = std::clamp(pos.x, 0.0f, window.x - p.size.x);
    const float least = std::min(size.y, std::floor(minHeight));
    p.size.y = std::min(std::clamp(window.y - pos.y, least, size.y), window.y);
    p.pos.y = std::clamp(pos.y, 0.0f, window.y - p.size.y);
    return p;
}

} // namespace kit::params::detail
