#pragma once
// The version text of a program file, for the update check.
//
// Program files carry no version resource on this system. The program's own version is the
// project version the build was configured with; Open answers true only for the running program's
// own file (compared by device and inode, so any path or link to it will do) and false for every
// other file, which then has no version to compare.

#include <string>

namespace twk {

class TwkFileVersionInfo {
public:
    // The version the program was built as ("2.0.0").
    static const char16_t* ProgramVersion();

    bool Open(const std::u16string& path);
    // The file's version; empty unless Open succeeded.
    std::u16string GetFileVersion() const { return version_; }

private:
    std::u16string version_;
};

}  // namespace twk
