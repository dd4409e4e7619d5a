// Files written by Maya, 3ds Max, MotionBuilder, Blender and the FBX SDK, against what those tools
// exported themselves: posed geometry as OBJ at given times, and curve values they listed. Each file
// goes through the character player's import (axis and unit conversion, triangulation, split per
// material) and its deformation; see the corpus README for the references and tolerances.
#include "src/character/Deformation.h"
#include "src/character/ModelScene.h"
#include "tests/fbx/SceneInvariants.h"
#include "tests/support/SharedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

using namespace fbx;

namespace {

namespace fs = std::filesystem;
using Point = std::array<double, 3>;

// The two corpora: `fbx` (files by tool) and `fbx-features` (files by feature a reader must handle).
constexpr const char* kCorpus = "fbx";
constexpr const char* kFeatures = "fbx-features";

fs::path corpusDir(const char* corpus = kCorpus) {
    return fs::path(BL_SHARED_DIR) / "corpus" / corpus;
}

#define SKIP_WITHOUT_CORPUS() BL_SKIP_WITHOUT_SHARED(corpusDir().string())

FbxTime atSeconds(double s) {
    return FbxTime(static_cast<FbxLongLong>(std::llround(s * 46186158000.0)));
}

// ------------------------------------------------------------------ tables

// How blend-shape channels combine. The player keeps the show's rule: the last channel whose weight
// falls in a scope decides the shape. The authoring tools add the channels up, so where a file has
// two channels active at once its OBJ is compared with the channels added up (`Added`), and the
// player's pose with only the last active channel applied (`LastActive`).
enum class Shapes { Player, Added, LastActive };

// Geometry references: the world-space points of every mesh at a time. `objScale` is what the OBJ's
// coordinates are in the file's units (0.1: the OBJ is in centimetres, the file in millimetres).
struct GeometryCase {
    const char* fbx;
    const char* obj;
    double seconds;
    double objScale;
    const char* corpus = kCorpus;
    Shapes shapes = Shapes::Player;
};

const GeometryCase kGeometry[] = {
    {"casegen_rotation_order_7500_binary.fbx", "casegen_rotation_order.obj", 0.0, 1.0},
    {"casegen_rotation_order_7500_ascii.fbx", "casegen_rotation_order.obj", 0.0, 1.0},
    {"maya_mixed_inherit_mode_7700_ascii.fbx", "maya_mixed_inherit_mode_0.obj", 0.0, 1.0},
    {"maya_mixed_inherit_mode_7700_ascii.fbx", "maya_mixed_inherit_mode_2.obj", 2.0 / 24, 1.0},
    {"maya_mixed_inherit_mode_7700_ascii.fbx", "maya_mixed_inherit_mode_4.obj", 4.0 / 24, 1.0},
    {"maya_mixed_inherit_mode_7700_ascii.fbx", "maya_mixed_inherit_mode_6.obj", 6.0 / 24, 1.0},
    {"max_transformed_skin_7500_ascii.fbx", "max_transformed_skin_5.obj", 5.0 / 30, 1.0},
    {"max_transformed_skin_7500_ascii.fbx", "max_transformed_skin_15.obj", 15.0 / 30, 1.0},
    {"max_transformed_skin_7500_binary.fbx", "max_transformed_skin_5.obj", 5.0 / 30, 1.0},
    {"max_transformed_skin_7500_binary.fbx", "max_transformed_skin_15.obj", 15.0 / 30, 1.0},
    {"maya_cache_sine_7500_binary.fbx", "maya_cache_sine_12.obj", 0.5, 1.0},
    {"maya_cache_sine_7500_binary.fbx", "maya_cache_sine_18.obj", 0.75, 1.0},
    {"max_cache_box_7500_binary.fbx", "max_cache_box_44.obj", 44.0 / 30, 1.0},
    {"marvelous_quad_7700_binary.fbx", "marvelous_quad_12.obj", 0.5, 0.1},
    {"marvelous_quad_7200_ascii.fbx", "marvelous_quad_12.obj", 0.5, 0.1},
    {"synthetic_comment_cube_7500_ascii.fbx", "synthetic_comment_cube.obj", 0.0, 1.0},
    {"maya_extrapolate_cube_7700_binary.fbx", "maya_extrapolate_cube_26.obj", 26.0 / 24, 1.0},
    {"maya_extrapolate_cube_7700_binary.fbx", "maya_extrapolate_cube_60.obj", 60.0 / 24, 1.0},
    {"maya_game_sausage_7500_binary_wiggle.fbx", "maya_game_sausage_wiggle_10.obj", 10.0 / 24, 1.0},
    {"maya_game_sausage_7500_binary_wiggle.fbx", "maya_game_sausage_wiggle_18.obj", 18.0 / 24, 1.0},
    {"maya_game_sausage_7500_binary_deform.fbx", "maya_game_sausage_deform_8.obj", 2.0, 1.0},
    {"maya_game_sausage_7500_binary_deform.fbx", "maya_game_sausage_deform_15.obj", 55.0 / 24, 1.0},
    {"maya_kenney_character_7700_binary.fbx", "maya_kenney_character_4.obj", 4.0 / 24, 1.0},
    {"maya_kenney_character_7700_binary.fbx", "maya_kenney_character_9.obj", 9.0 / 24, 1.0},
    {"motionbuilder_sausage_rrss_7700_binary.fbx", "motionbuilder_sausage_rrss.obj", 0.0, 1.0},
    {"motionbuilder_sausage_rrss_7700_binary.fbx", "motionbuilder_sausage_rrss_12.obj", 0.5, 1.0},
    {"motionbuilder_sausage_rrss_7700_binary.fbx", "motionbuilder_sausage_rrss_24.obj", 1.0, 1.0},
    {"motionbuilder_sausage_rrss_7700_binary.fbx", "motionbuilder_sausage_rrss_36.obj", 1.5, 1.0},
    {"motionbuilder_sausage_rrss_7700_binary.fbx", "motionbuilder_sausage_rrss_48.obj", 2.0, 1.0},
    {"maya_game_sausage_6100_binary_wiggle.fbx", "maya_game_sausage_wiggle_10.obj", 10.0 / 24, 1.0},
    {"maya_game_sausage_6100_binary_wiggle.fbx", "maya_game_sausage_wiggle_18.obj", 18.0 / 24, 1.0},
    {"maya_game_sausage_6100_ascii_wiggle.fbx", "maya_game_sausage_wiggle_10.obj", 10.0 / 24, 1.0},
    {"maya_game_sausage_6100_ascii_wiggle.fbx", "maya_game_sausage_wiggle_18.obj", 18.0 / 24, 1.0},
    {"maya_rotation_order_6100_binary.fbx", "maya_rotation_order.obj", 0.0, 1.0},
    {"maya_rotation_order_6100_ascii.fbx", "maya_rotation_order.obj", 0.0, 1.0},
    {"blender440_shape_weight_anim_7400_binary.fbx", "blender440_shape_weight_anim_5.obj", 5.0 / 24, 1.0,
     kFeatures},
    {"blender440_shape_weight_anim_7400_binary.fbx", "blender440_shape_weight_anim_15.obj", 15.0 / 24, 1.0,
     kFeatures, Shapes::Added},
    {"marvelous_quad_7300_binary.fbx", "marvelous_quad_12.obj", 0.5, 0.1, kFeatures},
    {"marvelous_quad_7300_binary.fbx", "marvelous_quad_22.obj", 22.0 / 24, 0.1, kFeatures},
    {"casegen_rotation_space_7500_ascii.fbx", "casegen_rotation_space.obj", 0.0, 1.0, kFeatures},
};

// Files whose curves (or blend-shape weights) are checked against the rows of their corpus's
// reference-samples.tsv.
struct CurveFile {
    const char* fbx;
    const char* corpus = kCorpus;
};

const CurveFile kCurveFiles[] = {
    {"maya_interpolation_modes_7500_ascii.fbx"},
    {"maya_interpolation_modes_7500_binary.fbx"},
    {"maya_auto_clamp_7100_ascii.fbx"},
    {"maya_auto_clamp_7700_binary.fbx"},
    {"maya_tangent_spline_7700_binary.fbx"},
    {"maya_tangent_clamped_7700_binary.fbx"},
    {"maya_tangent_spline_7100_ascii.fbx"},
    {"motionbuilder_tangent_auto_7700_ascii.fbx"},
    {"motionbuilder_tangent_smooth_clamp_7700_ascii.fbx"},
    {"motionbuilder_tangent_weight_7700_ascii.fbx"},
    {"motionbuilder_tangent_auto_bias_7700_ascii.fbx"},
    {"maya_blend_shape_cube_7700_binary.fbx"},
    {"maya_blend_shape_cube_7100_binary.fbx"},
    {"maya_blend_shape_cube_6100_binary.fbx"},
    {"maya_blend_shape_cube_6100_ascii.fbx"},
    {"maya_anim_extrapolation_7700_binary.fbx"},
    {"maya_anim_extrapolation_7200_ascii.fbx"},
    {"maya_anim_extrapolation_7100_binary.fbx"},
    {"motionbuilder_extrapolation_slope_7700_binary.fbx"},
    {"motionbuilder_extrapolation_mirror_7700_binary.fbx"},
    {"motionbuilder_extrapolation_repeat_count_7700_binary.fbx"},
    {"motionbuilder_extrapolation_relative_count_7700_ascii.fbx"},
    {"maya_anim_layer_anim_7700_ascii.fbx", kFeatures},
    {"maya_anim_extrapolation_6100_ascii.fbx", kFeatures},
    {"maya_anim_interpolation_6100_ascii.fbx", kFeatures},
    {"maya_anim_interpolation_7700_binary.fbx", kFeatures},
    {"maya_late_stepped_tangents_7700_ascii.fbx", kFeatures},
    {"motionbuilder_tangent_tcb_7700_ascii.fbx", kFeatures},
    {"motionbuilder_tangent_velocity_7700_ascii.fbx", kFeatures},
    {"motionbuilder_tangent_velocity_split_7700_ascii.fbx", kFeatures},
    {"motionbuilder_tangent_auto_bias_absolute_7700_ascii.fbx", kFeatures},
    {"motionbuilder_tangent_auto_bias_absolute_simple_7700_ascii.fbx", kFeatures},
    {"motionbuilder_tangent_auto_bias_absolute_sign_7700_ascii.fbx", kFeatures},
    {"motionbuilder_tangent_spline_clamp_7700_ascii.fbx", kFeatures},
};

// Files that only have to load, with what they hold (-1: not checked).
struct LoadCase {
    const char* fbx;
    int nodes;     // nodes under the root, at any depth
    int meshNodes; // nodes that carry a mesh
    int points;    // control points of the first mesh
};

const LoadCase kLoads[] = {
    {"blender_279_edge_circle_7400_binary.fbx", -1, 1, 256},
    {"maya_zero_end_7400_binary.fbx", -1, 1, 8},
    {"maya_audio_7500_binary.fbx", -1, 1, -1},
    {"maya_audio_clips_7700_binary.fbx", -1, 1, -1},
    {"maya_human_ik_7400_binary.fbx", 154, 0, -1},
};

// Stand-alone Maya caches of the sine-deformed cube, read between their samples every 0.1 frame
// (24 fps) from the first frame to the last, against the sine they were baked from.
struct SineCache {
    const char* xml; // the description, under the corpus
    const char* corpus;
    int firstFrame, lastFrame;
    double tolerance;
};

const SineCache kSineCaches[] = {
    {"caches/sine_mxsf_regular/cache.xml", kCorpus, 1, 29, 0.008},
    {"caches/sine_mcmf_undersample/cache.xml", kCorpus, 1, 29, 0.04},
    {"caches/sine_mxmd_oversample/cache.xml", kFeatures, 11, 19, 0.003},
};

// ------------------------------------------------------------------ OBJ references

struct ObjReference {
    std::map<std::string, std::vector<Point>> groups; // the vertices the faces after each `g` line use
    double diagonal = 0;                              // of the bounding box of every vertex
};

ObjReference readObj(const fs::path& path, double scale, const FbxAMatrix& axes) {
    std::ifstream in(path);
    std::vector<Point> vertices;
    std::map<std::string, std::set<size_t>> used;
    std::string line, group;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "v") {
            FbxVector4 p;
            s >> p[0] >> p[1] >> p[2];
            p = axes.MultT(FbxVector4(p[0] * scale, p[1] * scale, p[2] * scale));
            vertices.push_back({p[0], p[1], p[2]});
        } else if (tag == "g") {
            std::getline(s >> std::ws, group);
            while (!group.empty() && (group.back() == '\r' || group.back() == ' '))
                group.pop_back();
        } else if (tag == "f") {
            std::string corner;
            while (s >> corner) {
                long k = std::stol(corner.substr(0, corner.find('/')));
                used[group].insert(k > 0 ? size_t(k - 1) : size_t(long(vertices.size()) + k));
            }
        }
    }
    ObjReference ref;
    Point lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Point& p : vertices)
        for (int c = 0; c < 3; ++c)
            lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
    ref.diagonal = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                             (hi[2] - lo[2]) * (hi[2] - lo[2]));
    for (const auto& [name, indices] : used)
        for (size_t k : indices)
            if (k < vertices.size())
                ref.groups[name].push_back(vertices[k]);
    return ref;
}

