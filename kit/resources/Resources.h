#pragma once
// Files bound to a type and an id at build time (the resource script under resources/),
// embedded in the executable and read back by type and id.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kit {

// A read-only view of bytes with the path hint they were requested under. An owner, when
// given, keeps the bytes alive (a file read from disk, a buffer made in a test).
class DataSource {
  public:
    DataSource(const uint8_t* data, size_t size, std::string label, std::shared_ptr<const void> owner = {})
        : mData(data), mSize(size), mLabel(std::move(label)), mOwner(std::move(owner)) {}
    const uint8_t* data() const { return mData; }
    size_t size() const { return mSize; }
    const std::string& label() const { return mLabel; }
    std::string text() const { return std::string(reinterpret_cast<const char*>(mData), mSize); }

    static std::shared_ptr<DataSource> fromString(std::string bytes, std::string label) {
        auto owned = std::make_shared<const std::string>(std::move(bytes));
        return std::make_shared<DataSource>(reinterpret_cast<const uint8_t*>(owned->data()), owned->size(),
                                            std::move(label), owned);
    }

  private:
    const uint8_t* mData;
    size_t mSize;
    std::string mLabel;
    std::shared_ptr<const void> mOwner;
};
using DataSourceRef = std::shared_ptr<DataSource>;

DataSourceRef loadFile(const std::string& path); // throws std::runtime_error naming the path

} // namespace kit

namespace kit::app {

class ResourceLoadExc : public std::runtime_error {
  public:
    ResourceLoadExc(const std::string& label, int id, const std::string& type)
        : std::runtime_error("Failed to load resource " + type + " " + std::to_string(id) + " (\"" + label +
                             "\")") {}
};

// The embedded resource of this type and id; the label travels with the data as a path hint.
// Throws ResourceLoadExc when there is none.
DataSourceRef loadResource(const std::string& label, int id, const std::string& type);

} // namespace kit::app

namespace kit::resources {
struct Entry {
    const char* type;
    int id;
    const uint8_t* begin;
    const uint8_t* end;
};
// Installed by the generated resource table of the program (resources/).
void registerTable(const Entry* entries, size_t count);
} // namespace kit::resources
