// Every scene program of resources/scenes.rc: it builds as the renderer builds it, draws a picture
// inside the letterbox band and black outside it, and takes in the deferred scene by its own rule.
#include <cctype>
#include <cmath>
#include <random>
#include <string>

#include "kit/resources/Resources.h"
#include "resources/ResourceIds.h"
#include "tests/shaders_scene/SceneHarness.h"
#include "tests/support/GlTestContext.h"

namespace bl {
void registerResources();
}

namespace {

using bltest::Picture;
using bltest::SceneInputs;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

const int kSceneCount = int(bl::res::kScenes.size());

// A scene's name, from its text's file name ("grid_tunnel.frag" is GridTunnel); a text that an
// earlier scene already uses adds the index.
std::string sceneName(int index) {
    const auto textName = [](int i) {
        const std::string path = bl::res::kScenes[size_t(i)].path;
        const size_t begin = path.find_last_of('/') + 1;
        return path.substr(begin, path.find('.', begin) - begin);
    };
    std::string name;
    bool upper = true;
    for (char ch : textName(index)) {
        if (ch == '_') {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
        upper = false;
    }
    for (int i = 0; i < index; ++i)
        if (textName(i) == textName(index))
            return name + std::to_string(index);
    return name;
}

// Show time of each picture: 0 but for the fractal flight, whose script starts inside the rock.
float pictureTime(int index) {
    return index == 0 ? 10.0f : 0.0f;
}

// Keyframe values an author would give each scene, for a second picture.
SceneInputs showcase(int index) {
    SceneInputs in;
    in.time = pictureTime(index);
    switch (index) {
    case 1: // the sun ahead, above the far end of the gorge
        in.cubePos = {0, 40, 100};
        break;
    case 2: // above the hills at dusk, full-height trees on the ground
        in.posCamera = {0, 110, 0};
        in.targetCamera = {100, 40, 400};
        in.posLight = glm::normalize(glm::vec3(-0.6f, 0.35f, -0.7f));
        in.tree = 10;
        in.scale = {10, 0, 0};
        in.cubePos = {0, 0, 200};
        in.amp2 = 1;
        in.colorc = {2, 5, 1};
        in.colora = {1, 1, 1};
        in.colorb = {1, 1, 1};
        break;
    case 3: // the berg from a boat, sun ahead to the right, sky and sun colours of a clear day
        in.posCamera = {0, 1.2f, 9};
        in.targetCamera = {0, 0.6f, 0};
        in.posLight = {0.7f, 0.6f, 1};
        in.colora = {258, 208, 100};
        in.colorb = {1, 0.95f, 0.85f};
        in.colorc = {0.03f, 0.45f, 0.95f};
        in.scale = {0, 0, 0};
        break;
    case 6: // later in the flight, the wipe pictures coming in
        in.time = 20;
        in.offset = {0, 3, 0};
        break;
    case 4: // the grid a third full, a touch of one texel's colour over each picture
        in.time = 10;
        in.scale = {0.5f, 0.5f, 0};
        in.amp = 0.2f;
        in.amp2 = 0.2f;
        break;
    case 7: // the displacement texture scrolled on
        in.time = 3;
        break;
    case 8: // a lattice step of 1 gives the flares their noise
        in.time = 10;
        in.cloudParam = 1;
        break;
    case 9: // orbiting a violet cloud, the overlay moved off the picture
        in.time = 5;
        in.cubePos = {0.3f, 0.2f, 0};
        in.colora = {0.06f, 0.02f, 0.1f};
        in.offset = {3, 3, 0};
        break;
    case 10:
    case 14: // the textured dune phase on a ground rising with height
        in.cubePos = {0, 0, 50};
        in.offset = {0, 0, 1};
        in.scale = {0.3f, 0, 0};
        in.colora = {0.25f, 0.3f, 0.4f};
        in.colorb = {1, 0.85f, 0.6f};
        in.colorc = {1, 1, 1};
        break;
    case 11: // rolling waves under a low sun ahead
        in.time = 6;
        in.offset = {30, 40, 50};
        in.posLight = {0, 0.15f, 1};
        in.colora = {0.35f, 0.3f, 0.25f};
        in.colorb = {1, 0.6f, 0.3f};
        break;
    case 12:
    case 13: // the gem pair with the buffer distance unscaled
        in.amp2 = 10;
        break;
    default:
        break;
    }
    return in;
}

// Periodic value noise on a 256 grid, for the generated pictures.
struct Lattice {
    std::vector<float> v;
    explicit Lattice(unsigned seed) : v(256 * 256) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (auto& x : v)
            x = u(rng);
    }
    float at(int x, int y) const { return v[size_t((y & 255) * 256 + (x & 255))]; }
    // Smooth noise on a lattice that repeats every `period` cells (a power of two up to 256).
    float noise(float x, float y, int period) const {
        int ix = int(std::floor(x)), iy = int(std::floor(y));
        float fx = x - float(ix), fy = y - float(iy);
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        int m = period - 1;
        auto c = [&](int i, int j) { return at(i & m, j & m); };
        float a = c(ix, iy) + (c(ix + 1, iy) - c(ix, iy)) * fx;
        float b = c(ix, iy + 1) + (c(ix + 1, iy + 1) - c(ix, iy + 1)) * fx;
        return a + (b - a) * fy;
    }
    // Octaves that tile the 256-texel picture, with `cells` lattice cells across at the first.
    float fbm(int x, int y, int cells) const {
        float sum = 0, amp = 0.5f, norm = 0;
        for (int o = 0; o < 4; ++o, cells *= 2, amp *= 0.5f) {
            float k = float(cells) / 256.0f;
            sum += amp * noise(float(x) * k, float(y) * k, cells);
            norm += amp;
        }
        return sum / norm;
    }
};

class SceneShaderTest : public bltest::GlTest {
  protected:
    static void SetUpTestSuite() {
        bltest::GlTest::SetUpTestSuite();
        bl::registerResources();
        harness() = std::make_unique<bltest::SceneHarness>(kWidth, kHeight);
        makeChannels();
    }
    static void TearDownTestSuite() {
        harness().reset();
        bltest::GlTest::TearDownTestSuite();
    }
    static std::unique_ptr<bltest::SceneHarness>& harness() {
        static std::unique_ptr<bltest::SceneHarness> h;
        return h;
    }

