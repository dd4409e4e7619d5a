// Writes the show's two authored timelines, start.xml and sag.xml, into the folder given as the
// first argument. Between them the keyframes visit every scene shader, every kind of scene
// object, the main light with its light shafts, and the room meshes and characters.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/timeline/DefaultKeyframes.h"
#include "src/timeline/TimelineFile.h"

namespace {

using bl::dataGUI;
using Kind = bl::SceneObjectKey::Kind;

struct Shot {
    float start;
    glm::vec3 camPos, camTarget;
    int type, type2;
    bool mainLight;
    int female;    // room mesh 1..5, 0 hides
    int cubeField; // motion pattern 1..3, 0 hides
    int character; // 1..3, 0 hides
    Kind object0 = Kind::RoomMesh;
};

dataGUI keyframe(const dataGUI& base, const Shot& s, int index) {
    dataGUI k = base;
    k.startTime = s.start;
    k.duration = 0.0f;
    k.camPos = s.camPos;
    k.camTarget = s.camTarget;
    k.camRot = bl::quatXYZW(0.0f, 0.0f, 0.0f, 1.0f); // the default keyframe's zeros are no rotation
    k.type = s.type;
    k.type2 = s.type2;
    k.mainLight = s.mainLight;
    k.globalFade = 1.0f;
    k.bloomAttenuation = 1.45f;
    k.lightPos = glm::vec3(3.0f * std::sin(0.7f * float(index)), 4.0f, -6.0f + float(index % 3));
    k.lightRadius = 0.6f;
    k.lightIntens = 0.8f;
    k.lightVolume = 14.0f;
    k.lightColorAmbi = kit::Color(0.35f + 0.05f * float(index % 4), 0.3f, 0.28f);
    k.lightColorDiff = kit::Color(1.0f, 0.85f - 0.04f * float(index % 5), 0.7f);
    k.lightColorSpec = kit::Color(0.9f, 0.9f, 1.0f);
    // The overlay texture (its whole part): one of the shapes on a transparent ground.
    k.cloudParam = float(6 + index % 7);
    k.amp = 0.5f + 0.1f * float(index % 5);
    k.amp2 = 0.3f;
    k.cubeSize = 1.0f;
    k.cubeEdge = 0.1f;
    k.tree = 0.5f;
    // Surface and bump maps: the opaque, tiling pictures.
    k.texture = 1 + index % 5;
    k.bump = 1 + (index + 2) % 5;
    k.scaleRoom = glm::vec3(4.0f);

    auto& female = k.objects[0];
    female.kind = s.object0;
    female.model = s.female;
    female.pos = glm::vec3(0.0f, -1.5f, 0.0f);
    female.rot = bl::quatXYZW(0.0f, 0.0f, 0.0f, 1.0f);
    female.scale = glm::vec3(1.0f);
    female.color = kit::Color(0.9f, 0.85f, 0.8f);
    female.texture = 3;
    female.texScale = 2.0f;

    auto& field = k.objects[1];
    field.model = s.cubeField;
    field.pos = glm::vec3(0.0f, -2.0f, -1.0f);
    // The field reads its rotation as an angle (w) about an axis (x, y, z), not as a quaternion.
    field.rot = bl::quatXYZW(0.0f, 1.0f, 0.0f, 0.3f * float(index));
    field.scale = glm::vec3(1.0f);
    field.color = kit::Color(0.6f, 0.8f, 1.0f);
    field.texture = 1;
    field.texScale = 1.0f;

    auto& characters = k.objects[2];
    characters.model = s.character;
    characters.pos = glm::vec3(1.5f, -1.0f, 0.5f);
    characters.rot = bl::quatXYZW(0.0f, 0.0f, 0.0f, 1.0f);
    characters.scale = glm::vec3(3.0f);
    characters.color = kit::Color(1.0f, 0.95f, 0.9f);
    characters.animSpeed = 1.0f;
    characters.animOffset = 250.0f * float(index % 4);
    characters.texture = 2;
    characters.texScale = 1.0f;

    auto& landscape = k.objects[3];
    landscape.rot = glm::normalize(landscape.rot); // the same rotation as the default keyframe's
    return k;
}

void write(const std::string& path, const std::vector<Shot>& shots) {
    const bl::DefaultKeyframes defaults = bl::makeDefaultKeyframes();
    std::vector<dataGUI> keyframes;
    for (size_t i = 0; i < shots.size(); ++i)
        keyframes.push_back(keyframe(defaults[0], shots[i], int(i)));
    bl::Scene scene;
    scene.keyframeCount = int(keyframes.size());
    if (!bl::saveTimelineFile(path, scene, keyframes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    // start: about 75 s. The room, the characters and the first eight scene shaders.
    write(folder + "/start.xml", {
                                     {0.0f, {0, 1, 9}, {0, 0.5f, 0}, 1, 12, false, 1, 0, 1},
                                     {6.0f, {4, 2, 7}, {0, 0.5f, 0}, 1, 12, true, 1, 0, 1},
                                     {12.0f, {-5, 3, 5}, {0, 1, 0}, 0, 12, true, 2, 1, 2},
                                     {18.0f, {0, 6, 6}, {0, 0, 0}, 2, 12, false, 3, 1, 3},
                                     {24.0f, {6, 1, -4}, {0, 1, 0}, 3, 13, true, 4, 2, 1},
                                     {30.0f, {2, 1.5f, 8}, {0, 1, 0}, 4, 12, false, 5, 2, 2},
                                     {36.0f, {-3, 2, 7}, {0, 1, 0}, 5, 12, true, 1, 3, 3},
                                     {42.0f, {0, 4, 10}, {0, 0, 0}, 6, 13, true, 2, 3, 1},
                                     {48.0f, {5, 2, 5}, {0, 1, 0}, 7, 12, false, 3, 1, 2},
                                     {54.0f, {0, 1, 8}, {0, 1, 0}, 1, 12, true, 1, 0, 3},
                                     {62.0f, {-6, 3, 2}, {0, 1, 0}, 0, 12, true, 4, 2, 1},
                                     {70.0f, {0, 1, 9}, {0, 0.5f, 0}, 1, 12, false, 1, 0, 1},
                                 });
    // sag: about 90 s. The spinning cube, the cube-field patterns and the other scene shaders.
    write(folder + "/sag.xml", {
                                   {0.0f, {0, 2, 9}, {0, 1, 0}, 8, 12, true, 1, 1, 1, Kind::SpinningCube},
                                   {6.0f, {5, 3, 6}, {0, 1, 0}, 9, 12, true, 2, 2, 2},
                                   {12.0f, {-4, 2, 7}, {0, 1, 0}, 10, 13, false, 3, 3, 3},
                                   {18.0f, {0, 5, 8}, {0, 0, 0}, 11, 12, true, 1, 1, 1, Kind::SpinningCube},
                                   {24.0f, {6, 2, 3}, {0, 1, 0}, 12, 12, false, 4, 2, 2},
                                   {30.0f, {-2, 1, 9}, {0, 1, 0}, 13, 12, true, 5, 3, 3},
                                   {36.0f, {3, 3, 7}, {0, 1, 0}, 14, 13, true, 1, 1, 1},
                                   {44.0f, {0, 2, 10}, {0, 1, 0}, 8, 12, false, 2, 2, 2, Kind::SpinningCube},
                                   {52.0f, {-5, 4, 4}, {0, 0, 0}, 9, 12, true, 3, 3, 3},
                                   {60.0f, {4, 1, 8}, {0, 1, 0}, 10, 12, true, 4, 1, 1},
                                   {68.0f, {0, 6, 6}, {0, 0, 0}, 11, 13, false, 5, 2, 2},
                                   {76.0f, {-3, 2, 8}, {0, 1, 0}, 12, 12, true, 1, 3, 3},
                                   {84.0f, {0, 2, 9}, {0, 1, 0}, 13, 12, true, 1, 1, 1, Kind::SpinningCube},
                               });
    return 0;
}
