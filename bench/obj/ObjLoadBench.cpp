// Loads two files with kit::ObjLoader and with tinyobjloader (triangulated, then the same
// de-duplication of index triples), checks both give the same triangles, and prints the times,
// their ratio and the peak heap use beyond the final arrays. The files: MESH 301 (the room, short
// numbers) and a generated export-shaped file (ten-decimal numbers, v/vt/vn corners, ~20 MB).
//
//   bench_obj [runs]            wall times, side by side in this process
//   bench_obj 1 ours|theirs     only one loader, for a profiler
//   bench_obj count             one load of each under callgrind, each dumped under its own name;
//                               bench/obj/instructions.sh runs this and prints the counts
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
// Without the valgrind header both macros expand to nothing, so count mode still runs each load
// once but records nothing.
#define CALLGRIND_DUMP_STATS_AT(label)
#endif

#include "kit/geom/ObjLoader.h"
#include "kit/geom/TriMesh.h"
#include "tests/kit_obj/ExportShapedObj.h"
#include "tests/kit_obj/TinyObjReference.h"
#include "tests/support/HeldMemory.h"

namespace bl {
void registerResources();
}

namespace {

// Counts capacity, not size, so the slack a vector keeps after growing counts toward the final
// arrays rather than toward the peak beyond them.
template <class T> size_t bytesOf(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}
// Works on either loader's result, since both expose the same four arrays; measure subtracts this
// footprint from the peak.
template <class M> size_t meshBytes(const M& m) {
    return bytesOf(m.positions) + bytesOf(m.normals) + bytesOf(m.texCoords) + bytesOf(m.indices);
}

struct Run {
    double seconds = 0;
    size_t peakBeyondFinal = 0;
};

// The peak is read while the mesh is still alive, so it includes the mesh. Subtracting the bytes
// held before the call and the mesh's arrays leaves the transient use. Example: base 10 MB, peak
// 70 MB and mesh 25 MB give 35 MB.
template <class Load> Run measure(Load&& load) {
    const size_t base = bltest::heldBytes();
    bltest::markHeldPeak();
    const auto t0 = std::chrono::steady_clock::now();
    auto mesh = load();
    const auto t1 = std::chrono::steady_clock::now();
    Run r;
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.peakBeyondFinal = bltest::peakHeldBytes() - base - meshBytes(*mesh);
    return r;
}

// Works on a copy so the caller's run order is kept. With an even count it takes the upper middle
// value; with the default nine runs it takes the fifth smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct File {
    std::string name;
    kit::DataSourceRef source;
};

// The lambda holds f by reference, so the File must outlive it; main's files array does.
auto oursOf(const File& f) {
    return [&f] {
        kit::ObjLoader loader(f.source, true, true, true);
        return kit::TriMesh::create(loader);
    };
}
// A parse failure ends the process, so a timed load never returns without a mesh. De-duplicating
// gives the same array members that meshBytes and sameTriangles read.
auto theirsOf(const File& f) {
    return [&f] {
        bltest::TinyObjResult r;
        bltest::tinyObjParse(reinterpret_cast<const char*>(f.source->data()), f.source->size(), r);
        if (!r.ok) {
            std::fprintf(stderr, "tinyobjloader failed on %s: %s\n", f.name.c_str(), r.err.c_str());
            std::exit(1);
        }
        return std::make_unique<bltest::ReferenceMesh>(bltest::deduplicate(r));
    };
}

// Same triangles: identical index arrays, attributes within tinyobjloader's rounding.
bool sameTriangles(const File& f) {
    // One untimed load each, outside measure, so the check adds nothing to the timings.
    const auto a = oursOf(f)();
    const auto b = theirsOf(f)();
    bool same = a->indices == b->indices && a->positions.size() == b->positions.size() &&
                a->normals.size() == b->normals.size() && a->texCoords.size() == b->texCoords.size();
    // The largest Euclidean distance between matching positions, normals or texture coordinates.
    // It is only filled when the index arrays and sizes agree.
    float worst = 0;
    for (size_t i = 0; same && i < a->positions.size(); ++i) {
        worst = std::max(worst, glm::length(a->positions[i] - b->positions[i]));
        worst = std::max(worst, glm::length(a->normals[i] - b->normals[i]));
        worst = std::max(worst, glm::length(a->texCoords[i] - b->texCoords[i]));
    }
    std::printf("%s: %.1f MB, %zu vertices after de-duplication, %zu triangles\n", f.name.c_str(),
                double(f.source->size()) / 1e6, a->getNumVertices(), a->getNumTriangles());
    std::printf("same triangles as tinyobjloader: %s (largest attribute difference %.3g)\n",
                same && worst < 1e-5f ? "yes" : "NO", double(worst));
    return same && worst < 1e-5f;
}