    struct Channels {
        GLuint emptyScene = 0, greenBox = 0, rock = 0, noise = 0, bump = 0, overlay = 0, clearedDepth = 0,
               nearBoxDepth = 0, zeroDepth = 0, zeroBoxDepth = 0;
    };
    static Channels& channels() {
        static Channels c;
        return c;
    }

    static void makeChannels() {
        auto& h = *harness();
        Channels& c = channels();
        std::vector<float> px(size_t(kWidth * kHeight * 4));
        auto inBox = [](int x, int y) {
            return std::abs(x - kWidth / 2) < kWidth / 10 && std::abs(y - kHeight / 2) < kHeight / 10;
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float* p = &px[size_t(y * kWidth + x) * 4];
                p[0] = p[2] = 0;
                p[1] = inBox(x, y) ? 1.0f : 0.0f;
                p[3] = 1;
            }
        c.greenBox = h.makeTexture(kWidth, kHeight, px, GL_CLAMP_TO_EDGE);
        c.emptyScene = h.makeTexture(1, 1, {0, 0, 0, 1}, GL_CLAMP_TO_EDGE);

        // Window depth: cleared (1) everywhere, or an object 3 units in front of the camera in the box.
        std::vector<float> depth(size_t(kWidth * kHeight), 1.0f);
        std::vector<float> zero(depth.size(), 0.0f);
        c.clearedDepth = h.makeDepthTexture(kWidth, kHeight, depth);
        c.zeroDepth = h.makeDepthTexture(kWidth, kHeight, zero);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (inBox(x, y))
                    depth[size_t(y * kWidth + x)] = zero[size_t(y * kWidth + x)] = boxDepth();
        c.nearBoxDepth = h.makeDepthTexture(kWidth, kHeight, depth);
        c.zeroBoxDepth = h.makeDepthTexture(kWidth, kHeight, zero);

        // Sandstone: warm layers broken by noise.
        Lattice a(1), b(2), g(3);
        std::vector<float> tex(256 * 256 * 4);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                float nn = a.fbm(x, y, 8);
                float strata = 0.5f + 0.5f * std::sin(float(y) * 0.19635f + 6.0f * nn);
                float lum = 0.55f + 0.35f * nn + 0.15f * strata;
                float* p = &tex[size_t(y * 256 + x) * 4];
                p[0] = std::min(1.0f, 0.98f * lum);
                p[1] = std::min(1.0f, 0.66f * lum);
                p[2] = std::min(1.0f, 0.42f * lum);
                p[3] = 1;
            }
        c.rock = h.makeTexture(256, 256, tex);
        // Noise picture whose red is its green moved by (37, 17), for lookups of 3-D noise.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                float* p = &tex[size_t(y * 256 + x) * 4];
                p[0] = g.at(x + 37, y + 17);
                p[1] = g.at(x, y);
                p[2] = b.at(x, y);
                p[3] = a.at(x, y);
            }
        c.noise = h.makeTexture(256, 256, tex);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                float v = b.fbm(x, y, 16);
                float* p = &tex[size_t(y * 256 + x) * 4];
                p[0] = v;
                p[1] = 0.9f * v;
                p[2] = 0.8f * v;
                p[3] = 1;
            }
        c.bump = h.makeTexture(256, 256, tex);
        // A title picture: transparent but for a white bar, read with the border colour outside.
        std::vector<float> ov(128 * 64 * 4, 0.0f);
        for (int y = 40; y < 48; ++y)
            for (int x = 8; x < 72; ++x)
                for (int k = 0; k < 4; ++k)
                    ov[size_t(y * 128 + x) * 4 + size_t(k)] = 1.0f;
        c.overlay = h.makeTexture(128, 64, ov, GL_CLAMP_TO_BORDER);
    }

    // Window depth of the stand-in object, 3 units ahead of the default keyframe camera.
    static float boxDepth() {
        const SceneInputs d;
        const float n = d.nearPlane, f = d.farPlane;
        return f / (f - n) - f * n / (f - n) / 3.0f;
    }

    // Units as the Color pass binds them for the default keyframe; unit 5 holds the buffer
    // program's output (index 12 by default), units 3 and 7 stay empty.
    static std::array<GLuint, 8> defaultUnits(int index, GLuint buffer) {
        const Channels& c = channels();
        std::array<GLuint, 8> u{};
        u[0] = c.emptyScene;
        u[1] = index == 9 ? c.noise : c.rock;
        // The fractal clouds show through where the G-buffer depth was cleared to 0.
        u[2] = index == 5 ? c.zeroDepth : c.clearedDepth;
        u[4] = c.bump;
        u[5] = buffer;
        u[6] = c.overlay;
        if (index == 10 || index == 14)
            u[0] = c.noise; // the canyon reads its noise from unit 0
        if (index == 7)
            u[3] = c.bump; // the pass leaves unit 3 as it was; the blob colours by it
        return u;
    }

    // The secondary scene as the Color pass draws it: its own previous output on unit 0 and
    // the bump texture on unit 4.
    static GLuint bufferOutput(const SceneInputs& in) {
        std::array<GLuint, 8> u{};
        u[0] = channels().emptyScene;
        u[4] = channels().bump;
        return harness()->snapshot(harness()->render(12, in, u));
    }

    static std::string pngPath(const std::string& name) {
        return std::string(BL_SCENE_PNG_DIR) + "/" + name + ".png";
    }
};

