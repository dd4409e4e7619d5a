/*
 * A plain RGB colour value with componentwise addition and subtraction, uniform scaling by a
 * float, and exact equality.
 */
#pragma once
// The kit's RGB colour: three linear floats r, g, b.

namespace kit {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue) : r(red), g(green), b(blue) {}

    constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b}; }
    constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s}; }
    // Floats are compared exactly, so colours reached by different arithmetic can differ in the
    // last bit and compare unequal.
    constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }
};

} // namespace kit
