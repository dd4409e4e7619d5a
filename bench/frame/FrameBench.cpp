// The show on the offscreen context: start-up from process start to the end of createBatches and
// to the first frame, its main costs measured one by one, and the frame time at 960 x 540 and
// 1920 x 1080 for the default keyframes (no timeline file) with every pass on. The CPU span of
// update plus draw is timed with the GPU drained before it (glFinish) and waited for after it.
//
// Usage: bench_frame [frames]   (set MESA_SHADER_CACHE_DISABLE=true for cold shader builds)
//        bench_frame profile [frames]
//            frames at 1920 x 1080 with every pass on (main light on) for a profiler: update plus
//            draw of each frame is bracketed by "enable" and "disable" written to the descriptor
//            in PERF_CTL_FD (acknowledged on PERF_ACK_FD), the interface of perf record --control.
//            bench/frame/own-cpu.sh runs it and splits the samples into ours and the driver's.
//            Under callgrind (started with --instr-atstart=no --collect-atstart=no) instrumentation
//            starts after the warm-up frames and only update plus draw are collected:
//            bench/frame/instructions.sh splits those instructions into ours and the driver's.
//        bench_frame rate [rounds]
//            the CPU deformation of every character mesh (our heaviest code of a frame, no GL):
//            its main-thread CPU per round natively, and one round collected under callgrind, give
//            the rate at which this machine runs our code (instructions.sh uses it).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "fbx/Fbx.h"
#include "kit/gl/Texture.h"
#include "kit/image/Image.h"
#include "kit/log/Log.h"
#include "kit/resources/Resources.h"
#include "src/character/Deformation.h"
#include "src/character/ModelScene.h"
#include "tests/app/AppFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Milliseconds since the kernel started this process (10 ms resolution).
double msSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22 (start time in clock ticks after boot) counts from the field after the name.
    size_t pos = text.rfind(')') + 2;
    for (int field = 3; field < 22; ++field)
        pos = text.find(' ', pos) + 1;
    const double startTicks = std::stod(text.substr(pos, text.find(' ', pos) - pos));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0.0 : s / double(v.size());
}

// The programs createBatches builds (vertex text, fragment text, defines), for timing the
// builds on their own.
double timeShaderBuilds(size_t numLights, size_t numMaterials) {
    using kit::gl::GlslProg;
    using Defines = std::vector<std::pair<std::string, std::string>>;
    const Defines tex = {{"TEX_COORD", ""}};
    const Defines materials = {{"TEX_COORD", ""}, {"NUM_MATERIALS", std::to_string(numMaterials)}};
    struct Build {
        int vertex, fragment;
        Defines defines;
    };
    std::vector<Build> builds = {
        {66, 184, tex},
        {66, 185, tex},
        {66, 186, tex},
        {66, 187, {}},
        {66, 188, tex},
        {66, 189, tex},
        {66, 190, tex},
        {66, 191, tex},
        {66, 192, tex},
        {66, 193, materials},
        {66, 194, materials},
        {69, 195, {{"INVERT_NORMAL", ""}}},
        {69, 195, {{"TEX_COORD", ""}, {"INSTANCED_MODEL", ""}}},
        {72,
         196,
         {{"NUM_MATERIALS", std::to_string(numMaterials)}, {"NUM_LIGHTS", std::to_string(numLights)}}},
        {66, 197, {}},
        {66, 199, {{"INSTANCED_MODEL", ""}}},
    };
    for (int i = 76; i <= 90; ++i)
        builds.push_back({66, i, tex});
    for (int id : {198, 75, 74, 73, 68, 67})
        builds.push_back({66, id, tex});
    builds.push_back({69, 195, {}}); // the spinning cube's program
    const auto start = Clock::now();
    for (const Build& b : builds) {
        GlslProg::Format format;
        format.version(330)
            .vertex(kit::app::loadResource("", b.vertex, "FRAG"))
            .fragment(kit::app::loadResource("", b.fragment, "FRAG"));
        for (const auto& [name, value] : b.defines)
            value.empty() ? format.define(name) : format.define(name, value);
        GlslProg::create(format);
    }
    return msSince(start);
}

struct FrameFigures {
    std::vector<double> frame, cpuWall, cpuThread;
};

// n frames: events, update and draw timed on the CPU, then the wait for the GPU and the swap.
FrameFigures runFrames(bl::BrightloomEngineApp& app, int n) {
    FrameFigures f;
    for (int i = 0; i < n; ++i) {
        glFinish();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            app.dispatchEvent(event);
        const auto start = Clock::now();
        const double cpu0 = threadCpuMs();
        app.privateUpdate();
        app.draw();
        const double cpu1 = threadCpuMs();
        f.cpuWall.push_back(msSince(start));
        f.cpuThread.push_back(cpu1 - cpu0);
        glFinish();
        app.getWindow().swap();
        f.frame.push_back(msSince(start));
    }
    return f;
}

