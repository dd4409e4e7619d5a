/*
 * Turns lattice coordinates into pseudo-random gradients by hashing them, then blends the corner
 * contributions with a quintic fade. tiledNoise wraps each corner by its period before hashing, so
 * corners one period apart get the same gradient and the result repeats. tiledFbm stacks octaves
 * whose periods double, so each octave still tiles over a unit coordinate. noise3 and fbm3 hash
 * the raw lattice coordinates and do not repeat. Each function is deterministic for given inputs
 * and seed; the only state is a gradient table built once on first use.
 */
#pragma once
// Deterministic gradient noise for the stand-in generators: 2D noise that tiles with an integer
// lattice period (for repeating textures) and plain 3D noise (for displacing meshes).
#include <cmath>
#include <cstdint>

namespace standins {

// Mixes three lattice coordinates and a seed into 32 bits. Arithmetic is unsigned, so overflow
// wraps; negative ints cast to uint32_t wrap modulo 2^32 and still hash consistently.
inline uint32_t hash3(uint32_t x, uint32_t y, uint32_t z) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ z * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Quintic 6t^5 - 15t^4 + 10t^3: 0 at t=0, 1 at t=1, 0.5 at t=0.5, with zero first and second
// derivatives at both ends so neighbouring cells join smoothly.
inline float fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
// True modulo for negative i: wrap(-1, 4) = ((-1 % 4) + 4) % 4 = 3. A period of zero would divide
// by zero.
inline int wrap(int i, int period) {
    return ((i % period) + period) % period;
}

// Gradient noise in about [-1, 1] that repeats every (px, py) lattice cells.
inline float tiledNoise(float x, float y, int px, int py, uint32_t seed) {
    // floor rather than truncation puts negative inputs in the right cell: x = -0.25 gives ix =
    // -1, fx = 0.75.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    struct Gradients {
        float x[256], y[256];
        // 256 unit vectors evenly spaced around the circle.
        Gradients() {
            for (int i = 0; i < 256; ++i)
                x[i] = std::cos(float(i) * (6.2831853f / 256.0f)),
                y[i] = std::sin(float(i) * (6.2831853f / 256.0f));
        }
    };
    // Function-local static, so the table is built once on the first call.
    static const Gradients g;
    auto corner = [&](int cx, int cy, float dx, float dy) {
        // Only the lattice coordinates are wrapped, so the corner ix = px reuses the gradient of
        // ix = 0. The low 8 bits pick a table entry.
        const uint32_t h = hash3(uint32_t(wrap(cx, px)), uint32_t(wrap(cy, py)), seed) & 0xffu;
        return g.x[h] * dx + g.y[h] * dy;
    };
    const float n00 = corner(ix, iy, fx, fy), n10 = corner(ix + 1, iy, fx - 1, fy);
    const float n01 = corner(ix, iy + 1, fx, fy - 1), n11 = corner(ix + 1, iy + 1, fx - 1, fy - 1);
    const float u = fade(fx), v = fade(fy);
    return 1.41421356f * lerp(lerp(n00, n10, u), lerp(n01, n11, u), v);
}

// Fractal sum over a picture coordinate (u, v) in [0, 1): tiles across both edges.
inline float tiledFbm(float u, float v, int periodX, int periodY, int octaves, uint32_t seed,
                      float gain = 0.5f) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // Periods double per octave so the lattice still fits the unit square a whole number of
        // times: periodX 4 over three octaves gives 4, 8, 16 cells. Large octave counts overflow
        // the shift.
        const int px = periodX << o, py = periodY << o;
        // Each octave gets its own seed, so octaves do not repeat one another's pattern.
        sum += amp * tiledNoise(u * float(px), v * float(py), px, py, seed + uint32_t(o) * 101u);
        norm += amp;
        amp *= gain;
    }
    // Divides by the summed amplitudes: gain 0.5 over three octaves gives norm 1 + 0.5 + 0.25 =
    // 1.75. With octaves <= 0 this is 0/0.
    return sum / norm;
}

inline float noise3(float x, float y, float z, uint32_t seed) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y)), iz = int(std::floor(z));
    const float fx = x - float(ix), fy = y - float(iy), fz = z - float(iz);
    auto corner = [&](int cx, int cy, int cz, float dx, float dy, float dz) {
        // The seed is folded into z only, after scrambling it with a multiply.
        const uint32_t h = hash3(uint32_t(cx), uint32_t(cy), uint32_t(cz) ^ (seed * 0x9e3779b9u));
        // one of twelve cube-edge gradients
        switch (h % 12u) {
        case 0:
            return dx + dy;
        case 1:
            return -dx + dy;
        case 2:
            return dx - dy;
        case 3:
            return -dx - dy;
        case 4:
            return dx + dz;
        case 5:
            return -dx + dz;
        case 6:
            return dx - dz;
        case 7:
            return -dx - dz;
        case 8:
            return dy + dz;
        case 9:
            return -dy + dz;
        case 10:
            return dy - dz;
        default:
            return -dy - dz;
        }
    };
    // Fade weights for each axis, shared by all eight corners.
    const float u = fade(fx), v = fade(fy), w = fade(fz);
    const float x00 = lerp(corner(ix, iy, iz, fx, fy, fz), corner(ix + 1, iy, iz, fx - 1, fy, fz), u);
    const float x10 =
        lerp(corner(ix, iy + 1, iz, fx, fy - 1, fz), corner(ix + 1, iy + 1, iz, fx - 1, fy - 1, fz), u);
    const float x01 =
        lerp(corner(ix, iy, iz + 1, fx, fy, fz - 1), corner(ix + 1, iy, iz + 1, fx - 1, fy, fz - 1), u);
    const float x11 = lerp(corner(ix, iy + 1, iz + 1, fx, fy - 1, fz - 1),
                           corner(ix + 1, iy + 1, iz + 1, fx - 1, fy - 1, fz - 1), u);
    // Trilinear blend: first along x, then y, then z.
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

inline float fbm3(float x, float y, float z, int octaves, uint32_t seed) {
    // Starts at amplitude 0.5 and doubles frequency per octave. The result is not normalised: four
    // octaves sum to an amplitude of 0.9375.
    float sum = 0.0f, amp = 0.5f, f = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise3(x * f, y * f, z * f, seed + uint32_t(o));
        amp *= 0.5f;
        f *= 2.0f;
    }
    return sum;
}

} // namespace standins
