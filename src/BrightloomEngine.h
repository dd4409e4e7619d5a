#pragma once
// The show and its editor: one application object that owns the whole state. Its member
// functions are split over the src/*.cpp files by concern.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "kit/app/App.h"
#include "kit/geom/Camera.h"
#include "kit/geom/TriMesh.h"
#include "kit/gl/Batch.h"
#include "kit/gl/Buffer.h"
#include "kit/gl/Fbo.h"
#include "kit/gl/GlslProg.h"
#include "kit/gl/Texture.h"
#include "kit/gl/VboMesh.h"
#include "kit/params/Params.h"
#include "resources/ResourceIds.h"
#include "src/GpuRecords.h"
#include "src/PostPrograms.h"
#include "src/timeline/Keyframe.h"
#include "src/timeline/TimelineFile.h"

struct FSOUND_STREAM;
namespace kit::audio {
class BufferPlayerNode;
}

namespace bl {

class ModelScene;

// The ray-marched scene shaders, one per keyframe scene type.
constexpr size_t kSceneShaderCount = bl::res::kScenes.size();
// The object images embedded in the program, loaded into the first object-texture slots.
constexpr size_t kImageCount = bl::res::kImages.size();
// The textures a keyframe object can name by index.
constexpr size_t kObjectTextureCount = 15;
static_assert(kImageCount <= kObjectTextureCount);
// The room meshes embedded in the program, and the model slots a keyframe object can name.
constexpr size_t kRoomMeshCount = bl::res::kMeshes.size();
constexpr size_t kModelCount = 10;
static_assert(kRoomMeshCount <= kModelCount);
using ObjectTextures = std::array<kit::gl::Texture2dRef, kObjectTextureCount>;

// Ambient occlusion modes, in the order of the "AO" row of the main bar (which stores an int).
enum class AoMode { None = 0, Hbao = 1, Sao = 2 };

// The show's tracks, played one after the other; ".ogg" names the music, ".xml" the timeline.
extern const std::array<std::string, 2> trackNames;
extern int trackIndex;
// The timeline header of the current track.
extern bl::Scene scene;

// Opens a track's music stream and logs the file and its length. A file that cannot be played
// gives nullptr, and `failure` says why (what the sound library said), for the caller to say.
FSOUND_STREAM* openTrackMusic(const std::string& track, std::string& failure);

// The one line that ends the show: `stop` ("cannot start"), then the cause on the same line.
std::string showEndingLine(const std::string& stop, const std::string& cause);

class BrightloomEngineApp : public kit::app::AppBase {
  public:
    BrightloomEngineApp();
    ~BrightloomEngineApp() override;

    void setup() override;
    void update() override;
    void draw() override;
    void mouseDown(kit::app::MouseEvent event) override;
    void mouseUp(kit::app::MouseEvent event) override;
    void mouseDrag(kit::app::MouseEvent event) override;
    void keyDown(kit::app::KeyEvent event) override;
    void resize() override;

    // --- start-up (Startup.cpp)
    void initContent();
    // A failure the show cannot go on after: said as its last word, as an error, and the show
    // ends with 1 (ShowEnd.cpp).
    void endShow(const std::string& stop, const std::string& cause);

    // --- timeline (Timeline.cpp)
    void fillDefaultKeyframes();
    void loadTimeline(const std::string& name);
    void saveTimeline();
    void syncKeyframeToMusic();
    // The current track's timeline file, as loaded and saved.
    std::string timelinePath() const;
    // Whether the timeline in hand differs from what was last loaded or saved.
    bool hasUnsavedTimelineEdits() const;
    // Before the timeline in hand is dropped (quit, track change): unsaved edits go into a
    // recovery copy beside the timeline file, never over it, or in the user's own folder where
    // the timeline's folder refuses it; the log and the status line say where, or why they could
    // not be kept.
    void keepUnsavedEdits();

    // --- status line (StatusLine.cpp): the result of the last save, screenshot or recovery
    // Built where the editor's layout puts it, just above the "Scene" bar.
    void buildStatusBar();
    void showStatus(const std::string& text, bool alert = false);

