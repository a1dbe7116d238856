/*
 * Checks the job that asks a web service about one video and turns the XML answer into values on
 * an item. Serve puts a canned answer on a local HTTP server, and Ask builds an item with the
 * wanted id, runs the job on the calling thread and returns the item for inspection. The job finds
 * the server through a setting, so SetUp attaches the core first and writes the address
 * afterwards. Whatever the outcome, Ask expects the item to be marked done; failures show as an
 * empty list of names.
 */
#include "info/query/TwkQueryInfoSmileVideoThumbJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "support/http_server.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkUtil_DateTime.h"
#include "core/items/test_item.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/sys/TwkUtil_Item.h"

namespace {

using libqz::qzValue;
using twk_test::TestItem;

// Builds a full answer in which the date alone varies. The counters cover the number parser's
// edges: no digits, digits followed by letters, and a number beyond 32 bits. An escaped ampersand,
// an unknown field and two tag lists cover the rest.
std::string Document(const std::string& firstRetrieve)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<nicovideo_thumb_response status=\"ok\">\n"
           " <thumb>\n"
           "  <video_id>sm9</video_id>\n"
           "  <title>新・豪血寺一族</title>\n"
           "  <description>a &amp; b</description>\n"
           "  <thumbnail_url>http://127.0.0.1/smile?i=9</thumbnail_url>\n"
           "  <first_retrieve>" +
           firstRetrieve +
           "</first_retrieve>\n"
           "  <length>5:19</length>\n"
           "  <size_high>21138631</size_high>\n"
           "  <size_low>17436609</size_low>\n"
           "  <view_counter>lots</view_counter>\n"
           "  <comment_num>12abc</comment_num>\n"
           "  <mylist_counter>99999999999</mylist_counter>\n"
           "  <unknown_field>ignored</unknown_field>\n"
           "  <tags domain=\"jp\"><tag>x</tag><tag lock=\"1\">y</tag></tags>\n"
           "  <tags domain=\"tw\"><tag>z</tag></tags>\n"
           " </thumb>\n"
           "</nicovideo_thumb_response>\n";
}

class SmileVideoThumbJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Started());
        twk::AttachCore(&sys, nullptr);
        // The port is known once the server runs, so the address is put together here and not held
        // as a constant.
        twk::util::SetConfigString(twk::TwkQueryInfoSmileVideoThumbJob::kHostKey,
                                   platform::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(server.Port())));
    }
    void TearDown() override { twk::AttachCore(nullptr, nullptr); }
    void Serve(const std::string& id, const std::string& body)
    {
        twk_test::HttpAnswer a;
        a.body = body;
        // The path has to equal what the job requests, the id being its last part.
        server.Set("/api/getthumbinfo/" + id, a);
    }
    libqz::qzRefPtr<TestItem> Ask(const std::u16string& id)
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        qzValue v;
        v.SetWideString(id);
        // The id is given as the answer to a query, which is how the job gets it from the item.
        item->Answer(u"SmileVideo.VideoId", S_OK, v);
        libqz::qzRefPtr<twk::TwkQueryInfoSmileVideoThumbJob> job(QZ_NEW(twk::TwkQueryInfoSmileVideoThumbJob));
        job->SetItem(item.get());
        job->DoJob();
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"SmileVideo.Thumb"), 1) << "marked done whatever came";
        return item;
    }
    static std::vector<std::u16string> Names(TestItem* item)
    {
        std::vector<std::u16string> names;
        // The star makes this a prefix search, so an empty result means that no value at all was
        // stored.
        item->GetInfoName(u"SmileVideo.Thumb*", names);
        return names;
    }

    // Declared in the fixture so that it outlives the attachment; TearDown detaches it before the
    // members are destroyed.
    twk::TwkSys sys;
    twk_test::HttpTestServer server;
};

