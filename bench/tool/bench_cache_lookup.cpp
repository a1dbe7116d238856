// Lookups per second in a cache of 100,000 rows (the unique (name, qname) index at work).

#include "platform/text/utf.h"
#include "tool/TwkCacheServer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kRows = 100000;

std::u16string Name(int i) { return u"/photos/" + platform::Utf8ToUtf16(std::to_string(i)) + u".jpg"; }

void BM_CacheLookup(benchmark::State& state)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "twk-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    {
        twk::TwkCacheServer cache(platform::Utf8ToUtf16(dir.string()));
        cache.SetWakeInterval(600000);
        cache.Open();
        libqz::qzValue v;
        v.SetWideString(u"Canon EOS");
        for (int i = 0; i < kRows; ++i) cache.Req(v, u"key", Name(i), u"File.Exif.Make", false);
        cache.Close();  // writes all rows
    }
    twk::TwkCacheServer cache(platform::Utf8ToUtf16(dir.string()));
    cache.SetWakeInterval(600000);
    cache.Open();
    int i = 0;
    for (auto _ : state) {
        std::vector<std::pair<std::u16string, libqz::qzValue>> rows;
        cache.Query(Name(i), u"File.Exif.%", u"key", rows);
        benchmark::DoNotOptimize(rows);
        i = (i + 7919) % kRows;
    }
    state.SetItemsProcessed(state.iterations());
    cache.Close();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CacheLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
