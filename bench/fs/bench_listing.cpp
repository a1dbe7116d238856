// Listing a folder of 100,000 entries with names and attributes: the shell namespace's listing
// (Folder::EnumObjects with attributes) and the directory search (DirSearch, as the design walks
// folders), each against a plain readdir + statx loop over the same folder.
// Results checked: the same names, each with the same folder and read-only flags (compared as a
// count and an order-free digest, so the reference stays a bare loop).
// Usage: bench_listing [rounds] [work folder]   (default 7, $TMPDIR or /tmp)

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench_compare.h"
#include "platform/base/win_types.h"
#include "platform/fs/find.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 99000;
constexpr int kFolders = 1000;

// What a listing found: how many entries and a digest of (name, folder, read-only) that does not
// depend on their order.
struct Found {
    uint64_t count = 0;
    uint64_t digest = 0;
    void Add(std::string_view name, bool folder, bool readOnly)
    {
        ++count;
        uint64_t h = std::hash<std::string_view>()(name);
        h = h * 31 + (folder ? 2 : 0) + (readOnly ? 1 : 0);
        digest += h * 0x9E3779B97F4A7C15ULL;
    }
    bool operator==(const Found&) const = default;
};

Found PlainLoop(const std::string& dir)
{
    Found f;
    DIR* d = ::opendir(dir.c_str());
    if (!d) std::exit(1);
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        struct statx sx {};
        if (::statx(fd, n, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE, &sx) != 0) continue;
        f.Add(n, S_ISDIR(sx.stx_mode), !(sx.stx_mode & S_IWUSR));
    }
    ::closedir(d);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::path(tmp && *tmp ? tmp : "/tmp");
    std::string tmpl = (base / "twk-listing-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const std::string dir = tmpl;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = dir + "/file" + std::to_string(i) + (i % 7 ? ".txt" : ".jpg");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, i % 10 ? 0644 : 0444);
        if (fd >= 0) ::close(fd);
    }
    for (int i = 0; i < kFolders; ++i) ::mkdir((dir + "/folder" + std::to_string(i)).c_str(), 0755);
    std::printf("folder %s: %d files, %d folders\n", dir.c_str(), kFiles, kFolders);

    const auto list = platform::shell::ListFromPath(dir);
    if (!list) return 1;
    const platform::shell::Folder folder(*list);
    std::function<Found()> reference = [&] { return PlainLoop(dir); };

    std::function<Found()> shell = [&] {
        std::vector<std::string> children;
        std::vector<uint32_t> attrs;
        if (folder.EnumObjects(children, &attrs) != S_OK) std::exit(1);
        Found f;
        for (size_t i = 0; i < children.size(); ++i) {
            // One child id: [2-byte size][kind][name]; read in place (SplitIds would allocate).
            const std::string_view name = std::string_view(children[i]).substr(3);
            f.Add(name, attrs[i] & platform::shell::SFGAO_FOLDER, attrs[i] & platform::shell::SFGAO_READONLY);
        }
        return f;
    };
    bench::Compare<Found>("namespace listing of 100,000 entries", "readdir + statx loop", rounds, shell, reference);

    std::function<Found()> search = [&] {
        Found f;
        platform::DirSearch s;
        platform::FindData data;
        for (bool more = s.First(dir + "/*", data); more; more = s.Next(data)) {
            if (data.name == "." || data.name == "..") continue;
            f.Add(data.name, data.attributes & FILE_ATTRIBUTE_DIRECTORY, data.attributes & FILE_ATTRIBUTE_READONLY);
        }
        return f;
    };
    bench::Compare<Found>("directory search of 100,000 entries", "readdir + statx loop", rounds, search, reference);

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
