/*
 * Routes log entries. write either queues an entry on the calling thread's innermost ScopedHold,
 * or prints it to standard error and passes it to each sink. Sinks sit in a mutex-guarded map
 * under increasing ids. write copies the map under the lock and calls the sinks outside it, so a
 * sink can add or remove sinks without deadlocking.
 */
#include "kit/log/Log.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace kit::log {
namespace {
std::mutex gMutex;
std::map<int, Sink> gSinks;
int gNextId = 1;
bool gConsole = true;
// The innermost hold of this thread; each hold keeps the one it replaced in mOuter.
thread_local ScopedHold* tHold = nullptr;
} // namespace

int addSink(Sink sink) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSinks[gNextId] = std::move(sink);
    return gNextId++;
}

void removeSink(int id) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSinks.erase(id);
}

void setConsoleEnabled(bool enabled) {
    gConsole = enabled;
}

const char* levelName(Level level) {
    switch (level) {
    case Level::Verbose:
        return "verbose";
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warning";
    case Level::Error:
        return "error";
    case Level::Fatal:
        return "fatal";
    }
    return "?";
}

void write(const Metadata& meta, const std::string& text) {
    Entry entry{meta, text};
    if (tHold) {
        tHold->mEntries.push_back(std::move(entry));
        return;
    }
    std::map<int, Sink> sinks;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        sinks = gSinks;
    }
    if (gConsole)
        std::fprintf(stderr, "|%s| %s[%d] %s\n", levelName(meta.level), meta.function.c_str(), meta.line,
                     text.c_str());
    for (auto& [id, sink] : sinks)
        sink(entry);
}

ScopedCapture::ScopedCapture() {
    // The sink captures this, which is why the destructor removes it.
    mId = addSink([this](const Entry& e) { mEntries.push_back(e); });
}

ScopedCapture::~ScopedCapture() {
    removeSink(mId);
}

bool ScopedCapture::contains(const std::string& needle) const {
    for (auto& e : mEntries)
        if (e.text.find(needle) != std::string::npos)
            return true;
    return false;
}

ScopedHold::ScopedHold() : mOuter(tHold) {
    tHold = this;
}

ScopedHold::~ScopedHold() {
    // The outer hold is restored before the replay, so held entries pass to it, or are written out
    // when there is none.
    tHold = mOuter;
    for (const Entry& e : mEntries)
        write(e.meta, e.text);
}

std::vector<Entry> ScopedHold::take() {
    return std::exchange(mEntries, {});
}

} // namespace kit::log
