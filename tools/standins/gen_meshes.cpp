// Writes one stand-in Wavefront OBJ mesh: gen_meshes <id 301..305> <output path>.
// 301 is a sculpted room seen from inside (floor, vaulted ceiling, relief walls, fluted columns,
// arches); 302 a statue-like figure, 303 a vase, 304 a torus knot, 305 a rock. Every face carries
// position, texture-coordinate and normal indices; normals face the viewer of the visible side.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "tools/standins/Noise.h"

using glm::dvec2;
using glm::dvec3;
using standins::fbm3;
using standins::noise3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builds the whole OBJ text in memory and keeps running counts of positions, texture coordinates,
// normals and faces. Faces can then use the 1-based global indices OBJ requires. Patches append in
// call order, and save writes the buffer out at the end.
class ObjWriter {
  public:
    // With `sharedTables`, normals and texture coordinates come from fixed tables written once
    // (4096 directions, a 64 x 64 grid of coordinates), which keeps large files compact.
    explicit ObjWriter(bool sharedTables) : mShared(sharedTables) {
        // Reserves 48 MiB up front, so growing the buffer rarely reallocates.
        mOut.reserve(48u << 20);
        if (mShared) {
            // Writes 4096 normals at the centres of a 64 x 64 octahedral grid. Entry j*64+i
            // matches what octIndex returns.
            for (int j = 0; j < kOct; ++j)
                for (int i = 0; i < kOct; ++i)
                    normal(octDecode((i + 0.5) / kOct * 2 - 1, (j + 0.5) / kOct * 2 - 1));
            // Writes coordinates i/16 and j/16, i.e. 0..3.9375 in steps of 1/16. Entry j*64+i
            // matches what gridIndex returns.
            for (int j = 0; j < kOct; ++j)
                for (int i = 0; i < kOct; ++i)
                    texCoord(dvec2(i, j) / 16.0);
        }
    }

    void text(const char* s) { mOut += s; }

    using Surface = std::function<dvec3(double u, double v)>;
    struct Patch {
        std::string name;
        Surface at;
        int nu, nv;          // cells along u and v
        bool wrapU;          // u = 0 and u = 1 are the same place (positions and normals shared)
        dvec3 hint;          // roughly the wanted normal at (0.5, 0.5)
        dvec2 uvScale{1, 1}; // texture repeats across the patch
        bool quads = false;  // write quads instead of triangle pairs
    };

    // Writes a header, then one position and normal per grid vertex, then texture coordinates,
    // then faces. These four steps must run in this order because face indices assume it.
    void patch(const Patch& p) {
        mOut += "o ";
        mOut += p.name;
        mOut += "\ng ";
        mOut += p.name;
        mOut += "\nusemtl stone\ns 1\n";
        // A wrapping patch drops the duplicate seam column of positions. Texture coordinates
        // always keep nu+1 columns, so the seam can take both u = 0 and u = uvScale.x.
        const int cols = p.wrapU ? p.nu : p.nu + 1, rows = p.nv + 1;
        const double e = 1e-5;
        auto derivatives = [&](double u, double v, dvec3& du, dvec3& dv) {
            // v is clamped away from 0 and 1, where a blob's ring shrinks to a point and du would
            // vanish. The v step is one-sided at the ends.
            const double vc = std::clamp(v, 1e-3, 1 - 1e-3); // away from collapsed poles
            du = p.at(u + e, vc) - p.at(u - e, vc);
            dv = p.at(u, std::min(vc + e, 1.0)) - p.at(u, std::max(vc - e, 0.0));
        };
        dvec3 du, dv;
        derivatives(0.5, 0.5, du, dv);
        // The sign that makes cross(du, dv) agree with the hint at the centre. For the floor, u
        // runs along +x and v along -z, so the cross product points along +y, matching the hint
        // (0, 1, 0), and orient is +1.
        const double orient = glm::dot(glm::cross(du, dv), p.hint) >= 0 ? 1.0 : -1.0;

        // Counts before this patch. Face indices add them as offsets into the file-wide lists.
        const uint32_t v0 = mV, t0 = mT, n0 = mN;
        std::vector<uint32_t> tIdx, nIdx; // per grid vertex, for the shared tables
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                const double u = double(i) / p.nu, v = double(j) / p.nv;
                position(p.at(u, v));
                derivatives(u, v, du, dv);
                dvec3 n = glm::cross(du, dv) * orient;
                const double len = glm::length(n);
                // A degenerate cross product falls back to the hint.
                n = len > 1e-30 ? n / len : p.hint;
                if (mShared)
                    nIdx.push_back(octIndex(n));
                else
                    normal(n);
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i <= p.nu; ++i) {
                const dvec2 uv(double(i) / p.nu * p.uvScale.x, double(j) / p.nv * p.uvScale.y);
                if (mShared)
                    tIdx.push_back(gridIndex(uv));
                else
                    texCoord(uv);
            }

