#pragma once
// While alive, the process may write no more than `bytes` into any file: a write past that fails
// ("File too large") as on a full disk, instead of ending the process.
#include <csignal>

#include <sys/resource.h>

namespace bltest {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &mBefore);
        mHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = mBefore;
        small.rlim_cur = bytes;
        mApplied = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &mBefore);
        std::signal(SIGXFSZ, mHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool applied() const { return mApplied; }

  private:
    rlimit mBefore{};
    void (*mHandler)(int) = nullptr;
    bool mApplied = false;
};

} // namespace bltest
