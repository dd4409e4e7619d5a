#pragma once
// Files written whole or not at all: the contents go to a temporary file ".<name>.tmp-XXXXXX"
// beside the file and are synced to disk before they take the file's name; the folder is synced
// after. A call that succeeds also removes such temporary files that earlier, interrupted writes
// left. On failure nothing changes under the file's name and `error` says why.
#include <functional>
#include <string>

namespace bl {

// Replaces the file `path` names. A name that is a symbolic link writes into the file the link
// leads to and keeps the link. The file keeps its permissions; a new one gets the default ones.
bool replaceFileAtomically(const std::string& path, const std::string& contents, std::string& error);

enum class CreateResult { Created, NameTaken, Failed };

// Creates a new file named `path` and never replaces anything: when the name is taken (by a
// file, a link or anything else), even by one that appears meanwhile, nothing is written.
CreateResult createFileAtomically(const std::string& path, const std::string& contents, std::string& error);

// Names tried before giving up on a numbered file.
constexpr int kMostNumberedNames = 1000;

// The n-th name (from 1) of a numbered file: "<base><suffix>", then "<base>-2<suffix>" ...
std::string numberedName(const std::string& base, int n, const std::string& suffix);

// Takes the first numbered name that `create` finds free. `path` is the name taken, or the one
// `create` failed on, or the first name when every one is taken; `error` then says why.
CreateResult createUnderFirstFreeName(
    const std::string& base, const std::string& suffix,
    const std::function<CreateResult(const std::string& path, std::string& error)>& create, std::string& path,
    std::string& error);

} // namespace bl