        auto corner = [&](int i, int j) {
            // On a wrapping patch, column nu reuses position and normal column 0, while texture
            // coordinates still use column nu.
            const int pi = p.wrapU && i == p.nu ? 0 : i;
            const uint32_t pv = uint32_t(j * cols + pi), tv = uint32_t(j * (p.nu + 1) + i);
            mOut += ' ';
            number(v0 + pv + 1);
            mOut += '/';
            number(mShared ? tIdx[tv] + 1 : t0 + tv + 1);
            mOut += '/';
            // Normals are indexed like positions because there is one normal per position.
            number(mShared ? nIdx[pv] + 1 : n0 + pv + 1);
        };
        for (int j = 0; j < p.nv; ++j)
            for (int i = 0; i < p.nu; ++i) {
                // a = (i, j), b = (i + 1, j), c = (i + 1, j + 1), d = (i, j + 1)
                int ci[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                // Swapping b and d reverses the winding, so front faces agree with the flipped
                // normals.
                if (orient < 0)
                    std::swap(ci[1], ci[3]);
                if (p.quads) {
                    mOut += 'f';
                    for (auto& c : ci)
                        corner(c[0], c[1]);
                    mOut += '\n';
                } else {
                    // Splits the quad into triangles (a, b, c) and (a, c, d).
                    for (int t = 0; t < 2; ++t) {
                        mOut += 'f';
                        corner(ci[0][0], ci[0][1]);
                        corner(ci[1 + t][0], ci[1 + t][1]);
                        corner(ci[2 + t][0], ci[2 + t][1]);
                        mOut += '\n';
                    }
                }
                mFaces += p.quads ? 1 : 2;
            }
    }

