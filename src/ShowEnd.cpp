#include <cctype>

#include "kit/log/Log.h"
#include "src/BrightloomEngine.h"

namespace bl {

std::string showEndingLine(const std::string& stop, const std::string& cause) {
    std::string line = stop + ": ";
    // "Cannot read ..." continues the sentence as "cannot read ..."; "FRAGMENT: ..." stays.
    std::string text = cause;
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    // A driver's or library's text of several lines is said on one.
    bool blank = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && !line.empty() && line.back() != ' ')
            line += ' ';
        blank = false;
        line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

void BrightloomEngineApp::endShow(const std::string& stop, const std::string& cause) {
    KIT_LOG_E(showEndingLine(stop, cause));
    quit(1);
}

} // namespace bl
