#pragma once
// Message digests (MD5, SHA-1, SHA-2) over OpenSSL's EVP interface, and CRC-32 over zlib.
//
// One Digest object hashes one message: Update any number of times, then Final once. A Digest whose
// algorithm could not be set up reports !ok() and Final returns an empty block.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::crypto {

enum class DigestKind { Md5,
                        Sha1,
                        Sha256,
                        Sha384,
                        Sha512 };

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

// Updates a running CRC-32 (0 to start): the reflected polynomial 0xEDB88320, initial value and
// final complement 0xFFFFFFFF, as zip and PNG use it ("abc" gives 0x352441C2).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

}  // namespace platform::crypto
