#pragma once
// The updater's log: one line per event worth knowing after the window is gone (why a check or an
// installation failed, what was cleaned up). The file lies beside the program, or in the state
// folder when that is not writable, named after the program with ".log"; UTF-16LE with CR LF like
// the other logs of the program family. Lines also go to the debugger output.

#include <string>
#include <string_view>

namespace updater {

// Where Log appends from now on (empty: no file; the default, so tests write no log unless asked).
void SetLogFile(std::u16string path);
// The log beside a program: its name with the extension replaced by ".log", in logFolder.
std::u16string LogPathFor(std::u16string_view programPath, std::u16string_view logFolder);

// Appends "yyyy/MM/dd HH:mm:ss text" (UTF-8 text).
void Log(std::string_view text);

}  // namespace updater
