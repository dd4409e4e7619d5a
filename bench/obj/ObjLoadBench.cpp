// Loads MESH 301 with kit::ObjLoader and with tinyobjloader (triangulated, then the same
// de-duplication of index triples), checks both give the same triangles, and prints the times,
// their ratio and the peak heap use beyond the final arrays.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "kit/geom/ObjLoader.h"
#include "kit/geom/TriMesh.h"
#include "tests/kit_obj/TinyObjReference.h"

namespace bl {
void registerResources();
}

// Heap accounting through the global allocation functions.
namespace {
size_t gCurrent = 0, gPeak = 0;
void* counted(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    gCurrent += malloc_usable_size(p);
    gPeak = std::max(gPeak, gCurrent);
    return p;
}
void uncounted(void* p) {
    if (!p)
        return;
    gCurrent -= malloc_usable_size(p);
    std::free(p);
}
} // namespace
void* operator new(size_t n, std::align_val_t a) {
    void* p = std::aligned_alloc(size_t(a), (n + size_t(a) - 1) / size_t(a) * size_t(a));
    if (!p)
        throw std::bad_alloc();
    gCurrent += malloc_usable_size(p);
    gPeak = std::max(gPeak, gCurrent);
    return p;
}
void operator delete(void* p, std::align_val_t) noexcept {
    uncounted(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    uncounted(p);
}
void* operator new(size_t n) {
    return counted(n);
}
void* operator new[](size_t n) {
    return counted(n);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
    uncounted(p);
}

namespace {

template <class T> size_t bytesOf(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}
template <class M> size_t meshBytes(const M& m) {
    return bytesOf(m.positions) + bytesOf(m.normals) + bytesOf(m.texCoords) + bytesOf(m.indices);
}

struct Run {
    double seconds = 0;
    size_t peakBeyondFinal = 0;
};

template <class Load> Run measure(Load&& load) {
    const size_t base = gCurrent;
    gPeak = gCurrent;
    const auto t0 = std::chrono::steady_clock::now();
    auto mesh = load();
    const auto t1 = std::chrono::steady_clock::now();
    Run r;
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.peakBeyondFinal = gPeak - base - meshBytes(*mesh);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // "ours" or "theirs" as a second argument only loads with that one (for a profiler)
    const std::string only = argc > 2 ? argv[2] : "";
    bl::registerResources();
    const auto source = kit::app::loadResource("objects/room.obj", 301, "MESH");
    const char* text = reinterpret_cast<const char*>(source->data());
    const double mb = double(source->size()) / 1e6;

    auto ours = [&] {
        kit::ObjLoader loader(source, true, true, true);
        return kit::TriMesh::create(loader);
    };
    auto theirs = [&] {
        bltest::TinyObjResult r;
        bltest::tinyObjParse(text, source->size(), r);
        if (!r.ok) {
            std::fprintf(stderr, "tinyobjloader failed: %s\n", r.err.c_str());
            std::exit(1);
        }
        return std::make_unique<bltest::ReferenceMesh>(bltest::deduplicate(r));
    };

    if (!only.empty()) {
        for (int i = 0; i < runs; ++i) {
            const Run r = only == "ours" ? measure(ours) : measure(theirs);
            std::printf("%s: %.1f ms\n", only.c_str(), r.seconds * 1e3);
        }
        return 0;
    }

    // Same triangles: identical index arrays and attributes.
    {
        const auto a = ours();
        const auto b = theirs();
        bool same = a->indices == b->indices && a->positions.size() == b->positions.size() &&
                    a->normals.size() == b->normals.size() && a->texCoords.size() == b->texCoords.size();
        float worst = 0;
        for (size_t i = 0; same && i < a->positions.size(); ++i) {
            worst = std::max(worst, glm::length(a->positions[i] - b->positions[i]));
            worst = std::max(worst, glm::length(a->normals[i] - b->normals[i]));
            worst = std::max(worst, glm::length(a->texCoords[i] - b->texCoords[i]));
        }
        std::printf("MESH 301: %.1f MB, %zu vertices after de-duplication, %zu triangles\n", mb,
                    a->getNumVertices(), a->getNumTriangles());
        std::printf("same triangles as tinyobjloader: %s (largest attribute difference %.3g)\n",
                    same && worst < 1e-5f ? "yes" : "NO", double(worst));
        if (!same || worst >= 1e-5f)
            return 1;
    }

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
    const double a = median(tOurs), b = median(tTheirs);
    const double aBest = *std::min_element(tOurs.begin(), tOurs.end());
    const double bBest = *std::min_element(tTheirs.begin(), tTheirs.end());
    std::printf("kit::ObjLoader:  median %7.1f ms (%.0f MB/s), best %7.1f ms  (%d runs)\n", a * 1e3, mb / a,
                aBest * 1e3, runs);
    std::printf("tinyobjloader:   median %7.1f ms (%.0f MB/s), best %7.1f ms  (parse, triangulate, the same "
                "de-duplication)\n",
                b * 1e3, mb / b, bBest * 1e3);
    std::printf("ratio:           median %.2fx, best %.2fx  (goal: at least 4x)\n", b / a, bBest / aBest);
    std::printf(
        "peak heap beyond the final arrays: ours %.1f MB (%.2fx the file; goal at most 2x), tinyobjloader "
        "%.1f MB (%.2fx)\n",
        double(peakOurs) / 1e6, double(peakOurs) / double(source->size()), double(peakTheirs) / 1e6,
        double(peakTheirs) / double(source->size()));
    std::printf("(the file itself is embedded in the executable, so neither figure holds a copy of it)\n");
    return 0;
}