// The largest distance from a point of one set to the nearest point of the other, both ways.
double pointSetDistance(const std::vector<Point>& a, const std::vector<Point>& b) {
    auto oneWay = [](const std::vector<Point>& from, const std::vector<Point>& to) {
        double worst = 0;
        for (const Point& p : from) {
            double best = HUGE_VAL;
            for (const Point& q : to) {
                const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
                best = std::min(best, dx * dx + dy * dy + dz * dz);
            }
            worst = std::max(worst, best);
        }
        return std::sqrt(worst);
    };
    if (a.empty() || b.empty())
        return HUGE_VAL;
    return std::max(oneWay(a, b), oneWay(b, a));
}

// ------------------------------------------------------------------ importing

// The matrix that takes the file's world space into the player's (Y-up, centimetres).
FbxAMatrix playerSpace(const fs::path& file) {
    FbxManager* manager = FbxManager::Create();
    FbxImporter* importer = FbxImporter::Create(manager, "");
    FbxScene* scene = FbxScene::Create(manager, "file");
    FbxAMatrix result;
    if (importer->Initialize(file.string().c_str()) && importer->Import(scene)) {
        const FbxGlobalSettings& settings = scene->GetGlobalSettings();
        FbxAMatrix target, source;
        FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded)
            .GetMatrix(target);
        settings.GetAxisSystem().GetMatrix(source);
        if (settings.GetAxisSystem() !=
            FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded))
            result = target * source.Inverse();
        const FbxSystemUnit unit = settings.GetSystemUnit();
        if (unit.GetScaleFactor() != 1.0)
            result = result * unit.GetConversionFactorTo(FbxSystemUnit::cm);
    }
    manager->Destroy();
    return result;
}

