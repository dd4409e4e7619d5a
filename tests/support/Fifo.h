#pragma once
// A FIFO put where a data file belongs, and a bound on a read that could wait on it for ever.
#include <chrono>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bltest {

inline ::testing::AssertionResult makeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0)
        return ::testing::AssertionFailure() << "cannot make the FIFO " << path;
    return ::testing::AssertionSuccess();
}

// Runs `read` (which reads by the name `fifo`) on a thread of its own and returns what it returns.
// A read still waiting after a generous bound fails the test and is set free: a writer opens the
// FIFO and closes it again, so the reader sees its end.
template <class Read> auto readWithoutWaitingOn(const std::string& fifo, Read read) -> decltype(read()) {
    auto result = std::async(std::launch::async, read);
    while (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "reading " << fifo << " waits on the FIFO";
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    return result.get();
}

} // namespace bltest
