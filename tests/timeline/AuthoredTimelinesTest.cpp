// The timelines committed in data/, as the show reads them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/timeline/TimelineFile.h"

namespace {

using Kind = bl::SceneObjectKey::Kind;

// Every rotation the show turns something by is a unit quaternion. The cube field's rotation is
// an angle (w) about an axis (x, y, z) instead, so only its axis must be there.
TEST(AuthoredTimelines, RotationsAreUnitQuaternionsAndTheCubeFieldHasAnAxis) {
    for (const char* track : {"start", "sag"}) {
        const std::string path = std::string(BL_AUTHORED_TIMELINES) + "/" + track + ".xml";
        bl::Scene scene;
        std::vector<bl::dataGUI> keyframes;
        bl::DefaultKeyframes defaults = bl::makeDefaultKeyframes();
        bl::dataGUI current;
        bl::loadTimelineFile(path, scene, keyframes, defaults, current);
        ASSERT_FALSE(keyframes.empty()) << path;
        for (size_t i = 0; i < keyframes.size(); ++i) {
            const bl::dataGUI& k = keyframes[i];
            const std::string at = path + " keyframe " + std::to_string(i) + ": ";
            EXPECT_NEAR(glm::length(k.camRot), 1.0f, 1e-6f) << at << "Cam.Rot";
            EXPECT_NEAR(glm::length(k.lightRot), 1.0f, 1e-6f) << at << "light rotation";
            for (int o = 0; o < bl::dataGUI::kUsedObjectCount; ++o) {
                const bl::SceneObjectKey& object = k.objects[size_t(o)];
                const std::string row = at + std::to_string(o) + "-" + object.name + " Rot";
                if (object.kind == Kind::CubeField)
                    EXPECT_GT(glm::length(glm::vec3(object.rot.x, object.rot.y, object.rot.z)), 0.0f) << row;
                else
                    EXPECT_NEAR(glm::length(object.rot), 1.0f, 1e-6f) << row;
            }
        }
    }
}

} // namespace