// The mesh's points with its one-target blend-shape channels added up, or with only the last channel
// whose weight is above 0 applied.
void applyShapes(FbxMesh* mesh, FbxTime time, FbxAnimLayer* layer, Shapes shapes, FbxVector4* points) {
    const int V = mesh->GetControlPointsCount();
    const std::vector<FbxVector4> incoming(points, points + V);
    for (int b = 0; b < mesh->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        auto* blendShape = static_cast<FbxBlendShape*>(mesh->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            FbxAnimCurve* curve = mesh->GetShapeChannel(b, c, layer);
            if (!channel || !curve || curve->Evaluate(time) <= 0)
                continue;
            ASSERT_EQ(channel->GetTargetShapeCount(), 1) << channel->GetName();
            const double w = curve->Evaluate(time) / channel->GetTargetShapeFullWeights()[0];
            const FbxShape* target = channel->GetTargetShape(0);
            if (shapes == Shapes::LastActive)
                std::copy(incoming.begin(), incoming.end(), points);
            for (int j = 0; j < V && j < target->GetControlPointsCount(); ++j)
                points[j] += (target->GetControlPoints()[j] - incoming[size_t(j)]) * w;
        }
    }
}

// World-space points of every mesh node at a time, deformed by the player's code (or with the blend
// shapes combined as `shapes` says), by node name.
std::map<std::string, std::vector<Point>> posedPoints(bl::ModelScene& model, FbxTime time,
                                                      Shapes shapes = Shapes::Player) {
    std::map<std::string, std::vector<Point>> out;
    FbxScene* scene = model.mScene;
    for (int i = 0; i < scene->GetNodeCount(); ++i) {
        FbxNode* node = scene->GetNode(i);
        const FbxAMatrix global = bl::nodeWorldMatrix(node, time) * bl::pivotOffsetMatrix(node);
        for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
            FbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
            if (!attribute || attribute->GetAttributeType() != FbxNodeAttribute::eMesh)
                continue;
            auto* mesh = static_cast<FbxMesh*>(attribute);
            const int V = mesh->GetControlPointsCount();
            std::vector<FbxVector4> points(mesh->GetControlPoints(), mesh->GetControlPoints() + V);
            if (shapes != Shapes::Player && mesh->GetDeformerCount(FbxDeformer::eBlendShape) > 0) {
                EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin) +
                              mesh->GetDeformerCount(FbxDeformer::eVertexCache),
                          0);
                applyShapes(mesh, time, model.mAnimLayer, shapes, points.data());
            } else if (bl::meshIsDeformed(mesh)) {
                bl::deformMesh(global, mesh, time, model.mAnimLayer, points.data());
            }
            std::vector<Point>& set = out[node->GetName()];
            for (const FbxVector4& p : points) {
                const FbxVector4 w = global.MultT(p);
                set.push_back({w[0], w[1], w[2]});
            }
        }
    }
    return out;
}

