// Import of FBX files into a scene and export of a scene as binary FBX 7.4.
#pragma once

#include "fbx/FbxScene.h"

namespace fbx {

class FbxImporter : public FbxObject {
    FBX_CLASS_BASE(FbxImporter)
    // Opens and reads the file; false when it cannot be read (the status tells why).
    bool Initialize(const char* fileName, int readerId = -1, FbxIOSettings* settings = nullptr);
    // Reads a file held in memory (the bytes are copied).
    bool InitializeFromMemory(const void* data, size_t size, const char* name = "memory");
    // Fills the scene; false with a status text when the file is not valid FBX.
    bool Import(FbxDocument* document, bool nonBlocking = false);
    FbxStatus& GetStatus() { return mStatus; }
    const char* GetFileName() const { return mFileName.c_str(); }
    void GetFileVersion(int& major, int& minor, int& revision) const;
    bool IsFBX() const { return mVersion != 0; }

  private:
    FbxStatus mStatus;
    std::string mFileName;
    std::vector<char> mBytes;
    bool mReady = false;
    int mVersion = 0;
};

class FbxExporter : public FbxObject {
    FBX_CLASS_BASE(FbxExporter)
    bool Initialize(const char* fileName, int writerId = -1, FbxIOSettings* settings = nullptr);
    bool Export(FbxDocument* document, bool nonBlocking = false);
    FbxStatus& GetStatus() { return mStatus; }

  private:
    FbxStatus mStatus;
    std::string mFileName;
};

// The binary FBX bytes of a scene: version 7400 (32-bit record headers) or 7500 (64-bit).
std::vector<char> FbxWriteBinary(FbxScene* scene, int version = 7400);

} // namespace fbx
