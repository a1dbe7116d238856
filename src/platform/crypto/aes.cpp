/*
 * Encrypts and decrypts whole buffers with AES-128-CBC, draws random bytes and wipes memory. Both
 * cipher functions are one call to Run, which reaches OpenSSL through the table from Crypto() and
 * makes a fresh context each time, so calls share no cipher state.
 */
#include "platform/crypto/aes.h"

#include "platform/crypto/crypto_library.h"

#include <string.h>

#include <climits>
#include <memory>

namespace platform::crypto {

namespace {

// The deleter carries the table because the free function, too, is reached through a loaded
// pointer.
struct CtxFree {
    const CryptoLibrary* lib;
    void operator()(EVP_CIPHER_CTX* ctx) const { lib->EVP_CIPHER_CTX_free(ctx); }
};

std::optional<std::vector<uint8_t>> Run(bool encrypt, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                        const uint8_t* data, size_t size)
{
    // EVP takes lengths as int; the block held back keeps the padded size within INT_MAX.
    if (key.size() != kAes128KeySize || iv.size() != kAesBlockSize || size > size_t(INT_MAX) - kAesBlockSize) return std::nullopt;
    // Padding adds at least one byte, so even an empty message encrypts to 16 bytes and a cipher
    // text of 0 or 17 bytes cannot be right.
    if (!encrypt && (size == 0 || size % kAesBlockSize != 0)) return std::nullopt;
    const CryptoLibrary* lib = Crypto();
    if (!lib) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(lib->EVP_CIPHER_CTX_new(), CtxFree{lib});
    if (!ctx) return std::nullopt;
    if (lib->EVP_CipherInit_ex(ctx.get(), lib->EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding can add a full block: 16 bytes encrypt to 32, 15 bytes to 16.
    std::vector<uint8_t> out(size + kAesBlockSize);
    int written = 0;
    int last = 0;
    static const uint8_t kNone = 0;
    // An empty input may come with a null pointer, so a real byte's address is passed instead.
    if (lib->EVP_CipherUpdate(ctx.get(), out.data(), &written, size ? data : &kNone, static_cast<int>(size)) != 1 ||
        lib->EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        // Bad padding shows only in the final step, when decrypted bytes may already be in the
        // buffer.
        Cleanse(out.data(), out.size());
        return std::nullopt;
    }
    // Shrinking the vector leaves its tail in memory, so that is wiped while its extent is still
    // known.
    if (!encrypt) Cleanse(out.data() + written + last, out.size() - size_t(written + last));
    out.resize(size_t(written + last));
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> Aes128CbcEncrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                                     const uint8_t* data, size_t size)
{
    return Run(true, key, iv, data, size);
}

std::optional<std::vector<uint8_t>> Aes128CbcDecrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                                     const uint8_t* data, size_t size)
{
    return Run(false, key, iv, data, size);
}

bool RandomBytes(uint8_t* out, size_t size)
{
    const CryptoLibrary* lib = Crypto();
    return lib && size <= size_t(INT_MAX) && lib->RAND_bytes(out, static_cast<int>(size)) == 1;
}

void Cleanse(void* data, size_t size)
{
    // Not optimised away, like the crypto library's own cleanse; needs no library loaded.
    if (data && size) ::explicit_bzero(data, size);
}

}  // namespace platform::crypto
