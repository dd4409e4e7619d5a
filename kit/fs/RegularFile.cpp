/*
 * Reads a named file only if it is a regular file: openRegularFile opens without blocking, checks
 * the type on the descriptor, refuses anything else with EINVAL and a reason from kindOf, then
 * restores blocking reads. readAll, shared by both readRegularFile overloads, reads that
 * descriptor into a growing buffer up to a limit, always closes it, and empties the output on
 * failure.
 */
#include "kit/fs/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::fs {
namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// Returns false so a caller can record the failure and take its result in one expression.
bool fail(ReadFailure& failure, int code, std::string reason) {
    failure.code = code;
    failure.reason = std::move(reason);
    return false;
}

template <class Bytes> bool readAll(const std::string& path, Bytes& out, ReadFailure& failure, size_t limit) {
    const int fd = openRegularFile(path, failure);
    if (fd < 0)
        return false;
    bool ok = true;
    try {
        // Room for the whole file and one byte more, so the read that finds the end needs no
        // more room; a file that grows meanwhile is read to its new end.
        struct stat st {};
        // A failed fstat or a zero size gives 0. For a 10000-byte file the buffer starts at 10001
        // bytes, the first read takes 10000, the next returns 0 into the spare byte, and the
        // buffer shrinks to 10000; with limit 100 it starts and stays at 100.
        const size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) : 0;
        out.resize(std::min(std::max(expected + 1, size_t(4096)), limit));
        size_t have = 0;
        while (have < limit) {
            if (have == out.size())
                out.resize(out.size() < limit / 2 ? out.size() * 2 : limit);
            const ssize_t got = ::read(fd, &out[have], out.size() - have);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ok = fail(failure, errno, std::strerror(errno));
                break;
            }
            if (got == 0)
                break;
            have += size_t(got);
        }
        out.resize(have);
    } catch (const std::bad_alloc&) {
        ok = fail(failure, ENOMEM, std::strerror(ENOMEM));
    }
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace

// A refused non-regular file reports EINVAL, so it never counts as missing.
bool ReadFailure::missing() const {
    return code == ENOENT;
}

int openRegularFile(const std::string& path, ReadFailure& failure) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; O_NOCTTY keeps a
    // terminal from becoming ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        fail(failure, errno, std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail(failure, errno, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(failure, EINVAL, std::string("it is ") + kindOf(st.st_mode) + ", not a regular file");
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail(failure, errno, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readRegularFile(const std::string& path, std::string& out, ReadFailure& failure, size_t limit) {
    return readAll(path, out, failure, limit);
}

bool readRegularFile(const std::string& path, std::vector<char>& out, ReadFailure& failure, size_t limit) {
    return readAll(path, out, failure, limit);
}

} // namespace kit::fs
