// libFuzzer target: any bytes through the FBX importer; a scene that imports goes through the
// conversions, evaluation and the writer, and what is written must import again.
#include "tests/fuzz/FbxFuzzPipeline.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fbxfuzz::runPipeline(data, size))
        abort();
    return 0;
}
