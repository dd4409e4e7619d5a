#pragma once
// Files written whole or not at all: the contents go to a temporary file ".<name>.tmp-XXXXXX"
// beside the file and are synced to disk before they take the file's name; the folder is synced
// after. A call that succeeds also removes such temporary files that earlier, interrupted writes
// left. On failure nothing changes under the file's name and `error` says why.
#include <string>

namespace bl {

// Replaces the file `path` names. A name that is a symbolic link writes into the file the link
// leads to and keeps the link. The file keeps its permissions; a new one gets the default ones.
bool replaceFileAtomically(const std::string& path, const std::string& contents, std::string& error);

enum class CreateResult { Created, NameTaken, Failed };

// Creates a new file named `path` and never replaces anything: when the name is taken (by a
// file, a link or anything else), even by one that appears meanwhile, nothing is written.
CreateResult createFileAtomically(const std::string& path, const std::string& contents, std::string& error);

} // namespace bl
