// Listing a folder of 100,000 empty files through the "fs:" folder (its enumerator makes and reads
// one item per entry and hands it to the folder), against a plain readdir + lstat loop over the
// same folder. Both must find the same names with the same sizes (an order-free digest). Also
// prints the time until the folder held its first 1,000 items and the process's peak RSS.
// Usage: bench_fs_folder_listing [rounds] [work folder]   (default 5, $TMPDIR or /tmp)

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench_compare.h"
#include "folder/fs/TwkFsFolder.h"
#include "platform/text/utf.h"
#include "core/base/TwkCodes.h"
#include "core/tasks/TwkJobBase.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 100000;

struct Found {
    uint64_t count = 0;
    uint64_t digest = 0;
    void Add(std::string_view name, uint64_t size)
    {
        ++count;
        digest += (std::hash<std::string_view>()(name) * 31 + size) * 0x9E3779B97F4A7C15ULL;
    }
    bool operator==(const Found&) const = default;
};

Found PlainLoop(const std::string& dir)
{
    Found f;
    DIR* d = ::opendir(dir.c_str());
    if (!d) std::exit(1);
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        f.Add(n, static_cast<uint64_t>(st.st_size));
    }
    ::closedir(d);
    return f;
}

double g_firstThousandMs = 0;

Found ThroughFolder(const std::string& dir)
{
    twk::TwkFsFolder* folder = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(dir));
    if (!folder) std::exit(1);
    const auto start = bench::Clock::now();
    std::atomic<uint32_t> added{0};
    folder->Connect([&](uint32_t code, void*) {
        if (code == twk::cEventFolderCreateItem && ++added == 1000)
            g_firstThousandMs = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
    });
    twk::TwkXJob* job = folder->CreateItemEnumerator();
    job->Run();
    job->Release();
    Found f;
    for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
        twk::TwkXItem* item = folder->GetItemByIndex(i);
        libqz::qzValue name, size;
        item->GetInfo(u"File.Name", name);
        item->GetInfo(u"File.Size", size);
        f.Add(platform::Utf16ToUtf8(name.WideStringView()), size.ToUInt64());
        item->Release();
    }
    folder->Close();
    folder->Release();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::path(tmp && *tmp ? tmp : "/tmp");
    std::string tmpl = (base / "twk-fs-folder-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const std::string dir = tmpl;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = dir + "/file" + std::to_string(i) + (i % 7 ? ".txt" : ".jpg");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) ::close(fd);
    }
    std::printf("folder %s: %d files\n", dir.c_str(), kFiles);

    std::function<Found()> ours = [&] { return ThroughFolder(dir); };
    std::function<Found()> reference = [&] { return PlainLoop(dir); };
    bench::Compare<Found>("fs: folder listing of 100,000 entries", "readdir + lstat loop", rounds, ours, reference);
    std::printf("time to the first 1,000 items (last round) %.3f ms\n", g_firstThousandMs);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %.1f MB\n", usage.ru_maxrss / 1024.0);

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
