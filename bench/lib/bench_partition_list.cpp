// The partition list against a std::vector: 100,000 file names inserted in sorted order (the
// reference pushes them all and sorts once with std::sort), and every element read by position.
// Results checked: the same sequence of names; the same sum over every element read.
// Usage: bench_partition_list [rounds]   (default 7)

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "libqz/qzPartitionList.h"

namespace {

constexpr int kNames = 100000;

using Names = libqz::qz_partition_list<std::u16string>;

int Compare(const std::u16string& a, const std::u16string& b) { return a.compare(b); }

std::vector<std::u16string> MakeNames()
{
    std::mt19937 rng(106);
    std::vector<std::u16string> names;
    names.reserve(kNames);
    const char16_t* kinds[] = {u".jpg", u".txt", u".cpp", u".mp3", u""};
    for (int i = 0; i < kNames; ++i) {
        std::u16string n = u"IMG_";
        for (int k = 0; k < 8; ++k) n += static_cast<char16_t>(u'a' + rng() % 26);
        n += kinds[rng() % 5];
        names.push_back(std::move(n));
    }
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<std::u16string> names = MakeNames();

    std::function<std::vector<std::u16string>()> ours = [&] {
        Names list;
        for (const auto& n : names) list.insert(n, Compare);
        std::vector<std::u16string> out;
        out.reserve(list.size());
        for (auto* r = list.FirstRecord(); r; r = r->next) out.push_back(*r->value);
        return out;
    };
    std::function<std::vector<std::u16string>()> reference = [&] {
        std::vector<std::u16string> v;
        for (const auto& n : names) v.push_back(n);
        std::sort(v.begin(), v.end());
        return v;
    };
    bench::Compare<std::vector<std::u16string>>("sorted insertion of 100,000 names", "std::vector + std::sort", rounds,
                                                ours, reference);

    // Reads by position over a list and a vector of the same sorted names.
    Names list;
    for (const auto& n : names) list.push_back(n);
    const std::vector<std::u16string> vec(names.begin(), names.end());
    std::function<uint64_t()> oursReads = [&] {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < list.size(); ++i) sum += list.at(i)->value->size() * (i + 1);
        return sum;
    };
    std::function<uint64_t()> referenceReads = [&] {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < vec.size(); ++i) sum += vec[i].size() * (i + 1);
        return sum;
    };
    bench::Compare<uint64_t>("100,000 reads by position", "std::vector operator[]", rounds, oursReads, referenceReads);
    return 0;
}
