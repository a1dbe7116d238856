#include "libqz/qzDigest.h"

#include "platform/crypto/digest.h"
#include "platform/text/utf.h"

#include <array>
#include <memory>
#include <vector>

namespace libqz {

namespace {

constexpr size_t kSmallBlock = 2048;  // CRC-32 and MD5
constexpr size_t kShaBlock = 16000;   // SHA-1 and SHA-2

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u);

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForReading(std::u16string_view path)
{
    const std::string narrow = platform::Utf16ToUtf8(path);
    return FilePtr(std::fopen(narrow.c_str(), "rb"));
}

// Feeds the stream to sink in blocks of blockSize; false on a read error.
template <typename Sink>
bool ReadBlocks(FILE* file, size_t blockSize, uint64_t& total, Sink&& sink)
{
    std::vector<unsigned char> buf(blockSize);
    total = 0;
    for (;;) {
        const size_t got = std::fread(buf.data(), 1, blockSize, file);
        if (got > 0) {
            sink(buf.data(), got);
            total += got;
        }
        if (got < blockSize) break;
    }
    return !std::ferror(file);
}

uint64_t StreamDigest(FILE* file, std::string& out, platform::crypto::DigestKind kind, size_t blockSize)
{
    out.clear();
    if (!file) return 0;
    platform::crypto::Digest digest(kind);
    uint64_t total = 0;
    const bool ok = ReadBlocks(file, blockSize, total, [&](const unsigned char* p, size_t n) { digest.Update(p, n); });
    const std::vector<uint8_t> bytes = digest.Final();
    if (ok && !bytes.empty()) out = qzBytesToHex(bytes.data(), bytes.size());
    return total;
}

bool Sha2Kind(int bits, platform::crypto::DigestKind& kind)
{
    switch (bits) {
    case 256: kind = platform::crypto::DigestKind::Sha256; return true;
    case 384: kind = platform::crypto::DigestKind::Sha384; return true;
    case 512: kind = platform::crypto::DigestKind::Sha512; return true;
    default: return false;
    }
}

}  // namespace

uint32_t qzCrc32Update(uint32_t crc, const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ p[i]) & 0xFF];
    return ~crc;
}

uint64_t qzStreamCrc32(FILE* file, std::string& out)
{
    out.clear();
    if (!file) return 0;
    uint32_t crc = 0;
    uint64_t total = 0;
    if (!ReadBlocks(file, kSmallBlock, total, [&](const unsigned char* p, size_t n) { crc = qzCrc32Update(crc, p, n); }))
        return total;
    const unsigned char le[4] = {static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
                                 static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
    out = qzBytesToHex(le, sizeof le);
    return total;
}

uint64_t qzStreamMd5(FILE* file, std::string& out)
{
    return StreamDigest(file, out, platform::crypto::DigestKind::Md5, kSmallBlock);
}

void qzStreamSha1(FILE* file, std::string& out)
{
    StreamDigest(file, out, platform::crypto::DigestKind::Sha1, kShaBlock);
}

void qzStreamSha2(FILE* file, std::string& out, int bits)
{
    out.clear();
    platform::crypto::DigestKind kind;
    if (Sha2Kind(bits, kind)) StreamDigest(file, out, kind, kShaBlock);
}

std::string qzFileCrc32(std::u16string_view path)
{
    std::string out;
    if (FilePtr f = OpenForReading(path)) qzStreamCrc32(f.get(), out);
    return out;
}

std::string qzFileMd5(std::u16string_view path)
{
    std::string out;
    if (FilePtr f = OpenForReading(path)) qzStreamMd5(f.get(), out);
    return out;
}

std::string qzFileSha1(std::u16string_view path)
{
    std::string out;
    if (FilePtr f = OpenForReading(path)) qzStreamSha1(f.get(), out);
    return out;
}

std::string qzFileSha2(std::u16string_view path, int bits)
{
    std::string out;
    platform::crypto::DigestKind kind;
    if (!Sha2Kind(bits, kind)) return out;
    if (FilePtr f = OpenForReading(path)) qzStreamSha2(f.get(), out, bits);
    return out;
}

std::u16string qzDigestToWide(std::string_view narrow)
{
    std::u16string out;
    out.reserve(narrow.size());
    for (char ch : narrow) out.push_back(static_cast<unsigned char>(ch));
    return out;
}

std::string qzBytesToHex(const void* bytes, size_t length)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out.push_back(kDigits[p[i] >> 4]);
        out.push_back(kDigits[p[i] & 0xF]);
    }
    return out;
}

}  // namespace libqz
