#include "src/timeline/RecoveryCopy.h"

#include "src/timeline/AtomicFile.h"

namespace bl {

std::string recoveryCopyName(const std::string& timelinePath, int n) {
    const std::string suffix = ".xml";
    const bool hasSuffix = timelinePath.size() > suffix.size() &&
                           timelinePath.compare(timelinePath.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string stem = hasSuffix ? timelinePath.substr(0, timelinePath.size() - suffix.size()) : timelinePath;
    return stem + ".recovered" + (n > 1 ? "-" + std::to_string(n) : std::string()) + suffix;
}

RecoveryCopy writeRecoveryCopy(const std::string& timelinePath, const std::string& document) {
    RecoveryCopy copy;
    for (int n = 1; n <= kMaxRecoveryCopies; ++n) {
        copy.path = recoveryCopyName(timelinePath, n);
        switch (createFileAtomically(copy.path, document, copy.error)) {
        case CreateResult::Created:
            copy.written = true;
            return copy;
        case CreateResult::Failed:
            return copy;
        case CreateResult::NameTaken:
            break;
        }
    }
    copy.path = recoveryCopyName(timelinePath, 1);
    copy.error = "the names up to \"" + recoveryCopyName(timelinePath, kMaxRecoveryCopies) +
                 "\" are all taken";
    return copy;
}

} // namespace bl
