// The vertex-cache reader against the small caches in caches/, patched and cut: whatever count or size
// a file claims beyond its bytes is refused with the file's name and the cause, and what is accepted
// reads within the file's bytes (the sanitized build of this suite checks every read).
#include "fbx/Fbx.h"
#include "tests/fbx/FbxFixtures.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace fbx;
using fbxtest::seconds;

// points.pc2: 2 points, 3 samples from frame 0, value 10 × sample + index. shape.mc (FOR4, floats) and
// shape.mcx (FOR8, doubles): channel pShape of 2 points, 1-6 at 0 s and 11-16 at 1 s. frames/: c.xml,
// one file per sample at 250 ticks a frame, and cFrame1-3.mc with x = 1, 2 and 7 for both points.
const std::string kFixtures = BL_CACHE_FIXTURES;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A new file each time: a file cut to nothing and written again is flushed to disk on closing.
void save(const std::string& path, const std::string& bytes) {
    ::unlink(path.c_str());
    std::ofstream(path, std::ios::binary) << bytes;
}

void putLe32(std::string& bytes, size_t at, uint32_t v) {
    std::memcpy(&bytes[at], &v, 4);
}

void putBe(std::string& bytes, size_t at, int width, uint64_t v) {
    for (int i = width - 1; i >= 0; --i, v >>= 8)
        bytes[at + size_t(i)] = char(v & 0xff);
}

float floatAt(const std::string& bytes, size_t at) {
    float f;
    std::memcpy(&f, bytes.data() + at, 4);
    return f;
}

// A cache as the reader gives it: refused with its error, or every value it reads at frames and times
// around its samples, for 1 to 64 points. Opened for a mesh of `meshPoints` points that reads channel
// pShape where that is given.
struct Outcome {
    bool opened = false;
    std::string error;
    std::vector<double> values;
};

Outcome readCache(const std::string& path, FbxCache::EFileFormat format,
                  const std::vector<double>& times = {-1, 0, 0.5, 1, 2}, unsigned meshPoints = 0) {
    static FbxManager* const manager = FbxManager::Create();
    FbxCache* cache = FbxCache::Create(manager, "cache");
    cache->SetCacheFileName(path.c_str(), path.c_str());
    cache->SetCacheFileFormat(format);
    Outcome out;
    FbxStatus status;
    out.opened = meshPoints ? cache->OpenFileForMesh("pShape", meshPoints, "m", &status)
                            : cache->OpenFileForRead(&status);
    out.error = out.opened ? "" : status.GetErrorString();
    std::vector<double> buffer(3 * 64);
    for (unsigned points : {1u, 2u, 3u, 64u})
        if (format == FbxCache::eMaxPointCacheV2) {
            for (unsigned frame = 0; frame < 5; ++frame)
                if (cache->Read(frame, buffer.data(), points))
                    out.values.insert(out.values.end(), buffer.begin(), buffer.begin() + 3 * points);
        } else {
            for (int channel = 0; channel < cache->GetChannelCount(); ++channel)
                for (double t : times)
                    if (cache->Read(channel, seconds(t), buffer.data(), points))
                        out.values.insert(out.values.end(), buffer.begin(), buffer.begin() + 3 * points);
        }
    cache->Destroy();
    return out;
}

// A refusal that says which file and why.
::testing::AssertionResult refusedNaming(const Outcome& o, const std::string& path,
                                         const std::string& cause) {
    if (o.opened)
        return ::testing::AssertionFailure() << "accepted";
    if (o.error.find(path + ": ") == std::string::npos || o.error.find(cause) == std::string::npos)
        return ::testing::AssertionFailure()
               << "the error names not \"" << path << ": ... " << cause << "\": " << o.error;
    return ::testing::AssertionSuccess();
}

// The chunk headers of a Maya cache walked as the reader walks them (groups in line): where each
// size field is, how wide, and the bytes between its chunk's body and the file's end.
struct SizeField {
    size_t chunk, at;
    int width;
    uint64_t value, room;
    bool group;
};

