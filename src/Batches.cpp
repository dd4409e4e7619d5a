#include <boost/lexical_cast.hpp>

#include "kit/geom/Geom.h"
#include "kit/geom/ObjLoader.h"
#include "kit/gl/Context.h"
#include "kit/image/Image.h"
#include "kit/log/Log.h"
#include "src/BrightloomEngine.h"

namespace {

using kit::geom::Attrib;
using kit::gl::GlslProg;
using kit::gl::GlslProgRef;

// Shader texts by resource id.
enum Text {
    kPassThroughVert = 66,
    kRayScatter = 67,
    kRayOcclude = 68,
    kGBufferVert = 69,
    kLightVolumeVert = 72,
    kRayComposite = 73,
    kFxaa = 74,
    kFog = 75,
    kSceneFirst = 76,
    kAoComposite = 184,
    kHbao = 185,
    kHbaoBlur = 186,
    kSao = 187,
    kSaoBlur = 188,
    kSaoCsz = 189,
    kBloomBlur = 190,
    kBloomComposite = 191,
    kBloomHighpass = 192,
    kDebug = 193,
    kEmissive = 194,
    kGBufferFrag = 195,
    kLightVolumeFrag = 196,
    kLightShadowFrag = 197,
    kDof = 198,
    kShadowMapFrag = 199,
};

struct ShaderTexts {
    std::map<int, kit::DataSourceRef> byId;
    std::array<kit::DataSourceRef, 15> scenes;
    const kit::DataSourceRef& operator[](int id) const { return byId.at(id); }
};

ShaderTexts fetchShaderTexts() {
    static const std::pair<int, const char*> kTexts[] = {
        {184, "assets/ao/composite.frag"},
        {185, "assets/ao/hbao/ao.frag"},
        {186, "assets/ao/hbao/blur.frag"},
        {187, "assets/ao/sao/ao.frag"},
        {188, "assets/ao/sao/blur.frag"},
        {189, "assets/ao/sao/csz.frag"},
        {190, "assets/bloom/blur.frag"},
        {191, "assets/bloom/composite.frag"},
        {192, "assets/bloom/highpass.frag"},
        {193, "assets/deferred/debug.frag"},
        {194, "assets/deferred/emissive.frag"},
        {195, "assets/deferred/gbuffer.frag"},
        {197, "assets/deferred/lbuffer_shadow.frag"},
        {199, "assets/deferred/shadow_map.frag"},
        {196, "assets/deferred/lbuffer_light.frag"},
    };
    static const std::pair<int, const char*> kLateTexts[] = {
        {198, "assets/post/dof.frag"},        {75, "assets/post/fog.frag"},
        {74, "assets/post/fxaa.frag"},        {73, "assets/ray/composite.frag"},
        {68, "assets/ray/occlude.frag"},      {67, "assets/ray/scatter.frag"},
        {69, "assets/deferred/gbuffer.vert"}, {72, "assets/deferred/lbuffer_light.vert"},
        {66, "assets/pass_through.vert"},
    };
    ShaderTexts texts;
    for (auto& [id, label] : kTexts)
        texts.byId[id] = kit::app::loadResource(label, id, "FRAG");
    for (int i = 0; i < 15; ++i)
        texts.scenes[size_t(i)] = kit::app::loadResource("", kSceneFirst + i, "FRAG");
    for (auto& [id, label] : kLateTexts)
        texts.byId[id] = kit::app::loadResource(label, id, "FRAG");
    return texts;
}

} // namespace

void BrightloomEngineApp::loadRoomMeshes() {
    std::vector<std::unique_ptr<kit::ObjLoader>> loaders;
    for (int i = 0; i < 5; ++i)
        loaders.push_back(std::make_unique<kit::ObjLoader>(
            kit::app::loadResource("objects/room.obj", 301 + i, "MESH"), true, true, true));
    for (int i = 0; i < 5; ++i)
        mRoomMeshes[size_t(i)] = kit::TriMesh::create(*loaders[size_t(i)]);
}