TEST_F(SmileVideoThumbJobTest, TheFieldsOfTheAnswerBecomeValues)
{
    Serve("sm9", Document("2007-03-06T00:33:00+09:00"));
    libqz::qzRefPtr<TestItem> item = Ask(u"sm9");
    // The tag row holds the "jp" list alone, each tag quoted and joined by commas; the "z" of the
    // other domain must not turn up in it.
    struct Row {
        const char16_t* name;
        const char16_t* text;  // for a text value
        int64_t number;        // for a number, else -1
    };
    // clang-format off
    const Row rows[] = {
        {u"SmileVideo.Thumb.video_id",              u"sm9",                        -1},
        {u"SmileVideo.Thumb.title",                 u"新・豪血寺一族",             -1},
        {u"SmileVideo.Thumb.description",           u"a & b",                      -1},
        {u"SmileVideo.Thumb.thumbnail_url",         u"http://127.0.0.1/smile?i=9", -1},
        {u"SmileVideo.Thumb.first_retrieve.string", u"2007-03-06T00:33:00+09:00",  -1},
        {u"SmileVideo.Thumb.length",                u"5:19",                       -1},
        {u"SmileVideo.Thumb.tag",                   u"\"x\",\"y\"",                -1},
        {u"SmileVideo.Thumb.size_high",             nullptr,                       21138631},
        {u"SmileVideo.Thumb.size_low",              nullptr,                       17436609},
        {u"SmileVideo.Thumb.view_counter",          nullptr,                       0},
        {u"SmileVideo.Thumb.comment_num",           nullptr,                       12},
        {u"SmileVideo.Thumb.mylist_counter",        nullptr,                       UINT32_MAX},
    };
    // clang-format on
    for (const Row& r : rows) {
        qzValue v;
        ASSERT_TRUE(item->GetInfo(r.name, v)) << platform::Utf16ToUtf8(r.name);
        if (r.text) {
            EXPECT_EQ(v.WideStringView(), r.text) << platform::Utf16ToUtf8(r.name);
        } else {
            // Counters are stored as 32-bit unsigned values: "lots" gives 0, "12abc" gives 12, and
            // 99999999999 is held at 4294967295 instead of wrapping round.
            EXPECT_EQ(v.GetKind(), qzValue::kUInt32) << platform::Utf16ToUtf8(r.name);
            EXPECT_EQ(v.ToUInt64(), static_cast<uint64_t>(r.number)) << platform::Utf16ToUtf8(r.name);
        }
    }
    qzValue when;
    ASSERT_TRUE(item->GetInfo(u"SmileVideo.Thumb.first_retrieve", when));
    ASSERT_EQ(when.GetKind(), qzValue::kBlob);
    ASSERT_EQ(when.GetSize(), 8u);
    uint64_t ticks = 0;
    // The blob holds the number with its lowest byte first, so the loop starts at byte 7 and
    // shifts each lower one in behind it.
    for (int i = 7; i >= 0; --i) ticks = (ticks << 8) | when.GetBlob()[i];
    // The unit is 100 nanoseconds counted from the start of 1601. The text says 00:33 at +09:00,
    // so the UTC time is 15:33 on the day before.
    EXPECT_EQ(ticks, 128175823800000000ull) << "2007-03-05 15:33:00 UTC";
    EXPECT_FALSE(item->HasInfo(u"SmileVideo.Thumb.unknown_field"));
    // The table has 12 rows and the binary date is checked apart from it, which makes 13 names. A
    // stray extra value would break the count.
    EXPECT_EQ(Names(item.get()).size(), std::size(rows) + 1);
}

TEST_F(SmileVideoThumbJobTest, WhatTheSiteDoesNotGiveStoresNothing)
{
    Serve("sm1", Document("sometime"));
    libqz::qzRefPtr<TestItem> undated = Ask(u"sm1");
    EXPECT_TRUE(undated->HasInfo(u"SmileVideo.Thumb.first_retrieve.string"));
    EXPECT_FALSE(undated->HasInfo(u"SmileVideo.Thumb.first_retrieve")) << "a text that is no date";

    Serve("sm2", "<nicovideo_thumb_response status=\"fail\"><error/></nicovideo_thumb_response>");
    Serve("sm3", "not xml at all");
    twk_test::HttpAnswer missing;
    missing.status = 404;
    server.Set("/api/getthumbinfo/sm4", missing);
    // An id that would lead elsewhere on the site is not asked for.
    twk_test::HttpAnswer elsewhere;
    // This page is a complete answer, so a request that strayed to it would store values as well
    // as raise the request count.
    elsewhere.body = Document("2007-03-06T00:33:00+09:00");
    server.Set("/api/admin", elsewhere);
    // In order: a failure status, a body that is no XML, a 404, an empty id, and two ids that
    // carry a path or a query string.
    for (const char16_t* id : {u"sm2", u"sm3", u"sm4", u"", u"sm9/../../admin", u"sm9?x=1"})
        EXPECT_TRUE(Names(Ask(id).get()).empty()) << platform::Utf16ToUtf8(id);
    EXPECT_EQ(server.Requests("/api/admin"), 0);

    // A site that cannot be reached.
    server.Stop();
    EXPECT_TRUE(Names(Ask(u"sm9").get()).empty());
}

}  // namespace