std::vector<SizeField> sizeFields(const std::string& bytes) {
    const bool wide = bytes.compare(0, 4, "FOR8") == 0;
    const size_t head = wide ? 16 : 8, align = wide ? 8 : 4;
    const int width = wide ? 8 : 4;
    std::vector<SizeField> fields;
    for (size_t pos = 0; pos + head <= bytes.size();) {
        const size_t at = pos + head - size_t(width);
        uint64_t n = 0;
        for (int i = 0; i < width; ++i)
            n = n << 8 | uint8_t(bytes[at + size_t(i)]);
        const bool group = bytes.compare(pos, 3, "FOR") == 0;
        fields.push_back({pos, at, width, n, bytes.size() - pos - head, group});
        pos += head + (group ? 4 : (n + align - 1) / align * align);
    }
    return fields;
}

std::vector<uint64_t> boundaryValues(uint64_t n, int width) {
    std::vector<uint64_t> v = {0, 1, n - 1, n + 1, (1ull << 31) - 1, (1ull << 32) - 1};
    if (width == 8)
        v.insert(v.end(), {1ull << 63, ~0ull});
    return v;
}

class CacheFile : public ::testing::Test {
  protected:
    bltest::TempFolder folder;
};

// The header of a 3ds Max point cache counts points and samples (int32 at bytes 16 and 28); the file
// must hold 32 + points × samples × 12 bytes, computed here without overflow.
TEST_F(CacheFile, PointCacheCountsBeyondTheFileAreRefusedAndTheRestReadFromTheirPlace) {
    const std::string fixture = contents(kFixtures + "/points.pc2"), path = folder.file("points.pc2");
    ASSERT_EQ(fixture.size(), 104u);
    struct Case {
        uint32_t points, samples;
        size_t size;
    };
    std::vector<Case> cases = {
        // Multiplied in 64 bits, 715,862,424 × 2,147,380,029 × 12 wraps to 11,936.
        {715862424u, 2147380029u, 32 + 11936},
        {0xffffffffu, 0, 104}, // -1 points, no samples
        {0, 0x80000000u, 104},
    };
    for (size_t field : {16, 28})
        for (uint64_t v : boundaryValues(field == 16 ? 2 : 3, 4))
            cases.push_back({field == 16 ? uint32_t(v) : 2u, field == 28 ? uint32_t(v) : 3u, 104});
    for (const Case& c : cases) {
        std::string bytes = fixture;
        bytes.resize(c.size);
        putLe32(bytes, 16, c.points);
        putLe32(bytes, 28, c.samples);
        save(path, bytes);
        const Outcome o = readCache(path, FbxCache::eMaxPointCacheV2);
        const int32_t points = int32_t(c.points), samples = int32_t(c.samples);
        const long double claim = 32.0L + 12.0L * points * samples;
        SCOPED_TRACE(std::to_string(points) + " points, " + std::to_string(samples) + " samples");
        if (points < 0 || samples < 0 || claim > (long double)c.size) {
            EXPECT_TRUE(refusedNaming(o, path,
                                      "its header claims " + std::to_string(points) + " points in " +
                                          std::to_string(samples) + " samples, more than its " +
                                          std::to_string(c.size) + " bytes hold"));
            continue;
        }
        // A cache that holds no sample can never apply: refused as it opens, as a Maya cache is.
        if (points == 0 || samples == 0) {
            EXPECT_TRUE(refusedNaming(o, path,
                                      "it holds no sample (" + std::to_string(points) + " points in " +
                                          std::to_string(samples) + " samples)"));
            continue;
        }
        ASSERT_TRUE(o.opened) << o.error;
        // Frames 0-4 for 1, 2, 3 and 64 points: those the cache holds, from the sample of each frame.
        size_t k = 0;
        for (int n : {1, 2, 3, 64})
            for (int frame = 0; frame < 5 && n <= points && samples > 0; ++frame) {
                const size_t sample = size_t(std::min(frame, samples - 1));
                for (int i = 0; i < 3 * n; ++i, ++k) {
                    ASSERT_LT(k, o.values.size());
                    ASSERT_EQ(o.values[k],
                              floatAt(bytes, 32 + (sample * size_t(points) + size_t(i / 3)) * 12 +
                                                 size_t(i % 3) * 4));
                }
            }
        EXPECT_EQ(k, o.values.size());
    }
}

