#include <cmath>
#include <filesystem>
#include <fstream>

#include <epoxy/gl.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "kit/gl/GlslProg.h"
#include "kit/gl/Scoped.h"
#include "kit/image/Image.h"
#include "src/character/Deformation.h"
#include "src/character/MeshCache.h"
#include "src/character/ModelScene.h"
#include "src/character/NodeTree.h"
#include "tests/character/CharacterFixtures.h"
#include "tests/support/GlTestContext.h"
#include "tools/characters/StandInCharacters.h"

namespace {

using namespace chartest;
namespace fs = std::filesystem;

// Width and height of both renderbuffers; pixels and covered assume a square target of this size
// with three bytes per pixel.
constexpr int kSize = 256;

// Shades by normal, reading the walk's attributes at locations 0, 1 and 2.
const char* kVertex = R"(#version 330
uniform mat4 uMvp;
in vec4 ciPosition;
in vec2 ciTexCoord0;
in vec3 ciNormal;
out vec3 vNormal;
void main() {
    vNormal = ciNormal;
    gl_Position = uMvp * ciPosition;
})";
// Lighting never drops below 0.25 of a nonzero colour, so each channel is at least 0.15 and every
// drawn fragment is non-black, even where the normal faces away from the light.
const char* kFragment = R"(#version 330
in vec3 vNormal;
out vec4 oColor;
void main() {
    float lit = 0.25 + 0.75 * max(dot(normalize(vNormal), normalize(vec3(0.4, 0.7, 0.6))), 0.0);
    oColor = vec4(vec3(0.9, 0.8, 0.6) * lit, 1.0);
})";

