#pragma once
// Type names and icon names of files, from the shared MIME database.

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

}  // namespace platform::shell