TEST_F(CacheFile, APointCacheCutShortIsRefused) {
    const std::string fixture = contents(kFixtures + "/points.pc2"), path = folder.file("cut.pc2");
    for (size_t size = 0; size < fixture.size(); ++size) {
        save(path, fixture.substr(0, size));
        SCOPED_TRACE("cut at " + std::to_string(size));
        EXPECT_TRUE(refusedNaming(readCache(path, FbxCache::eMaxPointCacheV2), path,
                                  size < 12   ? "neither a Maya cache"
                                  : size < 32 ? "shorter than a point cache's 32-byte header"
                                              : "more than its " + std::to_string(size) + " bytes hold"));
    }
}

// Every size field of the FOR4 and FOR8 fixtures set to each boundary value: a chunk or group that
// claims more than the file holds, or a group too small for its type, refuses the file.
TEST_F(CacheFile, MayaChunkSizesBeyondTheFileAreRefused) {
    for (const char* name : {"shape.mc", "shape.mcx"}) {
        const std::string fixture = contents(kFixtures + "/" + name), path = folder.file(name);
        ASSERT_FALSE(fixture.empty()) << name;
        save(path, fixture);
        const Outcome good = readCache(path, FbxCache::eMayaCache);
        ASSERT_TRUE(good.opened) << good.error;
        ASSERT_EQ(good.values.size(), 5u * (3 + 6)) << "five times, 1 and 2 of the fixture's 2 points";
        EXPECT_EQ(good.values[0], 1.0);
        const std::vector<SizeField> fields = sizeFields(fixture);
        ASSERT_EQ(fields.size(), 4u + 2 * 5) << name << ": the header group of 3 chunks, 2 samples of 4";
        for (const SizeField& f : fields)
            for (uint64_t v : boundaryValues(f.value, f.width)) {
                std::string bytes = fixture;
                putBe(bytes, f.at, f.width, v);
                save(path, bytes);
                const Outcome o = readCache(path, FbxCache::eMayaCache);
                SCOPED_TRACE(std::string(name) + ": the chunk at byte " + std::to_string(f.chunk) +
                             " claims " + std::to_string(v));
                if (v > f.room)
                    EXPECT_TRUE(refusedNaming(o, path, "claims " + std::to_string(v) + " bytes"));
                else if (f.group && v < 4)
                    EXPECT_TRUE(refusedNaming(o, path, "too few for its group's type"));
                else
                    EXPECT_TRUE(o.opened || refusedNaming(o, path, ""));
            }
    }
}

// Cut inside a group, a Maya cache is refused; cut between its top-level groups, it holds the samples
// before the cut.
TEST_F(CacheFile, AMayaCacheCutInsideAGroupIsRefused) {
    for (const char* name : {"shape.mc", "shape.mcx"}) {
        const std::string fixture = contents(kFixtures + "/" + name), path = folder.file(name);
        std::vector<size_t> groupEnds;
        for (const SizeField& f : sizeFields(fixture))
            if (f.group && (groupEnds.empty() || f.chunk >= groupEnds.back()))
                groupEnds.push_back(f.at + size_t(f.width) + size_t(f.value));
        ASSERT_EQ(groupEnds.size(), 3u) << name << ": the header and two samples";
        ASSERT_EQ(groupEnds.back(), fixture.size());
        const size_t firstHeader = fixture.compare(0, 4, "FOR8") == 0 ? 20 : 12;
        for (size_t size = 0; size < fixture.size(); ++size) {
            save(path, fixture.substr(0, size));
            const Outcome o = readCache(path, FbxCache::eMayaCache, {0});
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(size));
            if (size == groupEnds[1]) {
                ASSERT_TRUE(o.opened) << o.error;
                EXPECT_EQ(o.values, (std::vector<double>{1, 2, 3, 1, 2, 3, 4, 5, 6}));
            } else if (size > groupEnds[0]) {
                EXPECT_TRUE(refusedNaming(o, path, "past the end of the file") ||
                            refusedNaming(o, path, "it ends inside the header of a chunk"))
                    << o.error;
            } else {
                EXPECT_TRUE(refusedNaming(o, path,
                                          size < 4              ? "neither a Maya cache"
                                          : size < firstHeader  ? "shorter than the header"
                                          : size < groupEnds[0] ? "its first group claims"
                                                                : "it holds no sample"));
            }
        }
    }
}

