/*
 * Decodes PNG and JPEG data with stb_image and writes images with stb_image_write. loadImage
 * checks the source, recognises the format from its first bytes, decodes with the file's own
 * channel count and copies the pixels into an Image before freeing the decoder's buffer.
 * writeImage validates the image and picks the encoder from the path's extension. Every failure is
 * raised as ImageIoExc naming the label or path.
 */
#include "kit/image/Image.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

namespace kit {

namespace {

enum class Format { Unknown, Png, Jpeg };

Format sniff(const uint8_t* data, size_t size) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Data shorter than a signature cannot match it and ends as Unknown.
    if (size >= sizeof(png) && std::memcmp(data, png, sizeof(png)) == 0)
        return Format::Png;
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
        return Format::Jpeg;
    return Format::Unknown;
}

[[noreturn]] void fail(const std::string& label, const std::string& reason) {
    throw ImageIoExc("Failed to load image \"" + label + "\": " + reason);
}

} // namespace

ImageRef loadImage(const DataSourceRef& source) {
    if (!source)
        throw ImageIoExc("Failed to load image: no data source");
    const std::string& label = source->label();
    if (source->size() == 0)
        fail(label, "no data");
    if (sniff(source->data(), source->size()) == Format::Unknown)
        fail(label, "not a PNG or JPEG file");
    // stb takes the length as int, so larger sizes are refused before the cast.
    if (source->size() > size_t(INT_MAX))
        fail(label, "file too large");

    int w = 0, h = 0, n = 0;
    // Desired channels 0 keeps the file's channel count, which comes back in n.
    stbi_uc* decoded = stbi_load_from_memory(source->data(), int(source->size()), &w, &h, &n, 0);
    if (!decoded) {
        const char* why = stbi_failure_reason();
        fail(label, why ? why : "undecodable data");
    }
    auto image = std::make_shared<Image>();
    image->width = w;
    image->height = h;
    image->channels = n;
    image->pixels.assign(decoded, decoded + size_t(w) * size_t(h) * size_t(n));
    stbi_image_free(decoded);
    return image;
}

void writeImage(const std::string& path, const Image& image) {
    auto failWrite = [&](const std::string& reason) -> void {
        throw ImageIoExc("Failed to write image \"" + path + "\": " + reason);
    };
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4)
        failWrite("invalid image dimensions or channel count");
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) * size_t(image.channels))
        failWrite("pixel data does not match the image size");

    std::string ext;
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // Only a dot after the last slash counts, so "a.b/c" has no extension. The extension is
    // lowered afterwards, so ".PNG" is accepted.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });

    int ok = 0;
    // Row stride is width * channels because pixels carry no padding; JPEG is written at quality
    // 92.
    if (ext == "png")
        ok = stbi_write_png(path.c_str(), image.width, image.height, image.channels, image.pixels.data(),
                            image.width * image.channels);
    else if (ext == "jpg" || ext == "jpeg")
        ok = stbi_write_jpg(path.c_str(), image.width, image.height, image.channels, image.pixels.data(), 92);
    else
        failWrite("unknown image format (expected .png, .jpg or .jpeg)");
    // The stb writers return 0 on failure.
    if (!ok)
        failWrite("cannot write the file");
}

} // namespace kit
