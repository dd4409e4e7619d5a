// Point caches read by the vertex-cache deformer: 3ds Max .pc2 (by frame) and Maya .mc/.mcx (by channel
// and time).
#include "fbx/FbxScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "kit/fs/RegularFile.h"

namespace fbx {

namespace {

uint32_t be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}
uint64_t be64(const char* p) {
    return (uint64_t(be32(p)) << 32) | be32(p + 4);
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

} // namespace

struct FbxCache::File {
    EFileFormat format = eUnknownFileFormat;
    std::vector<char> bytes;
    // Point cache: sample k holds frame startFrame + k * sampleRate.
    uint32_t points = 0, samples = 0;
    double startFrame = 0, sampleRate = 1;
    // Maya cache: channel names, and per sample its time (6000 ticks a second) and data per channel.
    struct Data {
        size_t offset;
        uint32_t count;
        bool isDouble;
    };
    struct Sample {
        int64_t time;
        std::vector<Data> channels;
    };
    std::vector<std::string> names;
    std::vector<Sample> timeline;

    bool openPc2() {
        if (bytes.size() < 32 || std::memcmp(bytes.data(), "POINTCACHE2", 12) != 0)
            return false;
        int32_t n, s;
        float start, rate;
        std::memcpy(&n, bytes.data() + 16, 4);
        std::memcpy(&start, bytes.data() + 20, 4);
        std::memcpy(&rate, bytes.data() + 24, 4);
        std::memcpy(&s, bytes.data() + 28, 4);
        if (n < 0 || s < 0 || uint64_t(n) * uint64_t(s) * 12 > bytes.size() - 32)
            return false;
        if (std::isfinite(start) && std::fabs(start) < 1e9)
            startFrame = start;
        if (std::isfinite(rate) && rate > 0 && rate < 1e9)
            sampleRate = rate;
        points = static_cast<uint32_t>(n);
        samples = static_cast<uint32_t>(s);
        format = eMaxPointCacheV2;
        return true;
    }

    // The sample nearest to a frame of the scene; a frame before the first or after the last sample
    // holds that sample. False only when the cache holds no sample.
    bool sampleOfFrame(double frame, uint32_t& sample) const {
        if (samples == 0)
            return false;
        const double k = std::floor((frame - startFrame) / sampleRate + 0.5);
        sample = k <= 0 ? 0u : k >= samples - 1 ? samples - 1 : static_cast<uint32_t>(k);
        return true;
    }