// Fixture holding the compiled program and a framebuffer with colour and depth storage, so drawing
// never touches the context's default framebuffer.
class CharacterGl : public bltest::GlTest {
  protected:
    void SetUp() override {
        bltest::GlTest::SetUp();
        program = kit::gl::GlslProg::create(kVertex, kFragment);
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(2, rbo);
        glBindRenderbuffer(GL_RENDERBUFFER, rbo[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glBindRenderbuffer(GL_RENDERBUFFER, rbo[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
        // Both attachments are made while the framebuffer is bound; the default framebuffer is
        // then bound again, so tests start from the state a caller would have.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rbo[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Deletes the framebuffer and both renderbuffers made in SetUp.
    void TearDown() override {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(2, rbo);
    }

    // Walks the model into the target under `mvp`; returns the triangles the GL received.
    GLuint drawInto(const bl::ModelScene& model, const glm::mat4& mvp) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        kit::gl::ScopedGlslProg bound(program);
        program->uniform("uMvp", mvp);
        GLuint query = 0, triangles = 0;
        glGenQueries(1, &query);
        // A GL_PRIMITIVES_GENERATED query around the walk counts what the walk sends, so a mesh
        // that is skipped or drawn twice shows in the result; reading GL_QUERY_RESULT waits until
        // the draw has finished.
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        bl::drawModelScene(model);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &triangles);
        glDeleteQueries(1, &query);
        // Depth testing is switched off again so it does not carry into the next draw or test.
        glDisable(GL_DEPTH_TEST);
        return triangles;
    }
    kit::Image pixels() {
        kit::Image image;
        image.width = image.height = kSize;
        image.channels = 3;
        image.pixels.resize(size_t(kSize * kSize * 3));
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Pack alignment 1 matches the tightly packed rows of image.pixels, three bytes per pixel
        // with no padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> rows(image.pixels.size());
        glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        // Image row y takes GL row kSize - 1 - y, so image row 0 comes from GL row 255 and the
        // image reads top to bottom.
        for (int y = 0; y < kSize; ++y) // GL rows run bottom up
            std::copy_n(rows.begin() + (kSize - 1 - y) * kSize * 3, kSize * 3,
                        image.pixels.begin() + y * kSize * 3);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return image;
    }
    // Counts pixels with any nonzero channel; since the clear colour is black and the fragment
    // shader never outputs black, this is the number of pixels the model covered.
    static int covered(const kit::Image& image) {
        int n = 0;
        for (size_t i = 0; i < image.pixels.size(); i += 3)
            n += image.pixels[i] + image.pixels[i + 1] + image.pixels[i + 2] > 0;
        return n;
    }
    // Exports through the scene's own manager, so it must be called before that manager is
    // destroyed; the export result is checked with EXPECT, so a failed export is reported and the
    // test goes on.
    static std::string writeScene(FbxScene* scene, const std::string& name) {
        const std::string path = std::string(BL_TEST_OUTPUT_DIR) + "/" + name;
        FbxExporter* exporter = FbxExporter::Create(scene->GetFbxManager(), "");
        EXPECT_TRUE(exporter->Initialize(path.c_str()) && exporter->Export(scene));
        return path;
    }

    kit::gl::GlslProgRef program;
    GLuint fbo = 0, rbo[2] = {0, 0};
};

// Size in bytes of a buffer's data store, read by binding it to GL_ARRAY_BUFFER and unbinding
// afterwards; a named buffer without storage reports 0.
GLint bufferSize(GLuint name) {
    GLint size = -1;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
}

TEST_F(CharacterGl, MeshBuffersHoldPositionsNormalsCoordinatesAndIndices) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "S");
    // Two triangles with three separate control points each: six points, the count that the sizes
    // below are multiplied by.
    FbxMesh* mesh = stripMesh(scene, 2);
    FbxGeometryElementNormal* n = mesh->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 6; ++i)
        n->GetDirectArray().Add(FbxVector4(0, 0, 1));
    FbxGeometryElementUV* uv = mesh->CreateElementUV("map1");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 6; ++i)
        uv->GetDirectArray().Add(FbxVector2(0, 0));
    {
        bl::MeshBuffers buffers;
        ASSERT_TRUE(buffers.build(mesh));
        // Per-point strides of four floats for position, three for normal and two for texture
        // coordinate; the index buffer takes twelve bytes per triangle, three four-byte indices,
        // for the two triangles.
        EXPECT_EQ(bufferSize(buffers.mBufferNames[0]), 16 * 6);
        EXPECT_EQ(bufferSize(buffers.mBufferNames[1]), 12 * 6);
        EXPECT_EQ(bufferSize(buffers.mBufferNames[2]), 8 * 6);
        EXPECT_EQ(bufferSize(buffers.mBufferNames[3]), 12 * 2);

        std::vector<FbxVector4> moved(6, FbxVector4(10, 4, -2));
        // The read-back shows uploaded positions are halved: (10, 4, -2) is stored as (5, 2, -1)
        // with w set to 1.
        buffers.uploadPositions(mesh, moved.data());
        float first[4] = {0, 0, 0, 0};
        glBindBuffer(GL_ARRAY_BUFFER, buffers.mBufferNames[0]);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof first, first);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(std::vector<float>(first, first + 4), (std::vector<float>{5, 2, -1, 1}));
    }

    // Normals mapped to nothing: buffer [1] keeps its name without storage, attribute 2 stays off.
    n->SetMappingMode(FbxLayerElement::eNone);
    bl::MeshBuffers bare;
    ASSERT_TRUE(bare.build(mesh));
    EXPECT_NE(bare.mBufferNames[1], 0u);
    EXPECT_EQ(bufferSize(bare.mBufferNames[1]), 0);
    // bindAttributes records into a vertex array made here, so its enabled flags can be queried
    // without disturbing the context's own array state.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    bare.bindAttributes();
    GLint enabled[3] = {0, 0, 0};
    for (GLuint a = 0; a < 3; ++a)
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[a]);
    EXPECT_EQ(enabled[0], 1);
    EXPECT_EQ(enabled[1], 1);
    EXPECT_EQ(enabled[2], 0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The manager goes last because both MeshBuffers builds read the mesh it owns.
    manager->Destroy();
}