// A cache written one file per sample (frames 1, 2 and 3 at x = 1, 2 and 7): a sample file that is
// refused leaves no sample behind, so frame 2 lies between frames 1 and 3.
TEST_F(CacheFile, ARefusedSampleFileLeavesNothingBehind) {
    for (const char* name : {"c.xml", "cFrame1.mc", "cFrame2.mc", "cFrame3.mc"})
        save(folder.file(name), contents(kFixtures + "/frames/" + name));
    const std::string xml = folder.file("c.xml");
    auto xAt = [&](double frame) {
        const Outcome o = readCache(xml, FbxCache::eMayaCache, {frame * 250 / 6000});
        EXPECT_TRUE(o.opened) << o.error;
        std::vector<double> xs;
        for (size_t i = 0; i < o.values.size(); i += 3)
            xs.push_back(o.values[i]);
        return xs;
    };
    // A frame number of more digits than any writer gives is no sample file's name.
    save(folder.file("cFrame99999999999999999999.mc"), contents(kFixtures + "/frames/cFrame1.mc"));
    EXPECT_EQ(xAt(2), (std::vector<double>{2, 2, 2}));
    // One good sample group, then another cut short: inside its group, or inside a chunk after it.
    const std::string good = contents(kFixtures + "/frames/cFrame2.mc");
    for (const std::string& torn :
         {good + contents(kFixtures + "/frames/cFrame3.mc").substr(48, 64),
          good + std::string("FOR4\0\0\0\4MYCHFVCA\0\0\0\x18\0\0\0\0\0\0\0\0", 28)}) {
        save(folder.file("cFrame2.mc"), torn);
        EXPECT_EQ(xAt(2), (std::vector<double>{4, 4, 4}));
        EXPECT_EQ(xAt(2.5), (std::vector<double>{5.5, 5.5, 5.5}));
    }
    // With no sample file left, the first refused one is named.
    ::unlink(folder.file("cFrame1.mc").c_str());
    ::unlink(folder.file("cFrame3.mc").c_str());
    EXPECT_TRUE(
        refusedNaming(readCache(xml, FbxCache::eMayaCache), folder.file("cFrame2.mc"), "past the end"));
}

// The description of a Maya cache: read only as a regular file of a sane size, and only as XML.
TEST_F(CacheFile, ADescriptionThatCannotBeReadIsRefusedWithTheReason) {
    const std::string xml = folder.file("c.xml"), folderXml = folder.file("d.xml");
    for (const char* name : {"cFrame1.mc", "cFrame2.mc", "cFrame3.mc"})
        save(folder.file(name), contents(kFixtures + "/frames/" + name));
    const std::string good = contents(kFixtures + "/frames/c.xml");
    struct {
        std::string text, cause;
    } cases[] = {
        {good.substr(0, good.size() - 10), "it is not well-formed XML ("},
        {"<a></b>", "it is not well-formed XML (mismatched tag on line 1)"},
        {good + std::string((1 << 20) - good.size() + 1, ' '),
         "larger than the 1 MiB a cache description may take"},
    };
    for (const auto& c : cases) {
        save(xml, c.text);
        EXPECT_TRUE(refusedNaming(readCache(xml, FbxCache::eMayaCache), xml, c.cause));
    }
    // A time per frame that is not a whole number of ticks of at most 31 bits is refused, not replaced.
    for (const char* ticks : {"2147483648000", "2147483648", "250abc", "0", "-250", "", " 250", "2.5e2"}) {
        std::string text = good;
        text.replace(text.find("\"250\""), 5, std::string("\"") + ticks + "\"");
        save(xml, text);
        SCOPED_TRACE(ticks);
        EXPECT_TRUE(refusedNaming(readCache(xml, FbxCache::eMayaCache), xml,
                                  std::string("its TimePerFrame \"") + ticks +
                                      "\" is not a whole number of ticks from 1 to 2147483647"));
    }
    std::string largest = good;
    largest.replace(largest.find("\"250\""), 5, "\"2147483647\"");
    save(xml, largest);
    const Outcome o = readCache(xml, FbxCache::eMayaCache, {500.0 / 6000});
    ASSERT_TRUE(o.opened) << o.error;
    EXPECT_EQ(o.values[0], 2.0);

    ASSERT_EQ(::mkdir(folderXml.c_str(), 0700), 0);
    EXPECT_TRUE(refusedNaming(readCache(folderXml, FbxCache::eMayaCache), folderXml,
                              "it is a folder, not a regular file"));
    const std::string fifo = folder.file("f.xml");
    ASSERT_TRUE(bltest::makeFifo(fifo));
    const Outcome fromFifo =
        bltest::readWithoutWaitingOn(fifo, [&] { return readCache(fifo, FbxCache::eMayaCache); });
    EXPECT_TRUE(refusedNaming(fromFifo, fifo, "it is a FIFO, not a regular file"));
}