void BrightloomEngineApp::createBatches() {
    const ShaderTexts texts = fetchShaderTexts();

    for (int i = 0; i < 13; ++i) {
        auto image = kit::loadImage(kit::app::loadResource("texture/earth.png", 200 + i, "IMAGE"));
        mObjectTextures[size_t(i)] = kit::gl::Texture2d::create(*image);
        const GLenum wrap = i <= 5 ? GL_REPEAT : GL_CLAMP_TO_BORDER;
        mObjectTextures[size_t(i)]->setWrap(wrap, wrap);
    }

    loadRoomMeshes();

    const std::string numLights = boost::lexical_cast<std::string>(mLights.size());
    const std::string numMaterials = boost::lexical_cast<std::string>(mMaterials.size());

    auto compileProgram = [this](const GlslProg::Format& format) -> GlslProgRef {
        const std::string label = " + ";
        GlslProgRef program;
        try {
            program = GlslProg::create(format);
        } catch (const kit::Exception& e) {
            KIT_LOG_E(label << ", exception type: " << kit::app::detail::demangle(typeid(e).name())
                            << ", what: " << e.what());
            quit();
        }
        return program;
    };
    auto format = [&](int vertex, const kit::DataSourceRef& fragment) {
        return GlslProg::Format().version(330).vertex(texts[vertex]).fragment(fragment);
    };
    auto fullScreen = [&](int fragment) {
        return format(kPassThroughVert, texts[fragment]).define("TEX_COORD");
    };

    const GlslProgRef aoComposite = compileProgram(fullScreen(kAoComposite));
    const GlslProgRef hbao = compileProgram(fullScreen(kHbao));
    const GlslProgRef hbaoBlur = compileProgram(fullScreen(kHbaoBlur));
    const GlslProgRef sao = compileProgram(format(kPassThroughVert, texts[kSao]));
    const GlslProgRef saoBlur = compileProgram(fullScreen(kSaoBlur));
    const GlslProgRef saoCsz = compileProgram(fullScreen(kSaoCsz));
    const GlslProgRef bloomBlur = compileProgram(fullScreen(kBloomBlur));
    const GlslProgRef bloomComposite = compileProgram(fullScreen(kBloomComposite));
    const GlslProgRef bloomHighpass = compileProgram(fullScreen(kBloomHighpass));
    const GlslProgRef debug = compileProgram(fullScreen(kDebug).define("NUM_MATERIALS", numMaterials));
    const GlslProgRef emissive = compileProgram(fullScreen(kEmissive).define("NUM_MATERIALS", numMaterials));
    const GlslProgRef gbuffer =
        compileProgram(format(kGBufferVert, texts[kGBufferFrag]).define("INVERT_NORMAL"));
    const GlslProgRef gbufferInstanced = compileProgram(
        format(kGBufferVert, texts[kGBufferFrag]).define("TEX_COORD").define("INSTANCED_MODEL"));
    const GlslProgRef lightVolume = compileProgram(format(kLightVolumeVert, texts[kLightVolumeFrag])
                                                       .define("NUM_MATERIALS", numMaterials)
                                                       .define("NUM_LIGHTS", numLights));
    const GlslProgRef lightShadow = compileProgram(format(kPassThroughVert, texts[kLightShadowFrag]));
    const GlslProgRef shadowMapInstanced =
        compileProgram(format(kPassThroughVert, texts[kShadowMapFrag]).define("INSTANCED_MODEL"));
    std::array<GlslProgRef, 15> scenePrograms;
    for (int i = 0; i < 15; ++i)
        scenePrograms[size_t(i)] =
            compileProgram(format(kPassThroughVert, texts.scenes[size_t(i)]).define("TEX_COORD"));
    const GlslProgRef dof = compileProgram(fullScreen(kDof));
    const GlslProgRef fog = compileProgram(fullScreen(kFog));
    const GlslProgRef fxaa = compileProgram(fullScreen(kFxaa));
    const GlslProgRef rayComposite = compileProgram(fullScreen(kRayComposite));
    const GlslProgRef rayOcclude = compileProgram(fullScreen(kRayOcclude));
    const GlslProgRef rayScatter = compileProgram(fullScreen(kRayScatter));
    // The G-buffer program with outward normals, for the spinning cube and the characters (whose
    // meshes are read at the kit's attribute locations 0, 1 and 2).
    mCubeProgram = compileProgram(format(kGBufferVert, texts[kGBufferFrag]));
    mCharacterProgram = mCubeProgram;
    const GlslProgRef stockColor = kit::gl::getStockShader(kit::gl::ShaderDef().color());
    const GlslProgRef stockTexture = kit::gl::getStockShader(kit::gl::ShaderDef().texture(GL_TEXTURE_2D));

    auto roomSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(2.0f).subdivisions(16));
    auto lightCube = kit::gl::VboMesh::create(kit::geom::Cube().size(2.0f, 2.0f, 2.0f));
    auto fieldSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(1.0f).subdivisions(12));
    std::array<kit::gl::VboMeshRef, 5> modelMeshes;
    for (size_t i = 0; i < 5; ++i)
        modelMeshes[i] = kit::gl::VboMesh::create(*mRoomMeshes[i]);
    auto rect = kit::gl::VboMesh::create(kit::geom::Rect());
    auto extraFieldSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(1.0f).subdivisions(64));
    auto colorSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(1.0f).subdivisions(12));
    auto zeroSphere = kit::gl::VboMesh::create(kit::geom::Sphere().radius(0.0f).subdivisions(12));

    // A batch is made only from a program that built; a failed build has already asked to quit.
    auto batch = [](const kit::gl::VboMeshRef& mesh, const GlslProgRef& program,
                    const kit::gl::AttributeMapping& mapping = {}) -> kit::gl::BatchRef {
        return program ? kit::gl::Batch::create(mesh, program, mapping) : nullptr;
    };
    mRoomBatch = batch(roomSphere, gbuffer);
    for (size_t i = 0; i < 5; ++i)
        mModelBatches[i] = batch(modelMeshes[i], gbuffer);
    mZeroSphereBatch = batch(zeroSphere, stockColor);
    mLightVolumeBatch = batch(lightCube, lightVolume);
    mLightShadowBatch = batch(rect, lightShadow);
    mEmissiveBatch = batch(rect, emissive);
    mColorRectBatch = batch(rect, stockColor);
    mTextureRectBatch = batch(rect, stockTexture);
    mColorSphereBatch = batch(colorSphere, stockColor);
    mBloomHighpassBatch = batch(rect, bloomHighpass);
    mBloomBlurBatch = batch(rect, bloomBlur);
    mBloomCompositeBatch = batch(rect, bloomComposite);
    mRayOccludeBatch = batch(rect, rayOcclude);
    mRayScatterBatch = batch(rect, rayScatter);
    mRayCompositeBatch = batch(rect, rayComposite);
    mSaoCszBatch = batch(rect, saoCsz);
    mHbaoBatch = batch(rect, hbao);
    mHbaoBlurBatch = batch(rect, hbaoBlur);
    mSaoBatch = batch(rect, sao);
    mSaoBlurBatch = batch(rect, saoBlur);
    mAoCompositeBatch = batch(rect, aoComposite);
    mFogBatch = batch(rect, fog);
    mDofBatch = batch(rect, dof);
    for (size_t i = 0; i < 15; ++i)
        mSceneShaders[i] = batch(rect, scenePrograms[i]);
    mDebugBatch = batch(rect, debug);
    mFxaaBatch = batch(rect, fxaa);

    kit::geom::BufferLayout instanceLayout;
    instanceLayout.append(Attrib::CUSTOM_0, 16, sizeof(InstanceMatrices), 0, 1);
    instanceLayout.append(Attrib::CUSTOM_1, 9, sizeof(InstanceMatrices),
                          offsetof(InstanceMatrices, normalMatrix), 1);
    {
        const std::vector<InstanceMatrices> extra(static_cast<size_t>(mExtraInstanceCount));
        const std::vector<InstanceMatrices> field(static_cast<size_t>(mInstanceCount));
        mInstanceVbo = kit::gl::Vbo::create(GL_ARRAY_BUFFER, field.size() * sizeof(InstanceMatrices),
                                            field.data(), GL_DYNAMIC_DRAW);
        mExtraInstanceVbo = kit::gl::Vbo::create(GL_ARRAY_BUFFER, extra.size() * sizeof(InstanceMatrices),
                                                 extra.data(), GL_DYNAMIC_DRAW);
    }
    fieldSphere->appendVbo(instanceLayout, mInstanceVbo);
    extraFieldSphere->appendVbo(instanceLayout, mExtraInstanceVbo);
    const kit::gl::AttributeMapping instanced = {{Attrib::CUSTOM_0, "vInstanceModelMatrix"},
                                                 {Attrib::CUSTOM_1, "vInstanceNormalMatrix"}};
    mFieldBatch = batch(fieldSphere, gbufferInstanced, instanced);
    mExtraFieldBatch = batch(extraFieldSphere, gbufferInstanced, instanced);
    mExtraFieldShadowBatch = batch(extraFieldSphere, shadowMapInstanced, instanced);

    setUniforms();
}
