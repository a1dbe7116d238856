#include "platform/crypto/digest.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace platform::crypto {

namespace {

const EVP_MD* Algorithm(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Md5: return EVP_md5();
    case DigestKind::Sha1: return EVP_sha1();
    case DigestKind::Sha256: return EVP_sha256();
    case DigestKind::Sha384: return EVP_sha384();
    case DigestKind::Sha512: return EVP_sha512();
    }
    return nullptr;
}

}  // namespace

struct Digest::Ctx {
    EVP_MD_CTX* md = nullptr;
};

Digest::Digest(DigestKind kind)
{
    const EVP_MD* alg = Algorithm(kind);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (!alg || !md) {
        EVP_MD_CTX_free(md);
        return;
    }
    if (EVP_DigestInit_ex(md, alg, nullptr) != 1) {
        EVP_MD_CTX_free(md);
        return;
    }
    ctx_ = new Ctx{md};
}

Digest::~Digest()
{
    if (ctx_) {
        EVP_MD_CTX_free(ctx_->md);
        delete ctx_;
    }
}

void Digest::Update(const void* data, size_t size)
{
    if (!ctx_ || failed_ || size == 0) return;
    if (EVP_DigestUpdate(ctx_->md, data, size) != 1) failed_ = true;
}

std::vector<uint8_t> Digest::Final()
{
    if (!ctx_ || failed_) return {};
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_->md, out.data(), &len) != 1) {
        failed_ = true;
        return {};
    }
    failed_ = true;  // a context is finished once
    out.resize(len);
    return out;
}

size_t Digest::Size(DigestKind kind)
{
    const EVP_MD* alg = Algorithm(kind);
    return alg ? static_cast<size_t>(EVP_MD_get_size(alg)) : 0;
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size)
{
    if (size == 0) return crc;
    return static_cast<uint32_t>(::crc32_z(crc, static_cast<const Bytef*>(data), size));
}

}  // namespace platform::crypto