    // Walks the IFF chunks of a Maya cache. FOR4: tag and 32-bit size, 4-byte alignment. FOR8: tag,
    // 4 bytes of padding and a 64-bit size, 8-byte alignment. Sizes are big-endian.
    bool openMaya() {
        if (bytes.size() < 12)
            return false;
        bool wide = std::memcmp(bytes.data(), "FOR8", 4) == 0;
        if (!wide && std::memcmp(bytes.data(), "FOR4", 4) != 0)
            return false;
        const size_t head = wide ? 16 : 8, align = wide ? 8 : 4;
        auto size = [&](size_t at) {
            return wide ? be64(bytes.data() + at + 8) : be32(bytes.data() + at + 4);
        };
        size_t pos = 0;
        Sample current{0, {}};
        std::string channel;
        int64_t stime = 0;
        while (pos + head <= bytes.size()) {
            const char* tag = bytes.data() + pos;
            uint64_t n = size(pos);
            bool group = std::memcmp(tag, "FOR4", 4) == 0 || std::memcmp(tag, "FOR8", 4) == 0;
            size_t body = pos + head;
            if (group) { // the group's type follows; its chunks are walked in line
                if (body + 4 > bytes.size())
                    return false;
                if (std::memcmp(bytes.data() + body, "MYCH", 4) == 0) {
                    if (!current.channels.empty())
                        timeline.push_back(current);
                    current = Sample{stime, {}};
                }
                pos = body + 4;
                continue;
            }
            if (n > bytes.size() - body)
                return false;
            if (std::memcmp(tag, "TIME", 4) == 0 && n >= 4)
                current.time = static_cast<int32_t>(be32(bytes.data() + body));
            else if (std::memcmp(tag, "STIM", 4) == 0 && n >= 4)
                stime = static_cast<int32_t>(be32(bytes.data() + body));
            else if (std::memcmp(tag, "CHNM", 4) == 0)
                channel.assign(bytes.data() + body, strnlen(bytes.data() + body, n));
            else if (std::memcmp(tag, "FVCA", 4) == 0 || std::memcmp(tag, "DVCA", 4) == 0) {
                bool isDouble = tag[0] == 'D';
                size_t idx = 0;
                while (idx < names.size() && names[idx] != channel)
                    ++idx;
                if (idx == names.size())
                    names.push_back(channel);
                if (current.channels.size() <= idx)
                    current.channels.resize(idx + 1, Data{0, 0, false});
                current.channels[idx] = Data{body, static_cast<uint32_t>(n / (isDouble ? 8 : 4)), isDouble};
            }
            pos = body + static_cast<size_t>((n + align - 1) / align * align);
        }
        if (!current.channels.empty())
            timeline.push_back(current);
        if (timeline.empty())
            return false;
        format = eMayaCache;
        return true;
    }
};

FbxCache::FbxCache(FbxManager* m, const char* n) : FbxObject(m, n) {
    static const FbxClassProperties<FbxCache> properties = {
        FbxClassPropertyOf<&FbxCache::CacheFile>("CacheFileName", "KString", FbxString(), "Url"),
        FbxClassPropertyOf<&FbxCache::CacheFileAbsolutePath>("CacheAbsoluteFileName", "KString", FbxString(),
                                                             "Url"),
        FbxClassPropertyOf<&FbxCache::CacheFileType>("CacheFileType", "enum", 0),
    };
    addClassProperties(*this, properties);
}

FbxCache::~FbxCache() = default;

void FbxCache::SetCacheFileName(const char* relative, const char* absolute) {
    CacheFile.Set(FbxString(relative));
    CacheFileAbsolutePath.Set(FbxString(absolute));
    CloseFile();
}

void FbxCache::GetCacheFileName(FbxString& relative, FbxString& absolute) const {
    relative = CacheFile.Get();
    absolute = CacheFileAbsolutePath.Get();
}

// Paths written on Windows use backslashes. The relative name is tried against the folder of the
// FBX file first, then the absolute name, then the bare file name beside the FBX file.
std::string FbxCache::resolvePath() const {
    auto slashes = [](std::string p) {
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    };
    const std::string abs = slashes(CacheFileAbsolutePath.Get().str()), rel = slashes(CacheFile.Get().str());
    const std::string source = GetScene() ? GetScene()->sourceFile() : std::string();
    const size_t slash = source.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    std::vector<std::string> candidates;
    if (!rel.empty())
        candidates.push_back(rel[0] == '/' ? rel : folder + rel);
    if (!abs.empty())
        candidates.push_back(abs);
    for (const std::string& name : {rel, abs})
        if (!name.empty())
            candidates.push_back(folder + name.substr(name.find_last_of('/') + 1));
    for (const std::string& c : candidates) {
        if (endsWith(c, ".xml")) { // a Maya description: its data sits beside it
            std::string stem = c.substr(0, c.size() - 4);
            for (const char* ext : {".mcx", ".mc"})
                if (::access((stem + ext).c_str(), R_OK) == 0)
                    return stem + ext;
        }
        if (::access(c.c_str(), R_OK) == 0)
            return c;
    }
    return std::string();
}

bool FbxCache::OpenFileForRead(FbxStatus* status) {
    if (mFile)
        return true;
    std::string path = resolvePath();
    auto file = std::make_unique<File>();
    kit::fs::ReadFailure failure;
    bool ok = !path.empty() && kit::fs::readRegularFile(path, file->bytes, failure) &&
              (file->openPc2() || file->openMaya());
    if (!ok) {
        const std::string why = failure.reason.empty() ? "" : " " + path + ": " + failure.reason;
        if (status)
            status->SetCode(FbxStatus::eFailure,
                            ("Cannot read cache file " + CacheFile.Get().str() + why).c_str());
        return false;
    }
    mFile = std::move(file);
    return true;
}

bool FbxCache::CloseFile() {
    mFile.reset();
    return true;
}

int FbxCache::GetChannelCount() {
    if (!OpenFileForRead())
        return 0;
    return mFile->format == eMayaCache ? static_cast<int>(mFile->names.size()) : 1;
}

bool FbxCache::GetChannelName(int channel, FbxString& name) {
    if (!OpenFileForRead() || mFile->format != eMayaCache || channel < 0 ||
        channel >= static_cast<int>(mFile->names.size()))
        return false;
    name = FbxString(mFile->names[static_cast<size_t>(channel)]);
    return true;
}

bool FbxCache::GetChannelIndex(const char* name, int& index) {
    if (!OpenFileForRead() || mFile->format != eMayaCache)
        return false;
    for (size_t i = 0; i < mFile->names.size(); ++i)
        if (mFile->names[i] == (name ? name : "")) {
            index = static_cast<int>(i);
            return true;
        }
    // Some writers (Marvelous Designer) name the deformer's channel after the mesh node while the
    // cache names it after the shape: a cache of one channel serves any name.
    if (mFile->names.size() == 1) {
        index = 0;
        return true;
    }
    return false;
}

bool FbxCache::Read(int channel, FbxTime time, double* buffer, unsigned int pointCount) {
    if (!OpenFileForRead() || mFile->format != eMayaCache || channel < 0)
        return false;
    // The last sample at or before the time (the first one before the cache starts).
    const int64_t ticks = static_cast<int64_t>(std::llround(time.GetSecondDouble() * 6000.0));
    const File::Sample* s = &mFile->timeline.front();
    for (const auto& sample : mFile->timeline)
        if (sample.time <= ticks)
            s = &sample;
    if (static_cast<size_t>(channel) >= s->channels.size())
        return false;
    const File::Data& d = s->channels[static_cast<size_t>(channel)];
    if (d.count < 3u * pointCount)
        return false;
    const char* p = mFile->bytes.data() + d.offset;
    for (unsigned i = 0; i < 3u * pointCount; ++i) {
        if (d.isDouble) {
            uint64_t bits = be64(p + 8 * i);
            std::memcpy(&buffer[i], &bits, 8);
        } else {
            uint32_t bits = be32(p + 4 * i);
            float f;
            std::memcpy(&f, &bits, 4);
            buffer[i] = f;
        }
    }
    return true;
}

bool FbxCache::Read(unsigned int frame, double* buffer, unsigned int pointCount) {
    uint32_t sample = 0;
    if (!OpenFileForRead() || mFile->format != eMaxPointCacheV2 || pointCount > mFile->points ||
        !mFile->sampleOfFrame(static_cast<double>(frame), sample))
        return false;
    const char* p = mFile->bytes.data() + 32 + size_t(sample) * mFile->points * 12;
    for (unsigned i = 0; i < 3u * pointCount; ++i) {
        float f;
        std::memcpy(&f, p + 4 * i, 4);
        buffer[i] = f;
    }
    return true;
}

} // namespace fbx
