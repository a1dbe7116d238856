#pragma once
// The update information: what the update server publishes (and what the updater keeps as its
// local copy) about the current version, the change log and every file of the program.
//
// The document's root is "updateInfo"; element names are matched exactly. The writer produces the
// one layout the local copy has always had: a declaration line, tab indentation, CR LF line ends,
// UTF-8 without a signature, no attributes and no "updater" element.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace libtwk_xml {
class XmlTag;
}

namespace updater {

// Four signed 32-bit parts, major first.
struct UpdateVersion {
    int32_t part[4] = {0, 0, 0, 0};

    // Parts are separated by points; each non-empty part is read as a decimal number with an
    // optional sign (no leading digits: 0); empty parts are skipped, parts after the fourth ignored.
    static UpdateVersion Parse(std::u16string_view text);
    // "%d.%d.%d.%d".
    std::u16string Format() const;
    // Part by part, major first; equal versions are not lower.
    bool operator<(const UpdateVersion& other) const;
    bool operator==(const UpdateVersion& other) const;
};

struct ChangeLogEntry {
    UpdateVersion version;
    std::u16string description;
};

struct UpdateEntry {
    std::u16string fileName;  // relative to the install folder, as the document writes it
    std::u16string url;
    std::u16string md5;  // upper case
    // The file's size in bytes from an optional "size" element (-1 when not given or not a plain
    // decimal number): no download of the file may be larger. Not written to the local copy.
    int64_t size = -1;
};

// A "size" text: decimal digits only (blanks around allowed); -1 for anything else.
int64_t ParseSize(std::u16string_view text);

struct UpdateRecord {
    UpdateVersion version;
    std::u16string url;
    std::vector<ChangeLogEntry> changeLog;
    std::vector<UpdateEntry> files;

    // Fills the record from a loaded tree (its top node holds the root element). False when there
    // is no tree or no "updateInfo" under its top node.
    bool Read(const libtwk_xml::XmlTag* top);
    // The document as the writer lays it out (UTF-8 bytes).
    std::string Write() const;
    // Writes the document to path: a temporary beside it, synced, then renamed over it, so a crash
    // never leaves a cut copy. False when the file cannot be written.
    bool Save(const std::u16string& path) const;
};

// Upper case of the ASCII letters (digests are hexadecimal text).
std::u16string AsciiUpper(std::u16string_view text);

}  // namespace updater
