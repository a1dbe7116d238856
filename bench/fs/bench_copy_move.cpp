// The copy engine against `cp -r` on the same data: a tree of 10,000 small files and one 1 GB file.
// The two copy each data set in turns, round after round; before every run the target is removed,
// dirty data is written back and, where the process may, the page cache is emptied (the program says
// whether it could). Every copy is checked file by file against its source. Medians and the speed
// ratio ours/reference (cp time / engine time) are printed.
//
// Usage: bench_copy_move [work folder] [--files N] [--big-mb N] [--rounds N]   (default 3 rounds)
// The work folder defaults to $TMPDIR (or /tmp); it needs room for three copies of the data.

#include "bench_compare.h"
#include "bench_files.h"
#include "platform/fs/copy_move.h"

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

namespace {

namespace fs = std::filesystem;
using bench::FlushPageCache;
using bench::MakeBigFile;
using bench::TreeDigest;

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
        if (!bench::RunCp("-r", data, target)) {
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
    const fs::path work = bench::MakeWorkFolder(base, "twk-copy-bench-");
    if (work.empty()) return 1;
    MakeSmallFiles(work / "small", files);
    MakeBigFile(work / "big", bigMb);

    Compare("copy of small files", work / "small", work, rounds);
    Compare("copy of one big file", work / "big", work, rounds);
    std::printf("(%d small files; big file %llu MB; each copy checked file by file against its source)\n", files,
                static_cast<unsigned long long>(bigMb));
    fs::remove_all(work);
    return 0;
}