TEST_F(CharacterGl, AMeshWithThreeMaterialsIsDrawnWholeAndTheWalkLeavesNoBindings) {
    // Six triangles on three materials, written and loaded: the split per material gives the
    // node three meshes, and every one of them is drawn.
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "Three");
    FbxNode* node = nullptr;
    FbxMesh* mesh = stripMesh(scene, 6, &node);
    // Per-polygon indices 0, 1, 2, 2, 1, 0 put two triangles on each material, so each of the
    // three split meshes holds two and together they give the six counted below.
    setMaterials(mesh, FbxLayerElement::eByPolygon, {0, 1, 2, 2, 1, 0});
    for (const char* m : {"A", "B", "C"})
        node->AddMaterial(FbxSurfaceLambert::Create(scene, m));
    const std::string path = writeScene(scene, "three_materials.fbx");
    // The in-memory scene is destroyed before loading, so the model sees only what was written to
    // disk.
    manager->Destroy();

    bl::ModelScene model(path);
    ASSERT_TRUE(model.load());
    EXPECT_EQ(fbxtest::sceneInvariantError(model.mScene), "");
    // A texture is left bound on unit 3, which stays active through the draw; the query afterwards
    // shows the walk leaves that unit's 2D binding at 0.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The box spans x from -1 to 4 and y from -1 to 2, so part of the strip, which runs from x 0
    // to 6 at height 1, is in view and lit.
    const GLuint triangles = drawInto(model, glm::ortho(-1.0f, 4.0f, -1.0f, 2.0f, -1.0f, 1.0f));
    EXPECT_EQ(triangles, 6u);
    GLint binding = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(binding, 0) << "the active unit's 2D texture is unbound";
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
    GLint arrayBuffer = -1, vao = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    // The walk binds vertex arrays and buffers of its own; both bindings must be back at 0, as the
    // caller had them, when it returns.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    EXPECT_EQ(arrayBuffer, 0);
    EXPECT_EQ(vao, 0) << "the caller's vertex array is back";
    EXPECT_GT(covered(pixels()), 1000);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CharacterGl, SkeletonsDrawNothingAndALimbUnderASkeletonWidensLines) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "Bones");
    // The hierarchy is scene root, a null marker, a root skeleton and a limb-node skeleton under
    // it; none carries a mesh, so the walk must produce no triangles.
    FbxNode* root = FbxNode::Create(scene, "Root");
    FbxSkeleton* rootSkeleton = FbxSkeleton::Create(scene, "RootSkeleton");
    root->SetNodeAttribute(rootSkeleton);
    FbxNode* limb = FbxNode::Create(scene, "Limb");
    FbxSkeleton* limbSkeleton = FbxSkeleton::Create(scene, "LimbSkeleton");
    limbSkeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
    limb->SetNodeAttribute(limbSkeleton);
    FbxNode* marker = FbxNode::Create(scene, "Null");
    marker->SetNodeAttribute(FbxNull::Create(scene, "NullAttribute"));
    scene->GetRootNode()->AddChild(marker);
    marker->AddChild(root);
    root->AddChild(limb);
    const std::string path = writeScene(scene, "bones.fbx");
    manager->Destroy();

    bl::ModelScene model(path);
    ASSERT_TRUE(model.load());
    EXPECT_EQ(fbxtest::sceneInvariantError(model.mScene), "");
    // The width is reset to 1 before drawing so the later reading shows only what the walk set.
    glLineWidth(1.0f);
    EXPECT_EQ(drawInto(model, glm::mat4(1.0f)), 0u);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    // Forward-compatible contexts reject line widths above 1, so there the width is expected to
    // stay 1 and no GL error may follow.
    const bool wideLines = (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) == 0;
    EXPECT_EQ(width, wideLines ? 2.0f : 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Restored so the wider line does not carry into later drawing.
    glLineWidth(1.0f);
}

