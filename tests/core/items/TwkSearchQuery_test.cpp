#include "core/items/TwkSearchQuery.h"

#include <gtest/gtest.h>

#include <thread>

#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "platform/time/filetime.h"
#include "support/system_time.h"
#include "support/time_zone.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/test_item.h"
#include "core/base/TwkUtil_DateTime.h"

namespace {

using twk::TwkSearchQuery;
using twk::TwkSearchQueryContext;
using twk::TwkSearchQueryExpression;
using twk::TwkSearchQueryValue;
using twk_test::TestItem;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::u16string Printed(std::u16string_view text)
{
    TwkSearchQuery q;
    if (!q.Parse(text)) return u"<invalid>";
    return q.ToString();
}

TEST(SearchQueryParseTest, PrintsTheCanonicalTree)
{
    struct Case {
        std::u16string_view text, printed;
    } cases[] = {
        {u"", u"{{}}"},
        {u"   ", u"{{}}"},
        {u"$.File.Size > 1000", u"{{$.File.Size > 1000}}"},
        {u"$.File.Size>1000", u"{{$.File.Size > 1000}}"},
        {u"$.File.Size>=1000", u"{{$.File.Size >= 1000}}"},
        {u"$.a = 1 OR $.b = 2 OR $.c = 3", u"{{{$.a = 1} | {$.b = 2} | {$.c = 3}}}"},
        // AND binds tighter than OR.
        {u"$.a = 1 $.b = 2 OR $.c = 3", u"{{{$.a = 1 & $.b = 2} | {$.c = 3}}}"},
        {u"( $.a = 1 OR $.b = 2 ) $.c = 3", u"{{{{{$.a = 1} | {$.b = 2}}} & $.c = 3}}"},
        {u"((($.a = 1)))", u"{{{{{{{{$.a = 1}}}}}}}}"},
        {u"()", u"{{{{}}}}"},
        // A leading or trailing OR adds an empty alternative.
        {u"OR $.a = 1", u"{{{} | {$.a = 1}}}"},
        {u"$.a = 1 OR", u"{{{$.a = 1} | {}}}"},
        // The keyword scan splits words that start like a keyword.
        {u"$.Name = ORANGE", u"{{{} | {$.Name = ANGE}}}"},
        {u"$.Name = \"ORANGE\"", u"{{$.Name = \"ORANGE\"}}"},
        {u"$.Name LIKEx", u"{{$.Name LIKE x}}"},  // LIKE then x: x lands as the value
        {u"$.a != 1", u"{{$.a != 1}}"},
        {u"$.a!=1", u"{{$.a != 1}}"},
        {u"$.a = x!", u"{{$.a = x!}}"},
        {u"$.a NEQ 1 $.b INEQ 2", u"{{$.a NEQ 1 & $.b INEQ 2}}"},
        {u"$.a IREGEXP ^x $.b IFIND y $.c ILIKE z", u"{{$.a IREGEXP ^x & $.b IFIND y & $.c ILIKE z}}"},
        // Lower-case words are ordinary words.
        {u"$.a = or", u"{{$.a = or}}"},
        {u"\"$.quoted name\" = 1", u"{{\"$.quoted name\" = 1}}"},
        // A comparison pending across a structure word lands in the run current then.
        {u"$.a = ( 1 )", u"{{{{$.a = 1}}}}"},
    };
    for (const auto& c : cases) EXPECT_EQ(Narrow(Printed(c.text)), Narrow(std::u16string(c.printed))) << Narrow(std::u16string(c.text));
    // "File" splits into F and ile: an unquoted value starting with F leaves a stray word.
    EXPECT_EQ(Narrow(Printed(u"$.a = File")), "<invalid>");
}

TEST(SearchQueryParseTest, InvalidTextsLeaveTheGroupAsItWas)
{
    const char16_t* invalid[] = {u"$.a = 1 )", u"( $.a = 1", u"= 1", u"$.a = = 1", u"$.a $.b = 1", u"$.a =",
                                 u"123 = 1", u"$.a = x !", u"$.a", u")", u"$.a = 1 ) (", u"0x1F = 1"};
    for (const char16_t* text : invalid) {
        TwkSearchQuery q;
        ASSERT_TRUE(q.Parse(u"$.kept = 1"));
        EXPECT_FALSE(q.Parse(text)) << Narrow(text);
        EXPECT_EQ(q.ToString(), u"{{$.kept = 1}}") << Narrow(text);
    }
    TwkSearchQuery q;
    EXPECT_FALSE(q.Parse(static_cast<const char16_t*>(nullptr)));
}

TEST(SearchQueryParseTest, WordsBecomeTypedValues)
{
    using K = TwkSearchQueryValue::Kind;
    struct Case {
        std::u16string_view word;
        K kind;
        std::u16string_view text;  // kind 1
        double number;             // other kinds, as a double
    } cases[] = {
        {u"", K::kNone, u"", 0},
        {u"0x1F", K::kUInt32, u"", 31},
        {u"0X1f", K::kUInt32, u"", 31},
        {u"0x", K::kText, u"0x", 0},
        {u"0x1G", K::kText, u"0x1G", 0},
        // The ninth hex digit adds into the low bits again.
        {u"0x100000001", K::kUInt32, u"", 2},
        {u"-5", K::kInt32, u"", -5},
        {u"-", K::kInt32, u"", 0},
        {u"2147483647", K::kInt32, u"", 2147483647.0},
        // Beyond 32 bits the value is kept, so sizes above 2 GB compare as written.
        {u"3000000000", K::kInt64, u"", 3000000000.0},
        {u"18446744073709551615", K::kUInt64, u"", 18446744073709551615.0},
        {u"1.2.3", K::kReal, u"", 1.2},
        {u"1.5", K::kReal, u"", 1.5},
        {u".", K::kReal, u"", 0},
        {u"1e5", K::kText, u"1e5", 0},
        {u"5-", K::kText, u"5-", 0},
        {u"\"a b\"", K::kText, u"a b", 0},
        {u"\"\"", K::kText, u"\"\"", 0},
        {u"\"open", K::kText, u"\"open", 0},
    };
    for (const auto& c : cases) {
        const auto v = TwkSearchQueryValue::FromWord(c.word);
        const std::string label = Narrow(std::u16string(c.word));
        EXPECT_EQ(v.kind, c.kind) << label;
        EXPECT_EQ(v.word, c.word) << label;
        if (c.kind == K::kText) EXPECT_EQ(v.text, c.text) << label;
        if (c.kind != K::kText && c.kind != K::kNone) EXPECT_DOUBLE_EQ(v.AsDouble(), c.number) << label;
    }
}

TEST(SearchQueryParseTest, QuotedWordsTakeEscapesAndTheOperatorWordsHaveTheirCodes)
{
    TwkSearchQuery q;
    ASSERT_TRUE(q.Parse(u"$.a = \"x\\\"y\\\\z\\q\""));
    // The word keeps its quotes; the escapes are taken when scanning.
    EXPECT_EQ(q.ToString(), u"{{$.a = \"x\"y\\zq\"}}");

    const twk::TwkSearchQueryOperatorRow* rows = twk::SearchQueryOperatorTable();
    for (int code = 0; code < twk::kSqOperatorCount; ++code) {
        TwkSearchQuery one;
        ASSERT_TRUE(one.Parse(std::u16string(u"$.a ") + rows[code].word + u" 1")) << code;
        twk::ITwkSearchQueryExpression* node = nullptr;
        auto* run = static_cast<twk::TwkSearchQueryExpressionGroup*>(one.children[0].get());
        ASSERT_TRUE(run->children[0]->QueryClass("TwkSearchQueryExpression", &node));
        EXPECT_FALSE(run->children[0]->QueryClass("TwkSearchQueryExpressionGroup", nullptr));
        EXPECT_EQ(static_cast<TwkSearchQueryExpression*>(node)->op, code);
    }
}

TEST(SearchQueryParseTest, NestingIsLimitedAndDeepTreesAreFreedWithoutRecursion)
{
    using Group = twk::TwkSearchQueryExpressionGroup;
    const auto nested = [](int depth, bool closed) {
        std::u16string text;
        for (int i = 0; i < depth; ++i) text += u"( ";
        text += u"$.a = 1";
        if (closed)
            for (int i = 0; i < depth; ++i) text += u" )";
        return text;
    };
    TwkSearchQuery q;
    ASSERT_TRUE(q.Parse(nested(Group::kMaxNesting, true)));
    TwkSearchQueryContext context;
    EXPECT_EQ(q.Eval(context), 1);  // no item: the value is missing
    // Deeper texts, such as a pasted or stored filter of 100,000 parentheses, are refused like any
    // invalid text and leave the group as it was.
    for (const auto& [depth, closed] : {std::pair{Group::kMaxNesting + 1, true}, std::pair{100000, true},
                                        std::pair{100000, false}}) {
        ASSERT_TRUE(q.Parse(u"$.kept = 1"));
        EXPECT_FALSE(q.Parse(nested(depth, closed))) << depth;
        EXPECT_EQ(q.ToString(), u"{{$.kept = 1}}") << depth;
    }
    // A tree built by code is not bound by the parser's limit: a million levels are freed too.
    auto root = std::make_shared<Group>();
    Group* last = root.get();
    for (int i = 0; i < 1000000; ++i) {
        auto child = std::make_shared<Group>();
        last->children.push_back(child);
        last = child.get();
    }
    // A subtree that someone else still holds stays whole.
    const twk::TwkSearchQueryNode held = static_cast<Group*>(root->children[0].get())->children[0];
    root.reset();
    EXPECT_EQ(static_cast<Group*>(held.get())->children.size(), 1u);
}

TEST(SearchQueryParseTest, EmptyAlternativesAreReportedForTheEditors)
{
    // clang-format off
    struct Case {
        std::u16string_view text;
        bool empty;
    } cases[] = {{u"$.Name = ORANGE", true}, {u"$.Name = \"ORANGE\"", false}, {u"OR", true},
                 {u"( $.a = 1 OR )", true},   {u"$.a = 1 OR $.b = 2", false}, {u"", false}};
    // clang-format on
    for (const auto& c : cases) {
        TwkSearchQuery q;
        ASSERT_TRUE(q.Parse(c.text));
        EXPECT_EQ(q.HasEmptyAlternative(), c.empty) << Narrow(std::u16string(c.text));
    }
}

// ---- evaluation

class SearchQueryEvalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twk::SetLogSink([this](const std::u16string& text) {
            std::lock_guard<std::mutex> guard(logLock_);
            log_.push_back(text);
        });
    }
    void TearDown() override
    {
        twk::SetLogSink(nullptr);
        twk::SetSearchQueryClock(nullptr);
    }

    HRESULT Eval(std::u16string_view text, TestItem* item, std::u16string* pendingKey = nullptr)
    {
        TwkSearchQuery q;
        EXPECT_TRUE(q.Parse(text)) << Narrow(std::u16string(text));
        TwkSearchQueryContext context;
        context.item = item;
        const HRESULT r = q.Eval(context);
        if (pendingKey) *pendingKey = context.pendingKey;
        return r;
    }
    int LogCount(std::u16string_view prefix)
    {
        std::lock_guard<std::mutex> guard(logLock_);
        int n = 0;
        for (const auto& line : log_) n += line.starts_with(prefix);
        return n;
    }

    std::mutex logLock_;
    std::vector<std::u16string> log_;
};

