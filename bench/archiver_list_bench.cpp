// Listing a 10,000-entry zip through the archiver module, next to `unzip -l` on the same file as
// the floor. Both report entries per second.
#include "platform/archiver/archive_io.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

constexpr int kEntries = 10000;

std::string g_dir;

// Writes the zip once per process: 10,000 small files in 100 folders; removed at exit.
const std::string& TestZip()
{
    static const std::string path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "twk-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        g_dir = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_dir, ec);
        });
        const std::string zip = dir + "/many.zip";
        archive* w = archive_write_new();
        archive_write_set_format_zip(w);
        if (archive_write_open_filename(w, zip.c_str()) != ARCHIVE_OK) std::abort();
        const std::string body = "benchmark entry\n";
        for (int i = 0; i < kEntries; ++i) {
            archive_entry* e = archive_entry_new();
            const std::string name = "dir" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".txt";
            archive_entry_set_pathname(e, name.c_str());
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, static_cast<la_int64_t>(body.size()));
            archive_entry_set_mtime(e, 1600000000, 0);
            archive_write_header(w, e);
            archive_write_data(w, body.data(), body.size());
            archive_entry_free(e);
        }
        archive_write_close(w);
        archive_write_free(w);
        return zip;
    }();
    return path;
}

void BM_ModuleListing(benchmark::State& state)
{
    const std::string& zip = TestZip();
    for (auto _ : state) {
        platform::archiver::Listing listing;
        if (platform::archiver::ReadListing(zip, platform::archiver::FormatSet::Zip, listing) != 0 ||
            listing.entries.size() != kEntries) {
            state.SkipWithError("listing failed");
            return;
        }
        benchmark::DoNotOptimize(listing);
    }
    state.counters["entries/s"] = benchmark::Counter(double(kEntries) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModuleListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipDashL(benchmark::State& state)
{
    const std::string& zip = TestZip();
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("unzip"), const_cast<char*>("-l"), const_cast<char*>(zip.c_str()), nullptr};
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "unzip", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("unzip -l failed");
            return;
        }
    }
    state.counters["entries/s"] = benchmark::Counter(double(kEntries) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnzipDashL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
