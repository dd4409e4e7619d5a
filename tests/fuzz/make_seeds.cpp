// Writes the seed corpus of the FBX fuzz target: the test scenes in binary 7.4 and 7.5.
#include "tests/fbx/FbxFixtures.h"

#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    std::string dir = argv[1];
    fbx::FbxManager* manager = fbx::FbxManager::Create();
    int n = 0;
    for (auto build : {fbxtest::skinnedScene, fbxtest::blendShapeScene, fbxtest::pivotScene})
        for (int version : {7400, 7500}) {
            std::vector<char> bytes = fbx::FbxWriteBinary(build(manager), version);
            std::ofstream(dir + "/seed" + std::to_string(n++) + ".fbx", std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    manager->Destroy();
    return 0;
}
