/*
 * Turns interleaved float samples into a complete Ogg Vorbis byte string in memory, and writes
 * byte strings to files. encodeOggVorbis sets up the libvorbis encoder and puts its three header
 * packets on the first pages. It then feeds the samples in blocks of up to 1024 frames, repeating
 * the input as often as asked, and collects each page through appendPage until the end-of-stream
 * page.
 */
#include "tools/music/OggEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace music {
namespace {

// A page is its header bytes followed by its body bytes; both point into the stream state, so they
// are copied out before the next stream call.
void appendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
}

} // namespace

std::string encodeOggVorbis(const float* interleaved, size_t frames, int channels, int sampleRate,
                            float quality, const std::string& title, size_t times) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Only vi has been set up at this point, so it alone is cleared before throwing.
    if (vorbis_encode_init_vbr(&vi, channels, sampleRate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("Vorbis encoder refuses " + std::to_string(channels) + " channels at " +
                                 std::to_string(sampleRate) + " Hz");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    if (!title.empty())
        vorbis_comment_add_tag(&vc, "TITLE", title.c_str());

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x42b1); // a fixed serial number keeps the output reproducible

    std::string out;
    ogg_page page;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing forces the header packets onto pages of their own before any audio packet enters
    // the stream.
    while (ogg_stream_flush(&os, &page))
        appendPage(out, page);

    const size_t chunk = 1024;
    const size_t total = frames * times;
    size_t done = 0;
    bool eos = false;
    // Once done equals total, each pass writes 0 frames. The loop stops only after a page flagged
    // end-of-stream has been appended. With frames 0, the first pass already ends the input.
    while (!eos) {
        size_t n = std::min(chunk, total - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            // libvorbis takes one array per channel, hence the deinterleave. The modulo replays
            // the input: with frames 3 and times 2, frames 0, 1, 2, 0, 1, 2 are read.
            for (size_t f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    buffer[c][f] = interleaved[(done + f) % frames * size_t(channels) + size_t(c)];
            done += n;
        }
        vorbis_analysis_wrote(&vd, int(n)); // 0 marks the end of the input
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    appendPage(out, page);
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
    }

    // Teardown runs in the reverse order of setup.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("Cannot write \"" + path + "\": " + std::strerror(errno));
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // Checking the flush catches a failed write here, instead of it going unnoticed when the
    // stream closes.
    if (!file.flush())
        throw std::runtime_error("Cannot write \"" + path + "\": " + std::strerror(errno));
}

} // namespace music