// A value no mesh can take (NaN, ±inf, or a double beyond a float's range) refuses the cache (a Maya
// cache: the channel, for the mesh that reads it), naming the file, the sample and the point, and
// nothing is read from it: in a point cache, a Maya cache of floats or doubles, and a cache of one file
// per sample, where the file is not merely left out.
TEST_F(CacheFile, ValuesAMeshCannotTakeRefuseTheCache) {
    auto refusedForItsMesh = [](const Outcome& o, const std::string& path, const std::string& cause) {
        ::testing::AssertionResult named = refusedNaming(o, path, cause);
        if (named && !o.values.empty())
            return ::testing::AssertionFailure() << o.values.size() << " values read";
        return named;
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        const char* name;
        double value;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"points.pc2", nan, "sample 1 holds NaN for point 1"},
        {"points.pc2", inf, "sample 1 holds +inf for point 1"},
        {"points.pc2", -inf, "sample 1 holds -inf for point 1"},
        {"shape.mc", nan, "channel pShape at 6000 ticks holds NaN for point 1"},
        {"shape.mc", -inf, "channel pShape at 6000 ticks holds -inf for point 1"},
        {"shape.mcx", nan, "channel pShape at 6000 ticks holds NaN for point 1"},
        {"shape.mcx", inf, "channel pShape at 6000 ticks holds +inf for point 1"},
        {"shape.mcx", 1e300, "channel pShape at 6000 ticks holds 1e+300, beyond a float's range for point 1"},
        {"shape.mcx", -1e39, "channel pShape at 6000 ticks holds -1e+39, beyond a float's range for point 1"},
    };
    for (const Case& c : cases) {
        const std::string fixture = contents(kFixtures + "/" + c.name), path = folder.file(c.name);
        const bool pc2 = fixture.compare(0, 4, "POIN") == 0, wide = fixture.compare(0, 4, "FOR8") == 0;
        std::string bytes = fixture;
        // The 5th value (point 1, y) of the second sample.
        if (pc2) {
            const float f = float(c.value);
            std::memcpy(&bytes[32 + 2 * 12 + 4 * 4], &f, 4);
        } else {
            const size_t data = bytes.rfind(wide ? "DVCA" : "FVCA") + (wide ? 16 : 8);
            uint64_t bits;
            if (wide)
                std::memcpy(&bits, &c.value, 8);
            else {
                const float f = float(c.value);
                uint32_t b32;
                std::memcpy(&b32, &f, 4);
                bits = b32;
            }
            putBe(bytes, data + 4 * size_t(wide ? 8 : 4), wide ? 8 : 4, bits);
        }
        save(path, bytes);
        SCOPED_TRACE(c.cause);
        const FbxCache::EFileFormat format = pc2 ? FbxCache::eMaxPointCacheV2 : FbxCache::eMayaCache;
        EXPECT_TRUE(refusedForItsMesh(readCache(path, format, {-1, 0, 0.5, 1, 2}, 2), path, c.cause));
    }
    // Every value NaN.
    std::string allNan = contents(kFixtures + "/points.pc2");
    for (size_t at = 32; at < allNan.size(); at += 4)
        putLe32(allNan, at, 0x7fc00000u);
    save(folder.file("nan.pc2"), allNan);
    EXPECT_TRUE(refusedForItsMesh(readCache(folder.file("nan.pc2"), FbxCache::eMaxPointCacheV2),
                                  folder.file("nan.pc2"), "sample 0 holds NaN for point 0"));

    for (const char* name : {"c.xml", "cFrame1.mc", "cFrame3.mc"})
        save(folder.file(name), contents(kFixtures + "/frames/" + name));
    std::string frame2 = contents(kFixtures + "/frames/cFrame2.mc");
    putBe(frame2, frame2.rfind("FVCA") + 8 + 12, 4, 0x7f800000u);
    save(folder.file("cFrame2.mc"), frame2);
    EXPECT_TRUE(refusedForItsMesh(readCache(folder.file("c.xml"), FbxCache::eMayaCache, {2.0 / 24}, 2),
                                  folder.file("cFrame2.mc"),
                                  "channel pShape at 500 ticks holds +inf for point 1"));
}

