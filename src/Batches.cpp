/*
 * Builds the renderer's GPU objects at start-up from the program's embedded resources: shader
 * texts, object images and room meshes are loaded, the programs are compiled, meshes are made, and
 * batches pairing a mesh with a program are stored on the application. createBatches runs these
 * steps in a fixed order and ends with setUniforms. The light and material counts go into the
 * programs as defines, so mLights and mMaterials must be filled before it runs. A program that
 * fails to build throws, and the start-up stops there.
 */
#include <boost/lexical_cast.hpp>

#include "kit/geom/Geom.h"
#include "kit/geom/ObjLoader.h"
#include "kit/gl/Context.h"
#include "kit/image/Image.h"
#include "kit/log/Log.h"
#include "src/BrightloomEngine.h"

namespace bl {

namespace {

using kit::geom::Attrib;
using kit::gl::GlslProg;
using kit::gl::GlslProgRef;

using namespace bl::res;

// Shader texts keyed by resource id, plus the scene texts by slot. The lookup uses at(), so an id
// missing from kShaders throws std::out_of_range instead of handing back an empty source.
struct ShaderTexts {
    std::map<int, kit::DataSourceRef> byId;
    std::array<kit::DataSourceRef, kSceneShaderCount> scenes;
    const kit::DataSourceRef& operator[](int id) const { return byId.at(id); }
};

// Every kShaders line is loaded as a "FRAG" resource, the vertex texts included. A repeated id
// keeps the text loaded last.
ShaderTexts fetchShaderTexts() {
    ShaderTexts texts;
    for (const Line& text : kShaders)
        texts.byId[text.id] = kit::app::loadResource(text.path, text.id, "FRAG");
    for (size_t i = 0; i < kSceneShaderCount; ++i)
        texts.scenes[i] = kit::app::loadResource(kScenes[i].path, kScenes[i].id, "FRAG");
    return texts;
}

// Fills the first kImageCount texture slots; the slots after them stay empty.
void loadObjectTextures(ObjectTextures& textures) {
    for (size_t i = 0; i < kImageCount; ++i) {
        auto image = kit::loadImage(kit::app::loadResource("texture/earth.png", kImages[i].id, "IMAGE"));
        textures[i] = kit::gl::Texture2d::create(*image);
        // Slots 0 to 5 tile their image; later slots clamp to the border colour. For example, i =
        // 5 gives GL_REPEAT and i = 6 gives GL_CLAMP_TO_BORDER.
        const GLenum wrap = i <= 5 ? GL_REPEAT : GL_CLAMP_TO_BORDER;
        textures[i]->setWrap(wrap, wrap);
    }
}

// The renderer's programs, in the order they are built.
struct Programs {
    // The post rows before post::kFirstBuiltAfterDeferred, then the deferred and scene programs,
    // then the remaining post rows.
    std::array<GlslProgRef, post::Count> post;
    GlslProgRef debug, emissive, gbuffer, gbufferInstanced, lightVolume, lightShadow, shadowMapInstanced;
    std::array<GlslProgRef, kSceneShaderCount> scenes;
    // The G-buffer program with outward normals, for the spinning cube and the characters (whose
    // meshes are read at the kit's attribute locations 0, 1 and 2).
    GlslProgRef cube;
    GlslProgRef stockColor, stockTexture;
};

// A program that fails to build stops the start-up: its exception names the program and holds
// the driver's log.
Programs buildPrograms(const ShaderTexts& texts, size_t lightCount, size_t materialCount) {
    // The counts as decimal text for the NUM_LIGHTS and NUM_MATERIALS defines; four lights give
    // "4". Later changes to the counts do not reach programs already built.
    const std::string numLights = boost::lexical_cast<std::string>(lightCount);
    const std::string numMaterials = boost::lexical_cast<std::string>(materialCount);

    auto compileProgram = [](const GlslProg::Format& format) { return GlslProg::create(format); };
    auto format = [&](int vertex, const kit::DataSourceRef& fragment) {
        // The program is named by its texts, so that a build error says which failed.
        return GlslProg::Format()
            .version(330)
            .vertex(texts[vertex])
            .fragment(fragment)
            .label(texts[vertex]->label() + " + " + fragment->label());
    };
    // A full-screen pass: the pass-through vertex text with TEX_COORD defined.
    auto fullScreen = [&](int fragment) {
        return format(kPassThroughVert, texts[fragment]).define("TEX_COORD");
    };

    Programs p;
    // Builds post rows [from, to). It is called twice so that the post programs are built around
    // the deferred and scene programs, in the order the Programs comment gives.
    auto buildPost = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const PostProgram& row = kPostPrograms[i];
            p.post[i] = compileProgram(row.texCoord ? fullScreen(row.fragment)
                                                    : format(kPassThroughVert, texts[row.fragment]));
        }
    };
    buildPost(0, post::kFirstBuiltAfterDeferred);
    p.debug = compileProgram(fullScreen(kDebug).define("NUM_MATERIALS", numMaterials));
    p.emissive = compileProgram(fullScreen(kEmissive).define("NUM_MATERIALS", numMaterials));
    // The room's G-buffer program defines INVERT_NORMAL. The cube program built below uses the
    // same texts without it.
    p.gbuffer = compileProgram(format(kGBufferVert, texts[kGBufferFrag]).define("INVERT_NORMAL"));
    p.gbufferInstanced = compileProgram(
        format(kGBufferVert, texts[kGBufferFrag]).define("TEX_COORD").define("INSTANCED_MODEL"));
    p.lightVolume = compileProgram(format(kLightVolumeVert, texts[kLightVolumeFrag])
                                       .define("NUM_MATERIALS", numMaterials)
                                       .define("NUM_LIGHTS", numLights));
    p.lightShadow = compileProgram(format(kPassThroughVert, texts[kLightShadowFrag]));
    p.shadowMapInstanced =
        compileProgram(format(kPassThroughVert, texts[kShadowMapFrag]).define("INSTANCED_MODEL"));
    for (size_t i = 0; i < kSceneShaderCount; ++i)
        p.scenes[i] = compileProgram(format(kPassThroughVert, texts.scenes[i]).define("TEX_COORD"));
    buildPost(post::kFirstBuiltAfterDeferred, post::Count);
    p.cube = compileProgram(format(kGBufferVert, texts[kGBufferFrag]));
    // Stock programs come from the kit's shader definitions, not from the embedded texts.
    p.stockColor = kit::gl::getStockShader(kit::gl::ShaderDef().color());
    p.stockTexture = kit::gl::getStockShader(kit::gl::ShaderDef().texture(GL_TEXTURE_2D));
    return p;
}

