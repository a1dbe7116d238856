#include "libqz/qzDigest.h"

#include "platform/crypto/digest.h"
#include "platform/fs/file.h"
#include "platform/text/utf.h"

#include <memory>
#include <optional>
#include <vector>

namespace libqz {

namespace {

using platform::crypto::DigestKind;

// The digests run at several hundred MB/s or more, so small reads would spend their time in the
// kernel; one large block for every kind.
constexpr size_t kBlock = 256 * 1024;

// One running digest: CRC-32 when no kind is given, else the message digest of that kind.
class Hasher {
public:
    explicit Hasher(std::optional<DigestKind> kind)
    {
        if (kind) digest_.emplace(*kind);
    }
    void operator()(const unsigned char* p, size_t n)
    {
        if (digest_) digest_->Update(p, n);
        else crc_ = platform::crypto::Crc32Update(crc_, p, n);
    }
    // Empty when the digest failed.
    std::string Hex()
    {
        if (!digest_) {
            const unsigned char le[4] = {static_cast<unsigned char>(crc_), static_cast<unsigned char>(crc_ >> 8),
                                         static_cast<unsigned char>(crc_ >> 16), static_cast<unsigned char>(crc_ >> 24)};
            return qzBytesToHex(le, sizeof le);
        }
        const std::vector<uint8_t> bytes = digest_->Final();
        return bytes.empty() ? std::string() : qzBytesToHex(bytes.data(), bytes.size());
    }

private:
    std::optional<platform::crypto::Digest> digest_;
    uint32_t crc_ = 0;
};

// Hashes what read(buffer, size) gives (bytes read, 0 at the end, -1 on an error) block by block. out
// is the digest's text, or empty on a read error (a digest of part of a file would be stored as the
// file's hash). Returns the number of bytes read.
//
// One thread reads and hashes: a second thread reading ahead was tried and measured slower on a
// busy machine.
template <typename Read>
uint64_t Run(Read&& read, std::string& out, std::optional<DigestKind> kind)
{
    out.clear();
    Hasher hasher(kind);
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kBlock]);
    uint64_t total = 0;
    for (;;) {
        const int64_t got = read(buf.get(), kBlock);
        if (got < 0) return total;
        if (got == 0) break;
        hasher(buf.get(), static_cast<size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    out = hasher.Hex();
    return total;
}

uint64_t RunStream(FILE* file, std::string& out, std::optional<DigestKind> kind)
{
    out.clear();
    if (!file) return 0;
    return Run([file](void* buf, size_t size) -> int64_t {
        const size_t got = std::fread(buf, 1, size, file);
        return got == 0 && std::ferror(file) ? -1 : static_cast<int64_t>(got);
    },
               out, kind);
}

// Only a regular file is read: a FIFO would hang the open or the reads, and a device such as
// /dev/zero never ends.
std::string RunFile(std::u16string_view path, std::optional<DigestKind> kind, const qzDigestStop& stop)
{
    std::string out;
    platform::File file;
    if (!file.OpenRegularRead(platform::Utf16ToUtf8(path))) return out;
    file.ReadSequentially();
    Run([&file, &stop](void* buf, size_t size) -> int64_t {
        if (stop && stop()) return -1;
        return file.Read(buf, size);
    },
        out, kind);
    return out;
}

std::optional<DigestKind> Sha2Kind(int bits)
{
    switch (bits) {
    case 256: return DigestKind::Sha256;
    case 384: return DigestKind::Sha384;
    case 512: return DigestKind::Sha512;
    default: return std::nullopt;
    }
}

}  // namespace

uint32_t qzCrc32Update(uint32_t crc, const void* data, size_t size)
{
    return platform::crypto::Crc32Update(crc, data, size);
}

uint64_t qzStreamCrc32(FILE* file, std::string& out) { return RunStream(file, out, std::nullopt); }

uint64_t qzStreamMd5(FILE* file, std::string& out) { return RunStream(file, out, DigestKind::Md5); }

void qzStreamSha1(FILE* file, std::string& out) { RunStream(file, out, DigestKind::Sha1); }

void qzStreamSha2(FILE* file, std::string& out, int bits)
{
    out.clear();
    if (const auto kind = Sha2Kind(bits)) RunStream(file, out, kind);
}

std::string qzFileCrc32(std::u16string_view path, const qzDigestStop& stop) { return RunFile(path, std::nullopt, stop); }

std::string qzFileMd5(std::u16string_view path, const qzDigestStop& stop) { return RunFile(path, DigestKind::Md5, stop); }

std::string qzFileSha1(std::u16string_view path, const qzDigestStop& stop) { return RunFile(path, DigestKind::Sha1, stop); }

std::string qzFileSha2(std::u16string_view path, int bits, const qzDigestStop& stop)
{
    const auto kind = Sha2Kind(bits);
    return kind ? RunFile(path, kind, stop) : std::string();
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
