#pragma once
// Files of ../shared beside the checkout (the FBX corpus): a test that needs one skips where it is
// absent, but fails naming it where CI is set, so that CI never passes a check it could not make.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace bltest {

// CI set, and not to "false" or "0".
inline bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

} // namespace bltest

#define BL_SKIP_WITHOUT_SHARED(path)                                                                       \
    if (const std::string blSharedPath = (path); !std::filesystem::exists(blSharedPath)) {                  \
        if (bltest::inCi())                                                                                 \
            GTEST_FAIL() << "CI is set and " << blSharedPath << " (../shared beside the checkout) is missing"; \
        else                                                                                                \
            GTEST_SKIP() << "no " << blSharedPath << " (../shared beside the checkout)";                     \
    }
