#pragma once
// Reading, extracting and writing archives with libarchive, for the built-in archiver modules.
//
// Extraction never lets an entry name decide where bytes land outside the output folder: every
// folder on the way is opened below the output folder with O_NOFOLLOW (so a link made by an earlier
// entry is never followed), ".." components are refused, a leading "/" is dropped, and each file is
// written under a temporary name and renamed into place, so nothing is written through an existing
// link either.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::archiver {

// The archive formats a module reads.
enum class FormatSet { Lha,
                       Zip,
                       Cab,
                       Tar,
                       Rar,
                       SevenZip };

struct ListedEntry {
    std::string name;  // UTF-8 (bytes that do not convert are kept as they are)
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since the epoch
    unsigned mode = 0;     // permission bits
    bool isDirectory = false;
    bool isSymlink = false;
    bool encrypted = false;
};

struct Listing {
    std::vector<ListedEntry> entries;
    std::string format;  // libarchive's format name
};

// Lists the archive; ARC_OK or an ERROR_* result.
int ReadListing(const std::string& path, FormatSet formats, Listing& out);

// True when one of the formats recognises the file (self-extracting stubs included where libarchive
// finds the archive behind them).
bool CanRead(const std::string& path, FormatSet formats);

struct ExtractRequest {
    std::string archive;
    std::string outDir;
    std::vector<std::string> patterns;  // entry names or wildcards (* and ?); "*" is every entry
    bool keepFolders = false;           // false: every file lands directly in outDir under its last name
    // True: absolute names, links whose target is absolute or climbs out of outDir, and devices
    // and pipes are refused (ERROR_NOT_FILENAME, devices ERROR_NOT_SUPPORT) instead of being kept
    // inside or passed over.
    bool refuseUnsafe = false;
    // Asked with each entry's name before it is written; false stops with ERROR_USER_CANCEL.
    std::function<bool(const std::string& entry)> proceed;
    // Told of each entry that was not written, with its result.
    std::function<void(const std::string& entry, int result)> refused;
};

// Extracts the matching entries. An entry that cannot be written safely is skipped and makes the
// result non-zero; the other entries are still written.
int ExtractEntries(const ExtractRequest& req, FormatSet formats);

// Writes the one file entry listed under exactly this name (ReadListing's name) into the file at
// target, created or emptied first (a link there is not followed: ERROR_CANNOT_WRITE). The entry's
// name never becomes a path. ERROR_NOT_EXIST when no entry has that name; ERROR_NOT_SUPPORT for a
// folder, link or device entry. After a failure the target is empty.
int ExtractEntryToFile(const std::string& archive, FormatSet formats, const std::string& entry,
                       const std::string& target);

enum class WriteFormat { Zip,
                         SevenZip,
                         Tar,
                         TarGz,
                         TarBz2 };

struct CreateRequest {
    std::string archive;
    std::vector<std::string> sources;  // files and folders; each is stored under its own name
    WriteFormat format = WriteFormat::Zip;
    bool store = false;    // no compression
    std::string password;  // empty: none; only zip can encrypt (AES-256)
    // True: an existing file of the archive's name stays, and the result is ERROR_CANNOT_WRITE.
    bool keepExisting = false;
    // Asked with each entry's name before it is added; false stops with ERROR_USER_CANCEL and
    // leaves nothing under the archive's name.
    std::function<bool(const std::string& entry)> proceed;
};

// Writes the archive under a temporary name and renames it into place when complete.
int CreateArchive(const CreateRequest& req);

// An entry name as stored: valid UTF-8 stays as it is (names flagged as UTF-8 and those written by
// Linux tools); anything else is taken as CP932, the code page of legacy archives; bytes that are
// neither are kept.
std::string LegacyNameToUtf8(const std::string& raw);

// Wildcard match of an entry name: '*' any run, '?' one byte; a pattern also selects everything
// below a folder it names.
bool MatchEntry(const std::string& pattern, const std::string& name);

}  // namespace platform::archiver
