#pragma once
// Message digests (MD5, SHA-1, SHA-2) over OpenSSL's EVP interface.
//
// One Digest object hashes one message: Update any number of times, then Final once. A Digest whose
// algorithm could not be set up reports !ok() and Final returns an empty block.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::crypto {

enum class DigestKind { Md5, Sha1, Sha256, Sha384, Sha512 };

class Digest {
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    bool ok() const { return ctx_ != nullptr; }
    void Update(const void* data, size_t size);
    // The digest bytes; empty when any step failed.
    std::vector<uint8_t> Final();

    // Digest length in bytes of the algorithm.
    static size_t Size(DigestKind kind);

private:
    struct Ctx;
    Ctx* ctx_ = nullptr;
    bool failed_ = false;
};

}  // namespace platform::crypto
