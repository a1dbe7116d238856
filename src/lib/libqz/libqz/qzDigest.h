#pragma once
// Whole-file digests for the hash column: CRC-32, MD5, SHA-1 and SHA-2, each returned as lower-case
// hexadecimal text in the digest's byte order.
//
// The CRC text is written from the four bytes of the 32-bit value in little-endian order, so it reads
// byte-reversed against the usual way of writing the number ("abc" gives "c2412435"). That is the form
// the stored hash values have always had.
//
// Every function gives an empty text when the file cannot be opened, and also when a read fails part
// way: a digest of part of a file would be stored as the file's hash. The path forms read regular
// files only (through symbolic links): a FIFO, a device or a folder gives an empty text at once.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace libqz {

// Asked between two blocks of a path form; true gives up the reading (the text is then empty), so a
// long digest can be cancelled.
using qzDigestStop = std::function<bool()>;

std::string qzFileCrc32(std::u16string_view path, const qzDigestStop& stop = {});
std::string qzFileMd5(std::u16string_view path, const qzDigestStop& stop = {});
std::string qzFileSha1(std::u16string_view path, const qzDigestStop& stop = {});
// bits is 256, 384 or 512; any other value gives an empty text.
std::string qzFileSha2(std::u16string_view path, int bits, const qzDigestStop& stop = {});

// The stream forms read the open file from its current position to its end. On a read error out is
// emptied. The CRC and MD5 forms return the number of bytes read.
uint64_t qzStreamCrc32(FILE* file, std::string& out);
uint64_t qzStreamMd5(FILE* file, std::string& out);
void qzStreamSha1(FILE* file, std::string& out);
void qzStreamSha2(FILE* file, std::string& out, int bits);

// Updates a running CRC-32 (pass 0 to start) of the reflected polynomial 0xEDB88320.
uint32_t qzCrc32Update(uint32_t crc, const void* data, size_t size);

// Two lower-case hexadecimal digits per byte.
std::string qzBytesToHex(const void* bytes, size_t length);

}  // namespace libqz
