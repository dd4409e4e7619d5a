/*
 * Tests bl::ModelScene and the helpers it relies on: how character time wraps into a whole-second
 * loop, and what status and log text a failed or successful load leaves. It also checks how a
 * vertex cache deformer's point cache file is either applied or refused with one warning. Scenes
 * are built in memory, written to temporary files and read back through ModelScene. The manager
 * that built a file is destroyed before the file is read. pointCache writes point cache bytes by
 * hand, so each header field and value can be bent on its own.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "kit/log/Log.h"
#include "src/character/Deformation.h"
#include "src/character/ModelScene.h"
#include "tests/character/CharacterFixtures.h"
#include "tests/support/Fifo.h"
#include "tests/support/SharedFiles.h"
#include "tests/support/TempFolder.h"

#include <fstream>

namespace {

using namespace chartest;

// FbxTime ticks in one millisecond; expected times are given in milliseconds and scaled by it.
constexpr FbxLongLong kTicksPerMs = 46186158;

struct LoopCase {
    const char* name;
    double start, stop; // seconds
    float t;
    FbxLongLong expectedMs; // -1: the time stays as it was
};

// The loop length is the stop time's whole seconds, counted from zero whatever the start: a stop
// of 2.9 s loops every 2000 ms, so t 7.25 s lands at 7250 mod 2000 = 1250 ms. A negative t wraps,
// since -1 ms read as unsigned 32 bits is 4,294,967,295, and that mod 2000 is 1295. A stop under
// one second, or a stop not after the start, leaves the time it was given.
TEST(ModelSceneTime, LoopsOverTheWholeSecondsOfTheStopTimeFromZero) {
    const LoopCase cases[] = {
        {"stop 2.9 s, t 2.5", 0, 2.9, 2.5f, 500},
        {"stop 2.9 s, t 7.25", 0, 2.9, 7.25f, 1250},
        {"negative t wraps as unsigned 32 bits", 0, 2.9, -0.001f, 1295},
        {"a later start still loops from zero", 1, 3, 0.5f, 500},
        {"inside the first loop", 0, 4, 3.999f, 3999},
        {"stop under one second", 0, 0.8, 0.5f, -1},
        {"stop not after start", 2, 2, 0.5f, -1},
        {"stop before start", 3, 1, 0.5f, -1},
    };
    // An arbitrary earlier time that the refused cases must return untouched.
    const FbxTime before(12345);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FbxTime result =
            bl::loopedCharacterTime(fbxtest::seconds(c.start), fbxtest::seconds(c.stop), before, c.t);
        if (c.expectedMs < 0)
            EXPECT_EQ(result.Get(), before.Get());
        else
            EXPECT_EQ(result.Get(), c.expectedMs * kTicksPerMs);
    }
}

TEST(ModelSceneTime, LongLoopsSnapToSinglePrecision) {
    // A 50,000 s loop: -1 ms wraps to 4,294,967,295, which is 44,967,295 ms into the loop; as a
    // float that becomes 44,967,296.
    const FbxTime result =
        bl::loopedCharacterTime(FbxTime(0), fbxtest::seconds(50000.0), FbxTime(0), -0.001f);
    EXPECT_EQ(result.Get(), 44967296LL * kTicksPerMs);
}

// A file that cannot be opened still leaves a usable, empty model. The constructor records the
// open failure in mStatus, and load then fails and appends the import error. No importer or
// animation layer exists, and setting a time changes none of the zero start, stop and current
// times.
TEST(ModelSceneTime, AFileThatIsMissingLoadsNothingAndTakesNoTake) {
    testing::internal::CaptureStdout();
    bl::ModelScene model("no-such-character.fbx");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // the reader's version goes in the load line
    EXPECT_NE(model.mStatus.find("Unable to open file no-such-character.fbx"), std::string::npos);
    EXPECT_FALSE(model.load());
    EXPECT_EQ(model.mImporter, nullptr);
    EXPECT_NE(model.mStatus.find("Unable to import file no-such-character.fbx\nError reported: "),
              std::string::npos);
    EXPECT_FALSE(model.useFirstTake());
    EXPECT_EQ(model.mAnimLayer, nullptr);
    model.setTimeSeconds(3.0f);
    EXPECT_EQ(model.mStartTime.Get(), 0);
    EXPECT_EQ(model.mStopTime.Get(), 0);
    EXPECT_EQ(model.mCurrentTime.Get(), 0);
    // The scene object exists even though the file does not, so it can still be queried.
    EXPECT_STREQ(model.mScene->GetName(), "My Scene");
}

struct LoadLineCase {
    const char* name;
    int meshes;
    std::vector<const char*> takes;
    int version;
    const char* says; // after the file's name
};

// The log line of a loaded character counts what the show will draw and animate, and says which
// FBX version the file was written in and which reader read it; nothing goes to standard output.
TEST(ModelSceneLoadLine, CountsMeshesAndAnimationsAndNamesTheVersions) {
    // Counts take singular and plural forms: 1 mesh but 0 and 2 meshes, 1 animation but 0 and 2
    // animations. Version 7400 is shown as 7.4 and 7500 as 7.5.
    const LoadLineCase cases[] = {
        {"one mesh, one take",
         1,
         {"Take 001"},
         7400,
         ": 1 mesh, 1 animation (FBX 7.4, read by Brightloom FBX 2026.1)"},
        {"no take", 2, {}, 7500, ": 2 meshes, 0 animations (FBX 7.5, read by Brightloom FBX 2026.1)"},
        {"two takes",
         3,
         {"Walk", "Run"},
         7400,
         ": 3 meshes, 2 animations (FBX 7.4, read by Brightloom FBX 2026.1)"},
        {"no mesh",
         0,
         {"Take 001"},
         7400,
         ": 0 meshes, 1 animation (FBX 7.4, read by Brightloom FBX 2026.1)"},
    };
    for (const LoadLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "s");
        for (int m = 0; m < c.meshes; ++m)
            stripMesh(scene, 2 + m);
        for (const char* take : c.takes)
            fbxtest::addStack(scene, take, 2.0);
        // The process id in the name keeps concurrent runs of this test from writing the same
        // file.
        const std::string path = ::testing::TempDir() + "load-line-" + std::to_string(::getpid()) + ".fbx";
        {
            const std::vector<char> bytes = FbxWriteBinary(scene, c.version);
            std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
        // The building manager is gone before the model reads, so only the file on disk reaches
        // ModelScene.
        manager->Destroy();
        testing::internal::CaptureStdout();
        bl::ModelScene model(path);
        ASSERT_TRUE(model.importScene());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(model.describe(), "character \"" + path + "\"" + c.says);
        std::remove(path.c_str());
    }
}

// Needs ../shared (the FBX corpus); skipped where it is absent.
TEST(ModelSceneLoadLine, ABlenderFileInPlaceOfACharacterSaysWhatItHolds) {
    const std::string path =
        std::string(BL_SHARED_DIR) + "/corpus/fbx/blender_279_edge_circle_7400_binary.fbx";
    BL_SKIP_WITHOUT_SHARED(path);
    bl::ModelScene model(path);
    ASSERT_TRUE(model.importScene());
    // A circle of edges and no animation stack: the character will stand still.
    EXPECT_EQ(model.describe(),
              "character \"" + path + "\": 1 mesh, 0 animations (FBX 7.4, read by Brightloom FBX 2026.1)");
}

// Opening a FIFO for reading blocks until a writer appears, so construction runs inside
// readWithoutWaitingOn, and the status must report the FIFO instead of a read.
TEST(ModelSceneTime, AFifoNamedLikeTheCharacterIsRefusedWithoutWaitingOnIt) {
    const std::string fifo = ::testing::TempDir() + "elve-" + std::to_string(::getpid()) + ".fbx";
    ASSERT_TRUE(bltest::makeFifo(fifo));
    testing::internal::CaptureStdout();
    auto model = bltest::readWithoutWaitingOn(fifo, [&] { return std::make_unique<bl::ModelScene>(fifo); });
    // Output is captured only to be discarded; the check is on mStatus.
    testing::internal::GetCapturedStdout();
    EXPECT_NE(model->mStatus.find("Unable to open file " + fifo + "\nError reported: Cannot read file " +
                                  fifo + ": it is a FIFO, not a regular file"),
              std::string::npos)
        << model->mStatus;
    EXPECT_FALSE(model->load());
    std::remove(fifo.c_str());
}

// A point cache of `points` points in `samples` samples from frame 0, `rate` frames a sample, each
// value its index; cut (or padded with zeros) to `size` bytes when given.
std::string pointCache(int32_t points, int32_t samples, float rate = 1, size_t size = 0) {
    // The 16-byte signature comes first, then points, start frame, rate and samples as four-byte
    // fields, making a 32-byte header before the values.
    std::string bytes("POINTCACHE2\0\1\0\0\0", 16);
    const float start = 0;
    for (const void* field : {static_cast<const void*>(&points), static_cast<const void*>(&start),
                              static_cast<const void*>(&rate), static_cast<const void*>(&samples)})
        bytes.append(static_cast<const char*>(field), 4);
    // When a size is given, no values are written, so resize pads the header with zero bytes or
    // cuts it.
    if (size == 0)
        for (int64_t i = 0; i < int64_t(points) * samples * 3; ++i) {
            const float v = float(i);
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
    bytes.resize(size ? size : bytes.size());
    return bytes;
}

// A character whose cache cannot apply (a header whose claim wraps when multiplied in 64 bits, values
// no mesh can take, fewer points than the mesh's 3, no sample, a time that cannot be one) loads and
// plays as modelled, and says so in one line naming the file and the cause.
TEST(ModelSceneTime, ACharacterWithACacheItCannotReadSaysWhichAndWhyAndPlays) {
    const float nan = std::nanf(""), inf = HUGE_VALF;
    auto patched = [](std::string bytes, size_t at, float v) {
        std::memcpy(&bytes[at], &v, 4);
        return bytes;
    };
    // Every value from byte 32 on becomes NaN, so the first value, sample 0 point 0, is the one
    // reported.
    std::string allNan = pointCache(3, 2);
    for (size_t at = 32; at < allNan.size(); at += 4)
        allNan = patched(allNan, at, nan);
    struct Case {
        std::string bytes, cause; // none: the cache applies
    };
    // Offsets count from the 32-byte header, and each sample is points times 12 bytes. The +inf
    // patch at 32 + 36 + 28 skips sample 0 of three points and lands on float 7 of sample 1, the y
    // of point 2.
    const Case cases[] = {
        {pointCache(3, 2), ""},
        // 715,862,424 points in 2,147,380,029 samples of 12 bytes: 11,936 bytes multiplied in 64 bits.
        {pointCache(715862424, 2147380029, 1, 32 + 11936),
         "its header claims 715862424 points in 2147380029 samples, more than its 11968 bytes hold"},
        {allNan, "sample 0 holds NaN for point 0"},
        {patched(pointCache(3, 2), 32 + 12 * 3 + 4 * 7, inf), "sample 1 holds +inf for point 2"},
        {pointCache(2, 2), "it holds 2 points, fewer than the 3 of mesh \"MeshNode\""},
        {pointCache(3, 0), "it holds no sample (3 points in 0 samples)"},
        {pointCache(3, 2, 0), "its sample rate 0 is not a number of frames above 0"},
        {pointCache(3, 2, nan), "its sample rate NaN is not a number of frames above 0"},
    };
    for (const Case& c : cases) {
        bltest::TempFolder folder;
        // The FBX records the cache under its relative name and its full path, and a refusal
        // warning quotes both.
        const std::string pc2 = folder.file("cache.pc2"), fbxFile = folder.file("cached.fbx");
        std::ofstream(pc2, std::ios::binary) << c.bytes;
        {
            FbxManager* manager = FbxManager::Create();
            FbxScene* scene = FbxScene::Create(manager, "s");
            FbxMesh* mesh = triangleMesh(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
            FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "Cache");
            FbxCache* cache = FbxCache::Create(scene, "CacheFile");
            cache->SetCacheFileName("cache.pc2", pc2.c_str());
            cache->SetCacheFileFormat(FbxCache::eMaxPointCacheV2);
            deformer->SetCache(cache);
            deformer->Active.Set(true);
            mesh->AddDeformer(deformer);
            FbxExporter* exporter = FbxExporter::Create(manager, "");
            ASSERT_TRUE(exporter->Initialize(fbxFile.c_str()) && exporter->Export(scene));
            manager->Destroy();
        }
        kit::log::ScopedCapture log;
        bl::ModelScene model(fbxFile);
        ASSERT_TRUE(model.importScene()) << model.mStatus;
        FbxMesh* mesh = nullptr;
        // Keeps the last mesh found among the scene's objects; the scene built here has just one.
        for (FbxObject* o : model.mScene->objects())
            mesh = o->Is<FbxMesh>() ? static_cast<FbxMesh*>(o) : mesh;
        ASSERT_TRUE(mesh);
        const std::string& cause = c.cause;
        std::vector<std::string> warnings;
        // Only warnings are compared: a refused cache must give exactly one, and a readable one
        // none.
        for (const kit::log::Entry& entry : log.entries())
            if (entry.meta.level == kit::log::Level::Warning)
                warnings.push_back(entry.text);
        // The three modelled control points, which are the expected result wherever the cache is
        // refused.
        const std::vector<FbxVector4> modelled(mesh->GetControlPoints(), mesh->GetControlPoints() + 3);
        if (cause.empty()) {
            EXPECT_EQ(warnings, std::vector<std::string>{});
            std::vector<FbxVector4> points = modelled;
            // Each value in the readable cache is its float index. At 1/30 s the cache gives
            // sample 1, whose point 2 starts at index 3 × 3 + 2 × 3 = 15, hence (15, 16, 17).
            bl::applyPointCache(mesh, fbxtest::seconds(1.0 / 30), points.data());
            EXPECT_EQ(points[2], FbxVector4(15, 16, 17)) << "sample 1, point 2";
            continue;
        }
        EXPECT_EQ(warnings,
                  std::vector<std::string>{"Cannot read cache file cache.pc2: " + pc2 + ": " + cause});
        // A refused cache leaves the points as modelled at every one of the three times, not just
        // at the start.
        for (double t : {0.0, 1.0 / 30, 1.0}) {
            std::vector<FbxVector4> points = modelled;
            bl::applyPointCache(mesh, fbxtest::seconds(t), points.data());
            EXPECT_EQ(points, modelled) << cause << " at " << t << " s";
        }
    }
}

} // namespace
