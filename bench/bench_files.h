#pragma once
// Data sets and checks the copy benchmarks share: their work folder, a big file of random blocks,
// `cp` as the reference, emptying the page cache between runs, and a digest of every file below a
// folder.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

extern char** environ;

namespace bench {

// A new folder base/<prefix>XXXXXX for one run's data, said on the output; empty (the reason
// printed) when it cannot be made.
inline std::filesystem::path MakeWorkFolder(const std::filesystem::path& base, const std::string& prefix)
{
    std::string tmpl = (base / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return {};
    }
    std::printf("work folder %s\n", tmpl.c_str());
    return tmpl;
}

// root/big.bin of `megabytes` MiB, no two blocks alike.
inline void MakeBigFile(const std::filesystem::path& root, uint64_t megabytes)
{
    std::filesystem::create_directories(root);
    std::ofstream out(root / "big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    std::mt19937_64 gen(7);
    for (auto& c : block) c = static_cast<char>(gen());
    for (uint64_t i = 0; i < megabytes; ++i) {
        block[0] = static_cast<char>(i);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// `cp <option> from to`, by argument vector; true when it exited with 0.
inline bool RunCp(const char* option, const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::string src = from.string(), dst = to.string();
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(option), const_cast<char*>(src.c_str()),
                    const_cast<char*>(dst.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes back what is dirty and, where this process may, empties the page cache, so that every run
// reads its data from the disk. Says once whether the cache could be emptied.
inline void FlushPageCache()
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
inline std::vector<std::tuple<std::string, uint64_t, uint64_t>> TreeDigest(const std::filesystem::path& root)
{
    std::vector<std::tuple<std::string, uint64_t, uint64_t>> files;
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) return files;
    std::string buffer(1 << 20, '\0');
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        uint64_t digest = 0, size = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            const auto n = static_cast<size_t>(in.gcount());
            digest = digest * 1000003 + std::hash<std::string_view>()(std::string_view(buffer.data(), n));
            size += n;
        }
        files.emplace_back(std::filesystem::relative(it->path(), root).string(), size, digest);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace bench