// Tells a controlling perf to start or stop counting; nothing without one.
void perfControl(const char* command) {
    static const int ctl = std::getenv("PERF_CTL_FD") ? std::atoi(std::getenv("PERF_CTL_FD")) : -1;
    static const int ack = std::getenv("PERF_ACK_FD") ? std::atoi(std::getenv("PERF_ACK_FD")) : -1;
    if (ctl < 0)
        return;
    if (write(ctl, command, std::strlen(command)) < 0)
        return;
    char reply[8];
    if (ack >= 0 && read(ack, reply, sizeof reply) < 0)
        return;
}

// Frames with update and draw alone profiled: the GPU drained before, waited for after.
int profileFrames(bl::BrightloomEngineApp& app, int n) {
    SDL_SetWindowSize(app.getWindow().sdlWindow(), 1920, 1080);
    app.privateResize();
    for (auto& k : app.mKeyframes)
        k.mainLight = true;
    app.mCurrentKeyframe.mainLight = true;
    runFrames(app, 3);
    CALLGRIND_START_INSTRUMENTATION;
    std::vector<double> cpu, extra;
    for (int i = 0; i < n; ++i) {
        glFinish();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            app.dispatchEvent(event);
        const double cpu0 = threadCpuMs();
        perfControl("enable");
        CALLGRIND_TOGGLE_COLLECT;
        app.privateUpdate();
        app.draw();
        CALLGRIND_TOGGLE_COLLECT;
        perfControl("disable");
        cpu.push_back(threadCpuMs() - cpu0);
        const double u0 = threadCpuMs();
        app.setUniforms();
        extra.push_back(threadCpuMs() - u0);
        glFinish();
        app.getWindow().swap();
    }
    {
        const double t0 = threadCpuMs();
        for (int i = 0; i < 100; ++i)
            app.setUniforms();
        std::printf("setUniforms alone, warm: %.3f ms main-thread CPU per call\n",
                    (threadCpuMs() - t0) / 100);
    }
    std::printf("setUniforms once more right after a frame's draw: %.3f ms main-thread CPU median\n",
                median(extra));
    std::printf(
        "profiled %d frames at 1920 x 1080, main light on: update+draw main-thread CPU %.1f ms median "
        "(ours and the driver's together)\n",
        n, median(cpu));
    return 0;
}

// Every deformed mesh under `node`, with its global matrix as the frame draws it.
void deformedMeshes(fbx::FbxNode* node, fbx::FbxTime time,
                    std::vector<std::pair<fbx::FbxMesh*, fbx::FbxAMatrix>>& out) {
    if (fbx::FbxMesh* mesh = node->GetMesh(); mesh && bl::meshIsDeformed(mesh))
        out.emplace_back(mesh, bl::nodeWorldMatrix(node, time) * bl::pivotOffsetMatrix(node));
    for (int i = 0; i < node->GetChildCount(); ++i)
        deformedMeshes(node->GetChild(i), time, out);
}

// The deformation of every character mesh, `rounds` times: main-thread CPU per round natively;
// under callgrind the last round alone is collected.
int rateRounds(bl::BrightloomEngineApp& app, int rounds) {
    double cpu = 0, controlPoints = 0;
    for (const auto& model : app.mModelScenes) {
        if (!model || !model->mScene)
            continue;
        std::vector<std::pair<fbx::FbxMesh*, fbx::FbxAMatrix>> meshes;
        deformedMeshes(model->mScene->GetRootNode(), model->mCurrentTime, meshes);
        for (auto& [mesh, global] : meshes) {
            const fbx::FbxVector4* source = mesh->GetControlPoints();
            std::vector<fbx::FbxVector4> points(source, source + mesh->GetControlPointsCount());
            for (int r = 0; r < rounds; ++r) {
                std::copy(source, source + points.size(), points.begin());
                const bool counted = r + 1 == rounds;
                const double t0 = threadCpuMs();
                if (counted)
                    CALLGRIND_TOGGLE_COLLECT;
                bl::deformMesh(global, mesh, model->mCurrentTime, model->mAnimLayer, points.data());
                if (counted)
                    CALLGRIND_TOGGLE_COLLECT;
                cpu += threadCpuMs() - t0;
            }
            controlPoints += double(points.size());
        }
    }
    std::printf("deformation of the characters' meshes (%.0f control points): %.4f ms main-thread CPU per "
                "round (%d rounds)\n",
                controlPoints, cpu / rounds, rounds);
    return 0;
}

void printFrames(const char* what, const FrameFigures& f) {
    std::printf("  %-44s frame %8.1f ms median (%6.1f mean, %5.2f fps); update+draw CPU span %7.1f ms wall, "
                "%7.1f ms main-thread CPU\n",
                what, median(f.frame), mean(f.frame), 1000.0 / median(f.frame), median(f.cpuWall),
                median(f.cpuThread));
}

} // namespace

