// Sorting 100,000 rows by a column the way the view server does: the column server is asked for the
// key's provider and column once per sort, each row's sort key is made once (the provider's
// MakeSortKey), and comparisons compare keys (the provider's Compare where a value has no key). Reference: std::sort over the same values with a hand-written
// comparison (ASCII letters folded for names, plain numbers for sizes). Both sorts must give the
// same row order. The name sort's budget is 150 ms on one core.
// Usage: bench_column_sort [rounds]   (default 7)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "info_provider/TwkStandardColumnProvider.h"
#include "libqz/qzValue.h"
#include "tool/TwkColumnProviderServer.h"

namespace {

constexpr size_t kRows = 100000;

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool NameBelow(const std::u16string& a, const std::u16string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t fa = Fold(a[i]), fb = Fold(b[i]);
        if (fa != fb) return fa < fb;
    }
    return a.size() < b.size();
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // Distinct names in mixed case and distinct sizes, in a shuffled order.
    std::mt19937 rng(24);
    const char16_t* stems[] = {u"IMG_", u"img_", u"Report ", u"report-", u"DSC", u"notes", u"Backup.", u"a"};
    std::vector<std::u16string> names(kRows);
    std::vector<uint64_t> sizes(kRows);
    for (size_t i = 0; i < kRows; ++i) {
        std::u16string digits;
        for (size_t n = i; ; n /= 10) {
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
            if (n < 10) break;
        }
        names[i] = stems[rng() % std::size(stems)] + digits + (rng() % 2 ? u".JPG" : u".txt");
        sizes[i] = (static_cast<uint64_t>(rng()) << 20) + i;  // distinct: the low bits are the row
    }
    std::vector<libqz::qzValue> nameValues(kRows), sizeValues(kRows);
    for (size_t i = 0; i < kRows; ++i) {
        nameValues[i].SetWideString(names[i]);
        sizeValues[i].SetUInt64(sizes[i]);
    }
    std::vector<uint32_t> shuffled(kRows);
    std::iota(shuffled.begin(), shuffled.end(), 0u);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);

    twk::TwkColumnProviderServer server;
    twk::TwkStandardColumnProvider* standard = twk::TwkStandardColumnProvider::Make();
    server.AddProvider(standard);
    standard->Release();

    // The view server's sort: provider and column once, a key per row once, then keys per pair.
    struct Keyed {
        std::u16string key;
        bool keyed = false;
    };
    auto sortBy = [&](const std::u16string& key, const std::vector<libqz::qzValue>& values) {
        std::vector<uint32_t> rows = shuffled;
        twk::TwkXColumnProvider* provider = server.GetSupportProvider(key);
        if (!provider) return rows;
        const int32_t column = provider->FindColumn(key);
        std::vector<Keyed> keys(values.size());
        for (size_t i = 0; i < values.size(); ++i) keys[i].keyed = provider->MakeSortKey(column, values[i], keys[i].key);
        std::sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
            if (keys[a].keyed && keys[b].keyed) return keys[a].key < keys[b].key;
            return provider->Compare(column, values[a], values[b]) < 0;
        });
        provider->Release();
        return rows;
    };

    const bench::Outcome byName = bench::Compare<std::vector<uint32_t>>(
        "sort 100,000 rows by name", "std::sort, ASCII-folded texts", rounds,
        [&] { return sortBy(u"Name", nameValues); },
        [&] {
            std::vector<uint32_t> rows = shuffled;
            std::sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return NameBelow(names[a], names[b]); });
            return rows;
        });
    bench::Compare<std::vector<uint32_t>>(
        "sort 100,000 rows by size", "std::sort, plain numbers", rounds,
        [&] { return sortBy(u"File.Size", sizeValues); },
        [&] {
            std::vector<uint32_t> rows = shuffled;
            std::sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return sizes[a] < sizes[b]; });
            return rows;
        });
    std::printf("name sort: %.1f ms against a budget of 150 ms on one core: %s\n", byName.oursMs,
                byName.oursMs <= 150 ? "within" : "OVER");
    server.Term();
    return 0;
}