bool isLetterboxRow(int y) {
    float q = (float(y) + 0.5f) / float(kHeight);
    return q < 0.18f || q >= 0.80f;
}

TEST_F(SceneShaderTest, EverySceneBuildsAfterItsOwnVersionLine) {
    for (int i = 0; i < kSceneCount; ++i) {
        SCOPED_TRACE(sceneName(i));
        std::string text = kit::app::loadResource("", bl::res::kScenes[size_t(i)].id, "FRAG")->text();
        std::string src = kit::gl::GlslProg::preprocess(text, 330, {{"TEX_COORD", ""}});
        EXPECT_EQ(src.substr(0, src.find('\n')), i == 3 ? "#version 430" : "#version 330");
        EXPECT_EQ(src.substr(src.find('\n') + 1, 18), "#define TEX_COORD\n");
        EXPECT_NE(harness()->program(i), 0u) << harness()->buildLog(i);
    }
    // The canyon flight is both the eleventh and the last scene.
    EXPECT_EQ(kit::app::loadResource("", bl::res::kScenes[10].id, "FRAG")->text(),
              kit::app::loadResource("", bl::res::kScenes[14].id, "FRAG")->text());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The letterbox rows (or the buffer program's white rows) hold their fixed colour; the band
// between is finite, not black and not flat.
void checkPicture(int index, const Picture& pic) {
    double sum = 0, sum2 = 0;
    int bandPixels = 0, nonFinite = 0, wrongBorder = 0;
    for (int y = 0; y < kHeight; ++y) {
        // The buffer program has no letterbox: it writes white beyond |uv.y| = 0.75.
        bool border = index == 12 ? std::abs((2.0f * (float(y) + 0.5f) - kHeight) / kHeight) > 0.75f
                                  : isLetterboxRow(y);
        glm::vec4 expected = index == 12 ? glm::vec4(1) : glm::vec4(0, 0, 0, 1);
        for (int x = 0; x < kWidth; ++x) {
            glm::vec4 c = pic.at(x, y);
            if (border) {
                wrongBorder += c != expected;
                continue;
            }
            if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) {
                ++nonFinite;
                continue;
            }
            double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
            sum += l;
            sum2 += l * l;
            ++bandPixels;
        }
    }
    EXPECT_EQ(wrongBorder, 0);
    EXPECT_EQ(nonFinite, 0);
    ASSERT_GT(bandPixels, 0);
    double mean = sum / bandPixels, var = sum2 / bandPixels - mean * mean;
    if (index != 12) { // the buffer holds normals, not a picture
        EXPECT_GT(mean, 0.01) << "the band is black";
    }
    EXPECT_GT(std::sqrt(std::max(var, 0.0)), 0.01) << "the band is flat";
}

class ScenePicture : public SceneShaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScenePicture, DrawsAPictureInsideTheLetterboxBand) {
    const int index = GetParam();
    SceneInputs in;
    in.time = pictureTime(index);
    Picture pic = harness()->render(index, in, defaultUnits(index, bufferOutput(in)));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    bltest::writePng(pngPath(std::to_string(index) + "_" + sceneName(index)), pic);
    checkPicture(index, pic);
    Picture authored =
        harness()->render(index, showcase(index), defaultUnits(index, bufferOutput(showcase(index))));
    bltest::writePng(pngPath(std::to_string(index) + "_" + sceneName(index) + "_authored"), authored);
    checkPicture(index, authored);
}

