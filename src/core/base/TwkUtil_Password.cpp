/*
 * Turns a text into its stored form and back, in place: UTF-16LE bytes, cipher, Base64. Both
 * directions go through Cipher, which holds the lock while it loads the key if needed, copies it
 * and runs AES. Changing the key path takes the same lock and drops the loaded key, so no cipher
 * call sees a half-changed state.
 */
#include "core/base/TwkUtil_Password.h"

#include "libqz/qzBase64.h"
#include "platform/crypto/aes.h"
#include "platform/crypto/key_file.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppFolders.h"
#include "core/base/TwkAppLink.h"

#include <mutex>
#include <optional>
#include <vector>

namespace twk::util {

namespace {

constexpr size_t kKeyFileSize = platform::crypto::kAes128KeySize + platform::crypto::kAesBlockSize;

// The cipher lock: every cipher call and the key in memory.
struct CipherState {
    std::mutex lock;
    std::u16string path;            // empty: the data folder's file
    std::vector<uint8_t> material;  // key then vector; empty while not read
    bool announced = false;

    ~CipherState() { Wipe(); }
    void Wipe()
    {
        // Overwritten first, because clear() only resets the size and would leave the key bytes in
        // the vector's buffer.
        platform::crypto::Cleanse(material.data(), material.size());
        material.clear();
    }
};

CipherState& State()
{
    static CipherState state;
    return state;
}

// Gives an empty path when neither a set path nor a data folder path is there; LoadKey then fails.
std::string KeyPath(const CipherState& s)
{
    if (!s.path.empty()) return platform::Utf16ToUtf8(s.path);
    const std::u16string data = TwkAppFolders::Resolve().DataPath(u"tarnwick.key");
    return data.empty() ? std::string() : platform::Utf16ToUtf8(data);
}

// Loads the key (making one when create is set and there is none). Called under the lock.
bool LoadKey(CipherState& s, bool create)
{
    // Once loaded, the key is used without looking at the file again until Wipe empties it.
    if (!s.material.empty()) return true;
    const std::string path = KeyPath(s);
    if (path.empty()) return false;
    using platform::crypto::KeyFileResult;
    KeyFileResult r = platform::crypto::ReadKeyFile(path, kKeyFileSize, s.material);
    // Only a missing file is replaced by a new one. Making a key after any other failure would
    // leave the passwords stored under the old key undecryptable.
    if (r == KeyFileResult::Missing && create) r = platform::crypto::CreateKeyFile(path, kKeyFileSize, s.material);
    const std::u16string path16 = platform::Utf8ToUtf16(path);
    if (r == KeyFileResult::Refused) {
        LogMsg(u"error:log:TwkStoredPassword: refused the key file [%s]: it must be a regular file of this user with mode 0600.", path16);
        return false;
    }
    if (r != KeyFileResult::Ok) return false;
    if (!s.announced) {
        s.announced = true;
        LogMsg(u"debug:log:TwkStoredPassword: key file [%s], protected by file permissions only.", path16);
    }
    return true;
}

// Key and Vector cut the material at the key size, so they may be called only after LoadKey has
// succeeded.
std::vector<uint8_t> Key(const CipherState& s) { return {s.material.begin(), s.material.begin() + platform::crypto::kAes128KeySize}; }
std::vector<uint8_t> Vector(const CipherState& s) { return {s.material.begin() + platform::crypto::kAes128KeySize, s.material.end()}; }

// The WinAES wrappers: one cipher call under the lock, logged on failure.
std::optional<std::vector<uint8_t>> Cipher(bool encrypt, const uint8_t* data, size_t size)
{
    CipherState& s = State();
    std::lock_guard guard(s.lock);
    // The direction doubles as the create flag: a fresh key could not decrypt anything stored
    // earlier, so decryption never makes one.
    if (!LoadKey(s, encrypt)) return std::nullopt;
    std::vector<uint8_t> key = Key(s);
    std::vector<uint8_t> iv = Vector(s);
    auto out = encrypt ? platform::crypto::Aes128CbcEncrypt(key, iv, data, size) : platform::crypto::Aes128CbcDecrypt(key, iv, data, size);
    // The copies are wiped before the result is looked at, on success and failure alike.
    platform::crypto::Cleanse(key.data(), key.size());
    platform::crypto::Cleanse(iv.data(), iv.size());
    if (!out) LogText(encrypt ? u"support.WinAES.encyrpt: failed to encrypt." : u"support.WinAES.encyrpt: failed to decrypt.");
    return out;
}

}  // namespace

void SetStoredPasswordKeyPath(const std::u16string& path)
{
    CipherState& s = State();
    std::lock_guard guard(s.lock);
    s.Wipe();
    s.path = path;
    s.announced = false;
}

bool EncryptStoredPassword(std::u16string& text)
{
    if (text.empty()) return false;
    std::vector<uint8_t> bytes;
    // Two bytes per code unit: "abc" is 6 bytes, padded to one 16-byte block, which makes 24
    // Base64 characters.
    platform::AppendUtf16Le(bytes, text);
    auto cipher = Cipher(true, bytes.data(), bytes.size());
    platform::crypto::Cleanse(bytes.data(), bytes.size());
    if (!cipher || cipher->empty()) return false;
    std::u16string stored;
    libqz::qzBase64Encode(cipher->size(), stored, cipher->data());
    if (stored.empty()) return false;
    // The caller's text is replaced only here, after the last step that can fail.
    text = std::move(stored);
    return true;
}

bool DecryptStoredPassword(std::u16string& text)
{
    if (text.empty()) return false;
    // Roomier than Base64 needs, which is three bytes for four characters: 24 characters get 32
    // bytes and fill at most 18. The count returned by the decoder, not the buffer's size, goes to
    // the cipher.
    std::vector<uint8_t> cipher(4 * ((text.size() + 2) / 3));
    const size_t n = libqz::qzBase64Decode(text, cipher.size(), cipher.data());
    if (n == 0) return false;
    auto plain = Cipher(false, cipher.data(), n);
    if (!plain) return false;
    std::u16string result = platform::Utf16LeToText(plain->data(), plain->size());
    platform::crypto::Cleanse(plain->data(), plain->size());
    text = std::move(result);
    return true;
}

}  // namespace twk::util