FbxScene* importPlain(FbxManager* manager, const fs::path& file, std::string& error) {
    FbxImporter* importer = FbxImporter::Create(manager, "");
    FbxScene* scene = FbxScene::Create(manager, "file");
    if (!importer->Initialize(file.string().c_str()) || !importer->Import(scene)) {
        error = importer->GetStatus().GetErrorString();
        return nullptr;
    }
    return scene;
}

// ------------------------------------------------------------------ curve references

struct Sample {
    std::string node, property;
    double seconds, expected, tolerance, frame;
};

// The rows of a corpus's sample table, by file.
std::map<std::string, std::vector<Sample>> readSamples(const char* corpus) {
    std::map<std::string, std::vector<Sample>> out;
    std::ifstream in(corpusDir(corpus) / "reference-samples.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string cell; std::getline(s, cell, '\t');)
            f.push_back(cell);
        if (f.size() < 8)
            continue;
        out[f[0]].push_back({f[1], f[2], std::stod(f[5]), std::stod(f[6]), std::stod(f[7]), std::stod(f[3])});
    }
    return out;
}

FbxNode* nodeNamed(FbxScene* scene, const std::string& name) {
    for (int i = 0; i < scene->GetNodeCount(); ++i)
        if (name == scene->GetNode(i)->GetName())
            return scene->GetNode(i);
    return nullptr;
}

// A blend-shape channel by its name, which the file may prefix ("blendShape1.TopH").
FbxBlendShapeChannel* channelNamed(FbxScene* scene, const std::string& name) {
    for (FbxObject* o : scene->objects()) {
        if (!o->Is<FbxBlendShapeChannel>())
            continue;
        const std::string n = o->GetName();
        if (n == name || (n.size() > name.size() &&
                          n.compare(n.size() - name.size() - 1, std::string::npos, "." + name) == 0))
            return static_cast<FbxBlendShapeChannel*>(o);
    }
    return nullptr;
}

// The sample rows of a file, from its corpus's table (empty where the table has none).
const std::vector<Sample>& samplesOf(const CurveFile& file) {
    static const std::map<std::string, std::map<std::string, std::vector<Sample>>> tables = {
        {kCorpus, readSamples(kCorpus)}, {kFeatures, readSamples(kFeatures)}};
    static const std::vector<Sample> none;
    const auto& table = tables.at(file.corpus);
    auto rows = table.find(file.fbx);
    return rows == table.end() ? none : rows->second;
}

// The largest error of the file's samples; `bad` lists the first few outside their tolerance.
double worstSampleError(FbxScene* scene, const std::vector<Sample>& samples, std::string& bad) {
    double worst = 0;
    int listed = 0;
    for (const Sample& s : samples) {
        double value = NAN;
        if (s.property == "Lcl Translation.X" || s.property == "Lcl Translation.Y") {
            if (FbxNode* node = nodeNamed(scene, s.node))
                value = node->LclTranslation.EvaluateValue(atSeconds(s.seconds))[s.property.back() - 'X'];
        } else if (s.property == "Lcl Rotation.X") {
            if (FbxNode* node = nodeNamed(scene, s.node))
                value = node->LclRotation.EvaluateValue(atSeconds(s.seconds))[0];
        } else if (s.property == "DeformPercent") {
            if (FbxBlendShapeChannel* channel = channelNamed(scene, s.node))
                value = channel->DeformPercent.EvaluateValue(atSeconds(s.seconds));
        }
        const double error = std::isfinite(value) ? std::fabs(value - s.expected) : HUGE_VAL;
        worst = std::max(worst, error);
        if (error > s.tolerance && listed++ < 5)
            bad += "\n  " + s.node + " " + s.property + " frame " + std::to_string(s.frame) + ": " +
                   std::to_string(value) + " where the tool has " + std::to_string(s.expected);
    }
    return worst;
}

