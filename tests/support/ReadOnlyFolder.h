#pragma once
// Makes a folder refuse every write while alive, also root's (CI runs as root, and root writes
// into a folder without write permission): the folder is bind-mounted over itself read-only, in
// a mount namespace of this process's own so that nothing outside sees it. A user who may not
// mount gets the folder's write permissions taken away instead, which refuses such a user.
#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bltest {

namespace detail {
inline bool enterOwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    // Mounts made from here on stay in this process.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
// Taken before main, while the process has one thread: a process with threads cannot leave the
// mount namespace it shares.
inline const bool kOwnMountNamespace = enterOwnMountNamespace();
} // namespace detail

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(std::string path) : mPath(std::move(path)) {
        if (detail::kOwnMountNamespace &&
            ::mount(mPath.c_str(), mPath.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            mMounted = true;
            if (::mount(nullptr, mPath.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                mWhyNot = std::string("a read-only remount failed: ") + std::strerror(errno);
            reenterWorkingFolder();
        } else if (::chmod(mPath.c_str(), 0555) == 0) {
            mChmodded = true;
        }
        if (mWhyNot.empty() && ::access(mPath.c_str(), W_OK) == 0)
            mWhyNot = "this process may neither mount (no own mount namespace) nor be refused by permissions "
                      "(root)";
    }
    ~ReadOnlyFolder() {
        if (mMounted) {
            ::umount2(mPath.c_str(), MNT_DETACH);
            reenterWorkingFolder();
        }
        if (mChmodded)
            ::chmod(mPath.c_str(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder refuses writes now; otherwise why it could not be made to.
    const std::string& whyNot() const { return mWhyNot; }

  private:
    // A working folder inside the mount point still reaches the files under the mount (or the
    // mount, once it is gone) until it is entered again by its path.
    static void reenterWorkingFolder() {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            [[maybe_unused]] const int entered = ::chdir(cwd);
    }
    std::string mPath;
    bool mMounted = false;
    bool mChmodded = false;
    std::string mWhyNot;
};

} // namespace bltest
