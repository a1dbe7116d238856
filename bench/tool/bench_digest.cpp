// File digests against the system's own tools on the same 1 GiB file in the page cache: CRC-32
// against zlib.crc32 driven by `python3 -c`, MD5 against `md5sum`, SHA-256 against `sha256sum`.
// Each side runs three times in turns, the best time counts; the results are checked equal and
// the ratio ours / reference is printed (below 1 is faster).
//
// Usage: bench_digest [work folder] [--mb N]
// The work folder defaults to $TMPDIR (or /tmp); it needs room for the file.

#include "libqz/qzDigest.h"
#include "platform/text/utf.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void MakeFile(const fs::path& path, uint64_t megabytes)
{
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    std::mt19937_64 gen(11);
    for (auto& c : block) c = static_cast<char>(gen());
    for (uint64_t i = 0; i < megabytes; ++i) {
        block[0] = static_cast<char>(i);  // no two blocks alike
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Runs a shell command and returns the first word it printed; empty on failure.
std::string FirstWordOf(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return out.substr(0, out.find_first_of(" \t\n"));
}

// Times f and hands back its result.
double Timed(const std::function<std::string()>& f, std::string& result)
{
    const auto start = Clock::now();
    result = f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Our CRC text is the value's bytes in little-endian order; the usual writing is the number itself.
std::string CrcAsNumber(const std::string& ours)
{
    if (ours.size() != 8) return ours;
    return ours.substr(6, 2) + ours.substr(4, 2) + ours.substr(2, 2) + ours.substr(0, 2);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    uint64_t megabytes = 1024;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) megabytes = std::strtoull(argv[++i], nullptr, 10);
        else base = a;
    }
    std::string tmpl = (base / "twk-digest-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = tmpl;
    const fs::path file = work / "data.bin";
    MakeFile(file, megabytes);
    const std::string quoted = "'" + file.string() + "'";
    const std::u16string wide = platform::Utf8ToUtf16(file.string());
    FirstWordOf("cat " + quoted + " > /dev/null");  // into the page cache

    const char* crcScript =
        "import sys, zlib\n"
        "c = 0\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    while b := f.read(1 << 20):\n"
        "        c = zlib.crc32(b, c)\n"
        "print('%08x' % c)\n";
    const struct {
        const char* name;
        const char* reference;
        std::function<std::string()> ours;
        std::function<std::string()> theirs;
    } cases[] = {
        {"CRC-32", "python3 zlib.crc32", [&] { return CrcAsNumber(libqz::qzFileCrc32(wide)); },
         [&] { return FirstWordOf(std::string("python3 -c \"") + crcScript + "\" " + quoted); }},
        {"MD5", "md5sum", [&] { return libqz::qzFileMd5(wide); }, [&] { return FirstWordOf("md5sum " + quoted); }},
        {"SHA-256", "sha256sum", [&] { return libqz::qzFileSha2(wide, 256); },
         [&] { return FirstWordOf("sha256sum " + quoted); }},
    };

    int status = 0;
    std::printf("%-8s %-20s %12s %12s %10s %8s\n", "digest", "reference", "ref [s]", "ours [s]", "ours MB/s", "ratio");
    for (const auto& c : cases) {
        double bestOurs = 1e30, bestTheirs = 1e30;
        std::string ours, theirs;
        for (int round = 0; round < 3; ++round) {
            for (int side = 0; side < 2; ++side) {
                const bool oursTurn = (side + round) % 2 == 0;
                std::string result;
                const double t = Timed(oursTurn ? c.ours : c.theirs, result);
                (oursTurn ? ours : theirs) = result;
                double& best = oursTurn ? bestOurs : bestTheirs;
                best = std::min(best, t);
            }
        }
        const bool same = !ours.empty() && ours == theirs;
        if (!same) {
            std::fprintf(stderr, "%s: ours %s, %s %s\n", c.name, ours.c_str(), c.reference, theirs.c_str());
            status = 1;
        }
        std::printf("%-8s %-20s %12.3f %12.3f %10.0f %8.2f%s\n", c.name, c.reference, bestTheirs, bestOurs,
                    static_cast<double>(megabytes) / bestOurs, bestOurs / bestTheirs, same ? "" : "  RESULTS DIFFER");
    }
    std::printf("(%llu MB file in the page cache; best of 3; ratio = our time / reference time)\n",
                static_cast<unsigned long long>(megabytes));
    fs::remove_all(work);
    return status;
}
