#pragma once
// A small secret kept in a file only its owner can read (the stored-password key).
//
// The file is made once with random bytes: written to a private temporary name (mode 0600,
// O_EXCL | O_NOFOLLOW) and linked into place, so it either appears whole or not at all and two
// processes creating it at once end up with the same key. Reading refuses a file that is a link,
// not a regular file, owned by someone else, open to group or others, or of the wrong size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::crypto {

enum class KeyFileResult {
    Ok,
    Missing,  // no file yet
    Refused,  // the file exists but is not safe to use (mode, owner, type, size)
    Failed,   // an I/O or random-generator failure
};

KeyFileResult ReadKeyFile(const std::string& path, size_t size, std::vector<uint8_t>& out);
// Creates the file with size fresh random bytes and gives them in out; when another process made
// it first, reads that one instead.
KeyFileResult CreateKeyFile(const std::string& path, size_t size, std::vector<uint8_t>& out);

}  // namespace platform::crypto
