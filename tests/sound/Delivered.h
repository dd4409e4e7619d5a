#pragma once
// What an audio device was handed, told apart into runs of a stream's decoded frames. The
// reference frames come from libvorbisfile directly, not through the sound library.
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace soundtest {

// The whole file decoded as interleaved stereo (a mono file on both sides); empty when it cannot
// be read.
inline std::vector<float> decodeStereo(const std::string& path, int* rate = nullptr) {
    std::vector<float> out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return out;
    // Read straight on from the open, libvorbisfile 1.3.7 loses part of a chained file's later
    // links; from a seek to the start it gives them all.
    if (ov_raw_seek(&vf, 0) != 0) {
        ov_clear(&vf);
        return out;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    if (rate)
        *rate = int(info->rate);
    const int channels = info->channels;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&vf, &pcm, 4096, &link);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        for (long f = 0; f < got; ++f) {
            out.push_back(pcm[0][f]);
            out.push_back(pcm[channels > 1 ? 1 : 0][f]);
        }
    }
    ov_clear(&vf);
    return out;
}

// The 32-bit float stereo frames a raw output file holds.
inline std::vector<float> readFloats(const std::string& path) {
    std::vector<float> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        float buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, sizeof(float), 4096, f)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    out.resize(out.size() / 2 * 2);
    return out;
}

// Device frames [deviceFrame, deviceFrame + frames) equal the stream's frames from streamFrame on;
// streamFrame -1: frames that are neither silence nor any run of the stream.
struct Run {
    size_t deviceFrame = 0;
    int64_t streamFrame = 0;
    size_t frames = 0;
};

inline uint64_t frameKey(const float* f) {
    uint32_t l, r;
    std::memcpy(&l, f, 4);
    std::memcpy(&r, f + 1, 4);
    return uint64_t(l) << 32 | r;
}

// Splits the delivered frames into runs of consecutive reference frames, passing over exact
// silence between them. The reference must not repeat itself over `matchFrames` frames.
inline std::vector<Run> runsOf(const std::vector<float>& delivered, const std::vector<float>& reference,
                               size_t matchFrames = 8) {
    const size_t n = delivered.size() / 2, m = reference.size() / 2;
    std::unordered_multimap<uint64_t, size_t> where;
    where.reserve(m);
    for (size_t p = 0; p < m; ++p)
        where.emplace(frameKey(&reference[p * 2]), p);
    auto same = [&](size_t i, size_t p) {
        return delivered[i * 2] == reference[p * 2] && delivered[i * 2 + 1] == reference[p * 2 + 1];
    };
    std::vector<Run> runs;
    size_t i = 0;
    while (i < n) {
        if (delivered[i * 2] == 0.0f && delivered[i * 2 + 1] == 0.0f) {
            ++i;
            continue;
        }
        int64_t found = -1;
        auto [first, last] = where.equal_range(frameKey(&delivered[i * 2]));
        for (auto it = first; it != last && found < 0; ++it) {
            size_t k = 0;
            while (k < matchFrames && i + k < n && it->second + k < m && same(i + k, it->second + k))
                ++k;
            if (k == matchFrames || i + k == n || it->second + k == m)
                found = int64_t(it->second);
        }
        if (found < 0) {
            if (!runs.empty() && runs.back().streamFrame < 0 &&
                runs.back().deviceFrame + runs.back().frames == i)
                runs.back().frames++;
            else
                runs.push_back({i, -1, 1});
            ++i;
            continue;
        }
        Run run{i, found, 0};
        for (size_t p = size_t(found); i < n && p < m && same(i, p); ++i, ++p)
            run.frames++;
        runs.push_back(run);
    }
    return runs;
}

} // namespace soundtest
