/*
 * Blends two keyframes into the one between them, and pins at compile time the memory layouts of
 * quaternions, object kinds and colours that the timeline file and the renderer depend on. The
 * blend starts from a copy of the first keyframe and overwrites only the fields that move.
 */
#include "src/timeline/Keyframe.h"

#include <cstddef>

namespace bl {

// The timeline file and the renderer rely on quaternions laid out x, y, z, w.
static_assert(offsetof(glm::quat, x) == 0 && offsetof(glm::quat, y) == 4 && offsetof(glm::quat, z) == 8 &&
                  offsetof(glm::quat, w) == 12 && sizeof(glm::quat) == 16,
              "glm::quat must be stored x, y, z, w");
static_assert(sizeof(SceneObjectKey::Kind) == 4, "the object kind is held as a 32-bit integer");
static_assert(sizeof(kit::Color) == 3 * sizeof(float), "a colour is three floats");

namespace {

// Needs +, - and * by float on T; for a = 2, b = 6, t = 0.25 it gives 2 + 4 * 0.25 = 3, and a t
// outside 0..1 extrapolates.
template <class T> T blendLinear(const T& a, const T& b, float t) {
    return a + (b - a) * t;
}

// Component-wise lerp with no normalising: halfway from (0, 0, 0, 1) to (0, 0, 1, 0) gives (0, 0,
// 0.5, 0.5), of length about 0.71.
glm::quat blendQuat(const glm::quat& a, const glm::quat& b, float t) {
    const float s = 1.0f - t;
    return quatXYZW(a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t);
}

} // namespace

dataGUI interpolateKeyframes(const dataGUI& a, const dataGUI& b, float t) {
    dataGUI r;
    // Copying a first carries every unblended field, such as type, texture, mainLight and each
    // object's name, kind and colour, unchanged from a.
    r = a;

    r.camPos = blendLinear(a.camPos, b.camPos, t);
    r.camTarget = blendLinear(a.camTarget, b.camTarget, t);
    r.lightPos = blendLinear(a.lightPos, b.lightPos, t);
    r.lightRadius = blendLinear(a.lightRadius, b.lightRadius, t);
    r.lightIntens = blendLinear(a.lightIntens, b.lightIntens, t);
    r.lightVolume = blendLinear(a.lightVolume, b.lightVolume, t);
    r.lightColorAmbi = blendLinear(a.lightColorAmbi, b.lightColorAmbi, t);
    r.lightColorDiff = blendLinear(a.lightColorDiff, b.lightColorDiff, t);
    r.lightColorSpec = blendLinear(a.lightColorSpec, b.lightColorSpec, t);
    r.cubeSize = blendLinear(a.cubeSize, b.cubeSize, t);
    r.cubeEdge = blendLinear(a.cubeEdge, b.cubeEdge, t);
    r.amp = blendLinear(a.amp, b.amp, t);
    r.amp2 = blendLinear(a.amp2, b.amp2, t);
    r.cubePos = blendLinear(a.cubePos, b.cubePos, t);
    r.cubeRot = blendLinear(a.cubeRot, b.cubeRot, t);
    r.tree = blendLinear(a.tree, b.tree, t);
    r.texScale = blendLinear(a.texScale, b.texScale, t);
    r.texOffset = blendLinear(a.texOffset, b.texOffset, t);
    r.bloomAttenuation = blendLinear(a.bloomAttenuation, b.bloomAttenuation, t);
    r.globalFade = blendLinear(a.globalFade, b.globalFade, t);
    r.scaleRoom = blendLinear(a.scaleRoom, b.scaleRoom, t);

    r.camRot = blendQuat(a.camRot, b.camRot, t);
    r.lightRot = blendQuat(a.lightRot, b.lightRot, t);

    // Only the used objects blend, and only their pos, rot and scale; model, texture, colour and
    // animation values come from a.
    for (int i = 0; i < dataGUI::kUsedObjectCount; ++i) {
        const SceneObjectKey& oa = a.objects[i];
        const SceneObjectKey& ob = b.objects[i];
        SceneObjectKey& o = r.objects[i];
        o.pos = blendLinear(oa.pos, ob.pos, t);
        o.rot = blendQuat(oa.rot, ob.rot, t);
        o.scale = blendLinear(oa.scale, ob.scale, t);
    }
    return r;
}

} // namespace bl