int main(int argc, char** argv) {
    const double processToMain = msSinceProcessStart();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const bool profile = argc > 1 && std::string(argv[1]) == "profile";
    const bool rate = argc > 1 && std::string(argv[1]) == "rate";
    const int frames =
        argc > 1 + (profile || rate) ? std::max(1, std::atoi(argv[1 + (profile || rate)])) : 10;

    // The last uniform warning of construction comes from setUniforms, the last step of
    // createBatches: the resize that follows sets the same names again and warns no more.
    kit::log::setConsoleEnabled(false);
    double lastWarningMs = -1;
    const int sink = kit::log::addSink([&](const kit::log::Entry& e) {
        if (e.text.rfind("Unknown uniform", 0) == 0 || e.text.rfind("Uniform type mismatch", 0) == 0)
            lastWarningMs = msSinceProcessStart();
    });

    bltest::ShowFolder folder({"start.xml", "sag.xml"}); // the default keyframes
    const double beforeConstruction = msSinceProcessStart();
    auto runner = bltest::startApp(960, 540);
    auto& app = runner->as<bl::BrightloomEngineApp>();
    const double constructed = msSinceProcessStart();
    kit::log::removeSink(sink);
    runner->setup();
    const double setUp = msSinceProcessStart();
    runner->runFrames(1);
    glFinish();
    const double firstFrame = msSinceProcessStart();
    app.setVerticalSync(false);
    if (profile)
        return profileFrames(app, frames);
    if (rate) {
        CALLGRIND_START_INSTRUMENTATION;
        return rateRounds(app, frames);
    }

    std::printf(
        "Start-up (ms from process start; main entered at %.0f ms, %.0f ms of it in the bench's own set-up "
        "before construction):\n",
        processToMain, beforeConstruction - processToMain);
    std::printf("  end of createBatches (last uniform warning)   %8.0f\n", lastWarningMs);
    std::printf("  application constructed (initContent done)   %8.0f\n", constructed);
    std::printf("  setup done (music decoded for the seek bar)   %8.0f\n", setUp);
    std::printf("  first frame finished (960 x 540)              %8.0f\n", firstFrame);

    // The main costs inside createBatches, measured again one by one in this process.
    {
        auto t = Clock::now();
        std::vector<kit::ImageRef> images;
        for (int i = 0; i < 13; ++i)
            images.push_back(kit::loadImage(kit::app::loadResource("texture/earth.png", 200 + i, "IMAGE")));
        const double decode = msSince(t);
        t = Clock::now();
        for (const auto& image : images)
            kit::gl::Texture2d::create(*image);
        glFinish();
        const double upload = msSince(t);
        t = Clock::now();
        app.loadRoomMeshes();
        const double obj = msSince(t);
        const double shaders = timeShaderBuilds(app.mLights.size(), app.mMaterials.size());
        t = Clock::now();
        app.createBatches();
        glFinish();
        const double whole = msSince(t);
        std::printf("createBatches broken down (ms, measured again after start-up):\n");
        std::printf("  image decoding, 13 images                     %8.0f\n", decode);
        std::printf("  texture creation, 13 textures                 %8.0f\n", upload);
        std::printf("  OBJ loading, MESH 301 to 305 (loadRoomMeshes) %8.0f\n", obj);
        std::printf("  shader builds, 38 programs                    %8.0f\n", shaders);
        std::printf("  createBatches as a whole                      %8.0f\n", whole);
        std::printf("  (rest: GPU meshes, batches, buffers, uniforms %8.0f)\n",
                    whole - decode - upload - obj - shaders);
    }

    std::printf("Frames (%d after 3 warm-up frames; defaults: high quality, SAO, every pass switch on, "
                "editor shown):\n",
                frames);
    for (const glm::ivec2 size : {glm::ivec2(960, 540), glm::ivec2(1920, 1080)}) {
        if (app.getWindowSize() != size) {
            SDL_SetWindowSize(app.getWindow().sdlWindow(), size.x, size.y);
            app.privateResize();
        }
        for (bool mainLight : {false, true}) {
            // The default keyframes have no main light, so the light shafts are not drawn; the
            // second run switches it on in every keyframe.
            for (auto& k : app.mKeyframes)
                k.mainLight = mainLight;
            app.mCurrentKeyframe.mainLight = mainLight;
            runFrames(app, 3);
            const auto f = runFrames(app, frames);
            char what[96];
            std::snprintf(what, sizeof(what), "%d x %d, %s", size.x, size.y,
                          mainLight ? "main light on (light shafts)" : "default keyframes");
            printFrames(what, f);
        }
    }
    return 0;
}
