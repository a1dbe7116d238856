// The text viewer on a generated 512 MB text file:
// - time to the full line count, against `wc -l` over the same file in the same run (the counts
//   must agree: ours counts the empty line after the last line end);
// - time to the first screen (open and paint), median of the rounds;
// - memory the open document holds after paging through the whole file, next to its line index.
// Goals: line count within 0.5 s, first screen within 100 ms, memory not growing with the file
// beyond the line index.
// Usage: bench_text_viewer [rounds] [megabytes]   (default 3 rounds, 512 MB)

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_compare.h"
#include "platform/text/utf.h"
#include "ui/viewer/TwkTextDocument.h"
#include "ui/viewer/TwkTextViewer.h"

namespace {

namespace fs = std::filesystem;

uint64_t WcLines(const fs::path& file)
{
    const std::string command = "wc -l < '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    unsigned long long n = 0;
    if (std::fscanf(pipe, "%llu", &n) != 1) n = 0;
    pclose(pipe);
    return n;
}

double RssMegabytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    if (std::fscanf(f, "%llu %llu", &size, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 512;

    std::string tmpl = (fs::temp_directory_path() / "twk-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const fs::path file = dir / "text.txt";
    {
        std::ofstream out(file, std::ios::binary);
        uint64_t written = 0;
        for (uint64_t i = 0; written < (megabytes << 20); ++i) {
            const std::string line = "line " + std::to_string(i) + " the quick brown fox jumps over the lazy dog\n";
            out << line;
            written += line.size();
        }
    }
    const std::u16string path = platform::Utf8ToUtf16(file.string());

    std::function<uint64_t()> ours = [&] {
        auto doc = twk::TwkTextDocument::Open(path, 0, 6);
        doc->WaitComplete(std::chrono::minutes(10));
        return doc->LineCount();
    };
    std::function<uint64_t()> reference = [&] { return WcLines(file) + 1; };
    bench::Compare<uint64_t>(std::to_string(megabytes) + " MB text: line count", "wc -l", rounds, ours, reference);

    std::vector<double> firstScreen;
    for (int round = 0; round < rounds; ++round) {
        const auto start = bench::Clock::now();
        twk::TwkTextViewer viewer;
        viewer.resize(800, 600);
        viewer.OpenFocusedPath(path);
        const QImage screen = viewer.Render();
        firstScreen.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
        if (viewer.RowText(0) != u"line 0 the quick brown fox jumps over the lazy dog" || screen.isNull()) {
            std::fprintf(stderr, "first screen: wrong first row\n");
            return 2;
        }
    }
    std::printf("%-46s %10.3f ms   (median of %d; goal 100 ms)\n", "first screen (open and paint)", bench::Median(firstScreen), rounds);

    const double before = RssMegabytes();
    auto doc = twk::TwkTextDocument::Open(path, 0, 6);
    doc->WaitComplete(std::chrono::minutes(10));
    const uint64_t lines = doc->LineCount();
    for (uint64_t i = 0; i < lines; i += std::max<uint64_t>(1, lines / 1000)) (void)doc->Line(i);
    const double growth = RssMegabytes() - before;
    std::printf("%-46s %10.1f MB   line index %.1f MB (%llu lines)\n", "memory of the open document", growth,
                static_cast<double>(lines) * sizeof(uint64_t) / (1024 * 1024), static_cast<unsigned long long>(lines));
    doc.reset();
    fs::remove_all(dir);
    return 0;
}
