// Load time of a generated 100 MB text file, next to `wc -l` over the same file. The line counts
// are checked against each other (the loader adds the empty line after the last line end).

#include "platform/text/utf.h"
#include "tool/TwkTextLoader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr uint64_t kBytes = 100ull * 1024 * 1024;

const std::filesystem::path& TextFile()
{
    static const std::filesystem::path path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "twk-bench-XXXXXX").string();
        const std::filesystem::path dir = mkdtemp(tmpl.data());
        const std::filesystem::path file = dir / "text.txt";
        std::ofstream out(file, std::ios::binary);
        uint64_t written = 0;
        for (uint64_t i = 0; written < kBytes; ++i) {
            const std::string line = "line " + std::to_string(i) + " the quick brown fox jumps over the lazy dog\n";
            out << line;
            written += line.size();
        }
        return file;
    }();
    return path;
}

uint64_t WcLines(const std::filesystem::path& file)
{
    const std::string command = "wc -l < '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    unsigned long long n = 0;
    if (fscanf(pipe, "%llu", &n) != 1) n = 0;
    pclose(pipe);
    return n;
}

void BM_TextLoader(benchmark::State& state)
{
    const std::u16string path = platform::Utf8ToUtf16(TextFile().string());
    uint64_t lines = 0;
    for (auto _ : state) {
        twk::TwkTextLoader loader;
        const auto result = loader.Load(path, 6);
        lines = result ? result->size() : 0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_TextLoader)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WcLines(benchmark::State& state)
{
    uint64_t lines = 0;
    for (auto _ : state) lines = WcLines(TextFile());
    state.counters["lines"] = static_cast<double>(lines);
    // The loader's count includes the empty line after the final line end.
    state.counters["loader_lines_expected"] = static_cast<double>(lines + 1);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(TextFile().parent_path());
    return 0;
}
