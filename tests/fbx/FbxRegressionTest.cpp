// Inputs the fuzz target once crashed on: each must now import or fail with a text, and a scene that
// imports must survive the conversions and read back after writing.
#include "tests/fuzz/FbxFuzzPipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(FbxFuzzRegressions, EveryFindingImportsOrFailsCleanly) {
    const std::filesystem::path dir = std::filesystem::path(BL_FBX_REGRESSIONS);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        EXPECT_TRUE(
            fbxfuzz::runPipeline(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error))
            << entry.path().filename() << ": " << error;
        ++files;
    }
    EXPECT_GE(files, 7);
}

} // namespace
