// Digests through the hash job, as a view asking for a digest column gets them, against the
// system's tools on the same 1 GiB file in the page cache: CRC-32 against crc32, MD5 against md5sum,
// SHA-1 against sha1sum, SHA-256 against sha256sum, SHA-512 against sha512sum. The two sides run in
// turns; each round must give the same digest; the medians, our MB/s and the speed ratio
// ours/reference (above 1: ours is faster) are printed.
//
// Usage: bench_hash_job [work folder] [--mb N] [--rounds N]
// The work folder defaults to $TMPDIR (or /tmp); it needs room for the file.

#include "bench_compare.h"
#include "bench_files.h"
#include "info/provider/TwkItemHashInfoProvider.h"
#include "platform/text/utf.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first word a program printed (argument vector, no shell); empty when it failed.
std::string FirstWordOf(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    if (spawned != 0) return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return out.substr(0, out.find_first_of(" \t\n"));
}

// crc32(1) writes the number; our text is its bytes in little-endian order.
std::string CrcAsStored(const std::string& number)
{
    if (number.size() != 8) return number;
    return number.substr(6, 2) + number.substr(4, 2) + number.substr(2, 2) + number.substr(0, 2);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    uint64_t megabytes = 1024;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) megabytes = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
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
    FirstWordOf({"cat", file.string()});  // into the page cache (its output is read and dropped)

    const struct {
        const char16_t* name;
        const char* tool;
    } digests[] = {
        {u"File.Hash.Crc32", "crc32"},       {u"File.Hash.Md5", "md5sum"},       {u"File.Hash.Sha1", "sha1sum"},
        {u"File.Hash.Sha256", "sha256sum"}, {u"File.Hash.Sha512", "sha512sum"},
    };
    std::vector<twk::TwkXItemInfoProvider*> providers;
    for (const auto& d : digests) providers.push_back(QZ_NEW(twk::TwkItemHashInfoProvider, std::u16string(d.name)));
    twk_test::InstalledServer road(providers);
    const std::u16string local = platform::Utf8ToUtf16(file.string());

    int status = 0;
    for (const auto& d : digests) {
        uint32_t id = 0;
        // A fresh item each run: a stored digest would be answered without reading.
        const std::function<std::string()> ours = [&] {
            twk_test::ItemRef item(twk_test::TestItem::Make(++id));
            item->Answer(u"Private.LocalName.Temp", S_OK, twk_test::WideValue(local));
            twk::TwkQueryInfo q;
            q.QueryInfoImmediate(d.name, item.get());
            std::u16string text;
            return q.result >= 0 && q.GetString(text) ? platform::Utf16ToUtf8(text) : std::string();
        };
        const std::string tool = d.tool;
        const std::function<std::string()> reference = [&] {
            const std::string word = FirstWordOf({tool, file.string()});
            return tool == "crc32" ? CrcAsStored(word) : word;
        };
        const std::string what = platform::Utf16ToUtf8(d.name) + " via the hash job";
        const bench::Outcome o = bench::Compare<std::string>(what, tool, rounds, ours, reference);
        if (o.oursMs <= 0) status = 1;
        std::printf("    %-20s ours %8.0f MB/s   %-10s %8.0f MB/s   ratio ours/reference %5.2f\n",
                    platform::Utf16ToUtf8(d.name).c_str(), megabytes * 1000.0 / o.oursMs, tool.c_str(),
                    megabytes * 1000.0 / o.referenceMs, o.Speed());
    }
    for (auto* p : providers) p->Release();
    fs::remove_all(work);
    return status;
}
