/*
 * Names and writes recovery copies of a timeline document, beside the timeline or in the user's
 * state folder; the base name is built here, while the search for a free numbered name and the
 * create that never replaces come from createUnderFirstFreeName and createFileAtomically.
 */
#include "src/timeline/RecoveryCopy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "src/timeline/AtomicFile.h"

namespace bl {

namespace {
const std::string kSuffix = ".xml";

// "show/start.xml" gives "show/start"; a name without the suffix stays as it is.
std::string withoutSuffix(const std::string& path) {
    // The name must be longer than the suffix, so a bare ".xml" is kept whole.
    const bool hasSuffix = path.size() > kSuffix.size() &&
                           path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
    return hasSuffix ? path.substr(0, path.size() - kSuffix.size()) : path;
}
} // namespace

std::string recoveryCopyName(const std::string& timelinePath, int n) {
    // For "show/start.xml" and n = 2 the base is "show/start.recovered", giving
    // "show/start.recovered-2.xml".
    return numberedName(withoutSuffix(timelinePath) + ".recovered", n, kSuffix);
}

RecoveryCopy writeRecoveryCopy(const std::string& timelinePath, const std::string& document) {
    RecoveryCopy copy;
    const auto create = [&document](const std::string& path, std::string& error) {
        return createFileAtomically(path, document, error);
    };
    // The search fills copy.path and copy.error; written is true only on Created, so every name
    // taken or a failed write both leave it false.
    copy.written = createUnderFirstFreeName(withoutSuffix(timelinePath) + ".recovered", kSuffix, create,
                                            copy.path, copy.error) == CreateResult::Created;
    return copy;
}

namespace {
bool isAbsolute(const char* path) {
    // A null result from getenv, meaning unset, counts as not absolute.
    return path && path[0] == '/';
}

// Makes each missing folder of the absolute `path`, for the user alone; false with `error` set
// when one cannot be made.
bool makeFolders(const std::string& path, std::string& error) {
    // Starts after the leading '/', so "/a/b" makes "/a" and then, once find gives npos, the whole
    // "/a/b"; EEXIST is let through, so the stat below must check that the last one really is a
    // folder.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder \"" + folder + "\": " + std::strerror(errno);
            return false;
        }
        if (end == std::string::npos)
            break;
    }
    struct stat made {};
    if (::stat(path.c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
        error = "\"" + path + "\" is not a folder";
        return false;
    }
    return true;
}
} // namespace

std::string userRecoveryFolder() {
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    if (isAbsolute(stateHome))
        return std::string(stateHome) + "/brightloom";
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return std::string(home) + "/.local/state/brightloom";
    return {};
}

RecoveryCopy writeUserRecoveryCopy(const std::string& timelinePath, const std::string& document,
                                   std::time_t when) {
    RecoveryCopy copy;
    const std::string folder = userRecoveryFolder();
    if (folder.empty()) {
        copy.error = "no folder of the user's own: neither XDG_STATE_HOME nor HOME is an absolute path";
        return copy;
    }
    // Set before making the folders so that a failure there reports the folder.
    copy.path = folder;
    if (!makeFolders(folder, copy.error))
        return copy;
    std::tm local{};
    char stamp[32] = "";
    if (!::localtime_r(&when, &local) || std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0) {
        copy.error = "the time cannot be written as a name";
        return copy;
    }
    // The track's name is the timeline's file name without its ".xml".
    const size_t slash = timelinePath.find_last_of('/');
    const std::string track =
        withoutSuffix(slash == std::string::npos ? timelinePath : timelinePath.substr(slash + 1));
    // Passed as a timeline name: writeRecoveryCopy drops ".xml" and adds ".recovered", so
    // "show/start.xml" becomes "start-<stamp>.recovered.xml" in the folder.
    return writeRecoveryCopy(folder + "/" + track + "-" + stamp + kSuffix, document);
}

} // namespace bl
