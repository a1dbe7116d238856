#pragma once
// Passwords kept in settings (FTP hosts, FTP addresses, "twk.etp.password") in their stored form:
// Base64 of AES-128-CBC with PKCS#7 padding over the UTF-16LE code units.
//
// The key and vector are the user's own: 32 random bytes made on the first encryption and kept in
// a 0600 file of the data folder ("tarnwick.key"). No key is built into the program. The key is
// read once per run, kept under the cipher lock and wiped at exit. Without a key file nothing can
// be decrypted: callers show an empty password then, never the stored text.

#include <string>

namespace twk::util {

// Where the key file lives; empty (the default) means the data folder's "tarnwick.key". Drops the
// key held in memory, so the next call reads the new file.
void SetStoredPasswordKeyPath(const std::u16string& path);

// In place. Empty text, or any failure: false and the text unchanged.
bool EncryptStoredPassword(std::u16string& text);
bool DecryptStoredPassword(std::u16string& text);

}  // namespace twk::util
