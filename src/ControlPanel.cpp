/*
 * Builds the editor's tweak-bar panels. Each row is bound by address to a member of the app or of
 * the live keyframe mCurrentKeyframe, so editing a row edits that field directly.
 * buildControlPanel installs an event filter and creates the main panel and the "Scene" panel. It
 * then fills the default keyframes, loads the current track's timeline and adds the rows group by
 * group. Buttons call the on* handlers, and the rows for each scene object depend on that object's
 * kind at the time the rows are built.
 */
#include <SDL.h>

#include "src/BrightloomEngine.h"

namespace bl {

namespace {

using Kind = SceneObjectKey::Kind;

// "label =`<label>` group=`<group>`"
std::string objectRowOptions(const std::string& label, const std::string& group) {
    // For example, label "Pos" and group "2-Cube" give "label =`Pos` group=`2-Cube`".
    return "label =`" + label + "` group=`" + group + "`";
}

} // namespace

void BrightloomEngineApp::buildControlPanel() {
    // The bars see every event first. A mouse event they use stops there; a key goes on to
    // keyDown as well, so Space toggles "Pause" and then applies it to the music at once.
    mEventFilterId = kit::app::addEventFilter([](const SDL_Event& event) {
        const bool used = kit::params::handleEvent(event);
        // The filter returns true only for events the bars used that are not key events. Key
        // presses and releases always go on.
        return used && event.type != SDL_KEYDOWN && event.type != SDL_KEYUP;
    });
    scene.version = 5;

    mParams = kit::params::InterfaceGl::create(
        "Brightloom -3-", "valueswidth=180 resizable=1 refresh=0.1 movable=1",
        kit::app::toPixels(glm::ivec2(320, 1200)), glm::vec4(0.3f, 0.3f, 0.3f, 0.4f));
    mParams->setPosition(glm::ivec2(0, 0));
    mParamsScene = kit::params::InterfaceGl::create(
        "Scene", "valueswidth=180 resizable=0 refresh=0.1 movable=0",
        kit::app::toPixels(glm::ivec2(1280, 40)), glm::vec4(40.0f, 60.0f, 255.0f, 1.0f));
    mParamsScene->setPosition(glm::ivec2(320, 890));
    // The last argument makes this row read-only; it only shows mTime.
    mParamsScene->addParam("Time(ms)", &mTime, "", true);
    buildStatusBar();

    fillDefaultKeyframes();
    addKeyframeRows();
    // The object rows are added after this load, so their groups follow the kinds and names of the
    // loaded keyframe. The keyframe rows added before it stay bound to mCurrentKeyframe's fields
    // by address.
    loadTimeline(trackNames[size_t(trackIndex)]);
    addDrawRows();
    addSceneObjectRows();
    addPassRows();
}

// The show's read-outs and the keyframe editing buttons.
void BrightloomEngineApp::addKeyframeRows() {
    auto& p = *mParams;
    // Every row below keeps the address of a field of this member.
    dataGUI& k = mCurrentKeyframe;
    p.addParam("GlobalTime", &mGlobalTime, "", true);
    p.addParam("Frame rate", &mFrameRate, "", true);
    p.addParam("Fullscreen", &mFullScreen).key("f");
    p.addParam("Sound", &mSound).key("s");
    p.addSeparator();
    // Read-only: it shows the status text of the current keyframe.
    p.addParam("KeyFrame #", &mKeyframeStatus, "group=`Keyframe`", true);
    p.addParam("StartTime", &k.startTime, "group=`Keyframe`");
    // Duration is shown but cannot be edited here.
    p.addParam("Duration", &k.duration, "group=`Keyframe`", true);
    p.addButton(
        "Insert Keyframe", [this] { onInsertKeyframe(); }, "key=ins group=`Keyframe`");
    p.addButton(
        "Remove Keyframe", [this] { onRemoveKeyframe(); }, "key=delete group=`Keyframe`");
    p.addButton(
        "stime.s++", [this] { onSecondUp(); }, "key=6 group=`Keyframe`");
    p.addButton(
        "stime.s--", [this] { onSecondDown(); }, "key=4 group=`Keyframe`");
    p.addButton(
        "time.ms++", [this] { onHundredthUp(); }, "key=3 group=`Keyframe`");
    p.addButton(
        "time.ms--", [this] { onHundredthDown(); }, "key=1 group=`Keyframe`");
    p.addButton(
        "previous Keyframe", [this] { onPreviousKeyframe(); }, "group=`Keyframe`");
    p.addButton(
        "Next Keyframe", [this] { onNextKeyframe(); }, "group=`Keyframe`");
    p.addButton(
        "Save Keyframe", [this] { onSaveKeyframe(); }, "group=`keyframe`");
    p.addButton(
        "Save2Next Keyframe", [this] { onSaveToNextKeyframe(); }, "group=`keyframe`");
    p.addButton(
        "Save2Prev Keyframe", [this] { onSaveToPreviousKeyframe(); }, "group=`keyframe`");
    p.addButton(
        "Save Timeline", [this] { onSaveTimeline(); }, "group=`keyframe`");
    p.addParam("Pause", &mPause, "key=space group=`Keyframe`");
    p.addParam("Next Scene", &mNextScene, "key=return group=`Keyframe`");
    p.addSeparator();
}

void BrightloomEngineApp::addDrawRows() {
    auto& p = *mParams;
    p.addButton(
        "Screen shot", [this] { onScreenShot(); }, "key=return");
    p.addButton(
        "Quit", [this] { onQuit(); }, "key=escape");
    p.addSeparator();
    p.addParam("AO view", &mAoView).key("o").group("Draw");
    p.addParam("Debug view", &mDebugView).key("d").group("Draw");
    p.addParam("High quality", &mHighQuality).key("h").group("Draw");
    p.addParam("Light volume", &mLightVolume).key("v").group("Draw");
    p.addSeparator();
}

void BrightloomEngineApp::addSceneObjectRows() {
    auto& p = *mParams;
    dataGUI& k = mCurrentKeyframe;
    // One group per scene object, built from the kinds and names the live keyframe has now.
    for (int i = 0; i < dataGUI::kUsedObjectCount; ++i) {
        SceneObjectKey& o = k.objects[size_t(i)];
        const std::string name = o.name;
        const Kind kind = o.kind;
        // For object 2 named "Cube", the group is "2-Cube" and the prefix is "2-". The prefix
        // keeps row names distinct from object to object, while the label option shows only the
        // short name.
        const std::string group = std::to_string(i) + "-" + name;
        const std::string prefix = std::to_string(i) + "-";
        // The lambda captures group by reference and is only used within this iteration.
        auto row = [&](const std::string& label) { return objectRowOptions(label, group); };
        // The first row edits the object's model number and is labelled with the object's name.
        p.addParam(name, &o.model, row(name));
        p.addParam(prefix + "Pos", &o.pos, row("Pos"));
        p.addParam(prefix + "Rot", &o.rot, row("Rot"));
        p.addParam(prefix + "Scale", &o.scale, row("Scale"));
        // Scene-shader objects take their texture, scale and colour from the keyframe-wide rows
        // further down.
        if (kind != Kind::SceneShader) {
            p.addParam(prefix + "Texture", &o.texture, row("Texture"));
            p.addParam(prefix + "Tex.Scale", &o.texScale, row("Tex.Scale"));
            p.addParam(prefix + "Color", &o.color, row("Color"));
        }
        if (kind == Kind::Character) {
            p.addParam(prefix + "Anim.Speed", &o.animSpeed, row("Anim.Speed"));
            p.addParam(prefix + "Anim.Offset", &o.animOffset, row("Anim.Offset"));
        }
        if (kind == Kind::SceneShader) {
            // These rows bind to fields of the keyframe rather than the object, so every
            // SceneShader object's group edits the same values.
            p.addParam(prefix + "Type", &k.type, row("Type"));
            p.addParam(prefix + "Type2", &k.type2, row("Type2"));
            p.addParam(prefix + "CubeEdge", &k.cubeEdge, row("CubeEdge"));
            p.addParam(prefix + "CubeSize", &k.cubeSize, row("CubeSize"));
            p.addParam(prefix + "Amp", &k.amp, row("Amp"));
            p.addParam(prefix + "Amp2", &k.amp2, row("Amp2"));
            p.addParam(prefix + "CloudParam", &k.cloudParam, row("CloudParam"));
            p.addParam(prefix + "CubePos", &k.cubePos, row("CubePos"));
            p.addParam(prefix + "CubeRot", &k.cubeRot, row("CubeRot"));
            p.addParam(prefix + "Tree", &k.tree, row("Tree"));
            p.addParam(prefix + "Tex.Scale", &k.texScale, row("Tex.Scale"));
            p.addParam(prefix + "Tex.Offset", &k.texOffset, row("Tex.Offset"));
            p.addParam(prefix + "Texture", &k.texture, row("Texture"));
            p.addParam(prefix + "Bump", &k.bump, row("Bump"));
        }
    }
    p.addSeparator();
}

// The passes, the camera, the keyframe light and the cube field.
void BrightloomEngineApp::addPassRows() {
    const std::vector<std::string> aoNames = {"None", "HBAO", "SAO"};
    auto& p = *mParams;
    dataGUI& k = mCurrentKeyframe;
    // AO is a list row over aoNames; a steps it down and A steps it up.
    p.addParam("AO", aoNames, &mAoMode, "keyDecr=a keyIncr=A group=`Pass`");
    p.addParam("AO blur", &mPassAoBlur).key("1").group("Pass");
    p.addParam("Bloom", &mPassBloom).key("2").group("Pass");
    p.addParam("Bloom Attenuation", &k.bloomAttenuation).group("Pass");
    p.addParam("Global Fade", &k.globalFade).group("Pass");
    p.addParam("Color", &mPassColor).key("3").group("Pass");
    p.addParam("Depth of field", &mPassDof).key("4").group("Pass");
    p.addParam("Fog", &mPassFog).key("5").group("Pass");
    p.addParam("FXAA", &mPassFxaa).key("6").group("Pass");
    p.addParam("Rays", &mPassRays).key("7").group("Pass");
    p.addParam("Shadows", &mPassShadows).key("8").group("Pass");
    p.addSeparator();
    p.addParam("Cam.Pos", &k.camPos).group("Camera");
    p.addParam("Cam.Target", &k.camTarget).group("Camera");
    p.addParam("Cam.Rot", &k.camRot).group("Camera");
    p.addSeparator();
    p.addParam("Main Light", &k.mainLight).key("L").group("Light");
    p.addParam("Light.Pos", &k.lightPos).group("Light");
    p.addParam("Light.Radius", &k.lightRadius).group("Light");
    p.addParam("Light.Intens", &k.lightIntens).group("Light");
    p.addParam("Light.Volume", &k.lightVolume).group("Light");
    p.addParam("Light.Color.Ambi", &k.lightColorAmbi).group("Light");
    p.addParam("Light.Color.Diff", &k.lightColorDiff).group("Light");
    p.addParam("Light.Color.Spec", &k.lightColorSpec).group("Light");
    p.addSeparator();
    mCubeNumber = 10;
    // The value is reset to 10 each time the rows are built, and the row keeps it between 3 and
    // 50.
    p.addParam("Number", &mCubeNumber, "min=3 max=50 step=1 keyIncr=n keyDecr=N group=`Cube`");
    // This row has no group, so it sits after the Cube group rather than inside it.
    p.addParam("ScaleRoom", &k.scaleRoom);
}

} // namespace bl
