#include "src/timeline/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bl {

namespace {

std::string errnoText() {
    return std::strerror(errno);
}

// Links followed from a name to the file it stands for, as the system allows.
constexpr int kMaxLinks = 40;

// The file a save replaces: `path` itself or, for a symbolic link, the file its chain of links
// ends at, so that a timeline kept elsewhere is updated where it lives and the link stays.
bool saveTarget(const std::string& path, std::string& target, std::string& error) {
    target = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return true; // a new file, written where the name (or the last link) points
            error = "cannot look at \"" + target + "\": " + errnoText();
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        if (links == kMaxLinks) {
            error = std::strerror(ELOOP);
            return false;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length <= 0 || size_t(length) >= link.size()) {
            error = "cannot read the link \"" + target + "\": " + errnoText();
            return false;
        }
        link.resize(size_t(length));
        const auto slash = target.rfind('/');
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
}

// The temporary files of saves of one file are named ".<name>.tmp-" and six more characters,
// beside it.
struct TempNames {
    std::string folder; // "." for a bare name
    std::string prefix; // ".<name>.tmp-"
    explicit TempNames(const std::string& file) {
        const auto slash = file.rfind('/');
        folder = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
        prefix = "." + (slash == std::string::npos ? file : file.substr(slash + 1)) + ".tmp-";
    }
    std::string pattern() const { return folder + "/" + prefix + "XXXXXX"; }
    bool matches(const char* name) const {
        return std::strncmp(name, prefix.c_str(), prefix.size()) == 0 &&
               std::strlen(name) == prefix.size() + 6;
    }
};

// A save that was cut off leaves its temporary file; the save that succeeds after it removes them.
void removeLeftovers(const TempNames& names) {
    DIR* dir = ::opendir(names.folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir))
        if (names.matches(entry->d_name))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::closedir(dir);
}

// The folder's own entry for a renamed file reaches the disk only when the folder is synced.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file system that cannot sync folders (EINVAL) writes their entries through.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return ok;
}

mode_t defaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes `contents` into a new temporary file beside the file and syncs it; on success
// `tempName` names it, on failure nothing is left.
bool writeTemporaryFile(const TempNames& names, const std::string& contents, mode_t mode, std::string& tempName,
                        std::string& error) {
    tempName = names.pattern();
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        error = "cannot create a temporary file beside it: " + errnoText();
        return false;
    }

    bool ok = true;
    if (::fchmod(fd, mode) != 0) {
        error = "cannot set the temporary file's permissions: " + errnoText();
        ok = false;
    }

    const char* data = contents.data();
    std::size_t left = contents.size();
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = "write failed: " + errnoText();
            ok = false;
        } else {
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    if (ok && ::fsync(fd) != 0) {
        error = "write failed: " + errnoText();
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = "write failed: " + errnoText();
        ok = false;
    }
    if (!ok)
        ::unlink(tempName.c_str());
    return ok;
}

// The last steps once the file has its name.
bool finishWrite(const TempNames& names, std::string& error) {
    removeLeftovers(names);
    if (!syncFolder(names.folder)) {
        error = "the new contents are in place, but its folder could not be synced: " + errnoText();
        return false;
    }
    return true;
}

// Gives the temporary file the name `target` unless that name is taken.
CreateResult moveIntoFreeName(const std::string& tempName, const std::string& target, std::string& error) {
    if (::renameat2(AT_FDCWD, tempName.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return CreateResult::Created;
    // A file system without the no-replace rename can still refuse a taken name through a hard link.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(tempName.c_str(), target.c_str()) == 0) {
        ::unlink(tempName.c_str());
        return CreateResult::Created;
    }
    const int cause = errno;
    ::unlink(tempName.c_str());
    if (cause == EEXIST)
        return CreateResult::NameTaken;
    error = "cannot give the file its name: " + std::string(std::strerror(cause));
    return CreateResult::Failed;
}

} // namespace

bool replaceFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
    std::string target;
    if (!saveTarget(path, target, error))
        return false;
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = "it is there but not a regular file";
        return false;
    }
    const TempNames names(target);
    std::string tempName;
    if (!writeTemporaryFile(names, contents, exists ? old.st_mode & 07777 : defaultFileMode(), tempName, error))
        return false;
    if (::rename(tempName.c_str(), target.c_str()) != 0) {
        error = "cannot replace it: " + errnoText();
        ::unlink(tempName.c_str());
        return false;
    }
    return finishWrite(names, error);
}

CreateResult createFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0)
        return CreateResult::NameTaken;
    const TempNames names(path);
    std::string tempName;
    if (!writeTemporaryFile(names, contents, defaultFileMode(), tempName, error))
        return CreateResult::Failed;
    const CreateResult result = moveIntoFreeName(tempName, path, error);
    if (result == CreateResult::Created && !finishWrite(names, error))
        return CreateResult::Failed;
    return result;
}

std::string numberedName(const std::string& base, int n, const std::string& suffix) {
    return base + (n > 1 ? "-" + std::to_string(n) : std::string()) + suffix;
}

CreateResult createUnderFirstFreeName(
    const std::string& base, const std::string& suffix,
    const std::function<CreateResult(const std::string& path, std::string& error)>& create, std::string& path,
    std::string& error) {
    for (int n = 1; n <= kMostNumberedNames; ++n) {
        path = numberedName(base, n, suffix);
        const CreateResult result = create(path, error);
        if (result != CreateResult::NameTaken)
            return result;
    }
    path = numberedName(base, 1, suffix);
    error = "the names up to \"" + numberedName(base, kMostNumberedNames, suffix) + "\" are all taken";
    return CreateResult::NameTaken;
}

} // namespace bl
