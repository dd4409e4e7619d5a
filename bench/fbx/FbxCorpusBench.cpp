// Our FBX import against Assimp's, side by side in one process, on the show's three stand-in
// characters and on every real file of ../shared/corpus/fbx that both read. Prints per file the best
// of several wall times and their ratio, then the total and the worst file.
//
// Wall times on a shared machine vary; for instruction counts run it under callgrind with
// bench/fbx/callgrind_corpus.sh, which makes every import one dump (CALLGRIND_DUMP_STATS_AT) and adds
// them up the same way.
//
// Wall times are of warm runs on a heap that glibc does not hand back: by default it returns the top of
// the heap to the system when an import frees it and moves that threshold with the largest block freed,
// so whether the next repetition pays its page faults again depends on which files ran before. Both
// readers run under the same setting; BL_MALLOC_DEFAULTS=1 keeps glibc's own.
// Usage: bench_fbx_corpus [file.fbx ...]
#include "fbx/Fbx.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(label) (void)(label)
#endif

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace fbx;
namespace fs = std::filesystem;

namespace {

bool importOurs(const std::string& path) {
    FbxManager* m = FbxManager::Create();
    FbxImporter* imp = FbxImporter::Create(m, "");
    FbxScene* scene = FbxScene::Create(m, "My Scene");
    const bool ok = imp->Initialize(path.c_str()) && imp->Import(scene);
    m->Destroy();
    return ok;
}

bool importAssimp(const std::string& path) {
    Assimp::Importer importer;
    return importer.ReadFile(path, 0) != nullptr;
}

// The best wall time of `runs` calls in milliseconds (one instrumented call under callgrind).
template <class F> double best(const std::string& label, F f) {
    if (RUNNING_ON_VALGRIND) {
        CALLGRIND_START_INSTRUMENTATION;
        f();
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(label.c_str());
        return 0;
    }
    double out = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        out = std::min(
            out, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("BL_MALLOC_DEFAULTS")) {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
    }
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        files.push_back(argv[i]);
    if (files.empty()) {
        for (const char* c : {"spline.fbx", "eagle4.fbx", "elve.fbx"})
            files.push_back((fs::path(BL_SHOW_DIR) / c).string());
        const fs::path corpus = fs::path(BL_SHARED_DIR) / "corpus" / "fbx";
        std::vector<std::string> real;
        if (fs::is_directory(corpus)) {
            for (const auto& e : fs::directory_iterator(corpus))
                if (e.path().extension() == ".fbx")
                    real.push_back(e.path().string());
        } else {
            std::printf("no corpus at %s: the stand-ins only\n", corpus.string().c_str());
        }
        std::sort(real.begin(), real.end());
        files.insert(files.end(), real.begin(), real.end());
    }
    double totalOurs = 0, totalTheirs = 0, worstRatio = 1e300;
    std::string worstFile;
    int compared = 0;
    std::printf("%-58s %10s %10s %8s\n", "file", "ours ms", "Assimp ms", "ratio");
    for (const std::string& path : files) {
        const std::string name = fs::path(path).filename().string();
        if (!importOurs(path) || !importAssimp(path)) {
            std::printf("%-58s not read by both\n", name.c_str());
            continue;
        }
        const double ours = best("ours " + name, [&] { importOurs(path); });
        const double theirs = best("assimp " + name, [&] { importAssimp(path); });
        if (RUNNING_ON_VALGRIND)
            continue;
        ++compared;
        totalOurs += ours, totalTheirs += theirs;
        if (theirs / ours < worstRatio)
            worstRatio = theirs / ours, worstFile = name;
        std::printf("%-58s %10.3f %10.3f %7.2fx\n", name.c_str(), ours, theirs, theirs / ours);
    }
    if (compared > 0) {
        std::printf("total over %d files: ours %.2f ms, Assimp %.2f ms: %.2fx (goal: at least 3x)\n",
                    compared, totalOurs, totalTheirs, totalTheirs / totalOurs);
        std::printf("worst file: %s at %.2fx (goal: at least 1.5x)\n", worstFile.c_str(), worstRatio);
    }
    return 0;
}
