// The partition list against a std::vector of the same file names:
// - sorted insertion of 100,000 and 300,000 names one by one, and freeing the list; the reference
//   pushes them all, sorts once with std::sort and frees the vector;
// - reading every element of 100,000 and 300,000 by position in order (as rows are painted), and at
//   random positions.
// Results checked outside the timing: the same sequence of names; the same sum over the reads.
// Usage: bench_partition_list [rounds]   (default 7)

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "libqz/qzPartitionList.h"

namespace {

using Names = libqz::qz_partition_list<std::u16string>;

int Compare(const std::u16string& a, const std::u16string& b) { return a.compare(b); }

std::vector<std::u16string> MakeNames(int count)
{
    std::mt19937 rng(106);
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(count));
    const char16_t* kinds[] = {u".jpg", u".txt", u".cpp", u".mp3", u""};
    for (int i = 0; i < count; ++i) {
        std::u16string n = u"IMG_";
        for (int k = 0; k < 8; ++k) n += static_cast<char16_t>(u'a' + rng() % 26);
        n += kinds[rng() % 5];
        names.push_back(std::move(n));
    }
    return names;
}

std::string Count(int n) { return n % 1000 == 0 ? std::to_string(n / 1000) + ",000" : std::to_string(n); }

void SortedInsertion(int count, int rounds)
{
    const std::vector<std::u16string> names = MakeNames(count);
    std::function<std::vector<std::u16string>()> ours = [&] {
        Names list;
        for (const auto& n : names) list.insert(n, Compare);
        std::vector<std::u16string> out;
        {
            bench::Pause untimed;
            out.reserve(list.size());
            out.assign(list.begin(), list.end());
        }
        return out;  // the list is freed within the timing
    };
    std::function<std::vector<std::u16string>()> reference = [&] {
        std::vector<std::u16string> v;
        for (const auto& n : names) v.push_back(n);
        std::sort(v.begin(), v.end());
        std::vector<std::u16string> out;
        {
            bench::Pause untimed;
            out = v;
        }
        return out;  // the vector is freed within the timing
    };
    bench::Compare<std::vector<std::u16string>>("sorted insertion of " + Count(count) + " names + free",
                                                "std::vector push_back + std::sort + free", rounds, ours, reference);
}

// Reads by position over a list and a vector of the same names (each built by appending), every
// element read ten times: in order, then at the same random positions.
void Reads(int count, int rounds)
{
    // Both hold names made the same way and moved in (copies made here would lie between the
    // list's blocks in memory, and the reads would measure that).
    const std::vector<std::u16string> vec = MakeNames(count);
    Names list;
    for (auto& n : MakeNames(count)) list.push_back(std::move(n));
    std::vector<uint32_t> randomPositions(static_cast<size_t>(count));
    std::mt19937 rng(7);
    for (auto& p : randomPositions) p = static_cast<uint32_t>(rng() % static_cast<uint32_t>(count));
    std::function<uint64_t()> oursInOrder = [&] {
        uint64_t sum = 0;
        for (int pass = 0; pass < 10; ++pass)
            for (uint32_t i = 0; i < list.size(); ++i) sum += list.at(i)->size() * (i + 1);
        return sum;
    };
    std::function<uint64_t()> referenceInOrder = [&] {
        uint64_t sum = 0;
        for (int pass = 0; pass < 10; ++pass)
            for (uint32_t i = 0; i < vec.size(); ++i) sum += vec[i].size() * (i + 1);
        return sum;
    };
    bench::Compare<uint64_t>("at(i) in order, 10 x " + Count(count), "std::vector operator[]", rounds, oursInOrder,
                             referenceInOrder);
    std::function<uint64_t()> oursRandom = [&] {
        uint64_t sum = 0;
        for (int pass = 0; pass < 10; ++pass)
            for (uint32_t i : randomPositions) sum += list.at(i)->size() * (i + 1);
        return sum;
    };
    std::function<uint64_t()> referenceRandom = [&] {
        uint64_t sum = 0;
        for (int pass = 0; pass < 10; ++pass)
            for (uint32_t i : randomPositions) sum += vec[i].size() * (i + 1);
        return sum;
    };
    bench::Compare<uint64_t>("at(i) at random positions, 10 x " + Count(count), "std::vector operator[]", rounds, oursRandom,
                             referenceRandom);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    SortedInsertion(100000, rounds);
    SortedInsertion(300000, rounds);

    Reads(100000, rounds);
    Reads(300000, rounds);
    return 0;
}
