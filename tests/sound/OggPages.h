#pragma once
// Walking the pages of Ogg bytes and setting their checksums, for tests that make damaged music
// files and for the music fuzz target.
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

} // namespace soundtest
