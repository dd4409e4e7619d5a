/*
 * Compares two keyframes field by field, builds the fully filled keyframe of the fixture files,
 * and reads and writes whole files for the timeline tests. keyframeDifferences passes each
 * top-level field, then each entry of `objects`, through a Differ. The Differ splits vectors,
 * quaternions and colours into named components and records one "name: a vs b" line for each
 * mismatch. sameKeyframe turns that list into a gtest assertion whose failure message lists every
 * differing field. fixtureKeyframe gives nearly every field a distinct value, so a field read into
 * the wrong place shows up as a difference.
 */
#include "tests/timeline/KeyframeTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bltest {

namespace {

// Collects one line of text per mismatch in `out`, in the order the checks run. Overload
// resolution picks the float, enum, vector, quaternion or colour form by argument type. Anything
// else goes to the template.
struct Differ {
    std::vector<std::string> out;

    // Compares the 32-bit patterns copied out with memcpy rather than using ==. So 0.0f and -0.0f
    // count as different, and two NaNs with the same bits count as equal. Nine significant digits
    // are enough to print any two distinct floats differently, so the message never shows two
    // equal-looking numbers.
    void check(const std::string& name, float a, float b) {
        std::uint32_t ba, bb;
        std::memcpy(&ba, &a, 4);
        std::memcpy(&bb, &b, 4);
        if (ba != bb) {
            std::ostringstream s;
            s.precision(9);
            s << name << ": " << a << " vs " << b;
            out.push_back(s.str());
        }
    }
    // Covers ints, bools, strings and any other type that has both == and an output operator; a
    // field type lacking either will not compile here.
    template <class T> void check(const std::string& name, const T& a, const T& b) {
        if (!(a == b)) {
            std::ostringstream s;
            s << name << ": " << a << " vs " << b;
            out.push_back(s.str());
        }
    }
    // The kind is compared and printed as its int value, so an out-of-range kind such as -7 still
    // gets a readable message.
    void check(const std::string& name, bl::SceneObjectKey::Kind a, bl::SceneObjectKey::Kind b) {
        check(name, static_cast<int>(a), static_cast<int>(b));
    }
    // Reports each component under its own name, for example "camPos.y: 4.5 vs 4", so one call can
    // add up to three lines.
    void check(const std::string& name, const glm::vec3& a, const glm::vec3& b) {
        check(name + ".x", a.x, b.x);
        check(name + ".y", a.y, b.y);
        check(name + ".z", a.z, b.z);
    }
    void check(const std::string& name, const glm::quat& a, const glm::quat& b) {
        check(name + ".x", a.x, b.x);
        check(name + ".y", a.y, b.y);
        check(name + ".z", a.z, b.z);
        check(name + ".w", a.w, b.w);
    }
    void check(const std::string& name, const kit::Color& a, const kit::Color& b) {
        check(name + ".r", a.r, b.r);
        check(name + ".g", a.g, b.g);
        check(name + ".b", a.b, b.b);
    }
};

} // namespace

std::vector<std::string> keyframeDifferences(const bl::dataGUI& a, const bl::dataGUI& b) {
    Differ d;
// The stringised field name becomes the report name, so the messages use the member names exactly
// as written in dataGUI.
#define BL_CHECK_FIELD(f) d.check(#f, a.f, b.f)
    BL_CHECK_FIELD(reserved);
    BL_CHECK_FIELD(startTime);
    BL_CHECK_FIELD(duration);
    BL_CHECK_FIELD(camPos);
    BL_CHECK_FIELD(camTarget);
    BL_CHECK_FIELD(camRot);
    BL_CHECK_FIELD(mainLight);
    BL_CHECK_FIELD(lightPos);
    BL_CHECK_FIELD(lightRadius);
    BL_CHECK_FIELD(lightIntens);
    BL_CHECK_FIELD(lightVolume);
    BL_CHECK_FIELD(lightRot);
    BL_CHECK_FIELD(lightColorAmbi);
    BL_CHECK_FIELD(lightColorDiff);
    BL_CHECK_FIELD(lightColorSpec);
    BL_CHECK_FIELD(type);
    BL_CHECK_FIELD(type2);
    BL_CHECK_FIELD(cubeSize);
    BL_CHECK_FIELD(cubeEdge);
    BL_CHECK_FIELD(cloudParam);
    BL_CHECK_FIELD(amp);
    BL_CHECK_FIELD(amp2);
    BL_CHECK_FIELD(cubePos);
    BL_CHECK_FIELD(cubeRot);
    BL_CHECK_FIELD(tree);
    BL_CHECK_FIELD(texScale);
    BL_CHECK_FIELD(texOffset);
    BL_CHECK_FIELD(texture);
    BL_CHECK_FIELD(bump);
    BL_CHECK_FIELD(bloomAttenuation);
    BL_CHECK_FIELD(globalFade);
    BL_CHECK_FIELD(scaleRoom);
#undef BL_CHECK_FIELD
    // Every one of the kObjectCount entries is compared, including entries a file never stores. A
    // keyframe that went through a file must first be brought to its loaded form before comparing.
    for (int i = 0; i < bl::dataGUI::kObjectCount; ++i) {
        const bl::SceneObjectKey& oa = a.objects[i];
        const bl::SceneObjectKey& ob = b.objects[i];
        // The prefix makes names such as "objects[3].name".
        const std::string p = "objects[" + std::to_string(i) + "].";
#define BL_CHECK_OBJECT(f) d.check(p + #f, oa.f, ob.f)
        BL_CHECK_OBJECT(name);
        BL_CHECK_OBJECT(kind);
        BL_CHECK_OBJECT(model);
        BL_CHECK_OBJECT(pos);
        BL_CHECK_OBJECT(rot);
        BL_CHECK_OBJECT(scale);
        BL_CHECK_OBJECT(texture);
        BL_CHECK_OBJECT(texScale);
        BL_CHECK_OBJECT(color);
        BL_CHECK_OBJECT(animSpeed);
        BL_CHECK_OBJECT(animOffset);
#undef BL_CHECK_OBJECT
    }
    return d.out;
}

