// Search-query evaluation over 100,000 items, on 1 and 4 threads, against a hand-written check of
// the same condition that reads the same values through the same items (the floor: what a filter
// costs without the query language). Prints items per second for both, checks that both selected
// the same items, and reports ours/reference as a speed ratio.

#include "libqz/qzObject.h"
#include "libqz/qzString.h"
#include "platform/text/wildcard.h"
#include "platform/time/filetime.h"
#include "regex/Onig.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkSearchQuery.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Items with a size, a name and a write time are built once, then five queries are each paired
// with a hand-written predicate. Both sides of a pair become a Check, so Run drives them through
// identical threading code and only the condition differs. The items and the parsed query are
// shared by the threads during a run. The best of three alternating rounds is reported, and a
// difference in the selected counts makes the exit code 1.
constexpr int kItems = 100000;

class BenchItem : public libqz::qzObjectRoot<BenchItem, twk::TwkItemBase> {
public:
    static constexpr libqz::qzGuid kId{0x2A5C0F61, 0x7B3E, 0x4D12, {0x93, 0x1A, 0x5E, 0x08, 0xC4, 0x6B, 0x21, 0x9F}};

    explicit BenchItem(uint32_t id) : qzObjectRoot(id) {}

protected:
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        // A name that GetInfo does not find goes on to the base class, so its built-in answers
        // stay available.
        return GetInfo(args.name, args.value) ? S_OK : twk::TwkItemBase::OnQueryInfo(args);
    }
};

// Reads eight bytes, lowest first, the order in which main writes the write time. Bytes 02 01
// followed by six zeros give 0x0102. The value must hold a blob of at least eight bytes, as no
// length is tested here.
uint64_t Ticks(const libqz::qzValue& v)
{
    const uint8_t* b = v.GetBlob();
    uint64_t t = 0;
    for (int i = 7; i >= 0; --i) t = (t << 8) | b[i];
    return t;
}

using Check = std::function<bool(twk::TwkXItem*)>;

// Thread t takes items t, t + threads, t + 2 * threads and so on, so neighbouring kinds of item
// are spread over the pool without a shared queue. With 4 threads, thread 1 checks items 1, 5, 9.
// The check is called from several threads at once and must not change shared state. Starting and
// joining the threads is part of the measured time.
double Run(const std::vector<twk::TwkXItem*>& items, int threads, const Check& check, long* selected)
{
    // One slot per thread, so counting needs no lock; the slots are summed only after the joins.
    std::vector<long> counts(threads, 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t i = t; i < items.size(); i += threads) counts[t] += check(items[i]);
        });
    for (auto& th : pool) th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *selected = 0;
    for (long c : counts) *selected += c;
    return items.size() / seconds;
}

}  // namespace

