/*
 * Builds a resource table holding every FRAG, IMAGE and MESH resource that the program registers
 * under ids 0 to 999, with the text from the given map in place of each FRAG whose id it names,
 * and registers that table. The destructor registers the program's own resources again. The
 * table's entries point into mTexts and mEntries, so the object must outlive any use of the table.
 */
#pragma once
#include <map>
#include <string>
#include <vector>

#include "kit/resources/Resources.h"

namespace bl {
void registerResources();
}

namespace bltest {

// The resource table of the program with some shader texts replaced.
class ReplacedShaderTexts {
  public:
    explicit ReplacedShaderTexts(std::map<int, std::string> texts) : mTexts(std::move(texts)) {
        bl::registerResources();
        for (const char* type : {"FRAG", "IMAGE", "MESH"})
            for (int id = 0; id < 1000; ++id) {
                kit::DataSourceRef source;
                try {
                    // Ids with no resource of this type throw and are skipped.
                    source = kit::app::loadResource("", id, type);
                } catch (const kit::app::ResourceLoadExc&) {
                    continue;
                }
                const auto replaced = mTexts.find(id);
                if (std::string(type) == "FRAG" && replaced != mTexts.end()) {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(replaced->second.data());
                    mEntries.push_back({type, id, bytes, bytes + replaced->second.size()});
                } else {
                    mEntries.push_back({type, id, source->data(), source->data() + source->size()});
                }
            }
        kit::resources::registerTable(mEntries.data(), mEntries.size());
    }
    ~ReplacedShaderTexts() { bl::registerResources(); }
    size_t size() const { return mEntries.size(); }

  private:
    std::map<int, std::string> mTexts;
    std::vector<kit::resources::Entry> mEntries;
};

} // namespace bltest