    // --- control panel and its buttons (ControlPanel.cpp, Buttons.cpp)
    void buildControlPanel();
    void onInsertKeyframe();
    void onRemoveKeyframe();
    void onSecondUp();
    void onSecondDown();
    void onHundredthUp();
    void onHundredthDown();
    void onNextKeyframe();
    void onPreviousKeyframe();
    void onSaveKeyframe();
    void onSaveToNextKeyframe();
    void onSaveToPreviousKeyframe();
    void onSaveTimeline();
    void onScreenShot();
    void onQuit();
    void screenShot();
    // Copies the live keyframe onto keyframe `index`, when there is one; the status line says which.
    void saveLiveKeyframeTo(int index);

    // --- renderer set-up (Batches.cpp, RenderTargets.cpp, Uniforms.cpp)
    void createBatches();
    void loadRoomMeshes();
    void setUniforms();

    // --- frame (FrameGeometry.cpp, FrameLighting.cpp, FramePost.cpp, Overlay.cpp, CubeFieldUpdate.cpp)
    void updateInstanceTransforms(float t, int objectIndex);

    // ---------------------------------------------------------------- state
    // Carried from one frame to the next. The end of a frame reads the show clock into mTime
    // (readShowClock) and sets the scene shaders' time uniform from mGlobalTime (setUniforms); after
    // the post chain it copies the keyframe light into the last light and fills the cube field's
    // instance buffer (prepareNextFrameScene). The next update takes mTime as the show time
    // mGlobalTime, sets the shown character's time from the previous mGlobalTime, and uploads the
    // lights; the next geometry pass draws the cube field as filled.
    float mTime = 0.0f;       // show time in seconds, as the music clock last read it
    float mGlobalTime = 0.0f; // the show time the frame plays

    // Show runtime and editor
    std::array<std::shared_ptr<ModelScene>, kModelCount> mModelScenes;
    FSOUND_STREAM* mStream = nullptr;
    bool mSeekDragging = false;
    float mAnimSpeed = 1.0f;
    float mAnimOffset = 0.0f; // milliseconds
    int mCharacterModel = 0;
    float mStreamLengthMs = 0.0f;
    float mStreamProgress = 0.0f;
    int mTrackAdvances = 0;
    std::shared_ptr<kit::audio::BufferPlayerNode> mAudioPlayer;
    dataGUI mCurrentKeyframe;
    int mKeyframeIndex = 0;
    std::string mKeyframeStatus;
    std::array<dataGUI, 2> mDefaultKeyframes;
    std::vector<dataGUI> mKeyframes;
    bool mTimelineLoaded = false; // the current track's timeline was read whole; saving may replace it
    std::string mSavedTimeline;   // the timeline as last loaded or saved (timelineDocument)
    std::string mStatusText;      // the status line
    bool mStatusAlert = false;    // the status line reports a failure or lost edits
    float mSegmentProgress = 0.0f;
    bool mNextScene = false;
    bool mPause = false;
    float mFrameRate = 0.0f;
    bool mFullScreen = true;
    bool mSound = true;
    bool mSoundPlaying = false;
    bool mShowGui = true;
    bool mLastShowGui = false; // the editor switch as the previous frame saw it
    kit::params::InterfaceGlRef mParams;
    kit::params::InterfaceGlRef mParamsScene;
    kit::params::InterfaceGlRef mParamsStatus;
    int mCubeNumber = 10;
    int mEventFilterId = 0; // the bars' share of the window events

    // Render switches
    bool mPassAoBlur = true, mPassBloom = true, mPassColor = true, mPassDof = true, mPassFog = true,
         mPassFxaa = true, mPassRays = true, mPassShadows = true;
    bool mAoView = false, mDebugView = false, mLightVolume = false;
    bool mHighQuality = true, mPrevHighQuality = true;
    int mAoMode = int(AoMode::Sao), mPrevAoMode = int(AoMode::Sao); // the bar's row holds an AoMode
    AoMode aoMode() const { return AoMode(mAoMode); }
    bool mPrevPassRays = true;
    bool mUniformsOnResize = true; // kept, never changed: resize always sets the uniforms
    int mSaoMaxMipLevel = 5;
    glm::vec2 mOffset{0.0f, 0.0f};
    bool mShowExtraModel = false; // kept, never set: the extra model is not shown
    bool mExtraModelStill = false; // kept, never set
    bool mRaysFlag = false; // kept, never set

