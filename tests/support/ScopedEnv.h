#pragma once
// Sets (or, with nullptr, unsets) an environment variable while alive, then restores it.
#include <cstdlib>
#include <optional>
#include <string>

namespace bltest {

class ScopedEnv {
  public:
    ScopedEnv(std::string name, const char* value) : mName(std::move(name)) {
        if (const char* before = std::getenv(mName.c_str()))
            mBefore = before;
        set(value);
    }
    ~ScopedEnv() { set(mBefore ? mBefore->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const char* value) {
        if (value)
            ::setenv(mName.c_str(), value, 1);
        else
            ::unsetenv(mName.c_str());
    }
    std::string mName;
    std::optional<std::string> mBefore;
};

} // namespace bltest
