/*
 * Tests the image reader and writer with pictures from `ramp`. Each picture is written to a
 * temporary folder through kit::writeImage. The bytes are read back with kit::loadFile and decoded
 * through DataSource::fromString under a label, so the label's extension can disagree with the
 * content. The error tests require every ImageIoExc message to name the label or path that failed.
 * The last test loads the numbered IMAGE resources after bl::registerResources. It checks their
 * leading bytes, sizes and channel counts, that three-channel ones have no seam at their edges,
 * and that four-channel ones have a transparent border.
 */
#include "tests/support/TempFolder.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "kit/image/Image.h"

namespace bl {
// Must run before kit::app::loadResource is asked for the numbered IMAGE resources; the test that
// reads them calls it first.
void registerResources();
}

namespace {

namespace fs = std::filesystem;
using kit::DataSource;
using kit::Image;
using kit::ImageIoExc;

// `mDir` is initialised from `mFolder`, which works only because `mFolder` is declared before it.
class ImageFiles : public ::testing::Test {
  protected:
    // A picture with distinct smooth ramps per channel (JPEG keeps them close).
    static Image ramp(int w, int h, int channels) {
        // Channel 0 ramps 0..255 across x, channel 1 across y, channel 2 is a constant 128 and
        // channel 3 is (x + y) % 256. For w = 64, x = 32 gives 32 * 255 / 63 = 129. `w` and `h`
        // must both be at least 2, since w - 1 and h - 1 are divisors.
        Image img;
        img.width = w, img.height = h, img.channels = channels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c)
                    img.pixels.push_back(uint8_t(c == 0   ? x * 255 / (w - 1)
                                                 : c == 1 ? y * 255 / (h - 1)
                                                 : c == 2 ? 128
                                                          : (x + y) % 256));
        return img;
    }
    // The bytes of a written file, handed out under another label.
    std::string write(const std::string& name, const Image& img) {
        // The file's extension picks the encoder, and the bytes returned from it can be wrapped
        // under any other label.
        const std::string path = (mDir / name).string();
        kit::writeImage(path, img);
        return kit::loadFile(path)->text();
    }

    bltest::TempFolder mFolder;
    const fs::path mDir{mFolder.path()};
};

