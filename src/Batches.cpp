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

struct ShaderTexts {
    std::map<int, kit::DataSourceRef> byId;
    std::array<kit::DataSourceRef, kSceneShaderCount> scenes;
    const kit::DataSourceRef& operator[](int id) const { return byId.at(id); }
};

ShaderTexts fetchShaderTexts() {
    ShaderTexts texts;
    for (const Line& text : kShaders)
        texts.byId[text.id] = kit::app::loadResource(text.path, text.id, "FRAG");
    for (size_t i = 0; i < kSceneShaderCount; ++i)
        texts.scenes[i] = kit::app::loadResource(kScenes[i].path, kScenes[i].id, "FRAG");
    return texts;
}

} // namespace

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

    for (size_t i = 0; i < kImageCount; ++i) {
        auto image = kit::loadImage(kit::app::loadResource("texture/earth.png", kImages[i].id, "IMAGE"));
        mObjectTextures[i] = kit::gl::Texture2d::create(*image);
        const GLenum wrap = i <= 5 ? GL_REPEAT : GL_CLAMP_TO_BORDER;
        mObjectTextures[i]->setWrap(wrap, wrap);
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
        // The program is named by its texts, so that a build error says which failed.
        return GlslProg::Format()
            .version(330)
            .vertex(texts[vertex])
            .fragment(fragment)
            .label(texts[vertex]->label() + " + " + fragment->label());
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
    std::array<GlslProgRef, kSceneShaderCount> scenePrograms;
    for (size_t i = 0; i < kSceneShaderCount; ++i)
        scenePrograms[i] = compileProgram(format(kPassThroughVert, texts.scenes[i]).define("TEX_COORD"));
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
    std::array<kit::gl::VboMeshRef, kRoomMeshCount> modelMeshes;
    for (size_t i = 0; i < kRoomMeshCount; ++i)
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
    for (size_t i = 0; i < kRoomMeshCount; ++i)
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
    for (size_t i = 0; i < kSceneShaderCount; ++i)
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

} // namespace bl
