// The SQLite stores on real database files: value codec, file-information store, cache.

#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/settings/TwkCacheServer.h"
#include "core/settings/TwkFileInfoServer.h"

#include <QProcess>
#include <sqlite3.h>

#include <clocale>
#include <cmath>
#include <mutex>
#include <thread>
#include <mutex>
#include <atomic>

using libqz::qzValue;
using twk::TwkCacheServer;
using twk::TwkFileInfoServer;
using twk::TwkSQLiteServer;

namespace {

// Takes the path's narrow text as UTF-8, which is how the stores' UTF-16 folder names are made
// here.
std::u16string W(const std::filesystem::path& p) { return platform::Utf8ToUtf16(p.string()); }

// Runs the Debian command-line tool on a database file and returns what it printed.
std::string Sqlite3Cli(const std::filesystem::path& db, const char* sql)
{
    // A separate process has its own connection, so it sees only what the store has committed.
    QProcess p;
    // The store may still be finishing a commit: wait for its lock like any other reader.
    p.start("sqlite3", {"-cmd", ".timeout 10000", QString::fromStdString(db.string()), QString::fromUtf8(sql)});
    // Also taken when the tool cannot be started. The marker equals none of the expected outputs,
    // so the calling check fails and shows it.
    if (!p.waitForFinished(10000)) return "<timeout>";
    // Trimming removes the final line break, so a count can be compared as plain 12.
    return p.readAllStandardOutput().trimmed().toStdString();
}

TEST(TwkSQLiteCodec, EveryKindRoundTripsUnderAnyLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the text setlocale returns may be overwritten by the next call.
    const std::string saved = old ? old : "C";
    // German writes a decimal comma, so a codec that followed the locale would store 1.5 as 1,5.
    // Where that locale is not installed, the test runs under C.UTF-8 instead.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "C.UTF-8");

    // The type is the code stored beside the text. It is needed to read the value back, because
    // the text alone does not tell a number from a string.
    struct Case {
        const char* name;
        qzValue value;
        int32_t type;
        const char16_t* text;  // null: not checked
    };
    // Lets each table row build its value in place, since qzValue is filled through setters.
    auto make = [](auto setter) { qzValue v; setter(v); return v; };
    // Holds a zero byte and bytes above 127, which would expose a codec that stops at a terminator
    // or treats bytes as signed.
    const unsigned char blob[] = {0, 255, 1, 128};
    const Case cases[] = {
        {"int8", make([](qzValue& v) { v.SetInt8(-8); }), 1, u"-8"},
        {"int16", make([](qzValue& v) { v.SetInt16(-5); }), 1, u"-5"},
        {"int64", make([](qzValue& v) { v.SetInt64(INT64_MIN); }), 2, u"-9223372036854775808"},
        {"uint32 big", make([](qzValue& v) { v.SetUInt32(4000000000u); }), 3, u"4000000000"},
        {"uint64", make([](qzValue& v) { v.SetUInt64(UINT64_MAX); }), 4, u"18446744073709551615"},
        {"float tiny", make([](qzValue& v) { v.SetFloat(1e-7f); }), 5, nullptr},
        {"double", make([](qzValue& v) { v.SetDouble(0.1234567891); }), 6, u"0.1234567891"},
        {"double half", make([](qzValue& v) { v.SetDouble(1.5); }), 6, u"1.5"},
        {"narrow", make([](qzValue& v) { v.SetString(std::string_view("caf\xC3\xA9\x80")); }), 7, nullptr},
        {"wide", make([](qzValue& v) { v.SetWideString(u"日本語のタグ"); }), 8, u"日本語のタグ"},
        {"blob", make([&](qzValue& v) { v.SetBlob(blob, sizeof blob); }), 9, nullptr},
        {"bool", make([](qzValue& v) { v.SetBool(true); }), 10, u"true"},
        {"empty", qzValue(), 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        // A value outside the codes used here, so a conversion that forgot to set the type would
        // be noticed, even for the empty value with its code 0.
        int32_t type = -1;
        TwkSQLiteServer::ValueToText(c.value, text, type);
        EXPECT_EQ(type, c.type);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        qzValue back;
        back.SetInt32(77);  // type 0 must leave this alone
        TwkSQLiteServer::TextToValue(text, type, back);
        if (c.type == 0) {
            EXPECT_EQ(back.ToInt32(), 77);
        } else {
            // Compares values and not kinds, because an int8 of -8 is stored under type 1 and
            // comes back as a 32-bit integer.
            EXPECT_EQ(qzValue::Compare(back, c.value), 0);
        }
    }
    // Small kinds come back as their 32-bit kinds.
    qzValue back;
    TwkSQLiteServer::TextToValue(u"-5", 1, back);
    EXPECT_EQ(back.GetKind(), qzValue::kInt32);
    // Numbers out of range or without digits read as 0; reading stops at the first non-digit.
    TwkSQLiteServer::TextToValue(u"99999999999", 1, back);
    // 99999999999 is above the 32-bit maximum of 2147483647. The result is 0, not the nearest
    // value that fits.
    EXPECT_EQ(back.ToInt32(), 0);
    TwkSQLiteServer::TextToValue(u"12abc", 3, back);
    EXPECT_EQ(back.ToUInt32(), 12u);
    // The locale belongs to the whole process, so it must be put back for later tests. The checks
    // above use EXPECT, so a failed one does not skip this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

class FileInfoTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the store is opened inside dir().
        TempDirTest::SetUp();
        server = std::make_unique<TwkFileInfoServer>(W(dir()));
        ASSERT_TRUE(server->Open());
    }
    std::unique_ptr<TwkFileInfoServer> server;
};

TEST_F(FileInfoTest, OpenCreatesTheFileAndTheCommandLineToolReadsIt)
{
    EXPECT_TRUE(server->Open());  // already open
    ASSERT_EQ(server->Add(u"/home/u/a.jpg", u"Tag", u"red", 8), S_OK);
    // The store is closed before the tool looks at the file.
    ASSERT_TRUE(server->Close());
    // The tool separates columns with | by default. The 8 is the type passed to Add, the same code
    // the codec test expects for wide strings.
    EXPECT_EQ(Sqlite3Cli(dir() / "fileinfo.db", "SELECT address, content, content_type FROM twk_fileinfo_table;"),
              "/home/u/a.jpg|red|8");
    // This store is never opened and its folder does not exist: Close must still succeed when
    // there is nothing to close.
    TwkFileInfoServer never(W(dir() / "nowhere"));
    EXPECT_TRUE(never.Close());
}

TEST_F(FileInfoTest, OnePairKeepsOneRowEvenUnderConcurrentAdds)
{
    // S_FALSE means the store was read and has no such pair. A closed store answers E_FAIL
    // instead, so callers can tell the two apart.
    EXPECT_EQ(server->Find(u"a", u"Tag"), S_FALSE);
    EXPECT_EQ(server->Add(u"a", u"Tag", u"one", 8), S_OK);
    // The same address and name again: the value is replaced, no second row is made, and the
    // result is the same S_OK as for a new pair.
    EXPECT_EQ(server->Add(u"a", u"Tag", u"two", 8), S_OK);
    EXPECT_EQ(server->Find(u"a", u"Tag"), S_OK);
    qzValue v;
    ASSERT_EQ(server->Get(u"a", u"Tag", v), S_OK);
    EXPECT_EQ(v.WideStringView(), u"two");

    // Eight threads add the same new pair with values t0 to t7. If looking for the row and
    // inserting it could be interleaved, two threads might both find nothing and both insert.
    // Which value wins is not checked.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { server->Add(u"new", u"Tag", u"t" + std::u16string(1, char16_t(u'0' + i)), 8); });
    for (auto& t : threads) t.join();
    server->Close();
    EXPECT_EQ(Sqlite3Cli(dir() / "fileinfo.db", "SELECT count(*) FROM twk_fileinfo_table WHERE address = 'new';"), "1");
}

TEST_F(FileInfoTest, MissingPairs)
{
    // Removing what is not there counts as success, since the wanted state already holds. Get, by
    // contrast, reports E_FAIL for a missing pair, just as it does for a closed store.
    EXPECT_EQ(server->Remove(u"missing", u"Tag"), S_OK);
    qzValue v;
    EXPECT_EQ(server->Get(u"missing", u"Tag", v), E_FAIL);
    EXPECT_EQ(server->GetTagWords(), u"");
    // A closed store reports failures, never success.
    server->Close();
    EXPECT_EQ(server->Add(u"a", u"Tag", u"x", 8), E_FAIL);
    EXPECT_EQ(server->Find(u"a", u"Tag"), E_FAIL);
    EXPECT_EQ(server->Remove(u"a", u"Tag"), E_FAIL);
    EXPECT_EQ(server->Get(u"a", u"Tag", v), E_FAIL);
    EXPECT_EQ(server->UpdateTag(), E_FAIL);
}

TEST_F(FileInfoTest, TagWordsMergeSortedAndRebuildInFirstSeenOrder)
{
    server->AddTagWords(u"beta alpha");
    EXPECT_EQ(server->GetTagWords(), u"alpha beta");
    // alpha is already listed, so only gamma is added, and the merged list stays sorted.
    server->AddTagWords(u"alpha gamma");
    EXPECT_EQ(server->GetTagWords(), u"alpha beta gamma");

    server->Add(u"/x/1", u"Tag", u"zeta beta", 8);
    server->Add(u"/x/2", u"Tag", u"delta zeta", 8);
    // The rebuild keeps the words already listed and appends new ones as the rows bring them: zeta
    // from the first row, whose beta is known, then delta from the second. The result is therefore
    // no longer sorted.
    EXPECT_EQ(server->UpdateTag(), S_OK);
    EXPECT_EQ(server->GetTagWords(), u"alpha beta gamma zeta delta");
}

TEST_F(FileInfoTest, QueryTagMatchesWordsLiterallyAndNeverTheWordList)
{
    // These rows are chosen as near misses: catalog contains cat, Cat differs in case, and axb
    // would match a.b if the dot stood for any character.
    server->Add(u"/p/cat.jpg", u"Tag", u"Cat pet", 8);
    server->Add(u"/p/catalog.pdf", u"Tag", u"catalog", 8);
    server->Add(u"/p/dog.jpg", u"Tag", u"dog", 8);
    server->Add(u"/p/code.cpp", u"Tag", u"c++ [draft a.b", 8);
    server->Add(u"/p/axb", u"Tag", u"axb", 8);
    // Fills the word list with words that are searched below. It must never turn up among the
    // addresses.
    server->AddTagWords(u"cat dog c++");

    // One object carries both the search settings and the results. It is reused for three
    // searches, and each must replace the addresses of the one before.
    twk::TwkTagQuery q;
    q.words = u"cat dog";
    q.ignoreCase = true;
    q.wholeWord = true;
    q.limit = 100;
    // Either word is enough for a match, so cat finds Cat pet and dog finds dog, while the
    // whole-word rule keeps catalog out.
    ASSERT_TRUE(server->QueryTag(q));
    EXPECT_EQ(q.addresses, (std::vector<std::u16string>{u"/p/cat.jpg", u"/p/dog.jpg"}));
    EXPECT_EQ(q.count, 2u);

    // Whole-word matching is still on from the first search. The characters +, [ and . must be
    // taken as they are, so only code.cpp matches.
    q.words = u"c++ [draft a.b";
    q.ignoreCase = false;
    ASSERT_TRUE(server->QueryTag(q));
    EXPECT_EQ(q.addresses, (std::vector<std::u16string>{u"/p/code.cpp"}));

    q.words = u"cat";
    // Now cat may match inside catalog, while Cat pet drops out because ignoreCase is still false.
    q.wholeWord = false;
    ASSERT_TRUE(server->QueryTag(q));
    EXPECT_EQ(q.addresses, (std::vector<std::u16string>{u"/p/catalog.pdf"}));  // case matters now
}

TEST_F(FileInfoTest, QueryTagPages)
{
    // The numbers 100 to 124 all have three digits, so text order and numeric order agree.
    for (int i = 0; i < 25; ++i)
        server->Add(u"/p/" + platform::Utf8ToUtf16(std::to_string(100 + i)), u"Tag", u"page", 8);
    twk::TwkTagQuery q;
    q.words = u"page";
    q.limit = 10;
    // Skips 100 to 109, so the page of ten starts at 110 and ends at 119, with five rows left
    // over.
    q.offset = 10;
    ASSERT_TRUE(server->QueryTag(q));
    ASSERT_EQ(q.count, 10u);
    EXPECT_EQ(q.addresses.front(), u"/p/110");
    EXPECT_EQ(q.addresses.back(), u"/p/119");
}

// Counts the transactions the cache begins, through SQLite's trace hook.
class TracedCache : public TwkCacheServer {
public:
    using TwkCacheServer::TwkCacheServer;
    // The hook needs an open handle, so it is set after the base has opened. Statements run before
    // that point are not counted.
    bool Open() override
    {
        if (!TwkCacheServer::Open()) return false;
        sqlite3_trace_v2(Db().Handle(), SQLITE_TRACE_STMT, &TracedCache::Trace, this);
        return true;
    }
    // Atomic because the hook runs on whichever thread executes the statement, while the test
    // reads the counts from its own.
    std::atomic<int> begins{0};
    std::atomic<int> commits{0};

private:
    static int Trace(unsigned, void* self, void*, void* sql)
    {
        const std::string text = static_cast<const char*>(sql);
        auto* me = static_cast<TracedCache*>(self);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. It is case-sensitive and counts only statements written in lower case.
        if (text.rfind("begin", 0) == 0) ++me->begins;
        if (text.rfind("commit", 0) == 0) ++me->commits;
        return 0;
    }
};

class CacheTest : public twk_test::TempDirTest {
protected:
    // Counts rows through the command-line tool, so the answer is what has reached the file and
    // not what the cache believes. The default condition 1 is true for every row. The condition is
    // pasted into the SQL as it stands.
    std::string Count(const char* where = "1")
    {
        return Sqlite3Cli(dir() / "cache.db", (std::string("SELECT count(*) FROM twk_cache_table WHERE ") + where + ";").c_str());
    }
    static qzValue Wide(const char16_t* s)
    {
        qzValue v;
        v.SetWideString(s);
        return v;
    }
};

TEST_F(CacheTest, WriterWritesQueuedRequestsInOneTransactionPerRound)
{
    TracedCache cache(W(dir()));
    cache.SetWakeInterval(50);
    ASSERT_TRUE(cache.Open());
    for (int i = 0; i < 12; ++i)
        cache.Req(Wide(u"v"), u"k", u"/a/" + platform::Utf8ToUtf16(std::to_string(i)), u"File.Exif.Make", false);
    // Both conditions are needed: the writer empties the queue before its transaction is finished,
    // so an empty queue does not yet mean the rows are committed.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return cache.PendingCount() == 0 && cache.commits.load() >= 1; }));
    EXPECT_EQ(cache.begins.load(), 1);
    // Read before Close, so the rows must have been written by the writer's own round and not by
    // the final flush.
    EXPECT_EQ(Count(), "12");
    cache.Close();
}

TEST_F(CacheTest, CloseWritesEverythingQueuedAndLaterRequestsAreDropped)
{
    TracedCache cache(W(dir()));
    cache.SetWakeInterval(600000);  // the writer never wakes on its own here
    ASSERT_TRUE(cache.Open());
    for (int i = 0; i < 999; ++i)  // below the early-wake length
        cache.Req(Wide(u"v"), u"k", u"/a/" + platform::Utf8ToUtf16(std::to_string(i)), u"File.Hash", false);
    // All 999 are still queued, which shows the writer has not woken and leaves the whole job to
    // Close.
    EXPECT_EQ(cache.PendingCount(), 999u);
    ASSERT_TRUE(cache.Close());
    EXPECT_EQ(cache.PendingCount(), 0u);
    EXPECT_EQ(Count(), "999");
    // After Close the request is dropped at once; it must not wait in a queue that nothing will
    // empty.
    cache.Req(Wide(u"late"), u"k", u"/late", u"File.Hash", false);  // no crash, nothing written
    EXPECT_EQ(cache.PendingCount(), 0u);
}

TEST_F(CacheTest, WritesThatFindTheDatabaseClosedAreLogged)
{
    std::vector<std::u16string> log;
    std::mutex logLock;
    // The sink is called from the writer's thread too, hence the lock around the list.
    twk::SetLogSink([&](const std::u16string& text) {
        std::lock_guard guard(logLock);
        log.push_back(text);
    });
    TwkCacheServer cache(W(dir()));
    cache.SetWakeInterval(600000);  // only a long queue wakes the writer
    ASSERT_TRUE(cache.Open());
    // The qualified call skips the cache's own Close, which would flush the queue, and closes just
    // the connection underneath.
    cache.TwkSQLiteServer::Close();  // the connection goes while the writer still runs
    // Exactly one full round is queued. That wakes the writer in spite of the long interval, and
    // explains the 1000 in the expected log line.
    for (int i = 0; i < static_cast<int>(TwkCacheServer::kRequestsPerRound); ++i)
        cache.Req(Wide(u"v"), u"k", u"/a/" + platform::Utf8ToUtf16(std::to_string(i)), u"File.Hash", false);
    const auto dropped = [&] {
        std::lock_guard guard(logLock);
        for (const auto& line : log)
            if (line.find(u"1000 cache writes dropped") != std::u16string::npos) return true;
        return false;
    };
    // EXPECT and not ASSERT, so the cache is closed and the sink removed even when the line never
    // appears.
    EXPECT_TRUE(twk_test::PumpUntil(dropped, std::chrono::seconds(20)));
    cache.Close();
    // The sink refers to locals of this test, so it is removed before they go, and after Close so
    // that the writer can no longer call it.
    twk::SetLogSink({});
}

TEST_F(CacheTest, QueryBindsNamesMatchesQnamesAndHidesOtherKeys)
{
    TwkCacheServer cache(W(dir()));
    cache.SetWakeInterval(600000);
    ASSERT_TRUE(cache.Open());
    // The apostrophe in the name would end an SQL text literal, so these rows can be written and
    // found only if names are bound as parameters.
    cache.Req(Wide(u"Canon"), u"key1", u"/p/O'Brien.jpg", u"File.Exif.Make", false);
    cache.Req(Wide(u"EOS"), u"key1", u"/p/O'Brien.jpg", u"File.Exif.Model", false);
    cache.Req(Wide(u"old"), u"stale", u"/p/O'Brien.jpg", u"File.Exif.Date", false);
    cache.Req(Wide(u"abc"), u"key1", u"/p/O'Brien.jpg", u"File.Hash.MD5", false);
    cache.Req(Wide(u"Nikon"), u"key1", u"/p/O'Brien.jpg", u"File.Exif.Make", false);  // insert twice: replaced
    // Close writes the queue out, and opening again shows that the same object can be used after
    // it.
    ASSERT_TRUE(cache.Close());
    ASSERT_TRUE(cache.Open());

    std::vector<std::pair<std::u16string, qzValue>> rows;
    ASSERT_EQ(cache.Query(u"/p/O'Brien.jpg", u"File.Exif.%", u"key1", rows), S_OK);
    // Make, Model and Date match the pattern; File.Hash.MD5 does not. The two requests for Make
    // share one row.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& [qname, value] : rows) {
        if (qname == u"File.Exif.Make") EXPECT_EQ(value.WideStringView(), u"Nikon");
        else if (qname == u"File.Exif.Model") EXPECT_EQ(value.WideStringView(), u"EOS");
        else if (qname == u"File.Exif.Date") EXPECT_EQ(value.GetKind(), qzValue::kEmpty);
        else ADD_FAILURE() << "unexpected row";
    }
    // Writes outside a batch are refused.
    EXPECT_EQ(cache.Insert(u"File.X", u"k", u"/p/x", Wide(u"x")), E_FAIL);
    cache.Close();
    EXPECT_EQ(Count("name = '/p/x'"), "0");
}

