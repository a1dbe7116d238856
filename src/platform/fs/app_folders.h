#pragma once
// Where the program's own files live: the folder of the running program (read-only files that ship
// beside it) and the per-user data folder (everything the program saves).

#include <string>

namespace platform {

// The folder of the running program, with a trailing "/" (empty when it cannot be found).
std::u16string ProgramFolder();

// The account name of the user running the program.
std::u16string UserName();

// $XDG_DATA_HOME (default ~/.local/share) / "tarnwick software" / "Tarnwick2" / user name, without a
// trailing "/". With create, each missing level is made (mode 0700: the folder holds private
// settings) and an empty result reports a level that could neither be found nor made.
std::u16string DataFolder(bool create);

// folder + "/" + name, adding the "/" only when folder does not already end with one.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);

}  // namespace platform