// Where a scene takes the deferred scene (channel 0 by depth or brightness, or channel 6), the
// green box of the stand-in scene shows at the centre of the picture.
struct MergeCase {
    const char* name;
    int index;
    bool nearDepth;     // the G-buffer holds the box 3 units ahead
    bool zeroCleared;   // the G-buffer was cleared to 0 rather than 1
    bool boxOnUnit6;    // the box comes on unit 6 instead of unit 0
    glm::vec4 expected; // at the centre; negative components are not checked
    float tolerance;
};

TEST_F(SceneShaderTest, TakesTheDeferredSceneByItsOwnRule) {
    const MergeCase cases[] = {
        // Landscape: the box is nearer than the gorge; only a little fog and the vignette touch it.
        {"landscape by depth", 1, true, false, false, {-1, 0.95f, -1, 1}, 0.05f},
        {"fractal peaks by brightness", 0, false, false, false, {0, 1, 0, 1}, 1e-4f},
        // ... with alpha clamp(depth / 2, 0.1, 0.5) there, while the fractal itself is opaque.
        {"fractal clouds where depth > 0",
         5,
         true,
         true,
         false,
         {0, 1, 0, std::min(boxDepth() / 2, 0.5f)},
         1e-4f},
        {"red valley by brightness", 6, false, false, false, {0, 0.8f, 0, 1}, 1e-4f},
        {"forest by the overlay", 2, false, false, true, {0, 1, 0, 1}, 1e-4f},
    };
    const Channels& c = channels();
    for (const MergeCase& mc : cases) {
        SCOPED_TRACE(mc.name);
        SceneInputs in;
        in.time = pictureTime(mc.index);
        auto u = defaultUnits(mc.index, 0);
        (mc.boxOnUnit6 ? u[6] : u[0]) = c.greenBox;
        u[2] = mc.zeroCleared ? (mc.nearDepth ? c.zeroBoxDepth : c.zeroDepth)
                              : (mc.nearDepth ? c.nearBoxDepth : c.clearedDepth);
        Picture pic = harness()->render(mc.index, in, u);
        glm::vec4 got = pic.at(kWidth / 2, kHeight / 2);
        for (int k = 0; k < 4; ++k) {
            if (mc.expected[k] >= 0) {
                EXPECT_NEAR(got[k], mc.expected[k], mc.tolerance) << "component " << k;
            }
        }
        // Outside the box the scene draws its own picture, not the box colour.
        glm::vec4 outside = pic.at(kWidth * 4 / 5, kHeight / 2);
        EXPECT_FALSE(outside.r == 0 && outside.b == 0 && outside.g > 0.79f);
        EXPECT_EQ(outside.a, 1.0f);
    }
}