// The start frame and the frames per sample of a point cache: what cannot be a time is refused, not
// read as frame 0 and one frame a sample.
TEST_F(CacheFile, PointCacheTimesThatCannotBeOneAreRefused) {
    const std::string fixture = contents(kFixtures + "/points.pc2"), path = folder.file("points.pc2");
    const float nan = std::nanf(""), inf = HUGE_VALF;
    struct Case {
        float start, rate;
        std::string cause;
    };
    const Case cases[] = {
        {0, 0, "its sample rate 0 is not a number of frames above 0"},
        {0, -1, "its sample rate -1 is not a number of frames above 0"},
        {0, nan, "its sample rate NaN is not a number of frames above 0"},
        {0, inf, "its sample rate +inf is not a number of frames above 0"},
        {0, 4294967296.0f, "its sample rate 4.29497e+09 is not a number of frames above 0"},
        {nan, 1, "its start frame NaN is not a frame"},
        {-inf, 1, "its start frame -inf is not a frame"},
        {1e10f, 1, "its start frame 1e+10 is not a frame"},
        {-4294967296.0f, 1, "its start frame -4.29497e+09 is not a frame"},
    };
    for (const Case& c : cases) {
        std::string bytes = fixture;
        std::memcpy(&bytes[20], &c.start, 4);
        std::memcpy(&bytes[24], &c.rate, 4);
        save(path, bytes);
        SCOPED_TRACE(c.cause);
        EXPECT_TRUE(refusedNaming(readCache(path, FbxCache::eMaxPointCacheV2), path, c.cause));
    }
    // A start before frame 0 and half a frame a sample: frames 0 to 4 hold samples 2, 2 (the last),
    // and so on; point 0's x is 10 × sample.
    std::string bytes = fixture;
    const float start = -1, rate = 0.5f;
    std::memcpy(&bytes[20], &start, 4);
    std::memcpy(&bytes[24], &rate, 4);
    save(path, bytes);
    const Outcome o = readCache(path, FbxCache::eMaxPointCacheV2);
    ASSERT_TRUE(o.opened) << o.error;
    ASSERT_GE(o.values.size(), 5u * 3);
    for (size_t frame = 0; frame < 5; ++frame)
        EXPECT_EQ(o.values[3 * frame], 20.0) << "frame " << frame;
}

