/*
 * Fills the program's two built-in keyframes from shared scalar values plus a four-row table of
 * per-object values, one column per keyframe. Only the fields named here are written, so whatever
 * else a record holds survives, and fillDefaultKeyframes copies keyframe 0 into the live keyframe
 * before keyframe 1 is filled.
 */
#include "src/timeline/DefaultKeyframes.h"

namespace bl {

namespace {

// Per-object defaults: index 0 of each two-element array is for default keyframe 0, index 1 for
// keyframe 1.
struct ObjectDefaults {
    const char* name;
    SceneObjectKey::Kind kind;
    int model[2];
    glm::vec3 pos[2];
    glm::quat rot[2];
};

const ObjectDefaults& objectDefaults(int i) {
    using K = SceneObjectKey::Kind;
    // Sized to kUsedObjectCount and indexed by object slot, so row i feeds objects[i]; built once,
    // on the first call.
    static const ObjectDefaults table[dataGUI::kUsedObjectCount] = {
        {"Female",
         K::RoomMesh,
         {1, 1},
         {glm::vec3(0, 0, 0), glm::vec3(0, 0, 0)},
         {quatXYZW(0, 0, 0, 0), quatXYZW(0, 0, 0, 0)}},
        {"Cube Field",
         K::CubeField,
         {0, 1},
         {glm::vec3(1, 1, 1), glm::vec3(4, 1, 1)},
         {quatXYZW(1, 1, 1, 1), quatXYZW(1, 1, 2, 1)}},
        {"Characters",
         K::Character,
         {1, 0},
         {glm::vec3(1, 1, 1), glm::vec3(1, 4, 1)},
         {quatXYZW(1, 1, 1, 1), quatXYZW(1, 2, 1, 1)}},
        {"Landscape",
         K::SceneShader,
         {0, 0},
         {glm::vec3(1, 1, 1), glm::vec3(1, 1, 1)},
         {quatXYZW(2, 1, 1, 1), quatXYZW(2, 1, 1, 1)}},
    };
    // i is not checked; the only caller passes 0 to kUsedObjectCount - 1.
    return table[i];
}

} // namespace

void setDefaultKeyframeFields(dataGUI& k, int which) {
    // Any `which` other than 0 is treated as keyframe 1.
    const bool first = which == 0;
    if (first)
        k.startTime = 0.0f; // the second one's start is set by the timeline loader
    k.camPos = first ? glm::vec3(0, 0, 8) : glm::vec3(10, 4, 2);
    k.camTarget = glm::vec3(0, 0, 0);
    k.camRot = quatXYZW(0, 0, 0, 0);
    k.lightPos = glm::vec3(8, 4, -8);
    k.lightRadius = first ? 0.0f : 1.0f;
    k.lightIntens = 0.5f;
    k.lightVolume = first ? 0.0f : 2.0f;
    k.lightColorAmbi = first ? kit::Color(0.99f, 0.98f, 0.95f) : kit::Color(0.0f, 0.0f, 0.95f);
    k.lightColorDiff = first ? kit::Color(0.99f, 0.98f, 0.95f) : kit::Color(0.49f, 0.98f, 0.95f);
    k.lightColorSpec = first ? kit::Color(0.99f, 0.98f, 0.95f) : kit::Color(0.99f, 0.18f, 0.95f);
    k.type = 0;
    k.type2 = 12;
    k.cubeSize = 1.0f;
    k.cubeEdge = 0.0f;
    k.tree = 0.5f;
    k.texScale = glm::vec3(1, 1, 1);
    k.texOffset = glm::vec3(0, 0, 0);
    k.texture = 0;
    k.bump = 0;
    k.bloomAttenuation = 1.45f;
    k.globalFade = 0.0f;
    k.scaleRoom = glm::vec3(1, 1, 1);

    // Picks the table column: for example Cube Field gets model 0 at (1, 1, 1) in keyframe 0 and
    // model 1 at (4, 1, 1) in keyframe 1.
    const int column = first ? 0 : 1;
    for (int i = 0; i < dataGUI::kUsedObjectCount; ++i) {
        const ObjectDefaults& d = objectDefaults(i);
        // Objects 4 to 9 are not touched and keep whatever they held.
        SceneObjectKey& o = k.objects[i];
        o.name = d.name;
        o.kind = d.kind;
        o.model = d.model[column];
        o.pos = d.pos[column];
        o.rot = d.rot[column];
        o.scale = glm::vec3(1, 1, 1);
        o.texture = 0;
        o.texScale = 1.0f;
        o.color = kit::Color(1.0f, 1.0f, 1.0f);
        o.animSpeed = 1.0f;
        o.animOffset = 0.0f;
    }
}

DefaultKeyframes makeDefaultKeyframes() {
    // Fields not set by setDefaultKeyframeFields, such as lightRot, amp and cubePos, keep the
    // record's in-class initial values.
    DefaultKeyframes defaults;
    setDefaultKeyframeFields(defaults[0], 0);
    setDefaultKeyframeFields(defaults[1], 1);
    return defaults;
}

void fillDefaultKeyframes(DefaultKeyframes& defaults, dataGUI& current) {
    setDefaultKeyframeFields(defaults[0], 0);
    // Done between the two fills, so the live keyframe gets keyframe 0 as just set, plus whatever
    // defaults[0] already held in the fields not set.
    current = defaults[0];
    setDefaultKeyframeFields(defaults[1], 1);
}

} // namespace bl
