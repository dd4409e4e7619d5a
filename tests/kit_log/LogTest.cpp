#include <thread>

#include <gtest/gtest.h>

#include "kit/log/Log.h"

namespace {

std::vector<std::string> texts(const std::vector<kit::log::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.text);
    return out;
}

// What a hold keeps back is either taken by its owner (and never written) or written, in order,
// when it goes; a hold inside another gives what it does not take to the outer one; another
// thread's entries are not held.
TEST(LogHold, KeepsBackThisThreadsEntriesUntilTakenOrReleased) {
    kit::log::ScopedCapture capture;
    {
        kit::log::ScopedHold outer;
        KIT_LOG_W("first");
        {
            kit::log::ScopedHold inner;
            KIT_LOG_E("taken");
            const std::vector<kit::log::Entry> taken = inner.take();
            ASSERT_EQ(taken.size(), 1u);
            EXPECT_EQ(taken[0].text, "taken");
            EXPECT_EQ(taken[0].meta.level, kit::log::Level::Error);
            KIT_LOG_I("given on");
        }
        std::thread([] { KIT_LOG_I("another thread"); }).join();
        EXPECT_EQ(texts(capture.entries()), std::vector<std::string>{"another thread"});
    }
    EXPECT_EQ(texts(capture.entries()),
              (std::vector<std::string>{"another thread", "first", "given on"}));
    KIT_LOG_I("unheld");
    EXPECT_EQ(capture.entries().back().text, "unheld");
}

} // namespace
