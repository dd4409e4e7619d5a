#pragma once
// Reading files by name without ever waiting on one that is not a plain file: a FIFO, a device or
// a socket put in place of a data file is refused with a message instead of blocking the reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit::fs {

// Why a file could not be read.
struct ReadFailure {
    int code = 0;       // the system's error number (ENOENT: there is no such file)
    std::string reason; // for messages: the system's text, or what kind of file was refused
    bool missing() const;
};

// Opens `path` for reading. The open itself cannot block and the file's type is checked on the
// opened descriptor, so what is read is the file that was checked. Anything but a regular file
// is refused (code EINVAL, reason "it is a FIFO, not a regular file" or the like).
// Returns a blocking, close-on-exec descriptor, or -1 with `failure` filled.
int openRegularFile(const std::string& path, ReadFailure& failure);

// Reads the regular file at `path` into `out`, whole or its first `limit` bytes; false with
// `failure` filled.
bool readRegularFile(const std::string& path, std::string& out, ReadFailure& failure,
                     size_t limit = SIZE_MAX);
bool readRegularFile(const std::string& path, std::vector<char>& out, ReadFailure& failure,
                     size_t limit = SIZE_MAX);

} // namespace kit::fs