TEST_F(CacheTest, AWriteFromOutsideTheWriterDuringABatchIsRefusedQuietly)
{
    // Insert is only for the writer's batches. One called from elsewhere while a batch is under way
    // must not slip in once that batch has ended: it is refused, writes nothing and breaks nothing.
    std::vector<std::u16string> log;
    std::mutex logLock;
    twk::SetLogSink([&](const std::u16string& t) {
        std::lock_guard l(logLock);
        log.push_back(t);
    });
    TwkCacheServer cache(W(dir()));
    cache.SetWakeInterval(600000);  // only a full queue wakes the writer
    ASSERT_TRUE(cache.Open());
    // Another connection holds the write lock, so the writer's batch waits inside its transaction.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir() / "cache.db").c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock now; a plain BEGIN would wait for the first write and not
    // hold up the writer.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (size_t i = 0; i < TwkCacheServer::kRequestsPerRound; ++i)
        cache.Req(Wide(u"v"), u"k", u"/a/" + platform::Utf8ToUtf16(std::to_string(i)), u"File.Hash", false);
    // An empty queue shows that the writer has taken its round, not that it has written it.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return cache.PendingCount() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writer is into its batch by now
    // Starts as S_OK, so the E_FAIL expected below can only have come from the call.
    std::atomic<HRESULT> outside{S_OK};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        outside = cache.Insert(u"File.X", u"k", u"/outside", Wide(u"x"));
        returned = true;
    });
    // Gives the caller time to get into Insert while the batch is still held up; only then is the
    // lock released.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    caller.join();
    EXPECT_EQ(outside.load(), E_FAIL);
    ASSERT_TRUE(cache.Close());
    // Reset after Close, when no more lines can come from the writer, so the list can be read
    // below without the lock.
    twk::SetLogSink(nullptr);
    EXPECT_EQ(Count("name = '/outside'"), "0");
    // The refused call must not have cost the batch anything: every row of the round is there.
    EXPECT_EQ(Count(), std::to_string(TwkCacheServer::kRequestsPerRound));
    // The message is evaluated only when the check fails, and then the list has a first line to
    // show.
    EXPECT_TRUE(log.empty()) << platform::Utf16ToUtf8(log.front());
}

}  // namespace