TEST_F(SceneShaderTest, LandscapeTakesChannel0EverywhereWithoutSceneDepthScale) {
    // "iTree" 0 scales the scene depth to 0, so every pixel is the deferred scene, fogged by 0.
    SceneInputs in;
    in.tree = 0;
    auto u = defaultUnits(1, 0);
    u[0] = channels().greenBox;
    u[6] = 0;
    Picture pic = harness()->render(1, in, u);
    for (int y = kHeight / 4; y < kHeight * 3 / 4; y += 7)
        for (int x = 3; x < kWidth; x += 11) {
            glm::vec4 c = pic.at(x, y);
            bool box = std::abs(x - kWidth / 2) < kWidth / 10 && std::abs(y - kHeight / 2) < kHeight / 10;
            EXPECT_NEAR(c.g, box ? 1.0f : 0.0f, 0.02f) << x << "," << y;
            EXPECT_NEAR(c.r, 0.0f, 0.02f) << x << "," << y;
        }
}

TEST_F(SceneShaderTest, TextureBlobIsBlackWithAnEmptyUnit3) {
    SceneInputs in;
    auto u = defaultUnits(7, 0);
    u[3] = 0;
    Picture pic = harness()->render(7, in, u);
    for (int y = 0; y < kHeight; y += 5)
        for (int x = 0; x < kWidth; x += 5)
            ASSERT_EQ(glm::vec3(pic.at(x, y)), glm::vec3(0)) << x << "," << y;
}

TEST_F(SceneShaderTest, CanyonFlightWritesTheMarchDistanceInAlpha) {
    // Below phase 10 with no slope the ground never rises: every ray runs to the far limit.
    SceneInputs in;
    Picture pic = harness()->render(10, in, defaultUnits(10, 0));
    for (int y = 0; y < kHeight; y += 9) {
        if (isLetterboxRow(y))
            continue;
        for (int x = 0; x < kWidth; x += 9)
            EXPECT_GE(pic.at(x, y).a, 850.0f) << x << "," << y;
    }
}

