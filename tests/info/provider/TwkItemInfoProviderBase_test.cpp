/*
 * Exercises the shared helpers of the provider base class: GetInfo, CheckProp, CheckInfo and
 * MakeStandardCacheKey. Each test sets up a TestItem with stored info, properties or canned
 * answers, points a TwkQueryInfo record at it and calls one helper directly, with no server
 * installed here. What counts is the returned code and, for GetInfo and CheckInfo, the trace lines
 * left in the record's log. Those lines are compared as exact text, so rewording a log message in
 * the base class breaks these tests.
 */
#include "info/provider/TwkItemInfoProviderBase.h"

#include "libqz/qzRefPtr.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using twk::TwkQueryInfo;
using twk_test::TestItem;

// The smallest concrete provider: it fills in the overrides so that the base class can be
// instantiated, and forwards QueryInfo and GetCacheKey to the base helpers.
class BaseProvider : public libqz::qzObjectRoot<BaseProvider, twk::TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0x4C7E0B31, 0x9D2A, 0x4E88, {0xA0, 0x55, 0x17, 0xC3, 0x6B, 0x90, 0x2E, 0x4F}};
    bool CanHandle(twk::TwkQueryInfoArgs&) override { return true; }
    twk::TwkXJob* CreateJob(twk::TwkXItem*, twk::TwkQueryInfoArgs&) override { return nullptr; }
    HRESULT QueryInfo(twk::TwkQueryInfoArgs& args) override { return GetInfo(args); }
    std::u16string GetName() override { return u"File.Exif"; }
    std::u16string GetCacheKey(twk::TwkXItem* item, twk::TwkQueryInfoArgs&) override { return MakeStandardCacheKey(item); }
};

bool HasLine(const twk::TwkQueryInfoArgs& q, std::u16string_view line)
{
    return std::find(q.log.begin(), q.log.end(), line) != q.log.end();
}

TEST(TwkItemInfoProviderBase, GetInfoByWhatTheItemHolds)
{
    libqz::qzRefPtr<BaseProvider> provider(QZ_NEW(BaseProvider));
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetInfo(u"Held", twk_test::IntValue(4));
    // An entry that exists but holds an empty value. It must give E_FAIL, distinct from the
    // TWK_E_NO_SUCH_INFO of a name that was never stored.
    item->SetInfo(u"Empty", libqz::qzValue());
    struct Case {
        const char16_t* name;
        HRESULT code;
        const char16_t* line;
    };
    const Case cases[] = {
        {u"Held", S_OK, u"TwkItemInfoProviderBase.GetInfo: [Good]"},
        {u"Empty", E_FAIL, u"TwkItemInfoProviderBase.GetInfo: [Bad]"},
        {u"Absent", TWK_E_NO_SUCH_INFO, u"TwkItemInfoProviderBase.GetInfo: [NotFound]"},
    };
    for (const Case& c : cases) {
        TwkQueryInfo q;
        q.SetItem(item.get());
        q.name = c.name;
        EXPECT_EQ(provider->GetInfo(q), c.code);
        // Comparing the whole vector also proves that GetInfo writes exactly one line per call.
        EXPECT_EQ(q.log, std::vector<std::u16string>{c.line});
    }
}