    // Returns false if opening, writing the full buffer or closing fails.
    bool save(const char* path) const {
        FILE* f = std::fopen(path, "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(mOut.data(), 1, mOut.size(), f) == mOut.size();
        return std::fclose(f) == 0 && ok;
    }
    uint32_t positions() const { return mV; }
    uint32_t faces() const { return mFaces; }
    size_t bytes() const { return mOut.size(); }

  private:
    static constexpr int kOct = 64;

    // Octahedral decoding: (x, y) in [-1, 1]^2 maps to the octahedron |x|+|y|+|z| = 1. Points with
    // z < 0 fold the outer triangles onto the lower half. The result is normalised.
    static dvec3 octDecode(double x, double y) {
        dvec3 n(x, y, 1 - std::fabs(x) - std::fabs(y));
        if (n.z < 0) {
            const double ox = n.x;
            n.x = (1 - std::fabs(n.y)) * (ox >= 0 ? 1 : -1);
            n.y = (1 - std::fabs(ox)) * (n.y >= 0 ? 1 : -1);
        }
        return glm::normalize(n);
    }
    // Inverse of octDecode: divides by the L1 length, folds the lower half, then quantises to 64
    // cells per axis. The clamp keeps x = 1 in cell 63.
    static uint32_t octIndex(dvec3 n) {
        n /= std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
        double x = n.x, y = n.y;
        if (n.z < 0) {
            x = (1 - std::fabs(n.y)) * (n.x >= 0 ? 1 : -1);
            y = (1 - std::fabs(n.x)) * (n.y >= 0 ? 1 : -1);
        }
        const int i = std::clamp(int((x * 0.5 + 0.5) * kOct), 0, kOct - 1);
        const int j = std::clamp(int((y * 0.5 + 0.5) * kOct), 0, kOct - 1);
        return uint32_t(j * kOct + i);
    }
    static uint32_t gridIndex(dvec2 uv) {
        // Rounds to the nearest 1/16, and the mask wraps every 4 units. For example, uv 4.0 gives
        // cell 64 & 63 = 0, the same entry as 0.0.
        auto cell = [](double t) { return int(std::floor(t * 16.0 + 0.5)) & (kOct - 1); };
        return uint32_t(cell(uv.y) * kOct + cell(uv.x));
    }

    // Digits come out least significant first and are appended in reverse. Ten digits cover any
    // uint32_t.
    void number(uint32_t n) {
        char buf[12];
        int k = 0;
        do {
            buf[k++] = char('0' + n % 10);
            n /= 10;
        } while (n);
        while (k)
            mOut += buf[--k];
    }
    // Rounds to the given number of decimals. For example, -1.23456 with 4 gives q = -12346, which
    // prints as "-1.2346". Small negatives keep their sign: -0.5 gives "-0.5000".
    void fixed(double value, int decimals) {
        static const int64_t pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
        int64_t q = std::llround(value * double(pow10[decimals]));
        if (q < 0) {
            mOut += '-';
            q = -q;
        }
        number(uint32_t(q / pow10[decimals]));
        mOut += '.';
        const int64_t frac = q % pow10[decimals];
        for (int d = decimals - 1; d >= 0; --d)
            mOut += char('0' + frac / pow10[d] % 10);
    }
    void position(dvec3 p) {
        mOut += "v ";
        fixed(p.x, 4), mOut += ' ', fixed(p.y, 4), mOut += ' ', fixed(p.z, 4), mOut += '\n';
        ++mV;
    }
    void normal(dvec3 n) {
        mOut += "vn ";
        fixed(n.x, 4), mOut += ' ', fixed(n.y, 4), mOut += ' ', fixed(n.z, 4), mOut += '\n';
        ++mN;
    }
    void texCoord(dvec2 t) {
        mOut += "vt ";
        fixed(t.x, 4), mOut += ' ', fixed(t.y, 4), mOut += '\n';
        ++mT;
    }

    bool mShared;
    std::string mOut;
    // Running totals; they also set the index offsets of the next patch.
    uint32_t mV = 0, mT = 0, mN = 0, mFaces = 0;
};

using Patch = ObjWriter::Patch;

// The hint of a closed or tubular patch: away from the middle of its centre row.
Patch outward(Patch p, dvec3 inside) {
    // The hint points from inside to the surface point at (0.5, 0.5).
    p.hint = p.at(0.5, 0.5) - inside;
    return p;
}

double bump(double x, double centre, double width) {
    const double t = (x - centre) / width;
    // Gaussian: 1 at the centre, e^-1 one width away.
    return std::exp(-t * t);
}
// 0 at the border of the unit square, 1 a margin inside it.
double edgeFade(double u, double v, double margin) {
    // Zero at the border, so displacement vanishes there and neighbouring patches meet along flat
    // edges. With margin 0.01, full strength starts 1% in.
    const double d = std::min(std::min(u, 1 - u), std::min(v, 1 - v)) / margin;
    const double t = std::clamp(d, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
double fbm(const dvec3& p, int octaves, uint32_t seed) {
    return fbm3(float(p.x), float(p.y), float(p.z), octaves, seed);
}

// --- 301: the room -------------------------------------------------------------------------------
constexpr double W = 20, D = 14, H = 12; // half width (x), half depth (z), height (y)

double wallRelief(double s, double t, double len, const dvec3& world) {
    // raised frames around 2 x 1 panels, a medallion in each, carved noise over all
    const double panelW = len / std::round(len / 5.0), panelH = H / 2;
    // Position within the current panel, in [0, 1).
    const double ps = std::fmod(s, panelW) / panelW, pt = std::fmod(t, panelH) / panelH;
    // Ridges along the panel edges, capped at 1 where two ridges cross.
    const double frame =
        std::max(bump(ps, 0.0, 0.05) + bump(ps, 1.0, 0.05), bump(pt, 0.0, 0.04) + bump(pt, 1.0, 0.04));
    const double r = std::hypot((ps - 0.5) * panelW, (pt - 0.5) * panelH);
    // A dome at the panel centre plus a thin ring at radius 1.5.
    const double medallion = 0.35 * bump(r, 0.0, 1.1) + 0.12 * bump(r, 1.5, 0.12);
    return 0.25 * std::min(frame, 1.0) + medallion + 0.18 * fbm(world * 0.6, 4, 31) +
           0.03 * noise3(float(world.x * 6), float(world.y * 6), float(world.z * 6), 7);
}

void room(ObjWriter& out) {
    out.text("# Stand-in room: sculpted interior\nmtllib room.mtl\n");
    // floor (normal up): tiles with grooves and wear
    out.patch(Patch{"floor",
                    [](double u, double v) {
                        // u maps x from -W to W, and v maps z from D down to -D.
                        const double x = -W + 2 * W * u, z = D - 2 * D * v;
                        // The +100 keeps the fmod argument positive. gx reaches 1 at even x, so
                        // grooves fall every 2 units.
                        const double gx = std::fabs(std::fmod(x + 100, 2.0) - 1),
                                     gz = std::fabs(std::fmod(z + 100, 2.0) - 1);
                        const double groove = -0.05 * (bump(gx, 1.0, 0.04) + bump(gz, 1.0, 0.04));
                        const double wear = 0.04 * fbm(dvec3(x, 0, z) * 0.8, 4, 11);
                        return dvec3(x, (groove + wear) * edgeFade(u, v, 0.01), z);
                    },
                    300, 200, false, dvec3(0, 1, 0), dvec2(2 * W / 4, 2 * D / 4)});
    // barrel-vaulted ceiling with coffers (normal down)
    out.patch(
        Patch{"ceiling",
              [](double u, double v) {
                  const double x = -W + 2 * W * u, z = D - 2 * D * v;
                  // The vault rises 2.5 above H at z = 0 and falls to 0 at both long walls.
                  const double vault = 2.5 * (1 - (z / D) * (z / D));
                  const double cx = std::fabs(std::fmod(x + 100, 4.0) - 2),
                               cz = std::fabs(std::fmod(z + 100, 4.0) - 2);
                  // Coffers on a 4-unit grid, recessed where both cx and cz are below 1.6.
                  const double coffer = 0.3 * std::min(1.0, std::max(0.0, 1.6 - std::max(cx, cz)));
                  return dvec3(
                      x, H + (vault + coffer + 0.05 * fbm(dvec3(x, H, z), 3, 13)) * edgeFade(u, v, 0.02), z);
              },
              200, 140, false, dvec3(0, -1, 0), dvec2(2 * W / 4, 2 * D / 4)});
    // four relief walls, displaced towards the inside
    struct WallDef {
        const char* name;
        dvec3 origin, alongU, inward;
        double len;
        int nu;
    };
    // Each wall's inward direction serves as both its displacement direction and its normal hint.
    const WallDef walls[] = {
        {"wall_north", dvec3(-W, 0, -D), dvec3(2 * W, 0, 0), dvec3(0, 0, 1), 2 * W, 300},
        {"wall_south", dvec3(W, 0, D), dvec3(-2 * W, 0, 0), dvec3(0, 0, -1), 2 * W, 300},
        {"wall_west", dvec3(-W, 0, D), dvec3(0, 0, -2 * D), dvec3(1, 0, 0), 2 * D, 210},
        {"wall_east", dvec3(W, 0, -D), dvec3(0, 0, 2 * D), dvec3(-1, 0, 0), 2 * D, 210},
    };
    for (const WallDef& w : walls)
        out.patch(Patch{w.name,
                        [w](double u, double v) {
                            const dvec3 base = w.origin + w.alongU * u + dvec3(0, H * v, 0);
                            return base + w.inward * (wallRelief(u * w.len, v * H, w.len, base) *
                                                      edgeFade(u, v, 0.015));
                        },
                        w.nu, 90, false, w.inward, dvec2(w.len / 4, H / 4)});
    // fluted columns with base and capital, along both long walls
    const double colX = W - 2.5, colZ[] = {-9, -3, 3, 9};
    int n = 0;
    for (double side : {-1.0, 1.0})
        for (double cz : colZ) {
            const dvec3 c(side * colX, 0, cz);
            out.patch(outward(Patch{"column_" + std::to_string(n),
                                    [c](double u, double v) {
                                        const double a = 2 * kPi * u, y = H * v;
                                        // Twenty flutes, a base moulding near the floor, a capital
                                        // under the ceiling, a collar at 0.9 and slight noise.
                                        const double r =
                                            0.8 * (1 + 0.04 * std::cos(20 * a)) + 0.35 * bump(y, 0.35, 0.3) +
                                            0.3 * bump(y, H - 0.45, 0.3) + 0.15 * bump(y, 0.9, 0.12) +
                                            0.04 * fbm(dvec3(std::cos(a), y * 0.5, std::sin(a)) * 2.0, 3,
                                                       17 + uint32_t(c.z * 3 + c.x));
                                        return c + dvec3(r * std::cos(a), y, r * std::sin(a));
                                    },
                                    96, 120, true, dvec3(0), dvec2(2, 3)},
                              c + dvec3(0, H / 2, 0)));
            ++n;
        }
    // arches between neighbouring columns: tubes along half circles under the vault
    n = 0;
    for (double side : {-1.0, 1.0})
        for (int k = 0; k < 3; ++k) {
            // Each arch spans two neighbouring columns. With colZ -9 and -3, R = 3 and zm = -6.
            // Its centre line runs from z0 over a top at height yc + R = 11 down to z1.
            const double z0 = colZ[k], z1 = colZ[k + 1], zm = (z0 + z1) / 2, R = (z1 - z0) / 2, yc = H - 4;
            const dvec3 c(side * colX, yc, zm);
            out.patch(outward(Patch{"arch_" + std::to_string(n++),
                                    [c, R](double u, double v) {
                                        const double phi = kPi * v, a = 2 * kPi * u;
                                        const dvec3 radial(0, std::sin(phi), -std::cos(phi));
                                        const double r =
                                            0.35 + 0.03 * std::cos(8 * a) +
                                            0.02 * noise3(float(phi * 9), float(a * 2), 3.0f, 19);
                                        // The circular cross-section lies in the plane of the
                                        // radial direction and the x axis.
                                        return c + radial * R +
                                               (radial * std::cos(a) + dvec3(1, 0, 0) * std::sin(a)) * r;
                                    },
                                    32, 96, true, dvec3(0), dvec2(1, 4)},
                              c + dvec3(0, R, 0)));
        }
}

// --- 302-305: objects ---------------------------------------------------------------------------
// A closed blob around `centre`: u around the vertical axis, v from top to bottom.
Patch blob(std::string name, dvec3 centre, dvec3 radii, std::function<double(dvec3)> displace, int nu,
           int nv) {
    return Patch{name,
                 [=](double u, double v) {
                     const double a = 2 * kPi * u, t = kPi * v;
                     // t runs from the top (+y) at v = 0 to the bottom at v = 1.
                     const dvec3 dir(std::sin(t) * std::cos(a), std::cos(t), std::sin(t) * std::sin(a));
                     // Radii scale each axis. Displacement is relative, so 0.1 pushes 10% outward.
                     return centre + dir * radii * (1 + displace(dir));
                 },
                 nu,
                 nv,
                 true,
                 dvec3(0),
                 dvec2(2, 1)};
}

// A tube of radius r(t) along curve(t), t in [0, 1].
Patch tube(std::string name, std::function<dvec3(double)> curve, std::function<double(double)> radius, int nu,
           int nv) {
    return Patch{name,
                 [=](double u, double v) {
                     const dvec3 p = curve(v);
                     // Tangent by central difference, clamped at the curve's ends.
                     const dvec3 tangent =
                         glm::normalize(curve(std::min(v + 1e-4, 1.0)) - curve(std::max(v - 1e-4, 0.0)));
                     // Side vector from the tangent and world up. A near-vertical tangent uses the
                     // x axis instead.
                     dvec3 side = glm::cross(tangent, dvec3(0, 1, 0));
                     if (glm::length(side) < 1e-3)
                         side = glm::cross(tangent, dvec3(1, 0, 0));
                     side = glm::normalize(side);
                     // up completes a frame perpendicular to the tangent, in which the ring is
                     // drawn.
                     const dvec3 up = glm::cross(side, tangent);
                     const double a = 2 * kPi * u;
                     return p + (side * std::cos(a) + up * std::sin(a)) * radius(v);
                 },
                 nu,
                 nv,
                 true,
                 dvec3(0),
                 dvec2(1, 4)};
}

void statue(ObjWriter& out) {
    out.text("# Stand-in statue\n");
    auto rough = [](double amount, uint32_t seed) {
        // Noise sampled on the unit direction, so the bumps follow the blob's surface.
        return [=](dvec3 d) { return amount * fbm(d * 2.5, 4, seed); };
    };
    out.patch(
        outward(blob(
                    "pedestal", dvec3(0, 0.5, 0), dvec3(1.1, 0.5, 1.1),
                    [](dvec3 d) { return -0.25 * std::pow(std::fabs(d.y), 6.0) + 0.02 * fbm(d * 4.0, 3, 5); },
                    96, 48),
                dvec3(0, 0.5, 0)));
    out.patch(outward(blob("torso", dvec3(0, 2.3, 0), dvec3(0.55, 0.9, 0.35), rough(0.06, 1), 96, 64),
                      dvec3(0, 2.3, 0)));
    out.patch(outward(blob("head", dvec3(0, 3.55, 0.05), dvec3(0.3, 0.38, 0.32), rough(0.05, 2), 64, 48),
                      dvec3(0, 3.55, 0.05)));
    auto limb = [&](const char* name, dvec3 a, dvec3 b, dvec3 bend, double r0, double r1) {
        // The bend adds 4t(1 - t), which is 0 at both ends and the full bend vector at t = 0.5.
        auto curve = [=](double t) { return a + (b - a) * t + bend * (4 * t * (1 - t)); };
        out.patch(outward(
            tube(
                name, curve, [=](double t) { return r0 + (r1 - r0) * t + 0.02 * std::sin(t * 20); }, 32, 64),
            curve(0.5)));
    };
    limb("arm_left", dvec3(-0.5, 2.9, 0), dvec3(-0.9, 1.7, 0.3), dvec3(-0.25, 0, 0), 0.14, 0.09);
    limb("arm_right", dvec3(0.5, 2.9, 0), dvec3(0.6, 3.8, 0.4), dvec3(0.3, 0, 0), 0.14, 0.09);
    limb("leg_left", dvec3(-0.25, 1.7, 0), dvec3(-0.3, 0.8, 0.05), dvec3(0, 0, 0.1), 0.2, 0.14);
    limb("leg_right", dvec3(0.25, 1.7, 0), dvec3(0.35, 0.8, -0.1), dvec3(0, 0, 0.1), 0.2, 0.14);
}

void vase(ObjWriter& out) {
    out.text("# Stand-in vase\n");
    auto profile = [](double y) {
        return 0.45 + 0.35 * std::sin(y * 1.9 + 0.3) + 0.12 * std::exp(-std::pow((y - 2.6) / 0.15, 2));
    };
    auto ring = [](double r, double y, double a) { return dvec3(r * std::cos(a), y, r * std::sin(a)); };
    Patch outer{"vase_outer",
                [=](double u, double v) {
                    const double a = 2 * kPi * u, y = 2.8 * v;
                    // 24 flutes, faded by sin(πv) so the rim and foot stay round.
                    return ring(profile(y) * (1 + 0.03 * std::cos(24 * a) * std::sin(kPi * v)), y, a);
                },
                128,
                96,
                true,
                dvec3(0),
                dvec2(3, 2),
                true};
    out.patch(outward(outer, dvec3(0, 1.4, 0)));
    Patch inner{"vase_inner",
                [=](double u, double v) {
                    // The inner wall starts at 0.15, the floor height, and sits 0.06 inside the
                    // outer profile.
                    const double a = 2 * kPi * u, y = 0.15 + 2.65 * v;
                    return ring(profile(y) - 0.06, y, a);
                },
                128,
                96,
                true,
                dvec3(0),
                dvec2(3, 2),
                true};
    // Points from the surface toward the axis at the same height, so inner normals face into the
    // cavity.
    inner.hint = -(inner.at(0.5, 0.5) - dvec3(0, inner.at(0.5, 0.5).y, 0));
    out.patch(inner);
    // Disc from the centre (v = 0) to the outer rim at y = 0, facing down.
    Patch base{"vase_base", [=](double u, double v) { return ring(profile(0.0) * v, 0.0, 2 * kPi * u); },
               128,         16,
               true,        dvec3(0, -1, 0),
               dvec2(1, 1), true};
    out.patch(base);
    // Inner floor at y = 0.15, sized to the inner wall, facing up.
    Patch floorIn{
        "vase_floor", [=](double u, double v) { return ring((profile(0.15) - 0.06) * v, 0.15, 2 * kPi * u); },
        128,          16,
        true,         dvec3(0, 1, 0),
        dvec2(1, 1),  true};
    out.patch(floorIn);
}

void torusKnot(ObjWriter& out) {
    out.text("# Stand-in torus knot (2, 3)\n");
    auto curve = [](double t) {
        // Winds twice around the vertical axis (2a) while looping three times through the hole
        // (3a).
        const double a = 2 * kPi * t, r = 2 + std::cos(3 * a);
        return dvec3(r * std::cos(2 * a), -std::sin(3 * a), r * std::sin(2 * a));
    };
    Patch knot = tube(
        "knot", curve, [](double t) { return 0.45 + 0.05 * std::sin(2 * kPi * t * 12); }, 48, 480);
    out.patch(outward(knot, curve(0.5)));
}

void rock(ObjWriter& out) {
    out.text("# Stand-in rock\n");
    out.patch(outward(blob(
                          "rock", dvec3(0), dvec3(1.2, 0.8, 1.0),
                          [](dvec3 d) {
                              // Ridged noise: 1 - |2·fbm| peaks where the noise crosses zero.
                              const double ridge = 1 - std::fabs(fbm(d * 1.3, 5, 41) * 2);
                              return 0.3 * ridge - 0.15 + 0.04 * fbm(d * 8.0, 3, 43);
                          },
                          160, 80),
                      dvec3(0)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <id 301..305> <output .obj>\n", argv[0]);
        return 2;
    }
    const int id = std::atoi(argv[1]);
    // Only the large room uses the shared normal and texture-coordinate tables.
    ObjWriter out(id == 301);
    switch (id) {
    case 301:
        room(out);
        break;
    case 302:
        statue(out);
        break;
    case 303:
        vase(out);
        break;
    case 304:
        torusKnot(out);
        break;
    case 305:
        rock(out);
        break;
    // Other ids write nothing and exit with code 2.
    default:
        std::fprintf(stderr, "no stand-in mesh %s\n", argv[1]);
        return 2;
    }
    if (!out.save(argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("mesh %d: %u positions, %u faces, %zu bytes\n", id, out.positions(), out.faces(),
                out.bytes());
    return 0;
}
