#pragma once
#include "tests/support/TempFolder.h"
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

using TempDir = TempFolder;

} // namespace bltest
