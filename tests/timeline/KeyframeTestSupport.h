#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/timeline/Keyframe.h"

namespace bltest {

// Every field, by name, in which a and b differ; floats must match bit for bit.
std::vector<std::string> keyframeDifferences(const bl::dataGUI& a, const bl::dataGUI& b);

// Succeeds when a and b agree in every field; otherwise lists the fields that differ.
::testing::AssertionResult sameKeyframe(const bl::dataGUI& a, const bl::dataGUI& b);

// The keyframe of the fixture files: each stored value is its position in a version-5 keyframe
// element (plus 0.5 for floats), apart from a few chosen to test the number and text forms.
bl::dataGUI fixtureKeyframe();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// A fresh empty folder under the test temp folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

  private:
    std::string mPath;
};

} // namespace bltest
