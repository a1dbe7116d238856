#pragma once
// AES-128-CBC with PKCS#7 padding over OpenSSL's EVP interface.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::crypto {

inline constexpr size_t kAes128KeySize = 16;
inline constexpr size_t kAesBlockSize = 16;

// The cipher text (always a whole number of blocks, at least one), or none when OpenSSL fails or
// key/iv have the wrong size.
std::optional<std::vector<uint8_t>> Aes128CbcEncrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                                     const uint8_t* data, size_t size);
// The plain bytes, or none when the text is not whole blocks or its padding does not check out.
std::optional<std::vector<uint8_t>> Aes128CbcDecrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                                     const uint8_t* data, size_t size);

// Fills out with bytes from OpenSSL's generator; false when it has no entropy.
bool RandomBytes(uint8_t* out, size_t size);
// Overwrites bytes so that the compiler cannot drop the write.
void Cleanse(void* data, size_t size);

}  // namespace platform::crypto