// The shape targets of the blend-shape cube: TopH moves points 2 and 4 by +0.317 X and 3 and 5 by
// -0.317 X; TopV moves 2 and 3 by -0.284 Z and 4 and 5 by +0.284 Z.
void expectCubeTargets(FbxScene* scene) {
    struct Move {
        const char* channel;
        int axis;
        double by[8];
    } moves[] = {{"TopH", 0, {0, 0, 0.317, -0.317, 0.317, -0.317, 0, 0}},
                 {"TopV", 2, {0, 0, -0.284, -0.284, 0.284, 0.284, 0, 0}}};
    for (const Move& m : moves) {
        FbxBlendShapeChannel* channel = channelNamed(scene, m.channel);
        ASSERT_TRUE(channel && channel->GetTargetShapeCount() == 1) << m.channel;
        FbxShape* shape = channel->GetTargetShape(0);
        FbxGeometry* base = shape->GetBaseGeometry();
        ASSERT_TRUE(base && base->GetControlPointsCount() == 8 && shape->GetControlPointsCount() == 8);
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(shape->GetControlPointAt(i)[c] - base->GetControlPointAt(i)[c],
                            c == m.axis ? m.by[i] : 0.0, 0.001)
                    << m.channel << " point " << i << " axis " << c;
    }
}

// ------------------------------------------------------------------ tests

TEST(FbxRealFiles, PosedGeometryMatchesTheToolsExports) {
    SKIP_WITHOUT_CORPUS();
    for (const GeometryCase& c : kGeometry) {
        SCOPED_TRACE(std::string(c.fbx) + " at " + c.obj);
        const fs::path file = corpusDir(c.corpus) / c.fbx;
        const FbxAMatrix toPlayer = playerSpace(file);
        bl::ModelScene model(file.string());
        if (!model.importScene()) {
            ADD_FAILURE() << model.mStatus;
            continue;
        }
        EXPECT_EQ(fbxtest::sceneInvariantError(model.mScene), "");
        model.useFirstTake();
        const auto posed = posedPoints(model, atSeconds(c.seconds), c.shapes);
        if (c.shapes != Shapes::Player) {
            const auto player = posedPoints(model, atSeconds(c.seconds));
            const auto lastActive = posedPoints(model, atSeconds(c.seconds), Shapes::LastActive);
            ASSERT_EQ(player.size(), lastActive.size());
            for (const auto& [name, points] : player)
                EXPECT_EQ(pointSetDistance(points, lastActive.at(name)), 0.0) << name;
        }
        const ObjReference ref = readObj(corpusDir(c.corpus) / c.obj, 1.0 / c.objScale, toPlayer);
        ASSERT_FALSE(ref.groups.empty());
        double worst = 0;
        std::string worstGroup;
        for (const auto& [group, points] : ref.groups) {
            auto it = posed.find(group);
            const double d =
                it == posed.end() ? HUGE_VAL : pointSetDistance(points, it->second) / ref.diagonal;
            if (d >= worst)
                worst = d, worstGroup = group;
        }
        EXPECT_LT(worst, 1e-4) << "worst group " << worstGroup;
        std::printf("%-48s %-36s %.3g\n", c.fbx, c.obj, worst);
    }
}

TEST(FbxRealFiles, CurvesMatchTheToolsSamples) {
    SKIP_WITHOUT_CORPUS();
    for (const CurveFile& file : kCurveFiles) {
        SCOPED_TRACE(file.fbx);
        const std::vector<Sample>& rows = samplesOf(file);
        ASSERT_FALSE(rows.empty());
        FbxManager* manager = FbxManager::Create();
        std::string error;
        FbxScene* scene = importPlain(manager, corpusDir(file.corpus) / file.fbx, error);
        if (!scene) {
            ADD_FAILURE() << error;
            manager->Destroy();
            continue;
        }
        EXPECT_EQ(fbxtest::sceneInvariantError(scene), "");
        std::string bad;
        const double worst = worstSampleError(scene, rows, bad);
        double tolerance = 0;
        for (const Sample& s : rows)
            tolerance = std::max(tolerance, s.tolerance);
        EXPECT_TRUE(bad.empty()) << bad;
        if (rows.front().property == "DeformPercent")
            expectCubeTargets(scene);
        std::printf("%-56s worst %.3g (tolerance %.3g)\n", file.fbx, worst, tolerance);
        manager->Destroy();
    }
}

