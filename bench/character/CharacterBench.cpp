// CPU time per frame of each stand-in character: deforming its meshes, deforming and uploading
// the positions, and the whole node-tree walk (deform, upload, draw calls), over one loop of its
// animation at 60 frames a second. Run with SDL_VIDEODRIVER=offscreen on a machine without display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "kit/app/GlWindow.h"
#include "src/character/Deformation.h"
#include "src/character/MeshCache.h"
#include "src/character/ModelScene.h"
#include "src/character/NodeTree.h"

using namespace fbx;

namespace {

// Pairs a node with one of its mesh attributes. A node that holds several mesh attributes gives
// several entries that share the same node.
struct Mesh {
    FbxNode* node;
    FbxMesh* mesh;
};

// Scans the scene's flat node list rather than recursing through the tree, and tests every
// attribute of every node. The result keeps the scene's node order, and a scene without meshes
// gives an empty vector.
std::vector<Mesh> meshesOf(FbxScene* scene) {
    std::vector<Mesh> out;
    for (int i = 0; i < scene->GetNodeCount(); ++i) {
        FbxNode* node = scene->GetNode(i);
        for (int a = 0; a < node->GetNodeAttributeCount(); ++a)
            if (node->GetNodeAttributeByIndex(a)->GetAttributeType() == FbxNodeAttribute::eMesh)
                out.push_back({node, static_cast<FbxMesh*>(node->GetNodeAttributeByIndex(a))});
    }
    return out;
}

// Median and mean milliseconds of `frame(t)` over the frames of one loop.
void measure(const char* what, bl::ModelScene& model, int frames, const std::function<void()>& frame) {
    // Gathers three rounds of every frame, so one loop of 120 frames gives 360 samples.
    std::vector<double> ms;
    for (int round = 0; round < 3; ++round)
        for (int f = 0; f < frames; ++f) {
            // Frame f sits at f / 60 seconds, so frame 90 is at 1.5 s. The time is set before the
            // clock starts, so setting it is left out of the sample.
            model.setTimeSeconds(float(f) / 60.0f);
            const auto start = std::chrono::steady_clock::now();
            frame();
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    // The samples are sorted so the median and p95 can be read by index. With 360 samples the
    // median is ms[180] and p95 is ms[342].
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    std::printf("  %-28s median %7.3f ms  mean %7.3f ms  p95 %7.3f ms\n", what, ms[ms.size() / 2], mean,
                ms[ms.size() * 95 / 100]);
}

} // namespace

int main() {
    kit::app::GlWindow::Options options;
    options.title = "bench";
    options.width = 320;
    options.height = 180;
    options.hidden = true;
    kit::app::GlWindow window(options);
    // The uploads and draw calls below issue GL commands, and these need this context to be
    // current.
    window.makeCurrent();

    for (const char* file : {"spline.fbx", "eagle4.fbx", "elve.fbx"}) {
        bl::ModelScene model(std::string(BL_SHOW_DIR) + "/" + file);
        // A failed load or take ends the whole run with status 1, and the remaining files are
        // skipped.
        if (!model.load() || !model.useFirstTake()) {
            std::fprintf(stderr, "cannot load %s\n", file);
            return 1;
        }
        // The scan reads the scene after load, so it sees the meshes as the load left them.
        const std::vector<Mesh> meshes = meshesOf(model.mScene);
        int points = 0, clusters = 0, vertices = 0;
        for (const Mesh& m : meshes) {
            points += m.mesh->GetControlPointsCount();
            for (int s = 0; s < m.mesh->GetDeformerCount(FbxDeformer::eSkin); ++s)
                clusters +=
                    static_cast<FbxSkin*>(m.mesh->GetDeformer(s, FbxDeformer::eSkin))->GetClusterCount();
            // Counts what is uploaded. With by-control-point buffers that is one vertex per
            // control point; otherwise it is three per polygon, so 1,000 polygons give 3,000.
            const auto* buffers = static_cast<bl::MeshBuffers*>(m.mesh->GetUserDataPtr());
            vertices +=
                buffers->mByControlPoint ? m.mesh->GetControlPointsCount() : 3 * m.mesh->GetPolygonCount();
        }
        // Only whole seconds of the stop time count. A 2.5 s loop gives 2 × 60 = 120 frames, and a
        // loop under one second gives none.
        const int frames = int(model.mStopTime.GetSecondCount()) * 60;
        std::printf("%s: %zu meshes after the split, %d control points, %d uploaded vertices, %d clusters\n",
                    file, meshes.size(), points, vertices, clusters);

        // One scratch buffer serves every mesh and frame. Its capacity grows once to the largest
        // mesh.
        std::vector<FbxVector4> work;
        auto deformAll = [&](bool upload) {
            for (const Mesh& m : meshes) {
                // This is the time that measure set just before calling the frame.
                const FbxTime t = model.mCurrentTime;
                const FbxAMatrix global = bl::nodeWorldMatrix(m.node, t) * bl::pivotOffsetMatrix(m.node);
                // The buffer is refilled with the rest positions on each call because deformMesh
                // writes the deformed points into it in place.
                work.assign(m.mesh->GetControlPoints(),
                            m.mesh->GetControlPoints() + m.mesh->GetControlPointsCount());
                bl::deformMesh(global, m.mesh, t, model.mAnimLayer, work.data());
                if (upload)
                    static_cast<bl::MeshBuffers*>(m.mesh->GetUserDataPtr())
                        ->uploadPositions(m.mesh, work.data());
            }
        };
        measure("deform", model, frames, [&] { deformAll(false); });
        // The gap between this line and "deform" is the cost of the position uploads.
        measure("deform + upload", model, frames, [&] { deformAll(true); });
        GLuint program = 0; // no program: the walk's draw calls are issued but rasterise nothing
        glUseProgram(program);
        measure("walk (deform, upload, draw)", model, frames, [&] { bl::drawModelScene(model); });
        // The walk's draw calls are timed only as CPU submission. The GPU is drained here so
        // queued work does not spill into the next file's timings.
        glFinish();
    }
    return 0;
}
