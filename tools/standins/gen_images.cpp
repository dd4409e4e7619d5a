// Writes one stand-in picture: gen_images <id 200..212> <output path>.
// 200-205 are opaque and tile across both edges (they repeat on objects and serve the scene
// shaders as height, bump and surface maps); 206-212 are shapes on a transparent ground.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "kit/image/Image.h"
#include "tools/standins/Noise.h"

using namespace standins;

namespace {

struct Rgb {
    float r, g, b;
};
// t is clamped, so out-of-range ramps saturate. In case 200, h = -0.6 gives t < 0 and pure deep
// blue.
Rgb mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)};
}
Rgb scale(Rgb a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
// e0 > e1 is allowed and gives a falling ramp; cases 206 and 211 rely on this.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
// Clamps to [0, 1] before scaling and rounds to nearest: 0.5 becomes 127.5, which rounds to 128.
uint8_t byte(float v) {
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

kit::Image make(int w, int h, int channels) {
    kit::Image img;
    img.width = w;
    img.height = h;
    img.channels = channels;
    // Pixels are interleaved and row-major, with channels bytes per pixel.
    img.pixels.resize(size_t(w) * size_t(h) * size_t(channels));
    return img;
}

// Opaque picture from a function of the tile coordinate (u, v) in [0, 1).
kit::Image opaque(int w, int h, const std::function<Rgb(float, float)>& f) {
    kit::Image img = make(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // u = x / w lies in [0, 1) and never reaches 1, so the last column sits just before
            // the seam and the left edge continues it with no repeated column.
            const Rgb c = f(float(x) / float(w), float(y) / float(h));
            uint8_t* p = &img.pixels[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = byte(c.r), p[1] = byte(c.g), p[2] = byte(c.b);
        }
    return img;
}

struct Shade {
    Rgb color;
    float alpha;
};
// Shape picture from a function of the pixel centre in pixels, kept clear of the border.
kit::Image overlay(int w, int h, const std::function<Shade(float, float)>& f) {
    kit::Image img = make(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Samples pixel centres, so shapes are measured in pixels from the top-left corner.
            Shade s = f(float(x) + 0.5f, float(y) + 0.5f);
            // Distance in pixels to the nearest border. The two outermost rings are forced
            // transparent, e.g. x = 0, 1, 795 and 796 in a 797-wide picture.
            const int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            if (edge < 2)
                s.alpha = 0.0f;
            uint8_t* p = &img.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = byte(s.color.r), p[1] = byte(s.color.g), p[2] = byte(s.color.b), p[3] = byte(s.alpha);
        }
    return img;
}

// Anti-aliased coverage of a signed distance in pixels (negative inside).
float cover(float d) {
    // One-pixel ramp centred on the edge: d = -0.5 gives 1, d = 0 gives 0.5, d = 0.5 gives 0.
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

// Lambert shading of a height field given by its two slopes, lit from the upper left.
float relief(float dx, float dy) {
    // Normal of the height field is (-dx, -dy, 1), dotted with the light direction (-0.5, -0.5,
    // 0.7). Flat ground gives about 0.71, and faces turned away clamp to 0.
    const float nx = -dx, ny = -dy, nz = 1.0f;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    return std::max(0.0f, (nx * -0.5f + ny * -0.5f + nz * 0.7f) / (len * 0.99f));
}

// Worley distances (nearest, second nearest) for cells repeating every `period` cells.
void worley(float u, float v, int px, int py, uint32_t seed, float& f1, float& f2, uint32_t& cell) {
    // Scans the 3 x 3 cells around the sample. Each cell's feature point lies within its middle
    // 70%. The hash uses wrapped cell numbers, so points repeat every period. Distances use
    // unwrapped positions, so they stay continuous across the seam.
    const float x = u * float(px), y = v * float(py);
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    f1 = f2 = 1e9f;
    cell = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int cx = ix + i, cy = iy + j;
            const uint32_t h = hash3(uint32_t(wrap(cx, px)), uint32_t(wrap(cy, py)), seed);
            // Bits 0-7 place the point in x and bits 8-15 in y. The returned cell hash is the
            // caller's to reuse, and case 203 takes bits 16-23 for tint.
            const float fx = float(cx) + 0.15f + 0.7f * float(h & 0xffu) / 255.0f;
            const float fy = float(cy) + 0.15f + 0.7f * float((h >> 8) & 0xffu) / 255.0f;
            const float d = std::hypot(fx - x, fy - y);
            // A new nearest point shifts the old one to second place, which keeps f1 <= f2.
            if (d < f1) {
                f2 = f1;
                f1 = d;
                cell = h;
            } else if (d < f2) {
                f2 = d;
            }
        }
}

kit::Image picture(int id) {
    switch (id) {
    case 200: // a world map: oceans, coasts, land and snowy peaks
        return opaque(1024, 512, [](float u, float v) {
            const float h = tiledFbm(u, v, 4, 2, 7, 200);
            const Rgb deep{0.02f, 0.08f, 0.28f}, shallow{0.08f, 0.35f, 0.6f}, sand{0.76f, 0.7f, 0.5f},
                grass{0.2f, 0.45f, 0.15f}, rock{0.42f, 0.35f, 0.28f}, snow{0.95f, 0.95f, 0.97f};
            // Bands by height: water from -0.45 (deep) to 0 (shallow), sand up to 0.03, grass to
            // rock up to 0.2, then rock to snow, reaching full snow at 0.3.
            if (h < 0.0f)
                return mix(deep, shallow, (h + 0.45f) / 0.45f);
            if (h < 0.03f)
                return sand;
            if (h < 0.2f)
                return mix(grass, rock, (h - 0.03f) / 0.17f);
            return mix(rock, snow, (h - 0.2f) / 0.1f);
        });
    case 201: { // rock face: ridged noise lit as relief
        const int w = 1024, h = 1024;
        // Heights are computed first because the lighting needs each pixel's right and lower
        // neighbours.
        std::vector<float> height(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = float(x) / float(w), v = float(y) / float(h);
                height[size_t(y) * w + x] =
                    1.0f - std::fabs(tiledFbm(u, v, 6, 6, 6, 201)) + 0.3f * tiledFbm(u, v, 24, 24, 3, 211);
            }
        // Wrapped lookup, so the neighbour of the last column is column 0 and the shading tiles
        // too.
        auto at = [&](int x, int y) { return height[size_t(wrap(y, h)) * w + size_t(wrap(x, w))]; };
        return opaque(w, h, [&](float u, float v) {
            // Recovers the integer pixel from u = x / w; the +0.5 guards against rounding down.
            const int x = int(u * float(w) + 0.5f), y = int(v * float(h) + 0.5f);
            const float hc = at(x, y);
            // Forward differences scaled by 70 act as slopes for the lighting.
            const float lit = relief((at(x + 1, y) - hc) * 70.0f, (at(x, y + 1) - hc) * 70.0f);
            const Rgb base = mix(Rgb{0.35f, 0.31f, 0.27f}, Rgb{0.62f, 0.58f, 0.52f}, hc - 0.3f);
            return scale(base, 0.5f + 0.6f * lit);
        });
    }
    case 202: // veined marble
        return opaque(1200, 630, [](float u, float v) {
            const float t = tiledFbm(u, v, 4, 2, 6, 202);
            // The stripe phase uses whole multiples of u and v (3 and 1), so veins repeat across
            // both edges; t bends them.
            const float vein = std::fabs(std::sin(6.2831853f * (3.0f * u + 1.0f * v + 1.6f * t)));
            const float fine = 0.5f + 0.5f * tiledFbm(u, v, 32, 16, 3, 222);
            const Rgb white{0.92f, 0.9f, 0.86f}, grey{0.45f, 0.44f, 0.47f};
            // The 0.35 power widens the bright area, leaving thin dark veins where the sine is
            // near zero.
            return scale(mix(grey, white, std::pow(vein, 0.35f)), 0.85f + 0.15f * fine);
        });
    case 203: // cobblestones
        return opaque(1600, 1200, [](float u, float v) {
            float f1, f2;
            uint32_t cell;
            // 16 x 12 cells over 1600 x 1200 pixels gives stones about 100 px across.
            worley(u, v, 16, 12, 203, f1, f2, cell);
            // f2 - f1 is near zero on the boundary between two stones, which becomes mortar.
            const float gap = smoothstep(0.02f, 0.12f, f2 - f1);
            const float tint = float(cell >> 16 & 0xffu) / 255.0f;
            const float grain = tiledFbm(u, v, 64, 48, 3, 233);
            const Rgb stone = mix(Rgb{0.45f, 0.42f, 0.38f}, Rgb{0.62f, 0.55f, 0.45f}, tint);
            const Rgb mortar{0.18f, 0.17f, 0.16f};
            // Stones darken towards their rims as f1 grows.
            return scale(mix(mortar, stone, gap), (0.75f + 0.25f * (1.0f - f1)) * (0.9f + 0.2f * grain));
        });
    case 204: // height map
        return opaque(1024, 1024, [](float u, float v) {
            const float h = 0.5f + 0.9f * tiledFbm(u, v, 4, 4, 8, 204, 0.55f);
            return Rgb{h, h, h};
        });
    case 205: // fine bump grain
        return opaque(225, 225, [](float u, float v) {
            const float n = 0.5f + 0.7f * tiledFbm(u, v, 9, 9, 4, 205, 0.6f);
            return Rgb{n, n * 0.97f, n * 0.93f};
        });
    case 206: // glowing ring
        return overlay(1024, 600, [](float x, float y) {
            const float d = std::hypot(x - 512.0f, y - 300.0f);
            const float ring = std::fabs(d - 220.0f) - 28.0f;
            // Full coverage for radii 192..248. Outside the band, glow decays with a 22 px scale
            // and fades out between radius 240 and 290.
            const float glow = std::exp(-std::max(0.0f, ring) / 22.0f) * smoothstep(290.0f, 240.0f, d);
            const float a = std::max(cover(ring), glow * 0.8f);
            const float ang = std::atan2(y - 300.0f, x - 512.0f);
            // sin(3 ang) gives three bright lobes around the ring.
            return Shade{
                mix(Rgb{1.0f, 0.55f, 0.1f}, Rgb{1.0f, 0.95f, 0.6f}, 0.5f + 0.5f * std::sin(3.0f * ang)), a};
        });
    case 207: // striped badge with rounded corners
        return overlay(797, 306, [](float x, float y) {
            const float qx = std::fabs(x - 398.5f) - 360.0f + 50.0f,
                        qy = std::fabs(y - 153.0f) - 125.0f + 50.0f;
            const float d =
                std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - 50.0f;
            // Diagonal stripes 36 px wide, alternating by the parity of the band number.
            const bool stripe = int(std::floor((x + y) / 36.0f)) % 2 == 0;
            // White outline where d lies in (-14, -4), a 10 px band just inside the edge.
            const Rgb c = std::fabs(d + 9.0f) < 5.0f ? Rgb{1, 1, 1}
                          : stripe                   ? Rgb{0.1f, 0.4f, 0.8f}
                                                     : Rgb{0.15f, 0.5f, 0.95f};
            return Shade{c, cover(d)};
        });
    case 208: // a row of five stars
        return overlay(782, 306, [](float x, float y) {
            // 782 / 5 = 156.4 px per star; cx is the centre of the slot that holds x.
            const float cx = 78.2f + 156.4f * std::floor(x / 156.4f), cy = 153.0f;
            const float dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
            // The angle is measured from straight up, so one of the five cos peaks points up.
            const float a = std::atan2(dx, -dy);
            const float spike = 0.5f + 0.5f * std::cos(5.0f * a);
            // Star radius ranges from 30 between points to 70 at each point.
            const float edge = 30.0f + 40.0f * std::pow(spike, 3.0f);
            return Shade{mix(Rgb{1.0f, 0.8f, 0.1f}, Rgb{1.0f, 1.0f, 0.7f}, 1.0f - r / edge), cover(r - edge)};
        });
    case 209: // eye-shaped lens with a radial gradient
        return overlay(590, 354, [](float x, float y) {
            const float u = (x - 295.0f) / 270.0f, v = (y - 177.0f) / 160.0f;
            // Ellipse with semi-axes 270 and 160; the normalised radius minus 1, times 160,
            // approximates a pixel distance.
            const float d = (std::sqrt(u * u + v * v) - 1.0f) * 160.0f;
            const float iris = std::hypot(x - 295.0f, y - 177.0f);
            // A 70 px circular iris inside the white of the lens.
            const Rgb c = iris < 70.0f
                              ? mix(Rgb{0.05f, 0.2f, 0.1f}, Rgb{0.3f, 0.8f, 0.4f}, iris / 70.0f)
                              : mix(Rgb{0.95f, 0.95f, 1.0f}, Rgb{0.6f, 0.7f, 0.9f}, std::sqrt(u * u + v * v));
            return Shade{c, cover(d)};
        });
    case 210: // arrow
        return overlay(410, 166, [](float x, float y) {
            const float ay = std::fabs(y - 83.0f);
            // Shaft box: x in [30, 250], half-height 28. Head: starts at x = 230 with half-height
            // 70, narrowing to 0 at x = 380.
            const float shaft = std::max(std::max(30.0f - x, x - 250.0f), ay - 28.0f);
            const float head = std::max(230.0f - x, (ay - 70.0f * (380.0f - x) / 150.0f) * 0.906f);
            // The shape is the union of shaft and head, so the smaller distance wins.
            return Shade{mix(Rgb{0.9f, 0.1f, 0.2f}, Rgb{1.0f, 0.6f, 0.2f}, x / 410.0f),
                         cover(std::min(shaft, head))};
        });
    case 211: // wave ribbon
        return overlay(907, 350, [](float x, float y) {
            // Centre line makes two full sine waves across the width.
            const float c = 175.0f + 90.0f * std::sin(x / 907.0f * 6.2831853f * 2.0f);
            // Width tapers to zero over the first and last 120 px.
            const float width = 40.0f * smoothstep(0.0f, 120.0f, x) * smoothstep(907.0f, 787.0f, x);
            const float d = std::fabs(y - c) - width;
            // t runs from -1 to 1 across the ribbon. The max keeps the tapered ends from dividing
            // by zero.
            const float t = (y - c) / std::max(width, 1.0f);
            return Shade{mix(Rgb{0.2f, 0.3f, 0.9f}, Rgb{0.6f, 0.95f, 1.0f}, 0.5f + 0.5f * t), cover(d)};
        });
    case 212: // rosette with petals and rings
    default:
        return overlay(1600, 1400, [](float x, float y) {
            const float dx = x - 800.0f, dy = y - 700.0f, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            // |cos 6a| gives 12 petals, with radius from 420 to 620 px.
            const float petals = 420.0f + 200.0f * std::pow(std::fabs(std::cos(6.0f * a)), 0.6f);
            const float d = r - petals;
            // Concentric rings, one every 2π·18 ≈ 113 px.
            const float rings = 0.5f + 0.5f * std::cos(r / 18.0f);
            const Rgb c = mix(mix(Rgb{0.55f, 0.05f, 0.35f}, Rgb{1.0f, 0.7f, 0.3f}, r / petals), Rgb{1, 1, 1},
                              0.25f * rings);
            return Shade{c, cover(d)};
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        // Exit code 2 means bad arguments; exit code 1 means generation or writing failed.
        std::fprintf(stderr, "usage: %s <id 200..212> <output .png or .jpg>\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is not a number, which the range check rejects.
    const int id = std::atoi(argv[1]);
    if (id < 200 || id > 212) {
        std::fprintf(stderr, "no stand-in image %s\n", argv[1]);
        return 2;
    }
    try {
        // Any std::exception thrown while building or writing the picture is printed and becomes
        // exit code 1.
        kit::writeImage(argv[2], picture(id));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