TEST_F(CharacterGl, LoadingConvertsTheAxisSystemAndTheUnitOnlyWhenTheyDiffer) {
    struct Case {
        const char* name;
        FbxAxisSystem axes;
        FbxSystemUnit unit;
        FbxVector4 expected; // the node's translation (0, 0, 1) after the load
    } cases[] = {
        {"Y up, centimetres",
         FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded),
         FbxSystemUnit::cm, FbxVector4(0, 0, 1)},
        {"Y up, metres",
         FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded),
         FbxSystemUnit::m, FbxVector4(0, 0, 100)},
    };
    // Both files are Y up so only the unit differs: a centimetre file keeps the translation (0, 0,
    // 1), a metre file is scaled to centimetres, turning 1 into 100, and either way the loaded
    // scene reports a scale factor of 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "Units");
        scene->GetGlobalSettings().SetAxisSystem(c.axes);
        scene->GetGlobalSettings().SetSystemUnit(c.unit);
        FbxNode* n = FbxNode::Create(scene, "Marker");
        n->LclTranslation.Set(FbxDouble3(0, 0, 1));
        scene->GetRootNode()->AddChild(n);
        const std::string path = writeScene(scene, "units.fbx");
        manager->Destroy();
        bl::ModelScene model(path);
        ASSERT_TRUE(model.load());
        EXPECT_EQ(fbxtest::sceneInvariantError(model.mScene), "");
        // The Marker is the root's only child in the written scene.
        const FbxNode* loaded = model.mScene->GetRootNode()->GetChild(0);
        ASSERT_NE(loaded, nullptr);
        const FbxDouble3 t = loaded->LclTranslation.Get();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(t[i], c.expected[i], 1e-9) << i;
        EXPECT_EQ(model.mScene->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 1.0);
    }
    // A Z-up scene is turned to Y up.
    FbxManager* manager = FbxManager::Create();
    // An empty scene is enough here: only the global axis setting is checked after the load.
    FbxScene* scene = FbxScene::Create(manager, "ZUp");
    scene->GetGlobalSettings().SetAxisSystem(FbxAxisSystem::MayaZUp);
    const std::string path = writeScene(scene, "zup.fbx");
    manager->Destroy();
    bl::ModelScene model(path);
    ASSERT_TRUE(model.load());
    EXPECT_EQ(fbxtest::sceneInvariantError(model.mScene), "");
    EXPECT_TRUE(model.mScene->GetGlobalSettings().GetAxisSystem() ==
                FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded));
}

// A file under the show directory and the length of its animation loop in milliseconds.
struct StandIn {
    const char* file;
    FbxLongLong loopMs;
};

// Parameterised over StandIn values, with CharacterGl's framebuffer and program set up for each
// instance.
class StandInCharacters : public CharacterGl, public ::testing::WithParamInterface<StandIn> {};

