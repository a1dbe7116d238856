// A cache file written before one row per (name, qname) was enforced: its duplicates are folded to
// the newest row when it is opened, and the pair stays unique afterwards.

#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/settings/TwkCacheServer.h"

#include <sqlite3.h>

#include <string>
#include <vector>

using libqz::qzValue;
using twk::TwkCacheServer;

namespace {

class CacheUpgradeTest : public twk_test::TempDirTest {
protected:
    std::filesystem::path File() const { return dir() / "cache.db"; }
    // Runs statements on the file through SQLite itself; the answer of the last one, as text.
    std::string Sql(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        std::string answer;
        EXPECT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int n, char** values, char**) {
                auto* s = static_cast<std::string*>(out);
                s->clear();
                for (int i = 0; i < n; ++i) *s += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
                return 0;
            },
            &answer, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
        sqlite3_free(error);
        sqlite3_close(db);
        return answer;
    }
};

TEST_F(CacheUpgradeTest, DuplicatesFromBeforeTheUniqueIndexFoldToTheNewestRow)
{
    // The old file: the same table without the index, a pair written three times, others once.
    Sql("CREATE TABLE twk_cache_table (name TEXT, qname TEXT, content TEXT, content_type INT, key TEXT);"
        "INSERT INTO twk_cache_table VALUES('/p/a', 'File.Exif.Make', 'first', 8, 'k');"
        "INSERT INTO twk_cache_table VALUES('/p/a', 'File.Exif.Model', 'model', 8, 'k');"
        "INSERT INTO twk_cache_table VALUES('/p/a', 'File.Exif.Make', 'second', 8, 'k');"
        "INSERT INTO twk_cache_table VALUES('/p/b', 'File.Exif.Make', 'other file', 8, 'k');"
        "INSERT INTO twk_cache_table VALUES('/p/a', 'File.Exif.Make', 'newest', 8, 'k');");

    TwkCacheServer cache(platform::Utf8ToUtf16(dir().string()));
    cache.SetWakeInterval(600000);
    ASSERT_TRUE(cache.Open());
    std::vector<std::pair<std::u16string, qzValue>> rows;
    ASSERT_EQ(cache.Query(u"/p/a", u"File.Exif.%", u"k", rows), S_OK);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [qname, value] : rows) {
        if (qname == u"File.Exif.Make") EXPECT_EQ(value.WideStringView(), u"newest");
        else EXPECT_EQ(value.WideStringView(), u"model");
    }

    // A value written again for a folded pair replaces it instead of adding a row.
    qzValue again;
    again.SetWideString(u"after");
    cache.Req(again, u"k", u"/p/a", u"File.Exif.Make", false);
    ASSERT_TRUE(cache.Close());
    EXPECT_EQ(Sql("SELECT count(*) FROM twk_cache_table;"), "3");
    EXPECT_EQ(Sql("SELECT content FROM twk_cache_table WHERE name = '/p/a' AND qname = 'File.Exif.Make';"), "after");
    EXPECT_EQ(Sql("SELECT content FROM twk_cache_table WHERE name = '/p/b';"), "other file");
    // The index now keeps the pair unique for every writer, also outside the program.
    EXPECT_EQ(Sql("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql LIKE 'CREATE UNIQUE INDEX%';"), "1");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(db, "INSERT INTO twk_cache_table VALUES('/p/b', 'File.Exif.Make', 'dup', 8, 'k');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Opening again changes nothing.
    ASSERT_TRUE(cache.Open());
    rows.clear();
    ASSERT_EQ(cache.Query(u"/p/a", u"File.Exif.Make", u"k", rows), S_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second.WideStringView(), u"after");
    cache.Close();
}

}  // namespace