// The meshes the batches draw, in the order they are made.
struct Meshes {
    kit::gl::VboMeshRef roomSphere, lightCube, fieldSphere;
    std::array<kit::gl::VboMeshRef, kRoomMeshCount> models;
    kit::gl::VboMeshRef rect, extraFieldSphere, colorSphere, zeroSphere;
};

// Only the first kRoomMeshCount room meshes are turned into VBO meshes. fieldSphere and
// colorSphere have the same shape but are separate meshes, because the instance buffers are later
// appended to fieldSphere only.
Meshes createMeshes(const std::array<kit::TriMeshRef, kModelCount>& roomMeshes) {
    Meshes m;
    m.roomSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(2.0f).subdivisions(16));
    m.lightCube = kit::gl::VboMesh::create(kit::geom::Cube().size(2.0f, 2.0f, 2.0f));
    m.fieldSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(1.0f).subdivisions(12));
    for (size_t i = 0; i < kRoomMeshCount; ++i)
        m.models[i] = kit::gl::VboMesh::create(*roomMeshes[i]);
    m.rect = kit::gl::VboMesh::create(kit::geom::Rect());
    m.extraFieldSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(1.0f).subdivisions(64));
    m.colorSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(1.0f).subdivisions(12));
    // A sphere of radius 0: geometry that occupies no area on screen.
    m.zeroSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(0.0f).subdivisions(12));
    return m;
}

kit::gl::BatchRef batch(const kit::gl::VboMeshRef& mesh, const GlslProgRef& program,
                        const kit::gl::AttributeMapping& mapping = {}) {
    return kit::gl::Batch::create(mesh, program, mapping);
}

// Several of these batches share the one rect mesh, each with its own program.
void createPassBatches(BrightloomEngineApp& app, const Meshes& m, const Programs& p) {
    app.mRoomBatch = batch(m.roomSphere, p.gbuffer);
    for (size_t i = 0; i < kRoomMeshCount; ++i)
        app.mModelBatches[i] = batch(m.models[i], p.gbuffer);
    app.mZeroSphereBatch = batch(m.zeroSphere, p.stockColor);
    app.mLightVolumeBatch = batch(m.lightCube, p.lightVolume);
    app.mLightShadowBatch = batch(m.rect, p.lightShadow);
    app.mEmissiveBatch = batch(m.rect, p.emissive);
    app.mColorRectBatch = batch(m.rect, p.stockColor);
    app.mTextureRectBatch = batch(m.rect, p.stockTexture);
    app.mColorSphereBatch = batch(m.colorSphere, p.stockColor);
    for (size_t i = 0; i < post::Count; ++i)
        app.mPostBatches[i] = batch(m.rect, p.post[i]);
    for (size_t i = 0; i < kSceneShaderCount; ++i)
        app.mSceneShaders[i] = batch(m.rect, p.scenes[i]);
    app.mDebugBatch = batch(m.rect, p.debug);
}