TEST(TwkItemInfoProviderBase, CheckPropFallsBackToTheRecordsOwnName)
{
    libqz::qzRefPtr<BaseProvider> provider(QZ_NEW(BaseProvider));
    struct Case {
        const char* what;
        int32_t family;  // -2: absent
        int32_t own;     // -2: absent
        const char16_t* stateName;
        HRESULT code;
    };
    // The state name's property is looked at first: 0 means running and 1 done. Only when it is
    // absent or -1 does the property under the record's own name decide, so -1 with own 1 gives
    // S_OK, while -5 with own 1 stays NOTFOUND. An empty state name skips the family, which is why
    // family 0 with own 2 is S_OK.
    const Case cases[] = {
        {"family running", 0, 1, u"File.Exif", TWK_E_QUERYINFO_JOBRUNNING},
        {"family done", 1, 0, u"File.Exif", S_OK},
        {"family absent, own running", -2, 0, u"File.Exif", TWK_E_QUERYINFO_JOBRUNNING},
        {"family -1, own done", -1, 1, u"File.Exif", S_OK},
        {"family -1, own absent", -1, -2, u"File.Exif", TWK_E_QUERYINFO_NOTFOUND},
        {"family other negative", -5, 1, u"File.Exif", TWK_E_QUERYINFO_NOTFOUND},
        {"no state name, own done", 0, 2, u"", S_OK},
        {"no state name, own absent", 0, -2, u"", TWK_E_QUERYINFO_NOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        // The -2 marker is never stored; it leaves the property unset.
        if (c.family != -2) item->SetProperty(u"File.Exif", c.family);
        if (c.own != -2) item->SetProperty(u"File.Exif.FNumber", c.own);
        TwkQueryInfo q;
        q.SetItem(item.get());
        q.name = u"File.Exif.FNumber";
        EXPECT_EQ(provider->CheckProp(q, c.stateName), c.code);
    }
    // Without an item there are no properties to read, and the answer is the same as for an absent
    // state.
    TwkQueryInfo noItem;
    noItem.name = u"File.Exif.FNumber";
    EXPECT_EQ(provider->CheckProp(noItem, u"File.Exif"), TWK_E_QUERYINFO_NOTFOUND);
}

TEST(TwkItemInfoProviderBase, CheckInfoTurnsEveryPendingAnswerIntoIncomplete)
{
    libqz::qzRefPtr<BaseProvider> provider(QZ_NEW(BaseProvider));
    struct Case {
        HRESULT dependency;
        HRESULT code;
        const char16_t* line;
    };
    const Case cases[] = {
        {TWK_E_QUERYINFO_JOB, TWK_E_QUERYINFO_INCOMPLETE, u"TwkItemInfoProviderBase.CheckInfo: [Incomplete]"},
        {TWK_E_QUERYINFO_JOBRUNNING, TWK_E_QUERYINFO_INCOMPLETE, u"TwkItemInfoProviderBase.CheckInfo: [Incomplete]"},
        {TWK_E_QUERYINFO_INCOMPLETE, TWK_E_QUERYINFO_INCOMPLETE, u"TwkItemInfoProviderBase.CheckInfo: [Incomplete]"},
        {E_FAIL, E_FAIL, u"TwkItemInfoProviderBase.CheckInfo: [80004005] name[Private.LocalName]"},
        {S_OK, S_OK, u"TwkItemInfoProviderBase.CheckInfo: [00000000] name[Private.LocalName]"},
    };
    int view = 0;
    for (const Case& c : cases) {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        // The dependency gets a value in every case, even the failing ones, so the emptiness check
        // below shows that CheckInfo never hands it over.
        item->Answer(u"Private.LocalName", c.dependency, twk_test::WideValue(u"/tmp/x"));
        TwkQueryInfo q;
        q.SetItem(item.get());
        q.name = u"File.Exif.FNumber";
        q.flags = 0;
        q.owner = &view;
        q.AddLog(u"before");
        EXPECT_EQ(provider->CheckInfo(q, u"Private.LocalName"), c.code);
        // The sub-query's trace follows the asker's own lines; its flags were the asker's.
        ASSERT_GE(q.log.size(), 3u);
        EXPECT_EQ(q.log[0], u"before");
        EXPECT_EQ(q.log[1], u"TwkItemBase.QueryInfo");
        EXPECT_EQ(q.log.back(), c.line);
        // One element means the item was asked exactly once, and the 0 is the flags value set on
        // the record above.
        EXPECT_EQ(item->FlagsSeen(), std::vector<uint32_t>{0});
        // The caller's record keeps its own name and an empty value even on S_OK; only the code
        // and the log carry the result back.
        EXPECT_EQ(q.name, u"File.Exif.FNumber");
        EXPECT_TRUE(q.value.IsEmpty());
    }
}

TEST(TwkItemInfoProviderBase, StandardCacheKeyFromTheItemsDateText)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    // No date text means no key at all, not a bare prefix. With a date, the text is appended
    // unchanged to "0.0.1.".
    EXPECT_EQ(twk::TwkItemInfoProviderBase::MakeStandardCacheKey(item.get()), u"");
    item->SetInfo(u"Date.string", twk_test::WideValue(u"2024/05/06 07:08:09"));
    EXPECT_EQ(twk::TwkItemInfoProviderBase::MakeStandardCacheKey(item.get()), u"0.0.1.2024/05/06 07:08:09");
}

}  // namespace
