// Listing a 10,000-entry zip through the archiver module against `unzip -l` on the same file (a
// separate process, so its start is part of its time). Result checked: both list every entry.
// Usage: archiver_list_bench [rounds]   (default 7)
#include "bench_compare.h"
#include "platform/archiver/archive_io.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

// The number of entries `unzip -l` lists (its last line: "<bytes>  <n> files").
int64_t UnzipDashL(const std::string& zip)
{
    const std::string command = "unzip -l '" + zip + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    int64_t files = -1;
    while (std::fgets(line, sizeof line, pipe)) {
        unsigned long long bytes = 0, n = 0;
        char word[16] = {};
        if (std::sscanf(line, " %llu %llu %15s", &bytes, &n, word) == 3 && std::string(word) == "files") files = static_cast<int64_t>(n);
    }
    return ::pclose(pipe) == 0 ? files : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string& zip = TestZip();
    std::function<int64_t()> ours = [&] {
        platform::archiver::Listing listing;
        if (platform::archiver::ReadListing(zip, platform::archiver::FormatSet::Zip, listing) != 0) return int64_t(-1);
        return static_cast<int64_t>(listing.entries.size());
    };
    std::function<int64_t()> reference = [&] { return UnzipDashL(zip); };
    const auto o = bench::Compare<int64_t>("listing a zip of 10,000 entries", "unzip -l", rounds, ours, reference);
    std::printf("    entries/s: ours %.0f, reference %.0f\n", kEntries / o.oursMs * 1000, kEntries / o.referenceMs * 1000);
    return 0;
}
