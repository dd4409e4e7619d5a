// The FBX document as a tree of records (name, values, children), read from binary or ASCII FBX,
// and a writer of binary FBX 7.4 records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fbx {

// Thrown by the readers with a text that names what is wrong; the importer turns it into its status.
class FbxFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One value of a record. Scalars are decoded; strings and arrays point into the file's bytes.
struct FbxValue {
    // Binary type codes: Y C I F D L S R f d l i b c. ASCII adds 'a' (array text of `count` numbers)
    // and 'N' for a bare word (T, Y, F, N, W), whose letter is in `i`.
    char type = 0;
    int64_t i = 0;
    double d = 0;
    const char* data =
        nullptr;        // S, R: bytes; arrays: payload; C: the byte itself (older files keep letters in it)
    uint32_t size = 0;  // S, R: byte count; arrays: payload bytes
    uint32_t count = 0; // arrays: element count
    uint32_t encoding = 0; // binary arrays: 0 raw, 1 zlib

    bool isArray() const;
    bool isNumber() const {
        return type == 'Y' || type == 'C' || type == 'Z' || type == 'I' || type == 'F' || type == 'D' ||
               type == 'L';
    }
    int64_t asInt() const {
        if (type == 'F' || type == 'D') {
            if (!(d > -9.2e18 && d < 9.2e18))
                return 0;
            return static_cast<int64_t>(d);
        }
        if (type == 'N')
            return (i == 'T' || i == 'Y') ? 1 : 0;
        return i;
    }
    double asDouble() const {
        if (type == 'F' || type == 'D')
            return d;
        return static_cast<double>(asInt());
    }
    std::string asString() const;
    std::string_view view() const { return std::string_view(data ? data : "", size); }
};

// A run of values or records held by the document tree. A view: copying it copies no element, and
// it stays valid as long as the tree.
template <class T> class FbxList {
  public:
    FbxList() = default;
    FbxList(T* data, size_t size) : mData(data), mSize(size) {}
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    T& operator[](size_t i) const { return mData[i]; }
    T* begin() const { return mData; }
    T* end() const { return mData + mSize; }
    T& front() const { return mData[0]; }
    T& back() const { return mData[mSize - 1]; }

  private:
    T* mData = nullptr;
    size_t mSize = 0;
};

struct FbxRecord {
    std::string_view name;
    FbxList<FbxValue> values;
    FbxList<FbxRecord> children;

    const FbxRecord* find(std::string_view childName) const {
        for (const FbxRecord& c : children)
            if (c.name == childName)
                return &c;
        return nullptr;
    }
    const FbxValue* value(size_t i) const { return i < values.size() ? &values[i] : nullptr; }
};

// The memory of a document's values and records: a few large blocks, all freed with the tree.
class FbxRecordStore {
  public:
    // Room for n values or records, which the caller constructs.
    FbxValue* values(size_t n) { return static_cast<FbxValue*>(take(n * sizeof(FbxValue))); }
    FbxRecord* records(size_t n) { return static_cast<FbxRecord*>(take(n * sizeof(FbxRecord))); }
    // A copy of n values or records.
    template <class T> FbxList<T> keep(const T* from, size_t n) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        if (n == 0)
            return {};
        T* to = static_cast<T*>(take(n * sizeof(T)));
        std::memcpy(static_cast<void*>(to), from, n * sizeof(T));
        return {to, n};
    }
    template <class T> FbxList<T> keep(const std::vector<T>& from) { return keep(from.data(), from.size()); }

  private:
    void* take(size_t bytes);
    std::vector<std::unique_ptr<char[]>> mBlocks;
    char* mNext = nullptr;
    size_t mLeft = 0;
    size_t mBlockSize = 0;
};

// Decodes an array value (binary raw or zlib, or ASCII text) into doubles / ints / int64s.
// Throws FbxFormatError on a malformed payload.
void FbxReadArray(const FbxValue& v, std::vector<double>& out);
void FbxReadArray(const FbxValue& v, std::vector<float>& out);
void FbxReadArray(const FbxValue& v, std::vector<int>& out);
void FbxReadArray(const FbxValue& v, std::vector<int64_t>& out);

struct FbxDocumentTree {
    std::vector<char> bytes;      // the file; records point into it
    std::deque<std::string> made; // names, strings and arrays made after parsing; records point into them too
    FbxRecordStore store;         // the values and records of root and below
    FbxRecord root;               // children = top-level records
    int version = 0;              // 6000 ... 7700
    // Object names "Name\0\1Class" and key data as stored (binary files, and older files once rewritten),
    // or "Class::Name" and key data as printed (text files).
    bool binary = true;
};

bool FbxIsBinary(const char* data, size_t size);
// Parses a whole file held in tree.bytes. Throws FbxFormatError.
void FbxParse(FbxDocumentTree& tree);

// Streaming writer of binary FBX records (version 7400: 32-bit record headers).
class FbxBinaryWriter {
  public:
    explicit FbxBinaryWriter(int version = 7400);
    void begin(std::string_view name);
    void end();
    void i16(int16_t v);
    void b(bool v);
    void c(char v); // a one-byte value of type C holding a letter, as older files write key interpolations
    void i32(int32_t v);
    void f32(float v);
    void f64(double v);
    void i64(int64_t v);
    void str(std::string_view s);
    void raw(std::string_view s);
    void arr(const std::vector<double>& v);
    void arr(const std::vector<float>& v);
    void arr(const std::vector<int>& v);
    void arr(const std::vector<int64_t>& v);
    // Closes the document (top-level NULL record and footer) and returns the file bytes.
    std::vector<char> finish();

  private:
    struct Open {
        size_t start;
        size_t propStart;
        uint64_t numProps = 0;
        bool hasChildren = false;
    };
    void header();
    void put(const void* p, size_t n);
    template <class T> void pod(T v) { put(&v, sizeof v); }
    void propTag(char c);
    void array(char code, const void* data, size_t count, size_t elemSize);
    void patch(size_t at, uint64_t v);
    std::vector<char> mOut;
    std::vector<Open> mStack;
    int mVersion;
    bool mWide;
};

} // namespace fbx
