// Files our writer produces, read by an independent reader (Assimp): the same vertex and face
// counts, bone names and weights, animation durations, and pivot transforms.
#include "tests/fbx/FbxFixtures.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

using namespace fbxtest;

// Assimp keeps a few of its own allocations until exit; they are not ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libassimp.so";
}

namespace {

struct Case {
    const char* name;
    std::function<FbxScene*(FbxManager*)> build;
};

class FbxAgainstAssimp : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = GetParam().build(manager);
        path =
            ::testing::TempDir() + "fbx_assimp_" + GetParam().name + "_" + std::to_string(getpid()) + ".fbx";
        std::vector<char> bytes = FbxWriteBinary(scene);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ai = importer.ReadFile(path, 0);
        ASSERT_NE(ai, nullptr) << importer.GetErrorString();
    }
    void TearDown() override {
        std::remove(path.c_str());
        manager->Destroy();
    }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    std::string path;
    Assimp::Importer importer;
    const aiScene* ai = nullptr;
};

std::vector<FbxMesh*> meshes(FbxScene* s) {
    std::vector<FbxMesh*> out;
    for (int i = 0; i < s->GetSrcObjectCount<FbxMesh>(); ++i)
        out.push_back(s->GetSrcObject<FbxMesh>(i));
    return out;
}

TEST_P(FbxAgainstAssimp, VertexAndFaceCounts) {
    // Assimp splits meshes per material and gives every polygon corner its own vertex.
    int corners = 0, polygons = 0;
    for (FbxMesh* m : meshes(scene))
        corners += m->GetPolygonVertexCount(), polygons += m->GetPolygonCount();
    unsigned vertices = 0, faces = 0;
    for (unsigned i = 0; i < ai->mNumMeshes; ++i)
        vertices += ai->mMeshes[i]->mNumVertices, faces += ai->mMeshes[i]->mNumFaces;
    EXPECT_EQ(vertices, static_cast<unsigned>(corners));
    EXPECT_EQ(faces, static_cast<unsigned>(polygons));
}

TEST_P(FbxAgainstAssimp, BoneNamesAndWeights) {
    // Per bone: the sum of its weights over all polygon corners.
    std::map<std::string, double> ours, theirs;
    for (FbxMesh* m : meshes(scene)) {
        std::vector<int> uses(static_cast<size_t>(m->GetControlPointsCount()), 0);
        for (int v : m->polygonVertices())
            uses[static_cast<size_t>(v)]++;
        for (int d = 0; d < m->GetDeformerCount(FbxDeformer::eSkin); ++d) {
            auto* skin = static_cast<FbxSkin*>(m->GetDeformer(d, FbxDeformer::eSkin));
            for (int c = 0; c < skin->GetClusterCount(); ++c) {
                FbxCluster* cl = skin->GetCluster(c);
                double& sum = ours[cl->GetLink()->GetName()];
                for (size_t k = 0; k < cl->mIndices.size(); ++k)
                    sum += cl->mWeights[k] * uses[static_cast<size_t>(cl->mIndices[k])];
            }
        }
    }
    for (unsigned i = 0; i < ai->mNumMeshes; ++i)
        for (unsigned b = 0; b < ai->mMeshes[i]->mNumBones; ++b) {
            const aiBone* bone = ai->mMeshes[i]->mBones[b];
            double& sum = theirs[bone->mName.C_Str()];
            for (unsigned w = 0; w < bone->mNumWeights; ++w)
                sum += bone->mWeights[w].mWeight;
        }
    ASSERT_EQ(ours.size(), theirs.size());
    for (auto& [name, w] : ours) {
        ASSERT_TRUE(theirs.count(name)) << name;
        EXPECT_NEAR(theirs[name], w, 1e-5) << name;
    }
}

TEST_P(FbxAgainstAssimp, AnimationDuration) {
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(ai->mNumAnimations, 1u);
    const aiAnimation* anim = ai->mAnimations[0];
    EXPECT_STREQ(anim->mName.C_Str(), stack->GetName());
    double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
    EXPECT_NEAR(anim->mDuration / tps, stack->GetLocalTimeSpan().GetDuration().GetSecondDouble(), 1e-5);
}

// Global matrix of a named Assimp node, through every helper node above it.
bool assimpGlobal(const aiNode* n, const std::string& name, const aiMatrix4x4& parent, aiMatrix4x4& out) {
    aiMatrix4x4 g = parent * n->mTransformation;
    if (name == n->mName.C_Str()) {
        out = g;
        return true;
    }
    for (unsigned i = 0; i < n->mNumChildren; ++i)
        if (assimpGlobal(n->mChildren[i], name, g, out))
            return true;
    return false;
}

TEST_P(FbxAgainstAssimp, NodeGlobalTransforms) {
    for (int i = 0; i < scene->GetNodeCount(); ++i) {
        FbxNode* node = scene->GetNode(i);
        if (node == scene->GetRootNode())
            continue;
        // Assimp composes every parent by a plain product: nodes that inherit rotation and scale
        // separately agree with it only under a uniformly scaled parent.
        FbxNode::EInheritType inherit;
        node->GetTransformationInheritType(inherit);
        FbxVector4 ps = node->GetParent()->EvaluateGlobalTransform(FbxTime(0)).GetS();
        if (inherit != FbxNode::eInheritRSrs &&
            (std::fabs(ps[0] - ps[1]) > 1e-12 || std::fabs(ps[1] - ps[2]) > 1e-12))
            continue;
        aiMatrix4x4 g;
        ASSERT_TRUE(assimpGlobal(ai->mRootNode, node->GetName(), aiMatrix4x4(), g)) << node->GetName();
        // Assimp puts the geometric offset on the node itself and undoes it for the children.
        FbxAMatrix ours = node->EvaluateGlobalTransform(FbxTime(0)) *
                          FbxAMatrix(node->GetGeometricTranslation(FbxNode::eSourcePivot),
                                     node->GetGeometricRotation(FbxNode::eSourcePivot),
                                     node->GetGeometricScaling(FbxNode::eSourcePivot));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(g[r][c], ours.Get(r, c), 1e-5) << node->GetName() << " element " << r << "," << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FbxAgainstAssimp,
                         ::testing::Values(Case{"skinned", skinnedScene}, Case{"blendshape", blendShapeScene},
                                           Case{"pivots", pivotScene}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
