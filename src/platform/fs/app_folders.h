#pragma once
// Where the program's own files live: the folder of the running program (read-only files that ship
// beside it) and the per-user data folder (everything the program saves).

#include <string>

namespace platform {

// The full path of the running program (empty when it cannot be found).
std::u16string ProgramPath();

// The folder of the running program, with a trailing "/" (empty when it cannot be found).
std::u16string ProgramFolder();

// The account name of the user running the program.
std::u16string UserName();

// $XDG_DATA_HOME (default ~/.local/share) / "tarnwick software" / "Tarnwick2" / user name, without a
// trailing "/". With create, each missing level is made (mode 0700: the folder holds private
// settings) and an empty result reports a level that could neither be found nor made.
std::u16string DataFolder(bool create);

// $XDG_STATE_HOME (default ~/.local/state) / "tarnwick software" / "Tarnwick2", without a trailing
// "/"; made (0700) with create like DataFolder.
std::u16string StateFolder(bool create);

// Where the log goes, with a trailing "/": the program folder when it is writable (build tree,
// portable use), else the state folder, since an installed program's folder is not writable.
// Empty when neither can be used.
std::u16string LogFolder(const std::u16string& programFolder);

// folder + "/" + name, adding the "/" only when folder does not already end with one.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);

}  // namespace platform
