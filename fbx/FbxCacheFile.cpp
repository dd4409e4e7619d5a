// Point caches read by the vertex-cache deformer: 3ds Max .pc2 (by frame) and Maya .mc/.mcx (by channel
// and time).
#include "fbx/FbxScene.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include <expat.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/fs/RegularFile.h"

namespace fbx {

namespace {

// A Maya cache counts time in ticks, 6000 a second; a description that names no time per frame is
// at 24 frames a second.
constexpr double kMayaTicksPerSecond = 6000;
constexpr int64_t kMayaTicksPerFrameAt24Fps = 250;
// A Maya time per frame beyond the 32-bit TIME chunks of its files is not one a writer gives.
constexpr int64_t kLargestMayaTicksPerFrame = (int64_t(1) << 31) - 1;
// A point cache's start frame and frames per sample within the frames a scene can ask for
// (a 32-bit frame count).
constexpr double kFramesOfAScene = 4294967296.0;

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

// What a Maya cache's XML description says: whether the samples are one file or one file per sample,
// and the ticks a frame of the cache spans.
struct MayaDescription {
    bool filePerSample = false;
    int64_t ticksPerFrame = kMayaTicksPerFrameAt24Fps;
    // The first time per frame that is not a whole number of ticks in 1 to kLargestMayaTicksPerFrame.
    bool timePerFrameRefused = false;
    std::string badTimePerFrame;
};

// Digits only, the whole text, in 1 to kLargestMayaTicksPerFrame.
bool parseTicksPerFrame(const char* text, int64_t& ticks) {
    ticks = 0;
    for (const char* p = text; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)) ||
            (ticks = 10 * ticks + (*p - '0')) > kLargestMayaTicksPerFrame)
            return false;
    return ticks > 0;
}

// False, with the cause in `why`, when the text is not well-formed XML or names a time per frame
// that cannot be one.
bool readMayaDescription(const std::string& text, MayaDescription& d, std::string& why) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &d);
    XML_SetStartElementHandler(parser, [](void* user, const XML_Char* name, const XML_Char** attributes) {
        auto& d = *static_cast<MayaDescription*>(user);
        for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) {
            if (std::strcmp(name, "cacheType") == 0 && std::strcmp(a[0], "Type") == 0)
                d.filePerSample = std::strcmp(a[1], "OneFilePerFrame") == 0;
            else if (std::strcmp(name, "cacheTimePerFrame") == 0 && std::strcmp(a[0], "TimePerFrame") == 0 &&
                     !parseTicksPerFrame(a[1], d.ticksPerFrame) && !d.timePerFrameRefused) {
                d.timePerFrameRefused = true;
                d.badTimePerFrame = a[1];
            }
        }
    });
    bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_ERROR;
    if (!ok)
        why = std::string("it is not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(parser)) +
              " on line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
    else if (d.timePerFrameRefused) {
        why = "its TimePerFrame \"" + d.badTimePerFrame + "\" is not a whole number of ticks from 1 to " +
              std::to_string(kLargestMayaTicksPerFrame);
        ok = false;
    }
    XML_ParserFree(parser);
    return ok;
}

// A value a mesh can take: finite and within a float's range (the positions are drawn as floats).
bool drawable(double v) {
    return std::fabs(v) <= double(std::numeric_limits<float>::max());
}