// The 3ds Max point cache (start frame 40, 11 samples): a frame before its first or after its last
// sample holds that sample, read here straight from the file's bytes.
TEST(FbxRealFiles, PointCacheHoldsItsEndSamplesOutsideItsFrames) {
    SKIP_WITHOUT_CORPUS();
    std::ifstream in(corpusDir() / "max_cache_box_7500_binary_fpc" / "max_cache_box.pc2", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 32u);
    int32_t points = 0, sampleCount = 0;
    float start = 0;
    std::memcpy(&points, bytes.data() + 16, 4);
    std::memcpy(&start, bytes.data() + 20, 4);
    std::memcpy(&sampleCount, bytes.data() + 28, 4);
    ASSERT_EQ(start, 40.f);
    ASSERT_EQ(sampleCount, 11);
    FbxManager* manager = FbxManager::Create();
    std::string error;
    FbxScene* scene = importPlain(manager, corpusDir() / "max_cache_box_7500_binary.fbx", error);
    ASSERT_TRUE(scene) << error;
    FbxCache* cache = nullptr;
    for (FbxObject* o : scene->objects())
        cache = o->Is<FbxCache>() ? static_cast<FbxCache*>(o) : cache;
    ASSERT_TRUE(cache);
    std::vector<double> read(3 * size_t(points));
    for (auto [frame, sample] : {std::pair{0u, 0}, {39u, 0}, {44u, 4}, {50u, 10}, {51u, 10}, {300u, 10}}) {
        ASSERT_TRUE(cache->Read(frame, read.data(), unsigned(points))) << "frame " << frame;
        const char* data = bytes.data() + 32 + size_t(sample) * size_t(points) * 12;
        for (size_t i = 0; i < read.size(); ++i) {
            float f;
            std::memcpy(&f, data + 4 * i, 4);
            ASSERT_EQ(read[i], double(f)) << "frame " << frame << " value " << i;
        }
    }
    manager->Destroy();
}

// Every point of the cube's channel pCubeShape1 lies on the sine it was deformed by:
// x - 0.5 sign(x) = 0.25 sin(2 pi (y + 2 (t - 1/24) / (29/24))).
TEST(FbxRealFiles, VertexCachesFollowTheirSineBetweenSamples) {
    SKIP_WITHOUT_CORPUS();
    constexpr double kPi = 3.14159265358979323846;
    for (const SineCache& c : kSineCaches) {
        SCOPED_TRACE(c.xml);
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "caches");
        FbxCache* cache = FbxCache::Create(scene, "sine");
        const std::string xml = (corpusDir(c.corpus) / c.xml).string();
        cache->SetCacheFileName(xml.c_str(), xml.c_str());
        cache->SetCacheFileFormat(FbxCache::eMayaCache);
        int channel = -1;
        ASSERT_TRUE(cache->GetChannelIndex("pCubeShape1", channel))
            << cache->GetChannelCount() << " channels";
        std::vector<double> points(3 * 36);
        double worst = 0;
        for (int tenth = 10 * c.firstFrame; tenth <= 10 * c.lastFrame; ++tenth) {
            const double t = tenth / 240.0;
            ASSERT_TRUE(cache->Read(channel, atSeconds(t), points.data(), 36)) << "frame " << tenth / 10.0;
            for (int i = 0; i < 36; ++i) {
                const double x = points[3 * size_t(i)], y = points[3 * size_t(i) + 1];
                const double sine = 0.25 * std::sin(2 * kPi * (y + 2 * (t - 1.0 / 24) / (29.0 / 24)));
                worst = std::max(worst, std::fabs(x - 0.5 * (x > 0 ? 1 : -1) - sine));
            }
        }
        EXPECT_LT(worst, c.tolerance);
        std::printf("%-48s worst %.3g (tolerance %.3g)\n", c.xml, worst, c.tolerance);
        manager->Destroy();
    }
}

// A save keeps what the curves do, outside their keys too: the samples hold for the file as written
// by our writer and read back.
TEST(FbxRealFiles, CurvesMatchTheToolsSamplesAfterASave) {
    SKIP_WITHOUT_CORPUS();
    for (const CurveFile& file : kCurveFiles) {
        SCOPED_TRACE(file.fbx);
        FbxManager* manager = FbxManager::Create();
        std::string error;
        FbxScene* scene = importPlain(manager, corpusDir(file.corpus) / file.fbx, error);
        ASSERT_TRUE(scene) << error;
        const std::vector<char> bytes = FbxWriteBinary(scene);
        FbxImporter* importer = FbxImporter::Create(manager, "");
        FbxScene* saved = FbxScene::Create(manager, "saved");
        ASSERT_TRUE(importer->InitializeFromMemory(bytes.data(), bytes.size()) && importer->Import(saved))
            << importer->GetStatus().GetErrorString();
        EXPECT_EQ(fbxtest::sceneInvariantError(saved), "");
        std::string bad;
        const double worst = worstSampleError(saved, samplesOf(file), bad);
        EXPECT_TRUE(bad.empty()) << bad;
        std::printf("%-56s saved, worst %.3g\n", file.fbx, worst);
        manager->Destroy();
    }
}

