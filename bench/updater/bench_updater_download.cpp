// The updater's download and digest against the system's tools on the same data: a 200 MiB file
// served over loopback by python3's http.server is fetched by the updater's downloader and by
// `curl -o`, and digested by GetFileMd5 and by `md5sum`. Prints the peak memory growth of our
// download (it must stream) and the ratios ours / reference; both sides must give the same bytes
// and the same digest.
//
// Usage: bench_updater_download [work folder] [--mb N]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/utf.h"
#include "updater/UpdateDownloader.h"

// A generated file is served by a child process, and each of three rounds downloads and digests it
// once with our code and once with the system tool, keeping the best time of each. Our side runs
// inside this process, so its memory peak can be read here, while the tools' times include
// starting a process. A failed transfer or a difference in bytes or digest stops the server and
// exits with 1. Missed limits exit with 2, after the figures are printed.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts a program found through PATH with its output discarded, and returns its process id, or -1
// if it could not be started. The arguments are taken by value because argv points into these
// strings, which must live until the spawn call returns. An empty cwd keeps the current folder.
// The caller has to Wait for the child to reap it.
pid_t Spawn(std::vector<std::string> args, const std::string& cwd = {})
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1, so it cannot pass for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Peak resident memory of this process in KiB.
long PeakKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // VmHWM is a high-water mark that does not fall when memory is freed. The number starts after
    // the six characters of the label, and strtol stops at the unit.
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The time covers the shell and the process start as well as the hashing. On failure the digest is
// empty and seconds is left as it was.
std::string Md5sum(const fs::path& file, double& seconds)
{
    const fs::path out = file.string() + ".md5";
    const auto t0 = Clock::now();
    const std::string cmd = "md5sum '" + file.string() + "' > '" + out.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::ifstream in(out);
    std::string digest;
    in >> digest;
    // Extraction stopped at the first blank, so the file name that md5sum prints after the digest
    // is dropped.
    return digest;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path work = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    uint64_t mb = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) mb = std::strtoull(argv[++i], nullptr, 10);
        else work = a;
    }
    // The benchmark works in its own subfolder, so the removal that follows does not touch other
    // contents of the folder the user named.
    work /= "bench_updater_download";
    fs::remove_all(work);
    fs::create_directories(work / "www");
    {
        // The enclosing block closes the stream, so all data is written out before the server
        // starts.
        std::ofstream out(work / "www" / "big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        // The fixed seed gives the same data on every run.
        std::mt19937_64 gen(7);
        for (auto& c : block) c = static_cast<char>(gen());
        for (uint64_t i = 0; i < mb; ++i) {
            // The first byte numbers the block modulo 256. Without it all blocks would be equal,
            // and a swapped pair would go unnoticed in the comparison.
            block[0] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    // Derived from the process id so that parallel runs seldom collide: id 45123 gives port 25123,
    // and the range is 20000 to 39999.
    const int port = 20000 + static_cast<int>(getpid() % 20000);
    const pid_t server = Spawn({"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1"},
                               (work / "www").string());
    if (server < 0) {
        std::fprintf(stderr, "python3 http.server did not start\n");
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.bin";
    // curl inherits this environment, and a proxy set there could take over the loopback request.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");

    // Wait for the server to answer.
    updater::UpdateDownloader probe;
    int64_t size = -1;
    // A successful spawn does not mean that the port is open yet. Up to 100 attempts with pauses
    // of 100 ms allow about ten seconds for it.
    for (int i = 0; i < 100 && probe.QuerySize(platform::Utf8ToUtf16(url), size) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    double ours = 1e9, reference = 1e9, ourMd5 = 1e9, refMd5 = 1e9;
    long growthKiB = 0;
    std::u16string ourDigest;
    std::string refDigest;
    for (int round = 0; round < 3; ++round) {
        const fs::path mine = work / "ours.bin", theirs = work / "curl.bin";
        // Both targets are removed so that neither side meets a file left by the round before.
        fs::remove(mine);
        fs::remove(theirs);
        const long before = PeakKiB();
        auto t0 = Clock::now();
        if (updater::UpdateDownloader().DownloadToFile(mine.u16string(), platform::Utf8ToUtf16(url)) != 0) {
            std::fprintf(stderr, "our download failed\n");
            kill(server, SIGTERM);
            return 1;
        }
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - t0).count());
        // ReadAll below holds both files in memory and lifts the process peak, so later rounds can
        // show little or no growth. Taking the maximum keeps the figure of the first round.
        growthKiB = std::max(growthKiB, PeakKiB() - before);

        t0 = Clock::now();
        if (Wait(Spawn({"curl", "-s", "-o", theirs.string(), url})) != 0) {
            std::fprintf(stderr, "curl failed\n");
            kill(server, SIGTERM);
            return 1;
        }
        reference = std::min(reference, std::chrono::duration<double>(Clock::now() - t0).count());
        // Comparing the sizes first avoids loading both files when they already differ.
        if (fs::file_size(mine) != fs::file_size(theirs) || ReadAll(mine) != ReadAll(theirs)) {
            std::fprintf(stderr, "the downloads differ\n");
            kill(server, SIGTERM);
            return 1;
        }

        t0 = Clock::now();
        // Both digests are made from our download, which ReadAll has just read, so the two sides
        // start with the same recently read file.
        ourDigest = updater::GetFileMd5(mine.u16string());
        ourMd5 = std::min(ourMd5, std::chrono::duration<double>(Clock::now() - t0).count());
        double s = 0;
        refDigest = Md5sum(mine, s);
        refMd5 = std::min(refMd5, s);
        if (platform::Utf16ToUtf8(ourDigest) != refDigest) {
            std::fprintf(stderr, "the digests differ\n");
            kill(server, SIGTERM);
            return 1;
        }
    }
    kill(server, SIGTERM);
    // Reaps the server before the folder it serves is deleted.
    Wait(server);
    fs::remove_all(work);

    std::printf("download %llu MiB: ours %.3f s, curl %.3f s, ratio ours/curl %.2f; peak memory growth %ld KiB (limit 8192)\n",
                static_cast<unsigned long long>(mb), ours, reference, ours / reference, growthKiB);
    // This ratio is reference time over our time, the reverse of the download ratio, so higher is
    // better: 0.5 s against 0.4 s for md5sum gives 0.80.
    std::printf("md5: ours %.3f s, md5sum %.3f s, speed ratio ours/md5sum %.2f (at least 0.80)\n", ourMd5, refMd5,
                refMd5 / ourMd5);
    // Memory growth and digest speed decide the exit code; the download ratio is only printed.
    return growthKiB < 8192 && refMd5 / ourMd5 >= 0.8 ? 0 : 2;
}
