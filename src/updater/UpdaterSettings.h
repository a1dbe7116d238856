#pragma once
// The updater's settings file "Updater.ini" in the install folder, section "Setting", read the way
// private profile files have always been read: section and key names ignore case, the first match
// wins, values are trimmed and lose surrounding quotes, and a missing file or key reads as empty
// text or 0. (QSettings is not used: its INI form is case-sensitive here and splits values at commas.)

#include <string>
#include <string_view>
#include <vector>

namespace updater {

class ProfileFile {
public:
    // False when the file cannot be read; every look-up then gives the default.
    bool Load(const std::u16string& path);
    void LoadText(std::string_view utf8);

    std::u16string GetString(std::u16string_view section, std::u16string_view key, std::u16string_view def = {}) const;
    // The value's leading decimal number (optional sign); def when the key is missing.
    int GetInt(std::u16string_view section, std::u16string_view key, int def = 0) const;

private:
    struct Entry {
        std::u16string section, key, value;
    };
    const Entry* Find(std::u16string_view section, std::u16string_view key) const;
    std::vector<Entry> entries_;
};

inline constexpr char16_t kSettingsFileName[] = u"Updater.ini";

struct UpdaterSettings {
    std::u16string application;  // the main program's file name in the install folder
    std::u16string url;          // the update information's address; no address is built in
    int updateType = 0;          // 0 file by file, 1 installer, other: never an update
    std::u16string localXml;     // the local copy, relative to the install folder
    std::u16string version;      // installed version for type 1
    std::u16string title;        // text the main program's window title contains
    std::u16string mutexName;    // name of the main program's single-instance lock
    int updateLocalXml = 0;
    int restart = 0;
    // Every download (the update information, each file, a new updater) ends after this many
    // seconds, however slowly its bytes keep coming.
    int downloadTimeout = kDefaultDownloadTimeout;
    // The largest file taken when the update information does not give its size, in MiB.
    int maxDownloadSize = kDefaultMaxDownloadSize;
    // Where the settings were read from, and whether that file could be read.
    std::u16string path;
    bool found = false;

    static constexpr int kDefaultDownloadTimeout = 600;
    static constexpr int kDefaultMaxDownloadSize = 512;

    static UpdaterSettings Read(const ProfileFile& profile);
    // The settings file of the install folder (all empty or 0 when it is missing).
    static UpdaterSettings ReadFrom(const std::u16string& installFolder);
};

}  // namespace updater
