#pragma once
// Where edits of a timeline go when the show is about to drop them unsaved: a new file beside
// the timeline file, in the same format, so that it can be renamed over the timeline and loaded.
// An existing file is never written over.
#include <ctime>
#include <string>

#include "src/timeline/AtomicFile.h"

namespace bl {

// The n-th name (from 1) for a recovery copy of the timeline file `timelinePath`: for
// "start.xml", "start.recovered.xml", then "start.recovered-2.xml", "start.recovered-3.xml" ...
std::string recoveryCopyName(const std::string& timelinePath, int n);

// Names tried before giving up.
constexpr int kMaxRecoveryCopies = kMostNumberedNames;

struct RecoveryCopy {
    bool written = false;
    std::string path;  // the copy written, or the name the failed write was for
    std::string error; // why it was not written
};

// Writes `document` under the first recovery-copy name of `timelinePath` that is free.
RecoveryCopy writeRecoveryCopy(const std::string& timelinePath, const std::string& document);

// The user's own folder for recovery copies that the timeline's folder refuses:
// "$XDG_STATE_HOME/brightloom", or "$HOME/.local/state/brightloom" where XDG_STATE_HOME is unset
// or not an absolute path. Empty when neither names an absolute path.
std::string userRecoveryFolder();

// Writes `document` into the user's folder (made if need be, for the user alone), named by the
// track and the local time `when`: for "start.xml" at 12:05:01 on 15 December 2026,
// "start-20261215-120501.recovered.xml", then "-2" and so on as beside the timeline.
RecoveryCopy writeUserRecoveryCopy(const std::string& timelinePath, const std::string& document,
                                   std::time_t when);

} // namespace bl
