#pragma once
// The program's command line: one file or folder to open, and the switches of a start by the
// desktop (register, unregister, embedding, automation). A switch begins with "/" or "-" and is
// matched without regard to letter case. A "/" argument that names no switch is an absolute path,
// so "/home/user" stays a file name; an unknown "-" switch is ignored. The first non-switch
// argument is the file name; later ones are ignored.

#include <string>
#include <vector>

namespace platform::process {

struct CommandLineInfo {
    enum class ShellCommand {
        kFileNew,        // no file name: a new tab
        kFileOpen,       // a file name was given
        kAppRegister,    // "/Register", "/RegServer"
        kAppUnregister,  // "/Unregister", "/UnregServer"
    };
    ShellCommand shellCommand = ShellCommand::kFileNew;
    std::u16string fileName;
    bool runEmbedded = false;   // "/Embedding"
    bool runAutomated = false;  // "/Automation"
};

// args are the arguments behind the program name.
CommandLineInfo ParseCommandLine(const std::vector<std::u16string>& args);

}  // namespace platform::process
