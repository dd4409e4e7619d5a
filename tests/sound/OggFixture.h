#pragma once
// Small Ogg Vorbis files written into a fresh temporary folder for the sound tests.
#include "tests/sound/OggPages.h"
#include "tests/support/TempFolder.h"
#include "tools/music/OggEncoder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace soundtest {

// Interleaved samples: a sine of `hz` at `amp` on channel 0, silence on the others.
inline std::vector<float> tone(size_t frames, int channels, int rate, double hz, float amp) {
    std::vector<float> s(frames * size_t(channels), 0.0f);
    for (size_t f = 0; f < frames; ++f)
        s[f * size_t(channels)] = amp * float(std::sin(2 * 3.14159265358979 * hz * double(f) / rate));
    return s;
}

// A signal that never repeats itself: rising sweeps of different speeds on the first two
// channels (one on a mono stream), so that any few decoded frames tell where they came from.
// `from` starts the sweeps later, so that files cut from one sweep differ.
inline std::string sweepOggBytes(double seconds, int channels, int rate, double from = 0) {
    const size_t frames = size_t(seconds * rate);
    std::vector<float> s(frames * size_t(channels), 0.0f);
    for (size_t f = 0; f < frames; ++f) {
        const double t = from + double(f) / rate;
        s[f * size_t(channels)] = 0.5f * float(std::sin(2 * 3.14159265358979 * (200 * t + 40 * t * t)));
        if (channels > 1)
            s[f * size_t(channels) + 1] =
                0.3f * float(std::sin(2 * 3.14159265358979 * (330 * t + 25 * t * t)));
    }
    return music::encodeOggVorbis(s.data(), frames, channels, rate, 0.3f);
}

inline std::string oggBytes(double seconds, int channels, int rate, double hz, float amp) {
    size_t frames = size_t(seconds * rate);
    auto samples = tone(frames, channels, rate, hz, amp);
    return music::encodeOggVorbis(samples.data(), frames, channels, rate, 0.3f);
}

// The pages that carry the three Vorbis headers: those before the first page with a position.
inline std::string oggHeadersOnly(const std::string& bytes) {
    size_t end = 0;
    for (const auto& page : oggPages(bytes)) {
        if (page.granule != 0)
            break;
        end = page.offset + page.headerSize + page.bodySize;
    }
    return bytes.substr(0, end);
}

// Every audio page garbled, its checksum left as it was: each fails its check.
inline std::string oggAudioPagesGarbled(const std::string& bytes) {
    std::string out = bytes;
    for (const auto& page : oggPages(bytes))
        if (page.granule != 0)
            for (size_t i = 0; i < page.bodySize; ++i)
                out[page.offset + page.headerSize + i] ^= char(0x5a);
    return out;
}

// Every audio packet marked as not audio, in pages with valid checksums: the file's pages and
// positions are intact but no packet decodes.
inline std::string oggAudioPacketsUnusable(const std::string& bytes) {
    std::string out = bytes;
    for (const auto& page : oggPages(bytes)) {
        if (page.granule == 0)
            continue;
        auto* header = reinterpret_cast<unsigned char*>(out.data() + page.offset);
        const size_t segments = header[26];
        bool packetStarts = (header[5] & 0x01) == 0; // not the continuation of a packet
        size_t at = page.headerSize;
        for (size_t i = 0; i < segments; ++i) {
            if (packetStarts && header[27 + i] > 0)
                header[at] |= 0x01; // packet type bit: a header, which audio decoding refuses
            at += header[27 + i];
            packetStarts = header[27 + i] < 255;
        }
        setOggPageChecksum(out, page);
    }
    return out;
}

// The bytes with the sample rate their identification header states set to `rate`; the audio
// decodes as before.
inline std::string withSampleRate(std::string bytes, uint32_t rate) {
    const auto pages = oggPages(bytes);
    if (!pages.empty() && pages[0].bodySize >= 16) {
        std::memcpy(&bytes[pages[0].offset + pages[0].headerSize + 12], &rate, 4);
        setOggPageChecksum(bytes, pages[0]);
    }
    return bytes;
}

// Files played one after the other as one chained file: each link in its own logical stream, or
// all in one, as joining copies of one encoder's output gives.
inline std::string oggChain(const std::vector<std::string>& links, bool ownSerials) {
    std::string chain;
    for (size_t i = 0; i < links.size(); ++i)
        chain += ownSerials ? withSerial(links[i], uint32_t(0x5e000 + i)) : links[i];
    return chain;
}

// An Ogg file of one logical stream holding these packets, the first on a page of its own, as
// another codec's file begins.
inline std::string oggOfPackets(const std::vector<std::string>& packets) {
    ogg_stream_state os;
    ogg_stream_init(&os, 0x0c0dec);
    std::string out;
    auto append = [&](const ogg_page& page) {
        out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
    };
    ogg_page page;
    for (size_t i = 0; i < packets.size(); ++i) {
        std::string bytes = packets[i];
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(bytes.data());
        packet.bytes = long(bytes.size());
        packet.b_o_s = i == 0;
        packet.e_o_s = i + 1 == packets.size();
        packet.packetno = ogg_int64_t(i);
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_flush(&os, &page))
            append(page);
    }
    ogg_stream_clear(&os);
    return out;
}

class TempDir : public bltest::TempFolder {
  public:
    std::string write(const std::string& name, const std::string& bytes) const {
        music::writeFile(file(name), bytes);
        return file(name);
    }
};

} // namespace soundtest