std::string describeValue(double v) {
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Why a mesh cannot take the value, in words.
std::string undrawable(double v) {
    return std::isfinite(v) ? describeValue(v) + ", beyond a float's range" : describeValue(v);
}

// a × b × unit ≤ room, in arithmetic that cannot overflow (unit > 0).
bool productFits(uint64_t a, uint64_t b, uint64_t unit, uint64_t room) {
    return a == 0 || b == 0 || a <= room / unit / b;
}

// A regular file opened for reading at offsets, with its size as it was opened.
class OpenedFile {
  public:
    explicit OpenedFile(const std::string& path) : mFd(kit::fs::openRegularFile(path, mFailure)) {
        struct stat st {};
        if (mFd >= 0 && ::fstat(mFd, &st) == 0)
            mSize = uint64_t(st.st_size);
    }
    ~OpenedFile() {
        if (mFd >= 0)
            ::close(mFd);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    bool isOpen(std::string& why) const {
        why = mFailure.reason;
        return mFd >= 0;
    }
    bool missing() const { return mFailure.missing(); }
    uint64_t size() const { return mSize; }
    // Reads out[0, count) from `offset`; false, with the cause in `why`, when the file ends first.
    bool read(uint64_t offset, char* out, size_t count, std::string& why) const {
        while (count > 0) {
            const ssize_t got = ::pread(mFd, out, std::min(count, size_t(1) << 30), off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                why = got < 0 ? std::strerror(errno) : "it became shorter while it was read";
                return false;
            }
            out += got, offset += uint64_t(got), count -= size_t(got);
        }
        return true;
    }

  private:
    kit::fs::ReadFailure mFailure;
    int mFd = -1;
    uint64_t mSize = 0;
};

// The time (in ticks) of one file of a cache written one file per sample: "<stem>Frame<F>.<ext>" holds
// frame F, "<stem>Frame<F>Tick<T>.<ext>" the sample T ticks after it. False for any other name.
bool sampleFileTime(const std::string& name, const std::string& prefix, int64_t ticksPerFrame,
                    int64_t& ticks) {
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const char* p = name.c_str() + prefix.size();
    auto number = [&p](int64_t& v) {
        const bool negative = *p == '-';
        p += negative;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        v = 0;
        for (int digits = 0; std::isdigit(static_cast<unsigned char>(*p)); ++p)
            if (++digits > 9)
                return false;
            else
                v = 10 * v + (*p - '0');
        v = negative ? -v : v;
        return true;
    };
    int64_t frame = 0, tick = 0;
    if (!number(frame))
        return false;
    if (std::strncmp(p, "Tick", 4) == 0) {
        p += 4;
        if (!number(tick))
            return false;
    }
    if (std::strcmp(p, ".mc") != 0 && std::strcmp(p, ".mcx") != 0)
        return false;
    ticks = frame * ticksPerFrame + tick;
    return true;
}

} // namespace

struct FbxCache::File {
    EFileFormat format = eUnknownFileFormat;
    std::vector<char> bytes;
    // Point cache: sample k holds frame startFrame + k * sampleRate.
    uint32_t points = 0, samples = 0;
    double startFrame = 0, sampleRate = 1;
    // Maya cache: channel names, and per sample its time (in ticks, kMayaTicksPerSecond) and data per
    // channel.
    struct Data {
        size_t offset;
        size_t count;
        bool isDouble;
    };
    struct Sample {
        int64_t time;
        std::vector<Data> channels;
        size_t source; // in `sources`
    };
    std::vector<std::string> names;
    std::vector<Sample> timeline;
    // The files the samples were read from.
    std::vector<std::string> sources;
    // Why the file was refused, naming it.
    std::string error;
    // The file as it was found (a Maya cache's description).
    std::string path;
    // Per channel (a point cache's is 0), why it cannot be read, naming the file: a value no mesh can
    // take, or fewer points than the mesh that reads it. Empty where it can.
    std::vector<std::string> faults;

    bool faulty(int channel) const {
        return size_t(channel) < faults.size() && !faults[size_t(channel)].empty();
    }
    void fault(int channel, std::string why) {
        faults.resize(std::max(faults.size(), size_t(channel) + 1));
        faults[size_t(channel)] = std::move(why);
    }

    bool refuse(std::string why) {
        error = std::move(why);
        return false;
    }

    // Reads the cache file at `path` (a point cache only where `pointCacheToo`; a Maya cache's samples
    // without a time of their own are at `time`). Its signature and the sizes of its header are
    // checked against the file's size before the rest is read. A refused file leaves nothing behind.
    bool read(const std::string& path, bool pointCacheToo, int64_t time, bool* missing = nullptr) {
        OpenedFile file(path);
        std::string why;
        char head[16] = {};
        const size_t begin = bytes.size(), namesBefore = names.size(), samplesBefore = timeline.size();
        sources.push_back(path);
        bool ok =
            file.isOpen(why) && file.read(0, head, size_t(std::min<uint64_t>(file.size(), sizeof head)), why);
        if (ok && pointCacheToo && file.size() >= 12 && std::memcmp(head, "POINTCACHE2", 12) == 0)
            ok = readPc2(file, why);
        else if (ok)
            ok = readMaya(file, head, time, why);
        if (missing)
            *missing = file.missing();
        if (ok)
            return true;
        bytes.resize(begin);
        names.resize(namesBefore);
        timeline.resize(samplesBefore);
        sources.pop_back();
        return refuse(path + ": " + why);
    }

    // A 3ds Max point cache: a 32-byte header, then `samples` samples of `points` points of three
    // little-endian floats.
    bool readPc2(const OpenedFile& file, std::string& why) {
        char head[32];
        if (file.size() < sizeof head)
            return (why = "it is shorter than a point cache's 32-byte header"), false;
        if (!file.read(0, head, sizeof head, why))
            return false;
        int32_t n, s;
        float start, rate;
        std::memcpy(&n, head + 16, 4);
        std::memcpy(&start, head + 20, 4);
        std::memcpy(&rate, head + 24, 4);
        std::memcpy(&s, head + 28, 4);
        if (n < 0 || s < 0 || !productFits(uint64_t(n), uint64_t(s), 12, file.size() - sizeof head)) {
            why = "its header claims " + std::to_string(n) + " points in " + std::to_string(s) +
                  " samples, more than its " + std::to_string(file.size()) + " bytes hold";
            return false;
        }
        if (n == 0 || s == 0)
            return (why = "it holds no sample (" + std::to_string(n) + " points in " + std::to_string(s) +
                          " samples)"),
                   false;
        if (!(std::fabs(start) < kFramesOfAScene))
            return (why = "its start frame " + describeValue(start) + " is not a frame"), false;
        if (!(rate > 0 && rate < kFramesOfAScene))
            return (why = "its sample rate " + describeValue(rate) + " is not a number of frames above 0"),
                   false;
        const size_t begin = bytes.size();
        if (!append(file, sizeof head + size_t(n) * size_t(s) * 12, why))
            return false;
        for (size_t i = 0; i < 3 * size_t(n) * size_t(s); ++i) {
            float v;
            std::memcpy(&v, bytes.data() + begin + sizeof head + 4 * i, 4);
            if (!std::isfinite(v))
                return (why = "sample " + std::to_string(i / 3 / size_t(n)) + " holds " + undrawable(v) +
                              " for point " + std::to_string(i / 3 % size_t(n))),
                       false;
        }
        startFrame = start;
        sampleRate = rate;
        points = static_cast<uint32_t>(n);
        samples = static_cast<uint32_t>(s);
        format = eMaxPointCacheV2;
        return true;
    }

    // A Maya cache: the first group's size is checked against the file's before the file is read
    // whole; the walk then checks every chunk in it.
    bool readMaya(const OpenedFile& file, const char* head, int64_t time, std::string& why) {
        const bool wide = std::memcmp(head, "FOR8", 4) == 0;
        if (!wide && std::memcmp(head, "FOR4", 4) != 0)
            return (why = "it is neither a Maya cache (FOR4, FOR8) nor a 3ds Max point cache"), false;
        const size_t headSize = wide ? 16 : 8;
        const uint64_t claim = wide ? be64(head + 8) : be32(head + 4);
        if (file.size() < headSize + 4)
            return (why = "it is shorter than the header of a Maya cache's first group"), false;
        if (claim > file.size() - headSize) {
            why = "its first group claims " + std::to_string(claim) + " bytes, more than its " +
                  std::to_string(file.size()) + " bytes hold";
            return false;
        }
        const size_t begin = bytes.size();
        return append(file, size_t(file.size()), why) && openMaya(begin, time, why);
    }

    // Appends the first `count` bytes of the file to `bytes`.
    bool append(const OpenedFile& file, size_t count, std::string& why) {
        const size_t begin = bytes.size();
        try {
            bytes.resize(begin + count);
        } catch (const std::bad_alloc&) {
            return (why = "there is no memory for its " + std::to_string(count) + " bytes"), false;
        }
        return file.read(0, bytes.data() + begin, count, why);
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

    // Walks the IFF chunks of a Maya cache file held in bytes[begin, end). FOR4: tag and 32-bit size,
    // 4-byte alignment. FOR8: tag, 4 bytes of padding and a 64-bit size, 8-byte alignment. Sizes are
    // big-endian. A sample without a TIME chunk is at the file's start time (STIM), else at `time`.
    // Groups are walked in line; a group or chunk that claims more than the file holds refuses it.
    // No file settles where a one-file cache without TIME chunks puts its samples: at that start time.
    bool openMaya(size_t begin, int64_t time, std::string& why) {
        const size_t end = bytes.size();
        const bool wide = std::memcmp(bytes.data() + begin, "FOR8", 4) == 0;
        const size_t head = wide ? 16 : 8, align = wide ? 8 : 4;
        auto size = [&](size_t at) {
            return wide ? be64(bytes.data() + at + 8) : be32(bytes.data() + at + 4);
        };
        size_t pos = begin;
        Sample current{time, {}, sources.size() - 1};
        std::string channel;
        int64_t stime = time;
        const size_t before = timeline.size();
        while (pos + head <= end) {
            const char* tag = bytes.data() + pos;
            const uint64_t n = size(pos);
            const bool group = std::memcmp(tag, "FOR4", 4) == 0 || std::memcmp(tag, "FOR8", 4) == 0;
            const size_t body = pos + head;
            if (n > end - body || (group && n < 4)) {
                why = "the chunk at byte " + std::to_string(pos - begin) + " claims " + std::to_string(n) +
                      " bytes, " + (n < 4 ? "too few for its group's type" : "past the end of the file");
                return false;
            }
            if (group) { // the group's type follows; its chunks are walked in line
                if (std::memcmp(bytes.data() + body, "MYCH", 4) == 0) {
                    if (!current.channels.empty())
                        timeline.push_back(current);
                    current = Sample{stime, {}, sources.size() - 1};
                }
                pos = body + 4;
                continue;
            }
            if (std::memcmp(tag, "TIME", 4) == 0 && n >= 4)
                current.time = static_cast<int32_t>(be32(bytes.data() + body));
            else if (std::memcmp(tag, "STIM", 4) == 0 && n >= 4)
                stime = static_cast<int32_t>(be32(bytes.data() + body));
            else if (std::memcmp(tag, "CHNM", 4) == 0)
                channel.assign(bytes.data() + body, strnlen(bytes.data() + body, size_t(n)));
            else if (std::memcmp(tag, "FVCA", 4) == 0 || std::memcmp(tag, "DVCA", 4) == 0) {
                bool isDouble = tag[0] == 'D';
                size_t idx = 0;
                while (idx < names.size() && names[idx] != channel)
                    ++idx;
                if (idx == names.size())
                    names.push_back(channel);
                if (current.channels.size() <= idx)
                    current.channels.resize(idx + 1, Data{0, 0, false});
                current.channels[idx] = Data{body, size_t(n) / (isDouble ? 8 : 4), isDouble};
            }
            pos = body + size_t((n + align - 1) / align * align);
        }
        if (pos < end) {
            why = "it ends inside the header of a chunk at byte " + std::to_string(pos - begin);
            return false;
        }
        if (!current.channels.empty())
            timeline.push_back(current);
        if (timeline.size() == before)
            return (why = "it holds no sample"), false;
        format = eMayaCache;
        return true;
    }

    // Faults each Maya channel that holds a value no mesh can take, at its first such sample in time.
    void findUndrawableValues() {
        for (const Sample& sample : timeline)
            for (size_t c = 0; c < sample.channels.size(); ++c)
                for (size_t i = 0; i < sample.channels[c].count && !faulty(int(c)); ++i)
                    if (const double v = valueAt(sample.channels[c], i); !drawable(v))
                        fault(int(c), sources[sample.source] + ": channel " + names[c] + " at " +
                                          std::to_string(sample.time) + " ticks holds " + undrawable(v) +
                                          " for point " + std::to_string(i / 3));
    }

    bool openMayaDescribed(const std::string& description);

    // A cache written one file per sample: every file beside the description named after it. A file
    // that is refused is left out (the first such names the cause when no sample is left).
    bool openMayaSamples(const std::string& description, int64_t ticksPerFrame) {
        namespace fs = std::filesystem;
        const fs::path xml(description);
        const std::string prefix = xml.stem().string() + "Frame";
        std::vector<std::pair<int64_t, std::string>> files;
        std::error_code failure;
        for (fs::directory_iterator
                 it(xml.parent_path().empty() ? fs::path(".") : xml.parent_path(), failure),
             last;
             !failure && it != last; it.increment(failure)) {
            int64_t ticks = 0;
            if (sampleFileTime(it->path().filename().string(), prefix, ticksPerFrame, ticks))
                files.emplace_back(ticks, it->path().string());
        }
        std::sort(files.begin(), files.end());
        std::string firstRefusal;
        for (const auto& [ticks, path] : files)
            if (!read(path, false, ticks) && firstRefusal.empty())
                firstRefusal = error;
        if (!timeline.empty())
            return true;
        return refuse(!firstRefusal.empty() ? firstRefusal
                                            : description + ": no sample file named " + prefix +
                                                  "<frame>.mc or .mcx lies beside it");
    }

    // The samples nearest a time that hold a channel: the last at or before it and the first after it
    // (either none outside the samples).
    void around(size_t channel, double ticks, const Data*& before, double& beforeTime, const Data*& after,
                double& afterTime) const {
        auto holds = [channel](const Sample& s) {
            return channel < s.channels.size() && s.channels[channel].count;
        };
        auto next = std::upper_bound(timeline.begin(), timeline.end(), ticks,
                                     [](double t, const Sample& s) { return t < double(s.time); });
        before = after = nullptr;
        for (auto it = next; it != timeline.end() && !after; ++it)
            if (holds(*it))
                after = &it->channels[channel], afterTime = double(it->time);
        for (auto it = next; it != timeline.begin() && !before;)
            if (holds(*--it))
                before = &it->channels[channel], beforeTime = double(it->time);
    }

    double valueAt(const Data& d, size_t i) const {
        const char* p = bytes.data() + d.offset;
        if (d.isDouble) {
            const uint64_t bits = be64(p + 8 * i);
            double v;
            std::memcpy(&v, &bits, 8);
            return v;
        }
        const uint32_t bits = be32(p + 4 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    void values(const Data& d, double* out, size_t n) const {
        for (size_t i = 0; i < n; ++i)
            out[i] = valueAt(d, i);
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
    for (const std::string& c : candidates)
        if (::access(c.c_str(), R_OK) == 0)
            return c;
    return std::string();
}

// A Maya description names its data: one file beside it with its name, or one file per sample.
bool FbxCache::File::openMayaDescribed(const std::string& description) {
    // Far more than any writer puts in a description.
    constexpr size_t kLargestDescription = size_t(1) << 20;
    std::string text, why;
    kit::fs::ReadFailure failure;
    if (!kit::fs::readRegularFile(description, text, failure, kLargestDescription + 1))
        return refuse(description + ": " + failure.reason);
    if (text.size() > kLargestDescription)
        return refuse(description + ": it is larger than the 1 MiB a cache description may take");
    MayaDescription d;
    if (!readMayaDescription(text, d, why))
        return refuse(description + ": " + why);
    if (d.filePerSample)
        return openMayaSamples(description, d.ticksPerFrame);
    const std::string stem = description.substr(0, description.size() - 4);
    bool missing = false;
    for (const char* ext : {".mcx", ".mc"}) {
        if (read(stem + ext, false, 0, &missing))
            return true;
        if (!missing)
            return false;
    }
    return refuse(description + ": neither " + stem + ".mcx nor " + stem + ".mc is there");
}

bool FbxCache::OpenFileForRead(FbxStatus* status) {
    if (mFile)
        return true;
    if (mFailure.empty()) {
        const std::string path = resolvePath();
        auto file = std::make_unique<File>();
        if (path.empty())
            mFailure = "no file of that name can be read";
        else if (endsWith(path, ".xml") ? file->openMayaDescribed(path) : file->read(path, true, 0)) {
            std::stable_sort(file->timeline.begin(), file->timeline.end(),
                             [](const File::Sample& a, const File::Sample& b) { return a.time < b.time; });
            file->path = path;
            file->findUndrawableValues();
            mFile = std::move(file);
            return true;
        } else
            mFailure = file->error;
    }
    if (status)
        status->SetCode(FbxStatus::eFailure,
                        ("Cannot read cache file " + CacheFile.Get().str() + ": " + mFailure).c_str());
    return false;
}

bool FbxCache::OpenFileForMesh(const char* channelName, unsigned int pointCount, const char* meshName,
                               FbxStatus* status) {
    if (!OpenFileForRead(status))
        return false;
    const std::string name = channelName ? channelName : "", mesh = meshName ? meshName : "";
    const std::string fewer = ", fewer than the " + std::to_string(pointCount) + " of mesh \"" + mesh + "\"";
    auto refused = [&](const std::string& why) {
        if (status)
            status->SetCode(FbxStatus::eFailure,
                            ("Cannot read cache file " + CacheFile.Get().str() + ": " + why).c_str());
        return false;
    };
    // What no read of this mesh can get past, and the other meshes that read the file may.
    if ((GetCacheFileFormat() == eMayaCache) != (mFile->format == eMayaCache))
        return refused(mFile->path + ": it is a " +
                       (mFile->format == eMayaCache ? "Maya cache" : "3ds Max point cache") +
                       " where the scene names " +
                       (GetCacheFileFormat() == eMayaCache ? "a Maya cache" : "a 3ds Max point cache") +
                       " for mesh \"" + mesh + "\"");
    int channel = 0;
    if (mFile->format == eMayaCache && !GetChannelIndex(name.c_str(), channel))
        return refused(mFile->path + ": it holds no channel named \"" + name + "\" for mesh \"" + mesh +
                       "\"");
    // A channel with fewer points than the mesh is refused for every mesh: it can only apply in part.
    if (!mFile->faulty(channel) && mFile->format == eMaxPointCacheV2 && mFile->points < pointCount)
        mFile->fault(channel,
                     mFile->path + ": it holds " + std::to_string(mFile->points) + " points" + fewer);
    for (const File::Sample& sample : mFile->timeline) {
        const size_t c = size_t(channel);
        if (!mFile->faulty(channel) && c < sample.channels.size() && sample.channels[c].count &&
            sample.channels[c].count / 3 < pointCount)
            mFile->fault(channel, mFile->sources[sample.source] + ": channel " + mFile->names[c] + " holds " +
                                      std::to_string(sample.channels[c].count / 3) + " points at " +
                                      std::to_string(sample.time) + " ticks" + fewer);
    }
    return !mFile->faulty(channel) || refused(mFile->faults[size_t(channel)]);
}

bool FbxCache::CloseFile() {
    mFile.reset();
    mFailure.clear();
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

// Between two samples the points move in a straight line; before the first and after the last sample
// they hold it. Times are the cache's own ticks (kMayaTicksPerSecond).
bool FbxCache::Read(int channel, FbxTime time, double* buffer, unsigned int pointCount) {
    if (!OpenFileForRead() || mFile->format != eMayaCache || channel < 0 || mFile->faulty(channel))
        return false;
    const double ticks = time.GetSecondDouble() * kMayaTicksPerSecond;
    const size_t n = 3 * size_t(pointCount);
    const File::Data *before, *after;
    double beforeTime = 0, afterTime = 0;
    mFile->around(static_cast<size_t>(channel), ticks, before, beforeTime, after, afterTime);
    if (before && before->count < n)
        before = nullptr;
    if (after && after->count < n)
        after = nullptr;
    if (!before && !after)
        return false;
    mFile->values(before ? *before : *after, buffer, n);
    if (!before || !after)
        return true;
    std::vector<double> next(n);
    mFile->values(*after, next.data(), n);
    const double w = (ticks - beforeTime) / (afterTime - beforeTime);
    for (size_t i = 0; i < n; ++i)
        buffer[i] += (next[i] - buffer[i]) * w;
    return true;
}

bool FbxCache::Read(unsigned int frame, double* buffer, unsigned int pointCount) {
    uint32_t sample = 0;
    if (!OpenFileForRead() || mFile->format != eMaxPointCacheV2 || pointCount > mFile->points ||
        mFile->faulty(0) || !mFile->sampleOfFrame(static_cast<double>(frame), sample))
        return false;
    const char* p = mFile->bytes.data() + 32 + size_t(sample) * mFile->points * 12;
    for (size_t i = 0; i < 3 * size_t(pointCount); ++i) {
        float f;
        std::memcpy(&f, p + 4 * i, 4);
        buffer[i] = f;
    }
    return true;
}

} // namespace fbx
