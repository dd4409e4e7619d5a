#pragma once
// OBJ text shaped like a modelling tool's export: every number written with ten decimals, all
// positions, then texture coordinates, then normals, then triangles whose corners name all three
// ("f 1/1/1 2/2/2 3/3/3"). The surface is a wavy sheet of `rows` x `rows` vertices; 300 rows make
// about 20 MB.
#include <cmath>
#include <cstdio>
#include <string>

namespace bltest {

inline std::string exportShapedObj(int rows) {
    std::string out;
    out.reserve(size_t(rows) * size_t(rows) * 240 + 256);
    out += "# exported mesh\nmtllib sheet.mtl\no Sheet\n";
    char line[256];
    auto height = [](double x, double z) { return 0.8 * std::sin(x * 0.37) * std::cos(z * 0.23) + 0.05 * x; };
    const double step = 100.0 / (rows - 1);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < rows; ++i) {
            const double x = -50.0 + i * step, z = -50.0 + j * step;
            std::snprintf(line, sizeof line, "v %.10f %.10f %.10f\n", x, height(x, z), z);
            out += line;
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < rows; ++i) {
            std::snprintf(line, sizeof line, "vt %.10f %.10f\n", double(i) / (rows - 1),
                          double(j) / (rows - 1));
            out += line;
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < rows; ++i) {
            const double x = -50.0 + i * step, z = -50.0 + j * step, e = 1e-4;
            const double dx = (height(x + e, z) - height(x - e, z)) / (2 * e);
            const double dz = (height(x, z + e) - height(x, z - e)) / (2 * e);
            const double len = std::sqrt(dx * dx + 1.0 + dz * dz);
            std::snprintf(line, sizeof line, "vn %.10f %.10f %.10f\n", -dx / len, 1.0 / len, -dz / len);
            out += line;
        }
    out += "usemtl sheet\ns 1\n";
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < rows; ++i) {
            const int a = j * rows + i + 1, b = a + 1, c = a + rows, d = c + 1;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n",
                          a, a, a, c, c, c, b, b, b, b, b, b, c, c, c, d, d, d);
            out += line;
        }
    return out;
}

} // namespace bltest
