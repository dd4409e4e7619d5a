/*
 * Reads whole files from disk into data sources that own their bytes, and finds embedded resources
 * by id and type in a table the program registers. The resource's bytes are wrapped by pointer
 * with no owner.
 */
#include "kit/resources/Resources.h"

#include <cstring>
#include <vector>

#include "kit/fs/RegularFile.h"

namespace kit {

DataSourceRef loadFile(const std::string& path) {
    std::string bytes;
    fs::ReadFailure failure;
    if (!fs::readRegularFile(path, bytes, failure))
        throw std::runtime_error("cannot open \"" + path + "\": " + failure.reason);
    return DataSource::fromString(std::move(bytes), path);
}

} // namespace kit

namespace kit::resources {
namespace {
// A function-local static, so the table exists on first use whichever runs first, registration or
// lookup.
std::vector<Entry>& table() {
    static std::vector<Entry> t;
    return t;
}
} // namespace

void registerTable(const Entry* entries, size_t count) {
    // Replaces any earlier table; the entries are copied, the bytes they point to are not.
    table().assign(entries, entries + count);
}

} // namespace kit::resources

namespace kit::app {

DataSourceRef loadResource(const std::string& label, int id, const std::string& type) {
    // Linear search; with duplicate id and type the earliest entry wins.
    for (const auto& e : kit::resources::table())
        if (e.id == id && type == e.type)
            return std::make_shared<DataSource>(e.begin, size_t(e.end - e.begin), label);
    throw ResourceLoadExc(label, id, type);
}

} // namespace kit::app