TEST_P(StandInCharacters, LoadAnimateAndDrawInTheirSize) {
    const StandIn s = GetParam();
    bl::ModelScene model(std::string(BL_SHOW_DIR) + "/" + s.file);
    ASSERT_TRUE(model.load());
    EXPECT_EQ(fbxtest::sceneInvariantError(model.mScene), "");
    // Time is set only after useFirstTake has chosen a take and the model has an animation layer.
    ASSERT_TRUE(model.useFirstTake());
    ASSERT_NE(model.mAnimLayer, nullptr);

    // The loop is the whole seconds of the stop time.
    model.setTimeSeconds(float(s.loopMs) / 1000.0f + 0.25f);
    // The time asked for is one loop plus 0.25 s, for example 4.25 s for spline.fbx; the expected
    // mCurrentTime is the 0.25 s left after setTimeSeconds wraps it by the loop.
    EXPECT_EQ(model.mCurrentTime.Get(), 250 * 46186158LL);

    // Every mesh has its cache, several materials and at least one mesh by polygon vertex.
    int meshes = 0, materials = 0, expanded = 0;
    // Bounds start inverted at plus and minus 1e9 so the first control point sets both; they cover
    // raw control points of every mesh, without node transforms.
    glm::dvec3 lo(1e9), hi(-1e9);
    for (int i = 0; i < model.mScene->GetNodeCount(); ++i) {
        FbxNode* node = model.mScene->GetNode(i);
        materials += node->GetMaterialCount();
        for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
            FbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
            if (attribute->GetAttributeType() != FbxNodeAttribute::eMesh)
                continue;
            auto* mesh = static_cast<FbxMesh*>(attribute);
            // The load attaches a MeshBuffers to each mesh through its user data pointer; a null
            // here means a mesh was loaded without one.
            auto* buffers = static_cast<bl::MeshBuffers*>(mesh->GetUserDataPtr());
            ASSERT_NE(buffers, nullptr);
            ++meshes;
            expanded += !buffers->mByControlPoint;
            for (int p = 0; p < mesh->GetControlPointsCount(); ++p)
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], mesh->GetControlPointAt(p)[c]);
                    hi[c] = std::max(hi[c], mesh->GetControlPointAt(p)[c]);
                }
        }
    }
    EXPECT_GE(materials, 3);
    EXPECT_GE(meshes, 2);
    EXPECT_GE(expanded, 1);
    // The largest side of the bounding box must lie between 100 and 220 model units, which checks
    // the characters load at the expected size.
    const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    EXPECT_GT(extent, 100.0);
    EXPECT_LT(extent, 220.0);

    // Drawn at two times of the loop from a three-quarter view: both show the character, and
    // the animation changes the picture.
    const glm::vec3 centre = glm::vec3((lo + hi) * 0.25); // buffers hold half the coordinates
    // The half-width of the view is 0.3 of the extent and the depth range of four times that holds
    // the whole model; the eye sits just off the centre because only the direction matters in an
    // orthographic view.
    const float r = float(extent) * 0.3f;
    const glm::mat4 mvp = glm::ortho(-r, r, -r, r, -4.0f * r, 4.0f * r) *
                          glm::lookAt(centre + glm::vec3(0.6f, 0.35f, 1.0f), centre, glm::vec3(0, 1, 0));
    std::vector<kit::Image> images;
    // Both times lie inside every loop, the shortest being 2 s; the images are also written as the
    // file stem plus _300 and _800.
    for (float t : {0.3f, 0.8f}) {
        model.setTimeSeconds(t);
        EXPECT_GT(drawInto(model, mvp), 100u);
        images.push_back(pixels());
        kit::writeImage(std::string(BL_TEST_OUTPUT_DIR) + "/" + fs::path(s.file).stem().string() + "_" +
                            std::to_string(int(t * 1000)) + ".png",
                        images.back());
        // At least one twenty-fifth of the pixels, 2621 of 65536, must be covered.
        EXPECT_GT(covered(images.back()), kSize * kSize / 25);
    }
    int changed = 0;
    // Only the red channel of each pixel is compared; more than 200 differing pixels shows the
    // pose changed between the two times.
    for (size_t i = 0; i < images[0].pixels.size(); i += 3)
        changed += images[0].pixels[i] != images[1].pixels[i];
    EXPECT_GT(changed, 200);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Test names come from the file stem, for example spline for spline.fbx.
INSTANTIATE_TEST_SUITE_P(Show, StandInCharacters,
                         ::testing::Values(StandIn{"spline.fbx", 4000}, StandIn{"eagle4.fbx", 2000},
                                           StandIn{"elve.fbx", 3000}),
                         [](const auto& info) { return fs::path(info.param.file).stem().string(); });

// Two ModelScene objects on one file must each own a manager, mesh buffers and GL buffer names,
// and time set on one must leave the other at 0.
TEST_F(CharacterGl, TheSameFileLoadedTwiceGivesIndependentCharacters) {
    const std::string path = std::string(BL_SHOW_DIR) + "/spline.fbx";
    bl::ModelScene a(path), b(path);
    ASSERT_TRUE(a.load());
    ASSERT_TRUE(b.load());
    EXPECT_NE(a.mManager, b.mManager);
    // The root's first child is expected to carry a mesh in spline.fbx; the ASSERT stops the test
    // if it does not.
    FbxMesh* meshA = a.mScene->GetRootNode()->GetChild(0)->GetMesh();
    FbxMesh* meshB = b.mScene->GetRootNode()->GetChild(0)->GetMesh();
    ASSERT_TRUE(meshA && meshB);
    auto* buffersA = static_cast<bl::MeshBuffers*>(meshA->GetUserDataPtr());
    auto* buffersB = static_cast<bl::MeshBuffers*>(meshB->GetUserDataPtr());
    ASSERT_TRUE(buffersA && buffersB);
    EXPECT_NE(buffersA, buffersB);
    EXPECT_NE(buffersA->mBufferNames[0], buffersB->mBufferNames[0]);
    a.useFirstTake();
    b.useFirstTake();
    a.setTimeSeconds(1.0f);
    EXPECT_EQ(b.mCurrentTime.Get(), 0);
}