// A cache read for a mesh of more points than a sample holds, through a channel it does not hold, or
// in the other cache format than the scene names, can never apply: it is refused for that mesh, naming
// the file, the mesh and the cause, and reads nothing.
TEST_F(CacheFile, ACacheThatCannotApplyToItsMeshIsRefusedForIt) {
    FbxManager* manager = FbxManager::Create();
    struct Case {
        const char* name;
        FbxCache::EFileFormat format;
        unsigned points;
        std::string cause; // empty: it applies
    };
    const Case cases[] = {
        {"points.pc2", FbxCache::eMaxPointCacheV2, 2, ""},
        {"points.pc2", FbxCache::eUnknownFileFormat, 1, ""},
        {"points.pc2", FbxCache::eMaxPointCacheV2, 3, "it holds 2 points, fewer than the 3 of mesh \"m\""},
        {"shape.mc", FbxCache::eMayaCache, 2, ""},
        {"shape.mcx", FbxCache::eMayaCache, 3,
         "channel pShape holds 2 points at 0 ticks, fewer than the 3 of mesh \"m\""},
        {"points.pc2", FbxCache::eMayaCache, 2,
         "it is a 3ds Max point cache where the scene names a Maya cache for mesh \"m\""},
        {"shape.mc", FbxCache::eMaxPointCacheV2, 2,
         "it is a Maya cache where the scene names a 3ds Max point cache for mesh \"m\""},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        save(path, contents(kFixtures + "/" + c.name));
        FbxCache* cache = FbxCache::Create(manager, "cache");
        cache->SetCacheFileName(path.c_str(), path.c_str());
        cache->SetCacheFileFormat(c.format);
        FbxStatus status;
        SCOPED_TRACE(std::string(c.name) + " for " + std::to_string(c.points) + " points");
        const bool fits = cache->OpenFileForMesh("pShape", c.points, "m", &status);
        double buffer[9];
        const bool read = c.format == FbxCache::eMayaCache ? cache->Read(0, seconds(0), buffer, 2)
                                                           : cache->Read(0u, buffer, std::min(c.points, 2u));
        if (c.cause.empty()) {
            EXPECT_TRUE(fits) << status.GetErrorString();
            EXPECT_TRUE(read);
        } else {
            EXPECT_FALSE(fits);
            EXPECT_EQ(std::string(status.GetErrorString()),
                      "Cannot read cache file " + path + ": " + path + ": " + c.cause);
            EXPECT_FALSE(read) << "a cache refused for its mesh reads nothing";
        }
        cache->Destroy();
    }
    manager->Destroy();
}

// A refused cache is not read again on every frame: only once its name is set again or it is closed.
TEST_F(CacheFile, ARefusedCacheIsReadAgainOnlyAfterItIsClosed) {
    const std::string path = folder.file("points.pc2"), good = contents(kFixtures + "/points.pc2");
    save(path, good.substr(0, 40));
    FbxManager* manager = FbxManager::Create();
    FbxCache* cache = FbxCache::Create(manager, "cache");
    cache->SetCacheFileName(path.c_str(), path.c_str());
    cache->SetCacheFileFormat(FbxCache::eMaxPointCacheV2);
    double points[6];
    EXPECT_FALSE(cache->Read(0u, points, 2));
    save(path, good);
    EXPECT_FALSE(cache->Read(0u, points, 2));
    FbxStatus status;
    EXPECT_FALSE(cache->OpenFileForRead(&status));
    EXPECT_NE(std::string(status.GetErrorString()).find("more than its 40 bytes hold"), std::string::npos)
        << status.GetErrorString();
    cache->CloseFile();
    EXPECT_TRUE(cache->Read(0u, points, 2));
    EXPECT_EQ(points[5], 5.0);
    manager->Destroy();
}

// The bytes this process has read from files so far (the kernel's count).
bool bytesRead(uint64_t& read) {
    std::ifstream io("/proc/self/io");
    std::string key;
    while (io >> key >> read)
        if (key == "rchar:")
            return true;
    return false;
}

// A 3 GB file (sparse: it takes no disk) is judged by its first bytes: nothing near its size is read.
TEST_F(CacheFile, AHugeFileIsJudgedByItsHeaderBeforeItIsRead) {
    uint64_t before = 0, after = 0;
    if (!bytesRead(before))
        GTEST_SKIP() << "this system does not count the bytes a process reads (/proc/self/io)";
    const std::string path = folder.file("huge.pc2");
    const off_t size = off_t(3) << 30;
    std::string pc2 = contents(kFixtures + "/points.pc2").substr(0, 32);
    putLe32(pc2, 16, 1u << 30);
    putLe32(pc2, 28, 1u << 30);
    struct {
        std::string head, cause;
    } cases[] = {
        {"", "neither a Maya cache"},
        {pc2,
         "its header claims 1073741824 points in 1073741824 samples, more than its 3221225472 bytes hold"},
        {std::string("FOR4\xff\xff\xff\xf0", 8), "its first group claims 4294967280 bytes"},
        {std::string("FOR8\0\0\0\0\0\0\0\1\0\0\0\0", 16), "its first group claims 4294967296 bytes"},
    };
    for (const auto& c : cases) {
        save(path, c.head);
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        EXPECT_TRUE(refusedNaming(readCache(path, FbxCache::eMaxPointCacheV2), path, c.cause));
    }
    ASSERT_TRUE(bytesRead(after));
    EXPECT_LT(after - before, uint64_t(1) << 20);
}

} // namespace
