/*
 * Hashes messages piece by piece through OpenSSL and keeps running CRC-32 values with zlib. A
 * Digest is set up by its constructor, fed by Update and closed by Final; a failure at any step
 * makes Final return an empty block, so one check at the end is enough. The CRC does not need
 * libcrypto.
 */
#include "platform/crypto/digest.h"

#include "platform/crypto/crypto_library.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace platform::crypto {

namespace {

// A non-null result also proves that lib is not null, so callers test only this pointer.
const EVP_MD* Algorithm(const CryptoLibrary* lib, DigestKind kind)
{
    if (!lib) return nullptr;
    switch (kind) {
    case DigestKind::Md5: return lib->EVP_md5();
    case DigestKind::Sha1: return lib->EVP_sha1();
    case DigestKind::Sha256: return lib->EVP_sha256();
    case DigestKind::Sha384: return lib->EVP_sha384();
    case DigestKind::Sha512: return lib->EVP_sha512();
    }
    return nullptr;
}

}  // namespace

struct Digest::Ctx {
    const CryptoLibrary* lib = nullptr;
    EVP_MD_CTX* md = nullptr;
};

Digest::Digest(DigestKind kind)
{
    const CryptoLibrary* lib = Crypto();
    const EVP_MD* alg = Algorithm(lib, kind);
    if (!alg) return;
    EVP_MD_CTX* md = lib->EVP_MD_CTX_new();
    if (!md) return;
    if (lib->EVP_DigestInit_ex(md, alg, nullptr) != 1) {
        lib->EVP_MD_CTX_free(md);
        return;
    }
    // Set only once the context is ready; each earlier return leaves it null, which ok() reports.
    ctx_ = new Ctx{lib, md};
}

Digest::~Digest()
{
    if (ctx_) {
        ctx_->lib->EVP_MD_CTX_free(ctx_->md);
        delete ctx_;
    }
}

void Digest::Update(const void* data, size_t size)
{
    if (!ctx_ || failed_ || size == 0) return;
    if (ctx_->lib->EVP_DigestUpdate(ctx_->md, data, size) != 1) failed_ = true;
}

std::vector<uint8_t> Digest::Final()
{
    if (!ctx_ || failed_) return {};
    // Room for the largest digest; len then gives the real size, such as 32 for SHA-256.
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (ctx_->lib->EVP_DigestFinal_ex(ctx_->md, out.data(), &len) != 1) {
        failed_ = true;
        return {};
    }
    // From here a second Final gives an empty block and a later Update does nothing.
    failed_ = true;  // a context is finished once
    out.resize(len);
    return out;
}

size_t Digest::Size(DigestKind kind)
{
    const CryptoLibrary* lib = Crypto();
    const EVP_MD* alg = Algorithm(lib, kind);
    return alg ? static_cast<size_t>(lib->EVP_MD_get_size(alg)) : 0;
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size)
{
    // zlib answers a null pointer with its start value, so an empty piece with null data would
    // otherwise reset the running CRC.
    if (size == 0) return crc;
    return static_cast<uint32_t>(::crc32_z(crc, static_cast<const Bytef*>(data), size));
}

}  // namespace platform::crypto