// The same scene saved as FBX 6.1 and as FBX 7.5 gives the same world-space points. The 6.1 file stores
// the slopes of its keys; the 7.5 file leaves them to be computed (automatic tangents).
TEST(FbxRealFiles, OlderTwinPosesLikeTheNewerFile) {
    SKIP_WITHOUT_CORPUS();
    bl::ModelScene older((corpusDir() / "maya_game_sausage_6100_binary_wiggle.fbx").string());
    bl::ModelScene newer((corpusDir() / "maya_game_sausage_7500_binary_wiggle.fbx").string());
    ASSERT_TRUE(older.importScene()) << older.mStatus;
    ASSERT_TRUE(newer.importScene()) << newer.mStatus;
    ASSERT_TRUE(older.useFirstTake() && newer.useFirstTake());
    EXPECT_EQ(older.mStartTime.Get(), newer.mStartTime.Get());
    EXPECT_EQ(older.mStopTime.Get(), newer.mStopTime.Get());
    // On the keys, and half-way between two (where the order of the two slopes of the interval shows).
    for (double frame : {1.0, 2.5, 4.0, 10.0, 12.5, 13.0, 18.0, 20.0}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const auto a = posedPoints(older, atSeconds(frame / 24)),
                   b = posedPoints(newer, atSeconds(frame / 24));
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        const std::vector<Point>&p = a.begin()->second, &q = b.begin()->second;
        ASSERT_EQ(p.size(), q.size());
        Point lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const Point& x : q)
            for (int c = 0; c < 3; ++c)
                lo[c] = std::min(lo[c], x[c]), hi[c] = std::max(hi[c], x[c]);
        const double size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
        double worst = 0;
        for (size_t i = 0; i < p.size(); ++i)
            worst = std::max(worst, std::hypot(p[i][0] - q[i][0], p[i][1] - q[i][1], p[i][2] - q[i][2]));
        EXPECT_LT(worst / size, 1e-5);
    }
}

// Maya's layered cubes (node pCube1): each layer's blend mode, accumulation modes and whether a curve of
// the layer's own animates its Weight, as the feature corpus's README gives them.
struct LayerRead {
    const char* name;
    int blend, rotationMode, scaleMode;
    bool weightAnimated;
};

struct LayeredFile {
    const char* fbx;
    std::vector<LayerRead> layers;
};

const LayeredFile kLayeredFiles[] = {
    {"maya_anim_layer_anim_7700_ascii.fbx", {{"BaseLayer", 0, 0, 0, false}, {"AnimLayer1", 0, 1, 0, true}}},
    {"maya_anim_layers_acc_7500_ascii.fbx",
     {{"BaseLayer", 0, 0, 0, false}, {"X", 0, 1, 1, false}, {"Y", 0, 0, 0, true}}},
    {"maya_anim_layers_over_7500_binary.fbx",
     {{"BaseLayer", 0, 0, 0, false}, {"X", 0, 1, 1, false}, {"Y", 2, 1, 1, true}}},
};

void expectLayersAsRead(FbxScene* scene, const LayeredFile& file) {
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->GetMemberCount<FbxAnimLayer>(), static_cast<int>(file.layers.size()));
    for (size_t i = 0; i < file.layers.size(); ++i) {
        const LayerRead& want = file.layers[i];
        FbxAnimLayer* layer = stack->GetMember<FbxAnimLayer>(static_cast<int>(i));
        EXPECT_STREQ(layer->GetName(), want.name);
        EXPECT_EQ(layer->BlendMode.Get(), want.blend) << want.name;
        EXPECT_EQ(layer->RotationAccumulationMode.Get(), want.rotationMode) << want.name;
        EXPECT_EQ(layer->ScaleAccumulationMode.Get(), want.scaleMode) << want.name;
        EXPECT_EQ(layer->Weight.GetCurveNode(layer) != nullptr, want.weightAnimated) << want.name;
    }
}