TEST_F(SceneShaderTest, CrystalShowsItsBackgroundWhenTheBufferDistanceIsUnscaled) {
    // "iAmp2" 0 leaves no finite buffer distance: the crystal draws only its vignetted backdrop.
    SceneInputs in;
    Picture pic = harness()->render(13, in, defaultUnits(13, bufferOutput(in)));
    for (int y = 0; y < kHeight; y += 6) {
        if (isLetterboxRow(y))
            continue;
        for (int x = 0; x < kWidth; x += 6) {
            glm::vec2 uv =
                (2.0f * glm::vec2(x + 0.5f, y + 0.5f) - glm::vec2(kWidth, kHeight)) / float(kHeight);
            float v = 1.0f - std::pow(glm::length(uv) / 2.0f, 2.0f);
            glm::vec3 want = glm::vec3(0.15f, 0.175f, 0.25f) * 0.5f * v * v;
            glm::vec3 got(pic.at(x, y));
            EXPECT_NEAR(got.r, want.r, 1e-4f);
            EXPECT_NEAR(got.b, want.b, 1e-4f);
        }
    }
}

// Red Valley has no miss test: a ray that climbs away from the ground still ends on the terrain
// far beyond the march, where the fog has all but covered it, and is graded like every pixel.
TEST_F(SceneShaderTest, RedValleyShowsTheFoggedTerrainWhereARayMissesTheGround) {
    SceneInputs in;
    in.posCamera = {1000, 0, 0};    // the eye 900 above the valley floor
    in.targetCamera = {1045, 0, 0}; // looking up at 45 degrees
    auto u = defaultUnits(6, 0);
    Picture pic = harness()->render(6, in, u);
    const int px = kWidth / 2, py = kHeight / 2;

    const glm::dvec3 eye(0.0, -99.25 + 1000.0, 5.0), target(0.0, -98.25 + 1045.0, eye.z - 45.0);
    const glm::dvec3 cw = glm::normalize(target - eye);
    const glm::dvec3 cu = glm::normalize(glm::cross(cw, glm::dvec3(0, 1, 0)));
    const glm::dvec3 cv = glm::normalize(glm::cross(cu, cw));
    const glm::dvec2 p =
        (2.0 * glm::dvec2(px + 0.5, py + 0.5) - glm::dvec2(kWidth, kHeight)) / double(kHeight);
    const glm::dvec3 rd = glm::dmat3(cu, cv, cw) * glm::normalize(glm::dvec3(p, 1.5));
    const double sun = glm::clamp(glm::dot(rd, glm::dvec3(0.624695, 0.468521, -0.624695)), 0.0, 1.0);

    // The fog colour, graded at show time 0 (contrast 1).
    glm::dvec3 c = glm::dvec3(0.5, 0.4, 0.95) + 0.25 * glm::dvec3(0.0, 0.4, 0.2) * std::pow(sun, 4.0);
    c = glm::sqrt(1.5 * c);
    c = 0.25 * c + 0.85 * c * c * (3.0 - 2.0 * c);
    c.g = std::pow(c.g, 0.92);
    c *= glm::dvec3(1.02, 0.99, 0.99);
    c.b = (c.b + 0.1) / 1.1;
    c = glm::mix(c, glm::dvec3(c.g), 0.015);
    c = glm::clamp(c, 0.0, 1.0);
    const glm::dvec2 q = glm::dvec2(px + 0.5, py + 0.5) / glm::dvec2(kWidth, kHeight);
    c *= 0.5 + 0.5 * std::pow(16.0 * q.x * q.y * (1.0 - q.x) * (1.0 - q.y), 0.05);
    const glm::vec4 got = pic.at(px, py);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], 0.8 * c[k], 0.01) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(AllScenes, ScenePicture, ::testing::Range(0, kSceneCount),
                         [](const ::testing::TestParamInfo<int>& p) { return sceneName(p.param); });

} // namespace