int main()
{
    libtwk_onig::Load();
    // The current Unix time is moved to the file-time epoch, taken back seven days and scaled to
    // ticks. The reference for the date query compares against this one fixed value.
    const uint64_t weekAgo = platform::FileTimeToTicks(platform::TicksToFileTime(
        (static_cast<uint64_t>(time(nullptr)) + platform::kFileTimeToUnixSeconds - 7 * 86400) * platform::kTicksPerSecond));
    std::vector<twk::TwkXItem*> items;
    const char16_t* extensions[] = {u".jpg", u".PNG", u".txt", u".mp3"};
    for (int i = 0; i < kItems; ++i) {
        auto* item = QZ_NEW(BenchItem, static_cast<uint32_t>(i));
        libqz::qzValue size, name, time;
        // Sizes rise by 37: item 27027 has 999999 and item 27028 has 1000036, so the first query
        // selects items 27028 and up.
        size.SetUInt64(static_cast<uint64_t>(i) * 37);
        // Prefix and extension cycle separately, giving IMG_0.jpg, doc1.PNG, doc2.txt, doc3.mp3
        // and IMG_5.PNG. The upper-case names give the case-insensitive queries something to fold.
        name.SetWideString(std::u16string(i % 5 == 0 ? u"IMG_" : u"doc") + libqz::qzAsciiToWide(std::to_string(i)) +
                           extensions[i % 4]);
        // Half a day away from the week's edge, so the clock moving during the run changes nothing.
        const int64_t hours = (i % 14 - 7) * 24 + 12;
        // Hours run from -156 to 156. A negative offset wraps when cast to unsigned, and the
        // wrapping addition then subtracts it correctly. Items with i % 14 of 7 or more fall after
        // the edge.
        const uint64_t ticks = weekAgo + static_cast<uint64_t>(hours * 3600 * static_cast<int64_t>(platform::kTicksPerSecond));
        uint8_t bytes[8];
        for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(ticks >> (8 * k));
        time.SetBlob(bytes, 8);
        item->SetInfo(u"File.Size", size);
        item->SetInfo(u"File.Name", name);
        item->SetInfo(u"File.LastWriteTime", time);
        items.push_back(item);
    }

    // The value is returned by copy because the query object holding it ends with the call.
    auto value = [](twk::TwkXItem* item, const char16_t* key) {
        twk::TwkQueryInfo q;
        q.QueryInfoWithFlags(key, 0, item);
        return q.value;
    };
    libtwk_onig::Pattern regex(u"^img_\\d+", libtwk_onig::kOptionIgnoreCase);
    // The pattern is compiled once and shared, while each call makes its own matcher, so threads
    // do not share a search position.
    auto regexHolds = [&](const libqz::qzValue& v) {
        auto m = regex.CreateMatcher(v.WideStringView());
        return m && m->Find();
    };
    struct Case {
        const char16_t* query;
        Check reference;
    } cases[] = {
        {u"$.File.Size > 1000000", [&](twk::TwkXItem* it) { return value(it, u"File.Size").ToUInt64() > 1000000; }},
        {u"$.File.Name ILIKE \"*.jpg;*.png\"",
         [&](twk::TwkXItem* it) {
             // The name is lowered first because the pattern list is lower case: doc1.PNG is
             // matched as doc1.png.
             return platform::PathMatchSpec(libqz::qzToLower(value(it, u"File.Name").WideStringView()), u"*.jpg;*.png");
         }},
        {u"$.File.Name IREGEXP \"^img_\\\\d+\"", [&](twk::TwkXItem* it) { return regexHolds(value(it, u"File.Name")); }},
        {u"$.File.LastWriteTime >= \"today.day -7\"",
         [&](twk::TwkXItem* it) { return Ticks(value(it, u"File.LastWriteTime")) >= weekAgo; }},
        {u"$.File.Size > 1000 $.File.Size < 3000000 OR $.File.Name LIKE *.mp3 $.File.Size < 100 OR $.File.Name FIND 99",
         [&](twk::TwkXItem* it) {
             const uint64_t size = value(it, u"File.Size").ToUInt64();
             // Kept in a local, since the string views taken below point into it.
             const libqz::qzValue name = value(it, u"File.Name");
             // Terms side by side are joined by AND, which binds tighter than OR. doc81099.mp3,
             // with size 3000663, is too large for the first group and is selected by the 99 in
             // its name.
             return (size > 1000 && size < 3000000) ||
                    (platform::PathMatchSpec(name.WideStringView(), u"*.mp3") && size < 100) ||
                    name.WideStringView().find(u"99") != std::u16string_view::npos;
         }},
    };
    bool allSame = true;
    for (const auto& c : cases) {
        twk::TwkSearchQuery query;
        if (!query.Parse(c.query)) {
            std::printf("does not parse\n");
            return 1;
        }
        Check ours = [&](twk::TwkXItem* it) {
            // A fresh context for each item keeps the evaluation state out of the query that the
            // threads share.
            twk::TwkSearchQueryContext context;
            context.item = it;
            return query.Eval(context) == 0;
        };
        for (int threads : {1, 4}) {
            long oursSelected = 0, refSelected = 0;
            double oursRate = 0, refRate = 0;
            for (int round = 0; round < 3; ++round) {  // alternate, keep the best of each
                oursRate = std::max(oursRate, Run(items, threads, ours, &oursSelected));
                refRate = std::max(refRate, Run(items, threads, c.reference, &refSelected));
            }
            const bool same = oursSelected == refSelected;
            allSame = allSame && same;
            std::printf("%-100s threads %d: ours %9.0f items/s, reference %9.0f items/s, ratio %.2f, selected %ld%s\n",
                        std::string(c.query, c.query + std::char_traits<char16_t>::length(c.query)).c_str(), threads,
                        oursRate, refRate, oursRate / refRate, oursSelected, same ? "" : " MISMATCH");
        }
    }
    // Drops the reference held since creation, after the last run has joined its threads.
    for (auto* item : items) item->Release();
    return allSame ? 0 : 1;
}