// The layers read as the files hold them, as read and after a save. The two three-layer cubes combine
// base, X (additive, by channel, adding scale) and Y (additive by layer and multiplying scale, or
// overriding), Y's weight rising from 0 before frame 1 to 100 % at frame 20.
TEST(FbxRealFiles, LayeredFilesReadAndCombineTheirLayers) {
    SKIP_WITHOUT_CORPUS();
    for (const LayeredFile& file : kLayeredFiles)
        for (bool saved : {false, true}) {
            SCOPED_TRACE(std::string(file.fbx) + (saved ? " saved" : ""));
            FbxManager* manager = FbxManager::Create();
            std::string error;
            FbxScene* scene = importPlain(manager, corpusDir(kFeatures) / file.fbx, error);
            ASSERT_TRUE(scene) << error;
            if (saved) {
                const std::vector<char> bytes = FbxWriteBinary(scene);
                FbxImporter* importer = FbxImporter::Create(manager, "");
                scene = FbxScene::Create(manager, "saved");
                ASSERT_TRUE(importer->InitializeFromMemory(bytes.data(), bytes.size()) &&
                            importer->Import(scene));
            }
            expectLayersAsRead(scene, file);
            FbxNode* cube = nodeNamed(scene, "pCube1");
            ASSERT_TRUE(cube);
            FbxAnimStack* stack = scene->GetCurrentAnimationStack();
            if (stack->GetMemberCount<FbxAnimLayer>() != 3) {
                manager->Destroy();
                continue;
            }
            FbxAnimLayer* y = stack->GetMember<FbxAnimLayer>(2);
            const bool override = y->BlendMode.Get() != FbxAnimLayer::eBlendAdditive;
            EXPECT_EQ(y->Weight.EvaluateValue(atSeconds(0)), 0.0);
            EXPECT_NEAR(y->Weight.EvaluateValue(atSeconds(1)), 100.0, 1e-9);
            // Where Y weighs nothing, the layers give the pose Maya saved as the node's own values.
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(cube->LclTranslation.EvaluateValue(atSeconds(0))[c],
                            cube->LclTranslation.Get()[c], 1e-9);
                EXPECT_NEAR(cube->LclRotation.EvaluateValue(atSeconds(0))[c], cube->LclRotation.Get()[c],
                            1e-9);
                EXPECT_NEAR(cube->LclScaling.EvaluateValue(atSeconds(0))[c], cube->LclScaling.Get()[c], 1e-9);
            }
            // At full weight (every curve past its last key): X adds T (10, 0, 5), R (90, 0, 45) and
            // S (5, 1, 5) to the base's T 0, R 0, S 1; Y holds T (0, 10, 5), R (-45, 90, 0), S (1, 5, 5)
            // and adds (or multiplies) them, or overrides with them.
            const FbxTime end = atSeconds(1);
            const FbxDouble3 T = cube->LclTranslation.EvaluateValue(end),
                             S = cube->LclScaling.EvaluateValue(end);
            const FbxDouble3 wantT = override ? FbxDouble3(0, 10, 5) : FbxDouble3(10, 10, 10);
            const FbxDouble3 wantS = override ? FbxDouble3(1, 5, 5) : FbxDouble3(6, 10, 30);
            const FbxAMatrix wantR =
                override ? FbxEulerToMatrix(FbxVector4(-45, 90, 0))
                         : FbxEulerToMatrix(FbxVector4(90, 0, 45)) * FbxEulerToMatrix(FbxVector4(-45, 90, 0));
            const FbxAMatrix R = FbxEulerToMatrix(cube->EvaluateLocalRotation(end));
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(T[c], wantT[c], 1e-4) << c;
                EXPECT_NEAR(S[c], wantS[c], 1e-4) << c;
                for (int r = 0; r < 3; ++r)
                    EXPECT_NEAR(R.Get(r, c), wantR.Get(r, c), 1e-6) << r << "," << c;
            }
            // Half way, at Y's weight then: Y adds its weighted translation, or moves X's towards its own.
            const FbxTime half = atSeconds(0.5);
            const double w = y->Weight.EvaluateValue(half) / 100.0;
            ASSERT_GT(w, 0.05);
            ASSERT_LT(w, 0.95);
            FbxAnimLayer* x = stack->GetMember<FbxAnimLayer>(1);
            const double xX = cube->LclTranslation.GetCurve(x, "X")->Evaluate(half);
            const double yY = cube->LclTranslation.GetCurve(y, "Y")->Evaluate(half);
            const FbxDouble3 halfT = cube->LclTranslation.EvaluateValue(half);
            EXPECT_NEAR(halfT[0], override ? (1 - w) * xX : xX, 1e-5);
            EXPECT_NEAR(halfT[1], w * yY, 1e-5);
            // Its scale Y moves from what the layers below give by equal factors where Y multiplies
            // scale (to 5.7584 in the additive file), evenly where it adds scale.
            y->Mute.Set(true);
            const double belowS = cube->LclScaling.EvaluateValue(half)[1];
            y->Mute.Set(false);
            const double yS = cube->LclScaling.GetCurve(y, "Y")->Evaluate(half);
            const bool multiplies = y->ScaleAccumulationMode.Get() == FbxAnimLayer::eScaleMultiply;
            const double wantHalfS = multiplies ? belowS * std::pow(yS, w) : belowS + w * (yS - belowS);
            EXPECT_NEAR(cube->LclScaling.EvaluateValue(half)[1], wantHalfS, 1e-5);
            manager->Destroy();
        }
}

TEST(FbxRealFiles, EveryFileLoads) {
    SKIP_WITHOUT_CORPUS();
    std::map<std::string, const LoadCase*> loads;
    for (const LoadCase& c : kLoads)
        loads[c.fbx] = &c;
    std::map<std::string, int> files;
    for (const char* corpus : {kCorpus, kFeatures})
        for (const auto& entry : fs::directory_iterator(corpusDir(corpus))) {
            if (entry.path().extension() != ".fbx")
                continue;
            ++files[corpus];
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            FbxManager* manager = FbxManager::Create();
            std::string error;
            FbxScene* scene = importPlain(manager, entry.path(), error);
            if (!scene) {
                ADD_FAILURE() << error;
            } else {
                EXPECT_EQ(fbxtest::sceneInvariantError(scene), "");
                if (auto it = loads.find(name); it != loads.end()) {
                    int nodes = 0, meshNodes = 0;
                    FbxMesh* first = nullptr;
                    for (int i = 0; i < scene->GetNodeCount(); ++i) {
                        FbxNode* n = scene->GetNode(i);
                        if (n == scene->GetRootNode())
                            continue;
                        ++nodes;
                        if (FbxMesh* mesh = n->GetMesh()) {
                            ++meshNodes;
                            first = first ? first : mesh;
                        }
                    }
                    const LoadCase& c = *it->second;
                    if (c.nodes >= 0) {
                        EXPECT_EQ(nodes, c.nodes);
                    }
                    EXPECT_EQ(meshNodes, c.meshNodes);
                    if (c.points >= 0 && first) {
                        EXPECT_EQ(first->GetControlPointsCount(), c.points);
                    }
                }
            }
            manager->Destroy();
        }
    EXPECT_GE(files[kCorpus], 46);
    EXPECT_GE(files[kFeatures], 17);
}

} // namespace
