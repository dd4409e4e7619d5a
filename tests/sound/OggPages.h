#pragma once
// Walking the pages of Ogg bytes, changing what they state and setting their checksums, for tests
// that make damaged or forged music files, for the music fuzz target and its seeds.
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace soundtest {

// The pages of an Ogg file, as spans of its bytes.
struct OggPageSpan {
    size_t offset = 0;
    size_t headerSize = 0;
    size_t bodySize = 0;
    int64_t granule = 0;
};

// Reads pages from the start while they are whole; what follows the last one is left out.
inline std::vector<OggPageSpan> oggPages(const std::string& bytes) {
    std::vector<OggPageSpan> pages;
    size_t at = 0;
    while (at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0) {
        OggPageSpan page;
        page.offset = at;
        std::memcpy(&page.granule, bytes.data() + at + 6, 8);
        const size_t segments = uint8_t(bytes[at + 26]);
        page.headerSize = 27 + segments;
        if (at + page.headerSize > bytes.size())
            break;
        for (size_t i = 0; i < segments; ++i)
            page.bodySize += uint8_t(bytes[at + 27 + i]);
        if (at + page.headerSize + page.bodySize > bytes.size())
            break;
        pages.push_back(page);
        at += page.headerSize + page.bodySize;
    }
    return pages;
}

// Sets the page's checksum to match its bytes as they are now.
inline void setOggPageChecksum(std::string& bytes, const OggPageSpan& page) {
    auto* header = reinterpret_cast<unsigned char*>(bytes.data() + page.offset);
    ogg_page og{header, long(page.headerSize), header + page.headerSize, long(page.bodySize)};
    ogg_page_checksum_set(&og);
}

// The bytes with the length their last page states (its position, in frames) set to `frames`.
inline std::string withStatedLength(std::string bytes, int64_t frames) {
    const auto pages = oggPages(bytes);
    if (!pages.empty()) {
        std::memcpy(&bytes[pages.back().offset + 6], &frames, 8);
        setOggPageChecksum(bytes, pages.back());
    }
    return bytes;
}

// The bytes with every page in the logical stream `serial`.
inline std::string withSerial(std::string bytes, uint32_t serial) {
    for (const auto& page : oggPages(bytes)) {
        std::memcpy(&bytes[page.offset + 14], &serial, 4);
        setOggPageChecksum(bytes, page);
    }
    return bytes;
}

} // namespace soundtest
