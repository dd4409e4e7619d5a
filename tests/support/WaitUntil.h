#pragma once
// Waiting for what another thread makes happen (the audio device playing on): as long as a loaded
// machine may need, so that a test asserts what happened and never how soon.
#include <chrono>
#include <functional>
#include <thread>

namespace bltest {

// Polls `done` until it holds; false when it still does not after a generous while (10 s).
inline bool waitUntil(const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace bltest