// Each run times ours and then theirs back to back, so slow drift in the machine falls on both.
// The heap figure kept is the largest over all runs, not a median.
void compareTimes(const File& f, int runs) {
    const auto ours = oursOf(f);
    const auto theirs = theirsOf(f);
    std::vector<double> tOurs, tTheirs;
    size_t peakOurs = 0, peakTheirs = 0;
    for (int i = 0; i < runs; ++i) {
        const Run a = measure(ours);
        const Run b = measure(theirs);
        if (std::getenv("BENCH_VERBOSE"))
            std::printf("run %d: ours %.1f ms, tinyobjloader %.1f ms\n", i, a.seconds * 1e3, b.seconds * 1e3);
        tOurs.push_back(a.seconds);
        tTheirs.push_back(b.seconds);
        peakOurs = std::max(peakOurs, a.peakBeyondFinal);
        peakTheirs = std::max(peakTheirs, b.peakBeyondFinal);
    }
    const double mb = double(f.source->size()) / 1e6;
    const double a = median(tOurs), b = median(tTheirs);
    const double aBest = *std::min_element(tOurs.begin(), tOurs.end());
    const double bBest = *std::min_element(tTheirs.begin(), tTheirs.end());
    std::printf("kit::ObjLoader:  median %7.1f ms (%.0f MB/s), best %7.1f ms  (%d runs)\n", a * 1e3, mb / a,
                aBest * 1e3, runs);
    std::printf("tinyobjloader:   median %7.1f ms (%.0f MB/s), best %7.1f ms  (parse, triangulate, the same "
                "de-duplication)\n",
                b * 1e3, mb / b, bBest * 1e3);
    // Their time over ours, so above 1 means ours is faster: 200 ms against 50 ms prints 4.00x.
    std::printf("ratio:           median %.2fx, best %.2fx  (goal: at least 4x)\n", b / a, bBest / aBest);
    std::printf(
        "peak heap beyond the final arrays: ours %.1f MB (%.2fx the file; goal at most 2x), tinyobjloader "
        "%.1f MB (%.2fx)\n\n",
        double(peakOurs) / 1e6, double(peakOurs) / double(f.source->size()), double(peakTheirs) / 1e6,
        double(peakTheirs) / double(f.source->size()));
}

} // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    // count forces one run. A zero or non-numeric count becomes 1, since atoi gives 0 and max
    // raises it; with no argument there are nine runs.
    const int runs = first == "count" ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string only = argc > 2 ? argv[2] : "";
    bl::registerResources();
    // Both sources are built before any measurement, so their bytes fall in each measure base and
    // never in a peak.
    const File files[] = {
        {"MESH 301", kit::app::loadResource("objects/room.obj", 301, "MESH")},
        {"export-shaped", kit::DataSource::fromString(bltest::exportShapedObj(300), "objects/sheet.obj")},
    };

    if (first == "count") {
        for (const File& f : files) {
            const std::string file = f.name == "MESH 301" ? "room" : "export";
            const std::string ours = file + " ours", theirs = file + " tinyobjloader";
            // Counters are zeroed before ours, and each dump also zeroes them. Each dump therefore
            // covers one load, including freeing its mesh at the end of the statement.
            CALLGRIND_ZERO_STATS;
            oursOf(f)();
            CALLGRIND_DUMP_STATS_AT(ours.c_str());
            theirsOf(f)();
            CALLGRIND_DUMP_STATS_AT(theirs.c_str());
        }
        return 0;
    }
    if (!only.empty()) {
        for (int i = 0; i < runs; ++i)
            for (const File& f : files) {
                // Any second argument other than ours times tinyobjloader.
                const Run r = only == "ours" ? measure(oursOf(f)) : measure(theirsOf(f));
                std::printf("%s %s: %.1f ms\n", f.name.c_str(), only.c_str(), r.seconds * 1e3);
            }
        return 0;
    }
    // A mismatch on either file exits with 1 before any timing is printed.
    for (const File& f : files)
        if (!sameTriangles(f))
            return 1;
    std::printf("\n");
    for (const File& f : files) {
        std::printf("%s\n", f.name.c_str());
        compareTimes(f, runs);
    }
    std::printf("(the files are held in memory, so neither heap figure holds a copy of them)\n");
    return 0;
}
