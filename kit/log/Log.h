#pragma once
// The kit's log: entries with a level, the place they come from and a text.
// Entries go to standard error; tests can add a sink to capture them.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kit::log {

enum class Level { Verbose, Info, Warning, Error, Fatal };

struct Metadata {
    Level level = Level::Info;
    std::string function;
    std::string file;
    int line = 0;
};

struct Entry {
    Metadata meta;
    std::string text;
};

using Sink = std::function<void(const Entry&)>;

// Adds a sink that receives every entry; returns an id for removeSink.
int addSink(Sink sink);
void removeSink(int id);
// Whether entries are also written to standard error (on by default).
void setConsoleEnabled(bool enabled);

void write(const Metadata& meta, const std::string& text);

const char* levelName(Level level);

// Captures entries while alive (for tests).
class ScopedCapture {
  public:
    ScopedCapture();
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;
    const std::vector<Entry>& entries() const { return mEntries; }
    bool contains(const std::string& needle) const;

  private:
    int mId;
    std::vector<Entry> mEntries;
};

// Holds back what this thread writes while alive, so that a caller can turn a failure said below
// it into one line of its own. What is not taken is written when the hold goes, in order.
class ScopedHold {
  public:
    ScopedHold();
    ~ScopedHold();
    ScopedHold(const ScopedHold&) = delete;
    ScopedHold& operator=(const ScopedHold&) = delete;
    // The entries held so far; they will not be written.
    std::vector<Entry> take();

  private:
    friend void write(const Metadata& meta, const std::string& text);
    ScopedHold* mOuter;
    std::vector<Entry> mEntries;
};

} // namespace kit::log

#define KIT_LOG_AT(lvl, expr)                                                                                \
    do {                                                                                                     \
        std::ostringstream kit_log_stream_;                                                                  \
        kit_log_stream_ << expr;                                                                             \
        ::kit::log::write(::kit::log::Metadata{lvl, __func__, __FILE__, __LINE__}, kit_log_stream_.str());   \
    } while (0)

#define KIT_LOG_I(expr) KIT_LOG_AT(::kit::log::Level::Info, expr)
#define KIT_LOG_W(expr) KIT_LOG_AT(::kit::log::Level::Warning, expr)
#define KIT_LOG_E(expr) KIT_LOG_AT(::kit::log::Level::Error, expr)
