#include <glm/gtc/constants.hpp>

#include "kit/audio/Audio.h"
#include "kit/geom/Geom.h"
#include "kit/gl/Context.h"
#include "kit/gl/VboMesh.h"
#include "kit/log/Log.h"
#include "sound/fsound.h"
#include "src/BrightloomEngine.h"
#include "src/Samplers.h"
#include "src/character/ModelScene.h"

namespace bl {

const std::array<std::string, 2> trackNames = {"start", "sag"};
int trackIndex = 0;

namespace {
constexpr int kWindowWidth = 1920;
constexpr int kWindowHeight = 1080;
} // namespace

kit::app::FullScreenOptions showFullScreenOptions() {
    kit::app::FullScreenOptions options; // no particular display, kiosk mode on, the others off
    options.display = -1;
    options.kioskMode = true;
    options.secondaryDisplayBlanking = false;
    options.exclusive = false;
    return options;
}

kit::app::RendererGl brightloomRenderer() {
    kit::app::RendererGl::Options options;
    options.version(3, 3).msaaSamples(0).depthBufferDepth(24).stencilBuffer(false).debugContext(false);
    return kit::app::RendererGl(options);
}

void prepareSettings(kit::app::Settings* settings) {
    settings->disableFrameRate();
    settings->setWindowSize(kWindowWidth, kWindowHeight);
    settings->setFullScreen(true, showFullScreenOptions());
}

BrightloomEngineApp::BrightloomEngineApp() {
    // A show starts from the first track and an empty timeline header, whatever an earlier show
    // in this process left.
    trackIndex = 0;
    scene = bl::Scene{};
    // A file or program the show cannot start without stops the start-up at once.
    try {
        hideCursor();
        const glm::ivec2 size = kit::app::toPixels(getWindowSize());
        mCamera = kit::CameraPersp(size.x, size.y, 60.0f, 0.01f, 4000.0f);
        mCamera.lookAt(glm::vec3(0.0f, 0.5f, 7.0f), glm::vec3(0.0f, 4.7f, 0.0f));

        mLights = makeDefaultLights(mNumLights);
        mMaterials = makeDefaultMaterials();
        mLightsUbo = kit::gl::Ubo::create(mLights.size() * sizeof(Light), mLights.data(), GL_DYNAMIC_DRAW);
        mMaterialsUbo =
            kit::gl::Ubo::create(mMaterials.size() * sizeof(Material), mMaterials.data(), GL_DYNAMIC_DRAW);
        mLightsUbo->bindBufferBase(UniformBlocks::lights.binding);
        mMaterialsUbo->bindBufferBase(UniformBlocks::materials.binding);

        createBatches();
        initContent();
    } catch (const std::exception& e) {
        endShow("cannot start", e.what());
    }
}

void BrightloomEngineApp::initContent() {
    mCubeMesh = kit::gl::VboMesh::create(kit::geom::Cube().size(glm::vec3(5.0f)));
    resize();
    // What the programs lacked is said before the show's files are loaded and reported.
    kit::gl::GlslProg::reportUnknownUniforms();
    buildControlPanel();
    setVerticalSync(true);
    kit::gl::color(1.0f, 1.0f, 1.0f, 1.0f);

    // The four characters.
    for (auto& model : mModelScenes)
        model.reset();
    const std::array<const char*, 4> characterFiles = {"spline.fbx", "eagle4.fbx", "elve.fbx", "spline.fbx"};
    for (size_t i = 0; i < characterFiles.size(); ++i) {
        mModelScenes[i] = std::make_shared<ModelScene>(characterFiles[i]);
        if (!mModelScenes[i]->load())
            throw std::runtime_error("character file \"" + std::string(characterFiles[i]) +
                                     "\" could not be loaded: " + mModelScenes[i]->mFailure);
        KIT_LOG_I(mModelScenes[i]->describe());
    }
    for (size_t i = 0; i < characterFiles.size(); ++i)
        mModelScenes[i]->useFirstTake();

    if (FSOUND_GetVersion() != 3.6f)
        throw std::runtime_error("the sound library is not version 3.6");
    FSOUND_SetMixer(7);
    FSOUND_SetDriver(-1);
    FSOUND_SetOutput(2);
    FSOUND_SetBufferSize(50);
    if (!FSOUND_Init(44100, 2, 0)) {
        FSOUND_Close();
        throw std::runtime_error("the sound library did not start");
    }

    std::string failure;
    mStream = openTrackMusic(trackNames[size_t(trackIndex)], failure);
    if (!mStream)
        throw std::runtime_error(failure);
    if (mSound) {
        FSOUND_Stream_Play(0, mStream);
        mSoundPlaying = true;
    }
}

void BrightloomEngineApp::setup() {
    if (isQuitRequested()) // construction stopped, and said why
        return;
    // The decoded first track only feeds the seek bar's waveform; the node is never started.
    kit::audio::BufferRef buffer;
    try {
        buffer = kit::audio::load(trackNames[size_t(trackIndex)] + ".ogg");
    } catch (const kit::audio::AudioFileExc& e) {
        endShow("cannot start", e.what());
        return;
    }
    mAudioPlayer = std::make_shared<kit::audio::BufferPlayerNode>(buffer);
}

BrightloomEngineApp::~BrightloomEngineApp() {
    // However the show ends (Quit, the window closed, a failure), edits not saved are kept.
    try {
        keepUnsavedEdits();
    } catch (const std::exception& e) {
        KIT_LOG_E("unsaved edits of " << timelinePath() << " lost: " << e.what());
    }
    FSOUND_Stream_Stop(mStream);
    // Released, so that a later show in this process starts with no stream of this one's.
    FSOUND_Stream_Close(mStream);
    kit::app::removeEventFilter(mEventFilterId);
}

} // namespace bl
