#include "kit/resources/Resources.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace kit {

DataSourceRef loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open \"" + path + "\"");
    std::ostringstream ss;
    ss << in.rdbuf();
    return DataSource::fromString(ss.str(), path);
}

} // namespace kit

namespace kit::resources {
namespace {
std::vector<Entry>& table() {
    static std::vector<Entry> t;
    return t;
}
} // namespace

void registerTable(const Entry* entries, size_t count) {
    table().assign(entries, entries + count);
}

} // namespace kit::resources

namespace kit::app {

DataSourceRef loadResource(const std::string& label, int id, const std::string& type) {
    for (const auto& e : kit::resources::table())
        if (e.id == id && type == e.type)
            return std::make_shared<DataSource>(e.begin, size_t(e.end - e.begin), label);
    throw ResourceLoadExc(label, id, type);
}

} // namespace kit::app
