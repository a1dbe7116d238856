#pragma once
// The built-in archiver modules that stand in for the archiver DLLs. A module is found by the DLL
// file name the manager registers (the name only, compared without regard to case) and offers its
// entry points under the function prefix that DLL exported; any other prefix finds none, as a
// missing export would.
//
// Each module reads its formats through libarchive and writes those libarchive can write (zip with
// AES-256 passwords, 7z, tar, tar.gz, tar.bz2). lzh, cab and rar cannot be written: such commands fail
// with ERROR_NOT_SUPPORT. GCA and YZ1 have no library here, so those names find no module at all.
//
// A module runs one command at a time: the command entry answers ERROR_ALREADY_RUNNING while another
// thread's command runs, and GetRunning reports it. Open archives (HARC) are independent of that.

#include "platform/archiver/archive_io.h"
#include "platform/archiver/archiver_api.h"

#include <memory>
#include <string>

namespace platform::archiver {

class Module {
public:
    virtual ~Module() = default;
    // The table of entry points exported under this prefix (all empty for a prefix the module does
    // not export).
    virtual EntryPoints Bind(const std::string& prefix) = 0;
    virtual const std::string& FileName() const = 0;
};

// The module registered under this DLL file name, or null ("the DLL does not load").
std::shared_ptr<Module> LoadModule(const std::string& dllFileName);

// The formats the module of this DLL file name reads; false when no module has that name.
bool ModuleFormats(const std::string& dllFileName, FormatSet& formats);

}  // namespace platform::archiver
