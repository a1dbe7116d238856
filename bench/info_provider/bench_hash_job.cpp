// Digests through the hash job, as a view asking for a digest column gets them (a fresh item each
// run, the query answered when the job has read the file), against the usual fast ways on the same
// file (1 GiB by default) in the page cache: CRC-32 against a plain read() loop over zlib's crc32,
// MD5, SHA-1, SHA-256 and SHA-512 against `openssl dgst`. The two sides run in turns; each round
// must give the same digest; the medians, the MB/s and the speed ratio ours/reference (reference
// time / our time: above 1, ours is faster) are printed.
//
// Usage: bench_hash_job [work folder] [--mb N] [--rounds N]   (default 1024 MB, 5 rounds)
// The work folder defaults to $TMPDIR (or /tmp); it needs room for the file.

#include "bench_compare.h"
#include "bench_digests.h"
#include "bench_files.h"
#include "libqz/qzRefPtr.h"
#include "info/provider/TwkItemHashInfoProvider.h"
#include "platform/text/utf.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
    std::string tmpl = (base / "twk-hash-job-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = tmpl;
    bench::MakeBigFile(work, megabytes);
    const fs::path file = work / "big.bin";
    bench::ZlibCrc32(file);  // into the page cache

    const struct {
        const char16_t* name;
        const char* algorithm;  // openssl's name; none: zlib's CRC-32
    } digests[] = {
        {u"File.Hash.Crc32", nullptr},
        {u"File.Hash.Md5", "md5"},
        {u"File.Hash.Sha1", "sha1"},
        {u"File.Hash.Sha256", "sha256"},
        {u"File.Hash.Sha512", "sha512"},
    };
    std::vector<twk::TwkXItemInfoProvider*> providers;
    for (const auto& d : digests) providers.push_back(QZ_NEW(twk::TwkItemHashInfoProvider, std::u16string(d.name)));
    twk_test::InstalledServer road(providers);
    const std::u16string local = platform::Utf8ToUtf16(file.string());

    int status = 0;
    for (const auto& d : digests) {
        uint32_t id = 0;
        bool empty = false;  // both sides empty would compare equal and prove nothing
        // A fresh item each run: a stored digest would be answered without reading.
        const std::function<std::string()> ours = [&] {
            libqz::qzRefPtr<twk_test::TestItem> item(twk_test::TestItem::Make(++id));
            item->Answer(u"Private.LocalName.Temp", S_OK, twk_test::WideValue(local));
            twk::TwkQueryInfo q;
            q.QueryInfoImmediate(d.name, item.get());
            std::u16string text;
            if (q.result < 0 || !q.GetString(text)) {
                empty = true;
                return std::string();
            }
            const std::string digest = platform::Utf16ToUtf8(text);
            return d.algorithm ? digest : bench::CrcAsNumber(digest);
        };
        const std::string tool = d.algorithm ? std::string("openssl dgst -") + d.algorithm : "read() + zlib crc32";
        const std::function<std::string()> reference = [&] {
            return d.algorithm ? bench::OpensslDigest(d.algorithm, file) : bench::ZlibCrc32(file);
        };
        const std::string what = platform::Utf16ToUtf8(d.name) + " via the hash job";
        const bench::Outcome o = bench::Compare<std::string>(what, tool, rounds, ours, reference);
        if (empty) {
            std::fprintf(stderr, "%s: no digest\n", what.c_str());
            status = 1;
        }
        std::printf("    ours %.0f MB/s, reference %.0f MB/s\n", megabytes * 1000.0 / o.oursMs, megabytes * 1000.0 / o.referenceMs);
    }
    for (auto* p : providers) p->Release();
    fs::remove_all(work);
    return status;
}