::testing::AssertionResult sameKeyframe(const bl::dataGUI& a, const bl::dataGUI& b) {
    const auto diffs = keyframeDifferences(a, b);
    if (diffs.empty())
        return ::testing::AssertionSuccess();
    // For example two mismatches give "2 field(s) differ:", followed by each mismatch on its own
    // indented line.
    auto result = ::testing::AssertionFailure() << diffs.size() << " field(s) differ:";
    for (const auto& d : diffs)
        result << "\n  " << d;
    return result;
}

// Sets every field to a value that differs from its neighbours. Numbers that are not exact keep
// their float rounding: 123456789.0f is stored as 123456792.
bl::dataGUI fixtureKeyframe() {
    bl::dataGUI k;
    k.reserved = -3;
    k.startTime = 0.1f;
    k.duration = 2.5f;
    k.camPos = {3.5f, 4.5f, 5.5f};
    k.camTarget = {6.5f, 7.5f, 8.5f};
    k.camRot = bl::quatXYZW(9.5f, 10.5f, 11.5f, 12.5f);
    k.mainLight = true;
    k.lightPos = {-14.5f, 15.5f, 16.5f};
    k.lightRadius = 17.5f;
    k.lightIntens = 18.5f;
    k.lightVolume = 19.5f;
    k.lightRot = bl::quatXYZW(20.5f, 21.5f, 22.5f, 23.5f);
    k.lightColorAmbi = {0.99f, 25.5f, 26.5f};
    k.lightColorDiff = {27.5f, 28.5f, 29.5f};
    k.lightColorSpec = {30.5f, 31.5f, 32.5f};
    // These names cover leading and trailing blanks, an ampersand, an empty name and angle
    // brackets, which the XML text must escape or keep as they are.
    const char* names[4] = {" Female", "Cube & Field", "", "Land<scape> "};
    const bl::SceneObjectKey::Kind kinds[4] = {
        bl::SceneObjectKey::Kind::RoomMesh, bl::SceneObjectKey::Kind::CubeField,
        bl::SceneObjectKey::Kind::Character, bl::SceneObjectKey::Kind::SceneShader};
    for (int i = 0; i < 4; ++i) {
        // Object i starts at 33 + 20 * i, which gives 33, 53, 73 and 93. Each of its ints and
        // floats counts up from there, for example object 1 has model 53, pos.x 54.5 and texture
        // 66.
        const int b = 33 + 20 * i;
        const float f = static_cast<float>(b);
        bl::SceneObjectKey& o = k.objects[i];
        o.model = b;
        o.pos = {f + 1.5f, f + 2.5f, f + 3.5f};
        o.rot = bl::quatXYZW(f + 4.5f, f + 5.5f, f + 6.5f, f + 7.5f);
        o.scale = {f + 8.5f, f + 9.5f, f + 10.5f};
        o.name = names[i];
        o.kind = kinds[i];
        o.texture = b + 13;
        o.texScale = f + 14.5f;
        o.color = {f + 15.5f, f + 16.5f, f + 17.5f};
        o.animSpeed = f + 18.5f;
        o.animOffset = f + 19.5f;
    }
    // Entries 4 to 9 are never stored; give them values a file cannot bring back.
    k.objects[5].name = "unstored";
    // Entry 9 keeps its other defaults and only its model changes, so any entry the loader fails
    // to reset differs from the loaded result.
    k.objects[5].scale = {5.0f, 5.0f, 5.0f};
    k.objects[9].model = 9;
    k.type = 113;
    k.type2 = 114;
    k.cubeEdge = 115.5f;
    k.cubeSize = 116.5f;
    k.amp = 117.5f;
    k.amp2 = 118.5f;
    k.cloudParam = 119.5f;
    k.cubePos = {120.5f, 121.5f, 122.5f};
    k.cubeRot = 123456789.0f;
    k.tree = 124.5f;
    k.texOffset = {125.5f, 126.5f, 127.5f};
    k.texScale = {128.5f, 129.5f, 130.5f};
    k.texture = 131;
    k.bump = 132;
    k.bloomAttenuation = 133.5f;
    k.globalFade = 1e-10f;
    k.scaleRoom = {135.5f, 136.5f, 137.5f};
    return k;
}

// Reads in binary mode so no line endings are translated. A file that cannot be opened gives an
// empty string and no error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates any existing file. Failures to open or write are not reported, so a later read is what
// shows them.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace bltest
