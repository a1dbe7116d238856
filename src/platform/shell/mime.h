#pragma once
// Type names and icon names of files, from the shared MIME database.

#include <cstdint>
#include <string>

namespace platform::shell {

struct MimeInfo {
    std::u16string name;      // "text/plain"
    std::u16string comment;   // the localised type name shown to the user
    std::u16string iconName;  // icon theme name ("text-plain"), else the generic icon name
};

// By name only (extension and glob rules; no file access), for listings.
MimeInfo MimeInfoForName(const std::string& fileName);
// By MIME type name ("inode/directory"); an unknown type gives empty fields.
MimeInfo MimeInfoForType(const std::string& mimeType);
// By name and, where the name is not conclusive, by content; folders give "inode/directory".
MimeInfo MimeInfoForFile(const std::string& path);
// By what a listed entry is, its st_mode known: a folder "inode/directory", other entries that are
// no regular file their inode type (never opened, so a FIFO or a device cannot block); a regular
// file by its name and, when the name tells nothing (no extension, or one the database does not
// know), by the first bytes of its content.
MimeInfo MimeInfoForEntry(const std::string& path, uint32_t mode);

}  // namespace platform::shell
