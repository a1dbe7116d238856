#pragma once
// The archiver manager: one record per archiver module that loaded, chosen by extension, with the
// switches its command lines use. The modules are the program's built-in ones over libarchive
// (platform/archiver/module.h), found by the DLL file names the archivers always had.
//
// Indexes follow the records that loaded; callers that mean a format look it up by id (IndexOf).
// The manager has no lock of its own: the list changes only at start-up, and callers serialise use
// of one module (GetRunning, the process-wide archiver lock).

#include "platform/archiver/archiver_api.h"
#include "platform/archiver/module.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace libqz {

class qzArcMgr {
public:
    using IndividualInfo = platform::archiver::IndividualInfo;
    using HARC = platform::archiver::HARC;
    using HWND = platform::archiver::HWND;

    // {42F9C643-C298-4DBC-9B0C-A1A28486D395}
    static constexpr const char* kClassIdText = "0x42f9c643-0xc298-0x4dbc-0x9b0xc-0xa10xa20x840x860xd30x95";

    struct Archiver {
        std::shared_ptr<platform::archiver::Module> module;
        HARC archive = nullptr;  // opened through OpenArchive, null when none
        std::u16string dllName;  // at most 259 characters
        platform::archiver::EntryPoints ep;
        int id = 0;
        std::u16string extensions;  // ";"-separated, without dots
        std::string flatSwitch;     // extract without stored folders (Extract)
        std::string folderSwitch;   // extract with folders (the unpack job)
        std::string quietSwitch;    // no dialogs
        std::string outputPrefix;   // written before the output folder by Extract

        Archiver() = default;
        Archiver(const Archiver&) = delete;
        Archiver& operator=(const Archiver&) = delete;
        ~Archiver();  // closes an archive still open, then lets the module go

        // The module's FindFirst on the open archive; -1 without an open archive or entry point.
        int FindFirst(const char* wildcard, IndividualInfo* info);
        // Attribute bits of the current entry; 0 without an open archive or entry point.
        int GetAttribute();
    };

    qzArcMgr() = default;
    qzArcMgr(const qzArcMgr&) = delete;
    qzArcMgr& operator=(const qzArcMgr&) = delete;

    // Binds the module of that DLL name; its index, or -1 when it does not load.
    int Register(std::u16string_view dllFileName, std::string_view prefix, std::u16string_view extensions, int id);
    bool SetSwitches(int index, std::string_view flat, std::string_view withFolders, std::string_view outputPrefix);
    bool SetQuietSwitch(int index, std::string_view quiet);
    // The nine default archivers, in their fixed order; the switches only of those that loaded.
    bool RegisterDefaults();

    int FindArchiver(std::u16string_view path) const;
    int IndexOf(int id) const;
    Archiver* GetArchiver(int index) const;
    int Count() const { return static_cast<int>(list_.size()); }

    bool OpenArchive(std::u16string_view path, int index);
    int CloseArchive(int index);
    bool FindFirst(int index, IndividualInfo* info);
    bool FindNext(int index, IndividualInfo* info);
    int LastResult() const { return lastResult_; }

    void SetQuiet(bool quiet) { quiet_ = quiet; }
    bool Quiet() const { return quiet_; }

    // Runs the flat extraction command: flat switch, [quiet switch], archive, output prefix, output
    // folder, file list, joined by blanks. The callers put paths and names in double quotes. Each
    // argument must stay one argument: a text with a stray quote, or an unquoted one that reads as a
    // switch, is refused before anything runs.
    bool Extract(HWND owner, std::u16string_view archive, int index, std::u16string_view files,
                 std::u16string_view outputFolder);
    // Writes the one file entry listed under exactly `entry` into the file `target` (created or
    // emptied) with the formats of the archiver at index; the entry's name never becomes a path.
    // ARC_OK or the archiver's ERROR_* result (ERROR_NOT_SUPPORT for an index with no archiver).
    int ExtractEntryToFile(int index, std::u16string_view archive, std::u16string_view entry,
                           std::u16string_view target) const;
    // The command line Extract would run; empty when it refuses the arguments.
    std::string ExtractCommandLine(std::u16string_view archive, int index, std::u16string_view files,
                                   std::u16string_view outputFolder) const;

private:
    std::vector<std::shared_ptr<Archiver>> list_;
    bool quiet_ = false;
    int lastResult_ = -1;
};

}  // namespace libqz
