// The copy engine against `cp -r` on the same data: a tree of 10,000 small files and one 1 GB file.
// Each side copies each data set three times in turns (the page cache flushed before every run);
// the best time counts, and the ratio engine / cp is printed.
//
// Usage: bench_copy_move [work folder] [--files N] [--big-mb N]
// The work folder defaults to $TMPDIR (or /tmp); it needs room for three copies of the data.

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
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

double RunCp(const fs::path& from, const fs::path& to)
{
    const std::string src = from.string(), dst = to.string();
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>("-r"), const_cast<char*>(src.c_str()),
                    const_cast<char*>(dst.c_str()), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double RunEngine(const fs::path& from, const fs::path& to)
{
    const auto start = Clock::now();
    const platform::CopyMoveResult r = platform::CopyItem(from.string(), to.string());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r.code == 0 ? seconds : -1;
}

struct Best {
    double cp = 1e30;
    double engine = 1e30;
};

Best Compare(const fs::path& data, const fs::path& work, int rounds)
{
    Best best;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const fs::path target = work / "copy";
            fs::remove_all(target);
            ::sync();  // the previous copy's write-back must not land on this run
            const bool engineTurn = (side + round) % 2 == 0;
            const double t = engineTurn ? RunEngine(data, target) : RunCp(data, target);
            if (t < 0) {
                std::fprintf(stderr, "%s failed on %s\n", engineTurn ? "engine" : "cp -r", data.c_str());
                std::exit(1);
            }
            double& slot = engineTurn ? best.engine : best.cp;
            slot = std::min(slot, t);
        }
    }
    fs::remove_all(work / "copy");
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int files = 10000;
    uint64_t bigMb = 1024;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (a == "--big-mb" && i + 1 < argc)
            bigMb = std::strtoull(argv[++i], nullptr, 10);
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

    const struct {
        const char* name;
        fs::path data;
    } sets[] = {{"small files", work / "small"}, {"one big file", work / "big"}};
    std::printf("%-14s %12s %12s %8s\n", "data", "cp -r [s]", "engine [s]", "ratio");
    for (const auto& set : sets) {
        const Best b = Compare(set.data, work, 3);
        std::printf("%-14s %12.3f %12.3f %8.2f\n", set.name, b.cp, b.engine, b.engine / b.cp);
    }
    std::printf("(%d small files; big file %llu MB; ratio = engine time / cp -r time, best of 3)\n", files,
                static_cast<unsigned long long>(bigMb));
    fs::remove_all(work);
    return 0;
}
