#pragma once
// An axis-aligned rectangle given by two corners (x1, y1) and (x2, y2).
#include <glm/glm.hpp>

namespace kit {

struct Rectf {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    Rectf() = default;
    Rectf(float ax1, float ay1, float ax2, float ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
    Rectf(const glm::vec2& upperLeft, const glm::vec2& lowerRight)
        : x1(upperLeft.x), y1(upperLeft.y), x2(lowerRight.x), y2(lowerRight.y) {}

    float getWidth() const { return x2 - x1; }
    float getHeight() const { return y2 - y1; }
    glm::vec2 getUpperLeft() const { return {x1, y1}; }
    glm::vec2 getLowerRight() const { return {x2, y2}; }
    glm::vec2 getCenter() const { return {(x1 + x2) * 0.5f, (y1 + y2) * 0.5f}; }
};

} // namespace kit