TEST_F(CharacterGl, TheEagleFlapsByDualQuaternionsAndTheElveBlendsItsShapes) {
    bl::ModelScene eagle(std::string(BL_SHOW_DIR) + "/eagle4.fbx");
    ASSERT_TRUE(eagle.load());
    ASSERT_TRUE(eagle.useFirstTake());
    bl::ModelScene elve(std::string(BL_SHOW_DIR) + "/elve.fbx");
    ASSERT_TRUE(elve.load());
    ASSERT_TRUE(elve.useFirstTake());
    // Linear search by node name over all nodes; returns the node, not its mesh, or null when no
    // name matches.
    auto findMesh = [](bl::ModelScene& m, const char* node) {
        for (int i = 0; i < m.mScene->GetNodeCount(); ++i)
            if (std::string(m.mScene->GetNode(i)->GetName()) == node)
                return m.mScene->GetNode(i);
        return static_cast<FbxNode*>(nullptr);
    };
    FbxNode* wings = findMesh(eagle, "Wings");
    ASSERT_NE(wings, nullptr);
    auto* skin = static_cast<FbxSkin*>(wings->GetMesh()->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetSkinningType(), FbxSkin::eDualQuaternion);
    // A quarter beat lifts the left wing tip well above its rest height.
    FbxMesh* wingMesh = wings->GetMesh();
    // The tip is the control point with the greatest x, picked among the rest positions.
    int tip = 0;
    for (int i = 0; i < wingMesh->GetControlPointsCount(); ++i)
        if (wingMesh->GetControlPointAt(i)[0] > wingMesh->GetControlPointAt(tip)[0])
            tip = i;
    std::vector<FbxVector4> p(wingMesh->GetControlPoints(),
                              wingMesh->GetControlPoints() + wingMesh->GetControlPointsCount());
    // The global matrix passed is the node's world matrix at 0.25 s times its pivot offset, and p
    // starts from the rest control points.
    bl::deformMesh(bl::nodeWorldMatrix(wings, fbxtest::seconds(0.25)) * bl::pivotOffsetMatrix(wings),
                   wingMesh, fbxtest::seconds(0.25), eagle.mAnimLayer, p.data());
    EXPECT_GT(p[size_t(tip)][1], wingMesh->GetControlPointAt(tip)[1] + 30.0);

    FbxNode* head = findMesh(elve, "Head");
    ASSERT_NE(head, nullptr);
    FbxMesh* headMesh = head->GetMesh();
    // More than one shape is required, so the head exercises several blend shapes.
    ASSERT_GT(headMesh->GetShapeCount(), 1);
    FbxNode* body = findMesh(elve, "ElveBody");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(static_cast<FbxSkin*>(body->GetMesh()->GetDeformer(0, FbxDeformer::eSkin))->GetSkinningType(),
              FbxSkin::eBlend);
    // The ears grow: at the peak of the channel the head is wider than at rest.
    auto width = [&](double seconds) {
        std::vector<FbxVector4> q(headMesh->GetControlPoints(),
                                  headMesh->GetControlPoints() + headMesh->GetControlPointsCount());
        bl::applyMorphTargets(headMesh, fbxtest::seconds(seconds), elve.mAnimLayer, q.data());
        double w = 0;
        for (const auto& v : q)
            w = std::max(w, std::fabs(v[0]));
        return w;
    };
    EXPECT_GT(width(1.5), width(0.0) + 10.0);
    // Half-way to the peak time the head is already wider, by a smaller margin.
    EXPECT_GT(width(0.75), width(0.0) + 2.0);
}

} // namespace