TEST_F(ImageFiles, FormatComesFromTheDataNotTheLabel) {
    struct Case {
        const char* file;
        int channels;
        const char* label;
        bool exact;
    };
    // The fifth case writes through a ".jpeg" extension and decodes under an empty label.
    const Case cases[] = {
        {"a.jpg", 3, "texture/earth.png", false}, // JPEG bytes under a ".png" label
        {"b.png", 3, "photo.jpg", true},          // PNG bytes under a ".jpg" label
        {"c.png", 4, "overlay.png", true},        // RGBA keeps its four channels
        {"d.png", 1, "mask", true},               // grey, no extension at all
        {"e.jpeg", 3, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Image original = ramp(64, 48, c.channels);
        // The decoder sees only the bytes and the label, so width, height and channels must come
        // from the bytes.
        const auto decoded = kit::loadImage(DataSource::fromString(write(c.file, original), c.label));
        ASSERT_EQ(decoded->width, 64);
        ASSERT_EQ(decoded->height, 48);
        ASSERT_EQ(decoded->channels, c.channels);
        ASSERT_EQ(decoded->pixels.size(), original.pixels.size());
        if (c.exact) {
            EXPECT_EQ(decoded->pixels, original.pixels);
        } else {
            // Mean absolute difference per byte on a 0..255 scale; JPEG cases pass when it stays
            // below 3.
            double err = 0;
            for (size_t i = 0; i < original.pixels.size(); ++i)
                err += std::abs(int(decoded->pixels[i]) - int(original.pixels[i]));
            EXPECT_LT(err / double(original.pixels.size()), 3.0); // lossy, but the same picture
        }
    }
}

TEST_F(ImageFiles, UnreadableDataThrowsNamingTheLabel) {
    const std::string png = write("ok.png", ramp(32, 32, 3));
    const std::string jpg = write("ok.jpg", ramp(32, 32, 3));
    std::string scrambledPng = png;
    // Bytes from offset 40 on are overwritten, so the start of the PNG is kept and the rest is
    // garbage.
    for (size_t i = 40; i < scrambledPng.size(); ++i)
        scrambledPng[i] = char(i * 7);
    const std::pair<std::string, const char*> cases[] = {
        {"", "empty.png"},
        {"not an image at all", "texture/readme.png"},
        {png.substr(0, 60), "texture/cut.png"},
        {jpg.substr(0, 120), "texture/cut.jpg"},
        {scrambledPng, "texture/scrambled.png"},
        {std::string("GIF89a\x01\x00\x01\x00", 10), "texture/anim.gif"},
    };
    for (const auto& [bytes, label] : cases) {
        try {
            kit::loadImage(DataSource::fromString(bytes, label));
            ADD_FAILURE() << "no exception for " << label;
        } catch (const ImageIoExc& e) {
            // The label must appear between double quotes, which also covers the empty label as a
            // quoted empty string.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + label + "\""), std::string::npos)
                << e.what();
        }
    }
}

// The three cases are a folder that does not exist, a ".bmp" extension, and 191 pixel bytes where
// 8 * 8 * 3 = 192 are needed. Each must throw, and the message must contain the full path.
TEST_F(ImageFiles, WriteFailuresNameThePath) {
    const Image good = ramp(8, 8, 3);
    Image mismatched = good;
    mismatched.pixels.pop_back();
    const std::pair<std::string, const Image*> cases[] = {
        {(mDir / "missing" / "x.png").string(), &good},
        {(mDir / "x.bmp").string(), &good},
        {(mDir / "y.png").string(), &mismatched},
    };
    for (const auto& [path, img] : cases) {
        try {
            kit::writeImage(path, *img);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const ImageIoExc& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

// Mean absolute step between two rows or columns of a picture (all channels).
double step(const Image& img, bool columns, int a, int b) {
    // With `columns`, pixel i*width + a in column a is compared with pixel i*width + b in column
    // b, down all `height` rows. Otherwise rows a and b are compared across all `width` columns.
    // The summed differences are divided by the number of samples times the channel count.
    const int n = columns ? img.height : img.width;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < img.channels; ++c) {
            const size_t pa = columns ? size_t(i) * img.width + a : size_t(a) * img.width + i;
            const size_t pb = columns ? size_t(i) * img.width + b : size_t(b) * img.width + i;
            sum += std::abs(int(img.pixels[pa * img.channels + c]) - int(img.pixels[pb * img.channels + c]));
        }
    return sum / (n * img.channels);
}

// The embedded object textures: the formats, sizes and channel counts the renderer expects,
// opaque ones tiling across both edges, overlays drawn on a transparent ground.
TEST(StandInImages, MatchTheTextureTable) {
    bl::registerResources();
    struct Row {
        int id, width, height, channels;
        bool jpeg;
    };
    const Row table[] = {
        {200, 1024, 512, 3, false},  {201, 1024, 1024, 3, true}, {202, 1200, 630, 3, false},
        {203, 1600, 1200, 3, false}, {204, 1024, 1024, 3, true}, {205, 225, 225, 3, true},
        {206, 1024, 600, 4, false},  {207, 797, 306, 4, false},  {208, 782, 306, 4, false},
        {209, 590, 354, 4, false},   {210, 410, 166, 4, false},  {211, 907, 350, 4, false},
        {212, 1600, 1400, 4, false},
    };
    for (const Row& r : table) {
        SCOPED_TRACE("IMAGE " + std::to_string(r.id));
        // Every id is fetched as an "IMAGE" resource with the same label; only the id changes.
        const auto source = kit::app::loadResource("texture/earth.png", r.id, "IMAGE");
        ASSERT_GE(source->size(), 8u);
        // JPEG data starts with the bytes 0xff 0xd8 and PNG data with 0x89 'P', so this checks the
        // encoding each row expects.
        EXPECT_EQ(source->data()[0], r.jpeg ? 0xff : 0x89);
        EXPECT_EQ(source->data()[1], r.jpeg ? 0xd8 : 'P');
        const auto img = kit::loadImage(source);
        ASSERT_EQ(img->width, r.width);
        ASSERT_EQ(img->height, r.height);
        ASSERT_EQ(img->channels, r.channels);
        // For a picture that tiles, the step from the last column to the first, and from the last
        // row to the first, must stay below 2.5 times the average middle step plus 2. An inside
        // step of 4 allows up to 12.
        if (r.channels == 3) {
            // the seam (last to first column or row) steps no more than neighbours inside do
            const double inside = (step(*img, true, r.width / 2 - 1, r.width / 2) +
                                   step(*img, false, r.height / 2 - 1, r.height / 2)) /
                                  2;
            EXPECT_LT(step(*img, true, r.width - 1, 0), 2.5 * inside + 2.0);
            EXPECT_LT(step(*img, false, r.height - 1, 0), 2.5 * inside + 2.0);
        } else {
            // Border pixels must all have alpha 0. Pixels with alpha above 0 must be between a
            // tenth and nine tenths of the picture: for 590 x 354 = 208860 pixels, that is above
            // 20886 and below 187974.
            size_t borderOpaque = 0, insideOpaque = 0;
            for (int y = 0; y < img->height; ++y)
                for (int x = 0; x < img->width; ++x) {
                    const uint8_t a = img->pixels[(size_t(y) * img->width + x) * 4 + 3];
                    const bool border = x == 0 || y == 0 || x == img->width - 1 || y == img->height - 1;
                    (border ? borderOpaque : insideOpaque) += a > 0;
                }
            EXPECT_EQ(borderOpaque, 0u);
            EXPECT_GT(insideOpaque, size_t(img->width) * img->height / 10);
            EXPECT_LT(insideOpaque, size_t(img->width) * img->height * 9 / 10);
        }
    }
}

} // namespace
