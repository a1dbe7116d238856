// The three-pass wipe against `shred -n 3 -u` (three random passes, then the file removed), on one
// file of random content. Both sides overwrite in place and sync each pass before the next; the
// result checked after each run is that the file is gone.
// Usage: bench_wipe [work folder] [--mb N] [--rounds N]   (default 4 MiB, 5 rounds)
// The work folder defaults to $TMPDIR (or /tmp); on a RAM file system a sync costs nothing, so the
// figures mean something only on a disk.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_compare.h"
#include "bench_files.h"
#include "libqz/qzWipe.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

bool RunShred(const fs::path& file)
{
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("shred"), const_cast<char*>("-n"), const_cast<char*>("3"),
                    const_cast<char*>("-u"), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "shred", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    uint64_t mb = 4;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc)
            mb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            base = a;
    }
    const fs::path work = bench::MakeWorkFolder(base, "twk-wipe-bench-");
    if (work.empty()) return 1;
    const fs::path file = work / "big.bin";
    std::function<void()> prepare = [&] {
        bench::MakeBigFile(work, mb);
        ::sync();
    };
    std::function<void()> ours = [&] {
        if (!libqz::qzWipeFile3Pass(platform::Utf8ToUtf16(file.string()))) {
            std::fprintf(stderr, "the wipe failed on %s\n", file.c_str());
            std::exit(1);
        }
    };
    std::function<void()> shred = [&] {
        if (!RunShred(file)) {
            std::fprintf(stderr, "shred failed on %s\n", file.c_str());
            std::exit(1);
        }
    };
    std::function<bool()> gone = [&] { return !fs::exists(file) && fs::is_empty(work); };
    bench::CompareRuns<bool>("three-pass wipe of " + std::to_string(mb) + " MiB", "shred -n 3 -u", rounds, ours, shred,
                             gone, prepare);
    fs::remove_all(work);
    return 0;
}
