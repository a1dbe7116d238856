#pragma once
// Path and FTP text helpers shared by the file-system, FTP and archive folder kinds and the file
// operations. Paths are dynamic strings: nothing is cut to a fixed length, since a cut path can name
// a different, existing place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twk::util {

// Splits at the last "/" or "\" (FTP and archive texts use either): the folder keeps the
// separator. Without a separator the name is the whole path and the folder is left untouched.
bool SplitAtLastSlash(std::u16string_view path, std::u16string& folder, std::u16string& name);

// Splits a "/" path into its folder (ending in "/", empty when there is none), base name and
// extension (from the last "." of the name; a name's leading "." starts no extension, so ".profile"
// is a base name). A backslash is an ordinary name character here. False for an empty path.
bool SplitPath3(std::u16string_view path, std::u16string& folder, std::u16string& base, std::u16string& ext);
// As SplitPath3 with the file name as base name and extension together.
bool SplitPath2(std::u16string_view path, std::u16string& folder, std::u16string& fileName);

// The extension of a path's last part, from its last "." (point included), or empty. A folder
// name with a point has one like a file.
std::u16string_view FindExtension(std::u16string_view path);

// Every "/" becomes "\". For FTP and Windows texts only: on a local path a backslash is an
// ordinary character.
void SlashesToBackslashes(std::u16string& text);

// The path up to and including its last "/" or "\" that is followed by another character; the
// number of characters. A null path empties the output and gives 0; a path without such a
// separator gives 0 and leaves the output unchanged.
size_t CopyParentPath(std::u16string& out, const char16_t* path);

// A copy with "\" before every "[" (archiver command lines read "[" as a wildcard class).
std::u16string EscapeWildcardBrackets(std::u16string_view text);

// Appends the blank-separated words of the line; runs of blanks give no empty words.
bool SplitByBlanks(std::u16string_view line, std::vector<std::u16string>& words);

// Reads the nine permission characters after the type character of a listing text
// ("drwxr-xr-x" -> 0x1ED). False for texts shorter than 10 characters.
bool ParsePermissionString(std::u16string_view text, uint32_t& mode);

// The FTP client stores each server reply line here for its thread; GetFtpReplyCode reads the
// calling thread's last one. The code is -1 unless the reply starts with three digits.
void SetLastFtpResponse(std::u16string_view reply);
int32_t GetFtpReplyCode(std::u16string& reply);

}  // namespace twk::util