// The cube field and the extra field draw one sphere per record of their instance buffers.
void createInstancedBatches(BrightloomEngineApp& app, const Meshes& m, const Programs& p) {
    kit::geom::BufferLayout instanceLayout;
    // Each record supplies a 16-float model matrix at offset 0 and a 9-float normal matrix at the
    // normalMatrix offset, with a stride of one whole record. The final 1 steps both attributes
    // once per instance.
    instanceLayout.append(Attrib::CUSTOM_0, 16, sizeof(InstanceMatrices), 0, 1);
    instanceLayout.append(Attrib::CUSTOM_1, 9, sizeof(InstanceMatrices),
                          offsetof(InstanceMatrices, normalMatrix), 1);
    {
        // Both buffers are sized from the instance counts and start as value-initialised records;
        // their contents are written later. The block drops the staging vectors once they are
        // uploaded, and a count of 0 gives an empty buffer.
        const std::vector<InstanceMatrices> extra(static_cast<size_t>(app.mExtraInstanceCount));
        const std::vector<InstanceMatrices> field(static_cast<size_t>(app.mInstanceCount));
        app.mInstanceVbo = kit::gl::Vbo::create(GL_ARRAY_BUFFER, field.size() * sizeof(InstanceMatrices),
                                                field.data(), GL_DYNAMIC_DRAW);
        app.mExtraInstanceVbo = kit::gl::Vbo::create(GL_ARRAY_BUFFER, extra.size() * sizeof(InstanceMatrices),
                                                     extra.data(), GL_DYNAMIC_DRAW);
    }
    // The instance buffers are attached to the shared mesh objects, so every batch made from these
    // meshes afterwards reads them. The extra field's draw batch and its shadow batch share one
    // mesh and one buffer.
    m.fieldSphere->appendVbo(instanceLayout, app.mInstanceVbo);
    m.extraFieldSphere->appendVbo(instanceLayout, app.mExtraInstanceVbo);
    const kit::gl::AttributeMapping instanced = {{Attrib::CUSTOM_0, "vInstanceModelMatrix"},
                                                 {Attrib::CUSTOM_1, "vInstanceNormalMatrix"}};
    app.mFieldBatch = batch(m.fieldSphere, p.gbufferInstanced, instanced);
    app.mExtraFieldBatch = batch(m.extraFieldSphere, p.gbufferInstanced, instanced);
    app.mExtraFieldShadowBatch = batch(m.extraFieldSphere, p.shadowMapInstanced, instanced);
}

} // namespace

// One OBJ loader per kMeshes line, read from the embedded resource by id. Each of the first
// kRoomMeshCount loaders becomes a triangle mesh slot, and the remaining model slots stay empty.
void BrightloomEngineApp::loadRoomMeshes() {
    std::vector<std::unique_ptr<kit::ObjLoader>> loaders;
    for (const Line& mesh : kMeshes)
        loaders.push_back(std::make_unique<kit::ObjLoader>(
            kit::app::loadResource("objects/room.obj", mesh.id, "MESH"), true, true, true));
    for (size_t i = 0; i < kRoomMeshCount; ++i)
        mRoomMeshes[i] = kit::TriMesh::create(*loaders[i]);
}

void BrightloomEngineApp::createBatches() {
    const ShaderTexts texts = fetchShaderTexts();
    loadObjectTextures(mObjectTextures);
    loadRoomMeshes();
    // The textures and room meshes are loaded before this call, so a failing program stops the
    // start-up after they are already in memory.
    const Programs programs = buildPrograms(texts, mLights.size(), mMaterials.size());
    mCubeProgram = programs.cube;
    // Characters are drawn with the same program as the cube.
    mCharacterProgram = mCubeProgram;
    const Meshes meshes = createMeshes(mRoomMeshes);
    createPassBatches(*this, meshes, programs);
    // Runs after the pass batches because it changes fieldSphere and extraFieldSphere, which no
    // pass batch uses.
    createInstancedBatches(*this, meshes, programs);
    setUniforms();
}

} // namespace bl
