// The copy engine against `cp -r` on the same data: a tree of 10,000 small files and one 1 GB file.
// The two copy each data set in turns, round after round; before every run the target is removed,
// dirty data is written back and, where the process may, the page cache is emptied (the program says
// whether it could). Every copy is checked file by file against its source. Medians and the speed
// ratio ours/reference (cp time / engine time) are printed.
//
// Usage: bench_copy_move [work folder] [--files N] [--big-mb N] [--rounds N]   (default 3 rounds)
// The work folder defaults to $TMPDIR (or /tmp); it needs room for three copies of the data.

#include "bench_compare.h"
#include "platform/fs/copy_move.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void MakeSmallFiles(const fs::path& root, int count)
{
    std::mt19937 gen(42);
    std::uniform_int_distribution<int> size(100, 8000);
    std::string data;
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / ("d" + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(folder);
        data.assign(static_cast<size_t>(size(gen)), static_cast<char>('a' + i % 26));
        std::ofstream(folder / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << data;
    }
}

void MakeBigFile(const fs::path& root, uint64_t megabytes)
{
    fs::create_directories(root);
    std::ofstream out(root / "big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    std::mt19937_64 gen(7);
    for (auto& c : block) c = static_cast<char>(gen());
    for (uint64_t i = 0; i < megabytes; ++i) {
        block[0] = static_cast<char>(i);  // no two blocks alike
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

bool RunCp(const fs::path& from, const fs::path& to)
{
    const std::string src = from.string(), dst = to.string();
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>("-r"), const_cast<char*>(src.c_str()),
                    const_cast<char*>(dst.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes back what is dirty and, where this process may, empties the page cache, so that every run
// reads its data from the disk. Says once whether the cache could be emptied.
void FlushPageCache()
{
    static int dropped = -1;
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    const bool ok = drop && (drop << "3" << std::flush);
    if (dropped < 0) {
        dropped = ok;
        std::printf(ok ? "page cache emptied before every run (cold reads)\n"
                       : "page cache cannot be emptied here (no root or a read-only /proc): runs read warm data\n");
    }
}

// Every file below a folder: its relative path, size and a digest of its bytes, in path order.
std::vector<std::tuple<std::string, uint64_t, uint64_t>> TreeDigest(const fs::path& root)
{
    std::vector<std::tuple<std::string, uint64_t, uint64_t>> files;
    std::error_code ec;
    if (!fs::exists(root, ec)) return files;
    std::string buffer(1 << 20, '\0');
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        uint64_t digest = 0, size = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            const auto n = static_cast<size_t>(in.gcount());
            digest = digest * 1000003 + std::hash<std::string_view>()(std::string_view(buffer.data(), n));
            size += n;
        }
        files.emplace_back(fs::relative(it->path(), root).string(), size, digest);
    }
    std::sort(files.begin(), files.end());
    return files;
}

void Compare(const char* what, const fs::path& data, const fs::path& work, int rounds)
{
    const fs::path target = work / "copy";
    std::function<void()> engine = [&] {
        const platform::CopyMoveResult r = platform::CopyItem(data.string(), target.string());
        if (r.code != 0) {
            std::fprintf(stderr, "the engine failed on %s\n", data.c_str());
            std::exit(1);
        }
    };
    std::function<void()> cp = [&] {
        if (!RunCp(data, target)) {
            std::fprintf(stderr, "cp -r failed on %s\n", data.c_str());
            std::exit(1);
        }
    };
    const auto source = TreeDigest(data);
    std::function<bool()> copied = [&] { return TreeDigest(target) == source; };
    std::function<void()> prepare = [&] {
        fs::remove_all(target);
        FlushPageCache();
    };
    bench::CompareRuns<bool>(what, "cp -r", rounds, engine, cp, copied, prepare);
    fs::remove_all(target);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int files = 10000;
    uint64_t bigMb = 1024;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (a == "--big-mb" && i + 1 < argc)
            bigMb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            base = a;
    }
    std::string tmpl = (base / "twk-copy-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = tmpl;
    std::printf("work folder %s\n", work.c_str());
    MakeSmallFiles(work / "small", files);
    MakeBigFile(work / "big", bigMb);

    Compare("copy of small files", work / "small", work, rounds);
    Compare("copy of one big file", work / "big", work, rounds);
    std::printf("(%d small files; big file %llu MB; each copy checked file by file against its source)\n", files,
                static_cast<unsigned long long>(bigMb));
    fs::remove_all(work);
    return 0;
}
