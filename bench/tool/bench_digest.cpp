// File digests of the support library against the usual fast tools, on the same file (1 GiB by
// default) in the page cache: CRC-32 against a plain read() loop over zlib's crc32, MD5, SHA-1,
// SHA-256 and SHA-512 against `openssl dgst`. Timed: one whole digest of the file, from the call
// (our function; the tool's start) to the digest text. The two sides run in turns, round after
// round; every round both must give the same digest. Prints the medians and the speed ratio
// ours/reference (reference time / our time: above 1, ours is faster), and our MB/s.
//
// Usage: bench_digest [work folder] [--mb N] [--rounds N]   (default 1024 MB, 5 rounds)
// The work folder defaults to $TMPDIR (or /tmp); it needs room for the file.

#include "bench_compare.h"
#include "bench_digests.h"
#include "bench_files.h"
#include "libqz/qzDigest.h"
#include "platform/text/utf.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    uint64_t megabytes = 1024;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) megabytes = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else base = a;
    }
    const fs::path work = bench::MakeWorkFolder(base, "twk-digest-bench-");
    if (work.empty()) return 1;
    bench::MakeBigFile(work, megabytes);
    const fs::path file = work / "big.bin";
    const std::u16string wide = platform::Utf8ToUtf16(file.string());
    bench::ZlibCrc32(file);  // into the page cache

    const struct {
        const char* name;
        const char* reference;
        std::function<std::string()> ours;
        std::function<std::string()> theirs;
    } cases[] = {
        {"CRC-32", "read() + zlib crc32", [&] { return bench::CrcAsNumber(libqz::qzFileCrc32(wide)); },
         [&] { return bench::ZlibCrc32(file); }},
        {"MD5", "openssl dgst -md5", [&] { return libqz::qzFileMd5(wide); }, [&] { return bench::OpensslDigest("md5", file); }},
        {"SHA-1", "openssl dgst -sha1", [&] { return libqz::qzFileSha1(wide); },
         [&] { return bench::OpensslDigest("sha1", file); }},
        {"SHA-256", "openssl dgst -sha256", [&] { return libqz::qzFileSha2(wide, 256); },
         [&] { return bench::OpensslDigest("sha256", file); }},
        {"SHA-512", "openssl dgst -sha512", [&] { return libqz::qzFileSha2(wide, 512); },
         [&] { return bench::OpensslDigest("sha512", file); }},
    };

    int status = 0;
    for (const auto& c : cases) {
        // An empty digest on both sides would compare equal; it proves nothing either.
        bool empty = false;
        const std::function<std::string()> ours = [&] {
            std::string d = c.ours();
            empty |= d.empty();
            return d;
        };
        const bench::Outcome o =
            bench::Compare<std::string>(std::string(c.name) + " of " + std::to_string(megabytes) + " MB in the page cache",
                                        c.reference, rounds, ours, c.theirs);
        if (empty) {
            std::fprintf(stderr, "%s: no digest\n", c.name);
            status = 1;
        }
        std::printf("    ours %.0f MB/s, reference %.0f MB/s\n", megabytes * 1000.0 / o.oursMs, megabytes * 1000.0 / o.referenceMs);
    }
    fs::remove_all(work);
    return status;
}
