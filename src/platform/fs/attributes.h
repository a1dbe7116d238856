#pragma once
// Changing an entry's attributes and times under the program's mapping of the attribute bits:
// read-only is the absence of write permission, hidden is a name that begins with "."; archive and
// system are kept in the extended attribute "user.tarnwick.attributes" (a decimal number) where the
// file system keeps user attributes. Folders and links are facts of the entry, not attributes to
// set. Symbolic links are changed as themselves, never through: a link keeps no permissions and no
// user attributes, so asking to change those on a link fails.

#include <cstdint>
#include <string>

namespace platform {

inline constexpr char kStoredAttributesName[] = "user.tarnwick.attributes";
// The bits kept in the extended attribute (system 0x04, archive 0x20).
inline constexpr uint32_t kStoredAttributeBits = 0x04 | 0x20;

// The error WriteEntryAttributes answers for a bit the entry cannot take under the mapping (hidden
// against its name, folder, link and the other facts).
inline constexpr int kAttributeNotRepresentable = -1;

// The entry's attribute bits (a link described as itself): read-only, hidden (from the last name),
// folder, link, and the stored bits. False with errno set when it cannot be looked at.
bool ReadEntryAttributes(const std::string& path, uint32_t& out);

// Gives the bits of mask the states they have in value; bits outside mask stay. 0 on success, an
// errno value, or kAttributeNotRepresentable. Read-only set removes every write bit; cleared, it
// gives the owner the write bit. Nothing is changed when one requested bit cannot be had.
int WriteEntryAttributes(const std::string& path, uint32_t value, uint32_t mask);

// Sets the last-access and last-write times of the entry (a link itself), in 100-nanosecond units
// since 1601-01-01 UTC; the birth time and the status-change time are the system's. False with
// errno set on failure.
bool SetEntryTimes(const std::string& path, int64_t accessFileTime, int64_t writeFileTime);

// The current moment in 100-nanosecond units since 1601-01-01 UTC.
int64_t FileTimeNow();

}  // namespace platform
