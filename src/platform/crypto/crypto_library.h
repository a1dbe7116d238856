#pragma once
// The functions of libcrypto that the digests and the AES helpers call, reached through dlopen on
// first use instead of through the program's own links: the library's loading and its thousands of
// symbol bindings would otherwise be paid by every start of the program, before its window.

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/image_plugin/shared_object.h"

namespace platform::crypto {

// clang-format off
#define TWK_CRYPTO_FUNCTIONS(X)                                                                                        \
    X(EVP_md5) X(EVP_sha1) X(EVP_sha256) X(EVP_sha384) X(EVP_sha512) X(EVP_MD_get_size) X(EVP_MD_CTX_new)             \
    X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) X(EVP_CIPHER_CTX_new)            \
    X(EVP_CIPHER_CTX_free) X(EVP_aes_128_cbc) X(EVP_CipherInit_ex) X(EVP_CipherUpdate) X(EVP_CipherFinal_ex)           \
    X(RAND_bytes)
// clang-format on

struct CryptoLibrary {
    TWK_CRYPTO_FUNCTIONS(TWK_LIBRARY_MEMBER)
};

// The functions of the library of the major version this program was built with, or null when it
// cannot be opened or lacks one of them. Any thread; the first call opens it, for good.
const CryptoLibrary* Crypto();

}  // namespace platform::crypto