libqz::qzValue Value(auto setter)
{
    libqz::qzValue v;
    setter(v);
    return v;
}

TEST_F(SearchQueryEvalTest, GroupsHandlePendingValuesWithoutGuessing)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->Answer(u"P", TWK_E_QUERYINFO_INCOMPLETE);
    item->Answer(u"Q", TWK_E_QUERYINFO_JOB);
    item->SetInfo(u"Yes", Value([](auto& v) { v.SetInt32(1); }));
    struct Case {
        std::u16string_view text;
        HRESULT result;
        std::u16string_view pendingKey;
    } cases[] = {
        {u"$.P = 1 OR $.Yes = 1", 0, u"P"},  // a pending alternative does not hide one that holds
        {u"$.P = 1 OR $.Yes = 2", TWK_E_QUERYINFO_INCOMPLETE, u"P"},
        {u"$.P = 1 OR $.Q = 1", TWK_E_QUERYINFO_JOB, u"Q"},  // the last pending code wins
        {u"$.P = 1 $.Yes = 2", TWK_E_QUERYINFO_INCOMPLETE, u"P"},
        {u"$.Yes = 2 $.P = 1", 1, u""},  // a failing comparison ends the run first
        {u"", 0, u""},
        {u"OR", 0, u""},             // an empty alternative matches everything
        {u"$.Missing = 0", 1, u""},  // a missing value never holds
        {u"$.Missing != 0", 1, u""},
    };
    for (const auto& c : cases) {
        std::u16string pending;
        EXPECT_EQ(Eval(c.text, item.get(), &pending), c.result) << Narrow(std::u16string(c.text));
        EXPECT_EQ(pending, c.pendingKey) << Narrow(std::u16string(c.text));
    }
    // Evaluation never allows a job: every query the item saw had flags 0.
    for (uint32_t flags : item->FlagsSeen()) EXPECT_EQ(flags, 0u);

    // Empty groups: AND holds, OR does not.
    twk::TwkSearchQueryExpressionGroup emptyOr(twk::TwkSearchQueryExpressionGroup::kOr);
    TwkSearchQueryContext context;
    EXPECT_EQ(emptyOr.Eval(context), 1);
    // A comparison without a value fails; AND passes over it, OR counts it as not holding.
    auto broken = std::make_shared<TwkSearchQueryExpression>();
    broken->name = TwkSearchQueryValue::FromWord(u"$.Yes");
    EXPECT_EQ(broken->Eval(context), E_FAIL);
    twk::TwkSearchQueryExpressionGroup andGroup;
    andGroup.children.push_back(broken);
    EXPECT_EQ(andGroup.Eval(context), 0);
    emptyOr.children.push_back(broken);
    EXPECT_EQ(emptyOr.Eval(context), 1);
}

