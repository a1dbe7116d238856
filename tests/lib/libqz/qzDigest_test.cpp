#include "libqz/qzDigest.h"
#include "libqz/qzString.h"

#include "support/test_util.h"
#include "support/tool_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace libqz;

namespace {

std::u16string Wide(const std::filesystem::path& p) { return qzAsciiToWide(p.string()); }

// The five digests of one file, in the order of the hash columns.
struct Digests {
    std::string crc, md5, sha1, sha256, sha384, sha512;
};

Digests AllOf(const std::filesystem::path& p)
{
    const std::u16string w = Wide(p);
    return {qzFileCrc32(w), qzFileMd5(w), qzFileSha1(w), qzFileSha2(w, 256), qzFileSha2(w, 384), qzFileSha2(w, 512)};
}

// Deterministic bytes that are not all alike, so block-boundary mistakes change the digest.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (auto& ch : s) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 16);
    }
    return s;
}

// First word of a coreutils-style output line.
std::string FirstWord(const std::string& s) { return s.substr(0, s.find_first_of(" \t\n")); }

}  // namespace

class QzDigestTest : public twk_test::TempDirTest {};

TEST_F(QzDigestTest, KnownVectors)
{
    struct Case {
        const char* name;
        std::string content;
        Digests want;
    };
    const Case cases[] = {
        // clang-format off
        {"empty", "",
         {"00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
          "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd"
          "47417a81a538327af927da3e"}},
        {"abc", "abc",
         {"c2412435", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423"
          "643ce80e2a9ac94fa54ca49f"}},
        {"million-a", std::string(1000000, 'a'),
         {"", "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
          "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985",
          "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c"
          "49aa2e4eadb217ad8cc09b"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Digests got = AllOf(WriteFile(c.name, c.content));
        if (!c.want.crc.empty()) {
            EXPECT_EQ(got.crc, c.want.crc);
        }
        EXPECT_EQ(got.md5, c.want.md5);
        EXPECT_EQ(got.sha1, c.want.sha1);
        EXPECT_EQ(got.sha256, c.want.sha256);
        EXPECT_EQ(got.sha384, c.want.sha384);
        EXPECT_EQ(got.sha512, c.want.sha512);
    }
}

// Sizes on and around the read block lengths, checked against the system tools and zlib.
TEST_F(QzDigestTest, MatchesCoreutilsAtBlockBoundaries)
{
    for (const char* tool : {"md5sum", "sha1sum", "sha256sum", "sha384sum", "sha512sum", "crc32"})
        ASSERT_TRUE(twk_test::HaveTool(tool)) << tool << " is missing (scripts/packages.txt)";
    // The last one spans many read blocks.
    for (size_t size : {size_t(2048) * 3, size_t(16000) * 2 + 1, size_t(16000) * 4, size_t(100001), (size_t(9) << 20) + 12345}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        const auto path = WriteFile("f" + std::to_string(size), bytes);
        const Digests got = AllOf(path);
        EXPECT_EQ(got.md5, FirstWord(twk_test::RunTool({"md5sum", path.string()}).out));
        EXPECT_EQ(got.sha1, FirstWord(twk_test::RunTool({"sha1sum", path.string()}).out));
        EXPECT_EQ(got.sha256, FirstWord(twk_test::RunTool({"sha256sum", path.string()}).out));
        EXPECT_EQ(got.sha384, FirstWord(twk_test::RunTool({"sha384sum", path.string()}).out));
        EXPECT_EQ(got.sha512, FirstWord(twk_test::RunTool({"sha512sum", path.string()}).out));

        // crc32(1) writes the number most significant byte first; ours is the byte-reversed text.
        const std::string tool = FirstWord(twk_test::RunTool({"crc32", path.string()}).out);
        ASSERT_EQ(tool.size(), 8u);
        EXPECT_EQ(got.crc, tool.substr(6, 2) + tool.substr(4, 2) + tool.substr(2, 2) + tool.substr(0, 2));
        const uLong z = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        EXPECT_EQ(qzCrc32Update(0, bytes.data(), bytes.size()), static_cast<uint32_t>(z));
    }
}

TEST_F(QzDigestTest, MissingOrUnreadableFileGivesEmptyText)
{
    // A directory opens for reading but every read fails: it must not give the digest of nothing.
    for (const auto& path : {dir() / "missing", dir()}) {
        SCOPED_TRACE(path.string());
        const Digests got = AllOf(path);
        EXPECT_EQ(got.crc, "");
        EXPECT_EQ(got.md5, "");
        EXPECT_EQ(got.sha1, "");
        EXPECT_EQ(got.sha256, "");
        EXPECT_EQ(got.sha384, "");
        EXPECT_EQ(got.sha512, "");
    }
    EXPECT_EQ(qzFileSha2(Wide(WriteFile("x", "abc")), 224), "");
}

// A stop asked between blocks ends the reading with the empty text; one that never answers true
// changes nothing.
TEST_F(QzDigestTest, StopBetweenBlocksGivesEmptyText)
{
    const auto path = WriteFile("big", Pattern(size_t(3) << 20));
    const std::u16string w = Wide(path);
    int asked = 0;
    const qzDigestStop afterTwo = [&asked] { return ++asked > 2; };
    EXPECT_EQ(qzFileMd5(w, afterTwo), "");
    EXPECT_EQ(asked, 3);
    asked = 0;
    EXPECT_EQ(qzFileSha2(w, 256, afterTwo), "");
    asked = 0;
    EXPECT_EQ(qzFileCrc32(w, afterTwo), "");
    const qzDigestStop never = [] { return false; };
    EXPECT_EQ(qzFileSha1(w, never), qzFileSha1(w));
    EXPECT_EQ(qzFileCrc32(w, never), qzFileCrc32(w));
}

// A FIFO would hang the open (no writer) and /dev/zero would never end: anything but a regular file
// gives the empty text at once. Each digest runs in a child that a stuck read cannot keep alive.
TEST_F(QzDigestTest, OnlyRegularFilesAreRead)
{
    const auto fifo = dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto target = WriteFile("target", "abc");
    std::filesystem::create_symlink(target, dir() / "link");
    struct Case {
        std::filesystem::path path;
        std::string crc;  // what every digest's CRC form gives
    };
    const Case cases[] = {{fifo, ""}, {"/dev/zero", ""}, {"/dev/null", ""}, {dir() / "link", "c2412435"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(30);  // a hang ends the child by SIGALRM
            const Digests got = AllOf(c.path);
            const bool empty = c.crc.empty();
            const bool ok = got.crc == c.crc && got.md5.empty() == empty && got.sha1.empty() == empty &&
                            got.sha256.empty() == empty && got.sha384.empty() == empty && got.sha512.empty() == empty;
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}

namespace {

// A stream that serves `good` bytes and then fails every read.
struct FaultyCookie {
    size_t good;
    size_t pos = 0;
};

ssize_t FaultyRead(void* cookie, char* buf, size_t size)
{
    auto* c = static_cast<FaultyCookie*>(cookie);
    if (c->pos >= c->good) {
        errno = EIO;
        return -1;
    }
    const size_t n = std::min(size, c->good - c->pos);
    std::memset(buf, 'a', n);
    c->pos += n;
    return static_cast<ssize_t>(n);
}

FILE* OpenFaulty(FaultyCookie& cookie)
{
    cookie_io_functions_t io{};
    io.read = FaultyRead;
    return fopencookie(&cookie, "r", io);
}

}  // namespace

TEST(QzDigestStream, ReadErrorPartWayGivesEmptyText)
{
    const std::function<void(FILE*, std::string&)> forms[] = {
        [](FILE* f, std::string& out) { qzStreamCrc32(f, out); },
        [](FILE* f, std::string& out) { qzStreamMd5(f, out); },
        [](FILE* f, std::string& out) { qzStreamSha1(f, out); },
        [](FILE* f, std::string& out) { qzStreamSha2(f, out, 512); },
    };
    for (size_t i = 0; i < std::size(forms); ++i) {
        SCOPED_TRACE(i);
        FaultyCookie cookie{50000};
        FILE* f = OpenFaulty(cookie);
        ASSERT_NE(f, nullptr);
        std::string out = "stale";
        forms[i](f, out);
        EXPECT_EQ(out, "");
        EXPECT_GE(cookie.pos, 16000u);  // it did read before the fault
        std::fclose(f);
    }
}

TEST(QzDigestText, HexAndWide)
{
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(qzBytesToHex(bytes, sizeof bytes), "000fa0ff");
    EXPECT_EQ(qzBytesToHex(bytes, 0), "");
    EXPECT_EQ(qzAsciiToWide("c2412435"), u"c2412435");
}