    // Cameras and frame values
    kit::CameraPersp mCamera;
    kit::CameraPersp mShadowCamera;
    glm::vec2 mProjectionParams{0.0f};
    glm::mat4 mProjMatrixInverse{1.0f};
    float mNear = 0.01f;

    // Lights and materials
    int mNumLights = 1;
    std::vector<Light> mLights;
    std::vector<Material> mMaterials;
    kit::gl::UboRef mLightsUbo;
    kit::gl::UboRef mMaterialsUbo;

    // Meshes, textures, instance buffers
    ObjectTextures mObjectTextures;
    std::array<kit::TriMeshRef, kModelCount> mRoomMeshes;
    kit::gl::VboMeshRef mCubeMesh;
    kit::gl::VboRef mInstanceVbo;
    kit::gl::VboRef mExtraInstanceVbo;
    int mInstanceCount = 5000;
    int mExtraInstanceCount = 1;
    int mVisibleInstances = 0;
    bool mDrawExtraInstances = false; // kept, never set or read

    // Batches
    kit::gl::BatchRef mRoomBatch;
    std::array<kit::gl::BatchRef, kModelCount> mModelBatches;
    kit::gl::BatchRef mFieldBatch, mExtraFieldBatch, mExtraFieldShadowBatch, mZeroSphereBatch;
    kit::gl::BatchRef mLightVolumeBatch, mLightShadowBatch, mEmissiveBatch;
    kit::gl::BatchRef mColorRectBatch, mTextureRectBatch, mColorSphereBatch;
    // The full-screen post programs, by their slot in kPostPrograms.
    std::array<kit::gl::BatchRef, post::Count> mPostBatches;
    kit::gl::BatchRef mDebugBatch;
    std::array<kit::gl::BatchRef, kSceneShaderCount> mSceneShaders;
    // G-buffer program of the spinning cube (no inverted normals), and the program the passes
    // bind for a character's meshes (attributes at locations 0, 1, 2).
    kit::gl::GlslProgRef mCubeProgram;
    kit::gl::GlslProgRef mCharacterProgram;

    // Render targets
    kit::gl::FboRef mFboBloom, mFboGBuffer, mFboAo, mFboCsz, mFboAccum, mFboScene, mFboRays, mFboRaysDepth,
        mFboShadowMap;
    std::array<kit::gl::Texture2dRef, 3> mBloomTextures;
    std::array<kit::gl::Texture2dRef, 4> mGBufferTextures;
    std::array<kit::gl::Texture2dRef, 2> mAoTextures, mAccumTextures, mSceneTextures, mRaysTextures;

  private:
    // The rows of the main bar, top to bottom (ControlPanel.cpp).
    void addKeyframeRows();
    void addDrawRows();
    void addSceneObjectRows();
    void addPassRows();
    // Writes the light records into the lights uniform buffer.
    void uploadLights();
    // Seek the stream to mTime and re-synchronise (the time and keyframe-step buttons).
    void seekToTimeAndSync();
    // Frame steps
    void computeFrameValues();
    void drawGeometryPass();
    void drawShadowPass();
    void drawSpinningCube(float t, bool shadowPass);
    // Draws character `model` (1 to 3) under the current matrices and colour.
    void drawCharacter(int model, bool shadowPass);
    void drawLightBuffer();
    void drawEmissiveAndBloom();
    void drawLightShafts();
    void drawAmbientOcclusion();
    void copyKeyframeLight();
    // The keyframe light and the cube field for the next frame.
    void prepareNextFrameScene();
    // Reads the music clock into the show time, the progress and a request for the next track.
    void readShowClock();
    void drawOverlay();
    // Places the bars for the window's present size (EditorLayout.h).
    void placeEditorBars();
};

// The renderer settings the entry point hands the launcher.
kit::app::RendererGl brightloomRenderer();
void prepareSettings(kit::app::Settings* settings);
// Full screen as the show asks for it, at start-up and when the switch changes.
kit::app::FullScreenOptions showFullScreenOptions();

} // namespace bl
