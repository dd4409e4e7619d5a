#pragma once
// Decoded 8-bit images. The format (PNG, JPEG) is recognised from the data itself, never from
// the label or file name.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/resources/Resources.h"

namespace kit {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;            // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    std::vector<uint8_t> pixels; // rows top to bottom, channels interleaved, no padding
};
using ImageRef = std::shared_ptr<Image>;

class ImageIoExc : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Decodes PNG or JPEG; throws ImageIoExc naming the label and the decoder's reason.
ImageRef loadImage(const DataSourceRef& source);
// Writes PNG or JPEG chosen by the path's extension; throws ImageIoExc naming the path on failure.
void writeImage(const std::string& path, const Image& image);

} // namespace kit