TEST_F(SearchQueryEvalTest, ComparisonsFollowTheItemValueKind)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetInfo(u"Size", Value([](auto& v) { v.SetUInt64(4'000'000'000ull); }));
    item->SetInfo(u"Small", Value([](auto& v) { v.SetUInt32(16); }));
    item->SetInfo(u"One", Value([](auto& v) { v.SetUInt32(1); }));
    item->SetInfo(u"Neg", Value([](auto& v) { v.SetInt32(-3); }));
    item->SetInfo(u"Real", Value([](auto& v) { v.SetDouble(0.5); }));
    item->SetInfo(u"Flag", Value([](auto& v) { v.SetBool(true); }));
    item->SetInfo(u"Name", twk_test::WideValue(u"a.txt"));
    item->SetInfo(u"Narrow", Value([](auto& v) { v.SetString(std::string_view("名前.TXT")); }));
    item->SetInfo(u"Empty", twk_test::WideValue(u""));
    struct Case {
        std::u16string_view text;
        HRESULT result;
    } cases[] = {
        {u"$.Size > 3000000000", 0},  // 64-bit query words
        {u"$.Size < 3000000000", 1},
        {u"$.One = 1.9", 0},  // reals truncate toward zero against integers
        {u"$.Small = 0x10", 0},
        {u"$.Small > abc", 0},   // a text compares as 0 with numbers
        {u"$.Small FIND 1", 1},  // text operators never hold on numbers
        {u"$.Neg < 0", 0},       // signed kinds compare signed
        {u"$.Neg > -4", 0},
        {u"$.Real = 0.5", 0},
        {u"$.Real != 0.5", 1},
        {u"$.Real < 1", 0},
        {u"$.Flag = 1", 0},
        {u"$.Flag > 0", 0},
        {u"$.Flag EQ 1", 1},  // EQ compares texts, never booleans
        {u"$.Name LIKE *.TXT", 0},
        {u"$.Name ILIKE \"*.jpg;*.TXT\"", 0},
        {u"$.Name LIKE \"*.*\"", 0},
        {u"$.Name EQ A.TXT", 1},
        {u"$.Name IEQ A.TXT", 0},
        {u"$.Name INEQ A.TXT", 1},
        {u"$.Name = a.txt", 0},
        {u"$.Name FIND \"A\"", 1},  // FIND is case-sensitive
        {u"$.Name IFIND \"A.T\"", 0},
        {u"$.Name REGEXP \"^a\\\\.t\"", 0},
        {u"$.Name IREGEXP \"^A\"", 0},
        {u"$.Name REGEXP \"^A\"", 1},
        {u"$.Name REGEXP \"(\"", 1},  // a pattern that does not compile never matches
        {u"$.Name < b", 1},           // orderings never hold on texts
        {u"$.Narrow IFIND 名前.txt", 0},
        {u"$.Empty = \"\"", 1},  // the query text is the two quotes
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.text, item.get()), c.result) << Narrow(std::u16string(c.text));
    // A bad pattern is reported once per comparison, not once per item.
    TwkSearchQuery q;
    ASSERT_TRUE(q.Parse(u"$.Name REGEXP \"[\""));
    const int before = LogCount(u"error:TwkSearchQueryExpression.Eval: bad pattern");
    for (int i = 0; i < 5; ++i) {
        TwkSearchQueryContext context;
        context.item = item.get();
        EXPECT_EQ(q.Eval(context), 1);
    }
    EXPECT_EQ(LogCount(u"error:TwkSearchQueryExpression.Eval: bad pattern") - before, 1);
}

// Wednesday 2025-01-15 10:20:30.250 local time.
FILETIME FixedNow()
{
    FILETIME ft{};
    twk::util::LocalSystemTimeToFileTime(twk_test::Fields(2025, 1, 15, 10, 20, 30, 250), &ft);
    return ft;
}

libqz::qzValue LocalTimeBlob(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    FILETIME ft{};
    EXPECT_TRUE(twk::util::LocalSystemTimeToFileTime(twk_test::Fields(y, mo, d, h, mi, s, ms), &ft));
    uint8_t bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(ft.dwLowDateTime >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(ft.dwHighDateTime >> (8 * i));
    }
    libqz::qzValue v;
    v.SetBlob(bytes, 8);
    return v;
}

TEST_F(SearchQueryEvalTest, DateWordsCountFromAFixedClock)
{
    twk_test::ScopedTimeZone zone("Asia/Tokyo");
    twk::SetSearchQueryClock(&FixedNow);
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    // Each case puts the item exactly at the expected moment, so "=" holds only when the words
    // compute that moment to the millisecond.
    struct Case {
        std::u16string_view words;
        libqz::qzValue at;
    } cases[] = {
        {u"today", LocalTimeBlob(2025, 1, 15, 0, 0, 0, 250)},
        {u"now", LocalTimeBlob(2025, 1, 15, 10, 20, 30, 250)},
        {u"yesterday", LocalTimeBlob(2025, 1, 15, 10, 20, 30, 250)},  // any other single word is now
        {u"today.month -1", LocalTimeBlob(2024, 12, 15, 0, 0, 0, 250)},
        {u"today.month 14", LocalTimeBlob(2026, 3, 15, 0, 0, 0, 250)},
        {u"today.month 11", LocalTimeBlob(2025, 12, 15, 0, 0, 0, 250)},
        {u"today.month 12", LocalTimeBlob(2026, 1, 15, 0, 0, 0, 250)},
        {u"today.month =3", LocalTimeBlob(2025, 3, 1, 0, 0, 0, 250)},
        {u"today.month =1 today.day =1", LocalTimeBlob(2025, 1, 1, 0, 0, 0, 250)},
        {u"today.dayofweek =0", LocalTimeBlob(2025, 1, 12)},  // the Sunday before the Wednesday
        {u"today.dayofweek =6", LocalTimeBlob(2025, 1, 18)},
        {u"today.day -7", LocalTimeBlob(2025, 1, 8, 10, 20, 30)},
        {u"today.year -1", LocalTimeBlob(2024, 1, 15, 0, 0, 0, 250)},
        {u"time.hour 2", LocalTimeBlob(2025, 1, 15, 12, 20, 30)},
        {u"now.minute -30 ignored", LocalTimeBlob(2025, 1, 15, 9, 50, 30)},
        {u"2008/01/02", LocalTimeBlob(2008, 1, 2)},
    };
    for (const auto& c : cases) {
        item->SetInfo(u"Time", c.at);
        const std::u16string query = u"$.Time = \"" + std::u16string(c.words) + u"\"";
        EXPECT_EQ(Eval(query, item.get()), 0) << Narrow(std::u16string(c.words));
        EXPECT_EQ(Eval(u"$.Time != \"" + std::u16string(c.words) + u"\"", item.get()), 1) << Narrow(std::u16string(c.words));
    }
    // Later and earlier.
    item->SetInfo(u"Time", LocalTimeBlob(2025, 1, 10, 8));
    EXPECT_EQ(Eval(u"$.Time >= \"today.day -7\"", item.get()), 0);
    EXPECT_EQ(Eval(u"$.Time < today", item.get()), 0);
    EXPECT_EQ(Eval(u"$.Time > today", item.get()), 1);
    // Words that are not accepted make the comparison fail; each node says so once.
    const int before = LogCount(u"error:file[");
    for (std::u16string_view words : {u"today.day 0", u"time.hour =3", u"today.dayofweek 1", u"today.week 1", u"today.day x"}) {
        EXPECT_EQ(Eval(u"$.Time != \"" + std::u16string(words) + u"\"", item.get()), 1) << Narrow(std::u16string(words));
        EXPECT_EQ(Eval(u"$.Time < \"" + std::u16string(words) + u"\"", item.get()), 1) << Narrow(std::u16string(words));
    }
    EXPECT_EQ(LogCount(u"error:file[") - before, 10);
    // A blob too short to hold a time never holds.
    libqz::qzValue shortBlob;
    shortBlob.SetBlob("abc", 3);
    item->SetInfo(u"Time", shortBlob);
    EXPECT_EQ(Eval(u"$.Time < now", item.get()), 1);
    EXPECT_EQ(Eval(u"$.Time != now", item.get()), 1);
}

TEST_F(SearchQueryEvalTest, OrderingsHoldAtTheirBoundaries)
{
    twk_test::ScopedTimeZone zone("Asia/Tokyo");
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetInfo(u"Signed", Value([](auto& v) { v.SetInt32(-3); }));
    item->SetInfo(u"Unsigned", Value([](auto& v) { v.SetUInt32(16); }));
    item->SetInfo(u"Large", Value([](auto& v) { v.SetUInt64(4'000'000'000ull); }));
    item->SetInfo(u"Real", Value([](auto& v) { v.SetDouble(0.5); }));
    item->SetInfo(u"Flag", Value([](auto& v) { v.SetBool(true); }));
    item->SetInfo(u"Time", LocalTimeBlob(2008, 1, 2));
    // For each value: a query word below it, one equal to it and one above it.
    struct Row {
        std::u16string_view name, below, equal, above;
    } rows[] = {
        {u"Signed", u"-4", u"-3", u"-2"},
        {u"Unsigned", u"15", u"16", u"17"},
        {u"Large", u"3999999999", u"4000000000", u"4000000001"},
        {u"Real", u"0.25", u"0.5", u"0.75"},
        {u"Flag", u"0", u"1", u"2"},
        {u"Time", u"\"2008/01/01 23:59:59\"", u"\"2008/01/02\"", u"\"2008/01/02 00:00:01\""},
    };
    // Whether each ordering holds (0) or not (1) with the query word below, equal to and above the
    // item's value.
    struct Op {
        std::u16string_view word;
        HRESULT below, equal, above;
    } ops[] = {{u"<", 1, 1, 0}, {u"<=", 1, 0, 0}, {u">=", 0, 0, 1}, {u">", 0, 1, 1}};
    for (const Row& row : rows) {
        for (const Op& op : ops) {
            const std::u16string head = u"$." + std::u16string(row.name) + u" " + std::u16string(op.word) + u" ";
            for (const auto& [word, expected] :
                 {std::pair{row.below, op.below}, std::pair{row.equal, op.equal}, std::pair{row.above, op.above}}) {
                const std::u16string text = head + std::u16string(word);
                EXPECT_EQ(Eval(text, item.get()), expected) << Narrow(text);
            }
        }
    }
}

TEST_F(SearchQueryEvalTest, OneTreeIsEvaluatedOnSeveralThreadsAtOnce)
{
    TwkSearchQuery q;
    ASSERT_TRUE(q.Parse(u"$.Name IREGEXP \"^img_\\\\d+\" OR $.Name ILIKE \"*.png\""));
    std::vector<TestItem*> items;
    for (int i = 0; i < 64; ++i) {
        items.push_back(TestItem::Make(static_cast<uint32_t>(i)));
        items.back()->SetInfo(u"Name", twk_test::WideValue(i % 3 == 0 ? u"IMG_42.jpg" : i % 3 == 1 ? u"x.PNG"
                                                                                                   : u"doc.txt"));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                for (int i = 0; i < 64; ++i) {
                    TwkSearchQueryContext context;
                    context.item = items[i];
                    if (q.Eval(context) != (i % 3 == 2 ? 1 : 0)) ++wrong;
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (auto* item : items) item->Release();
}

}  // namespace
