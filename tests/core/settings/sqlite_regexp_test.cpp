// The REGEXP function every connection of the program gets from the extension beside the program.

#include "platform/fs/app_folders.h"
#include "platform/sqlite/sqlite.h"
#include "platform/text/utf.h"
#include "support/test_util.h"

using platform::sqlite::Database;
using platform::sqlite::Exception;

namespace {

// Opens a database with the regexp module loaded from the program folder. Several tests create a
// table named t, which works because each starts with a new r.db in its temporary folder.
class SqliteRegexpTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        db.Open(platform::Utf8ToUtf16((dir() / "r.db").string()),
                platform::JoinPath(platform::ProgramFolder(), u"sqlite3_mod_regexp_onig.so"));
    }
    Database db;
};

TEST_F(SqliteRegexpTest, MatchesAnywhereWithTheProgramsSyntax)
{
    struct Case {
        const char16_t* sql;
        int64_t want;
    };
    // A pattern matches anywhere unless anchored, so '^b' fails on 'abc' while 'c$' succeeds. The
    // doubled backslashes are for C++; SQLite passes \b on unchanged. The NULL case must yield
    // NULL and not 0, and coalesce makes that visible as -1.
    const Case cases[] = {
        {u"SELECT 'Cat dog' REGEXP '(?i)\\bcat\\b';", 1},
        {u"SELECT 'catalog' REGEXP '\\bcat\\b';", 0},
        {u"SELECT 'x 日本語 y' REGEXP '本.';", 1},
        {u"SELECT 'abc' REGEXP '^b';", 0},
        {u"SELECT 'abc' REGEXP 'c$';", 1},
        {u"SELECT coalesce(NULL REGEXP 'a', -1);", -1},
        // An empty text is searched like any other.
        {u"SELECT '' REGEXP '^$';", 1},
        {u"SELECT '' REGEXP '';", 1},
        {u"SELECT '' REGEXP 'a';", 0},
        {u"SELECT 'a' REGEXP '^$';", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(db.ExecScalar(c.sql), c.want) << platform::Utf16ToUtf8(c.sql);
}

TEST_F(SqliteRegexpTest, PatternIsBoundAndReusedOverRows)
{
    db.ExecDML(u"CREATE TABLE t (content TEXT);");
    auto insert = db.Compile(u"INSERT INTO t VALUES(?);");
    for (int i = 0; i < 50; ++i) {
        insert.Bind(1, i % 2 ? std::u16string(u"tag red") : std::u16string(u"tag blue"));
        insert.ExecDML();
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        insert.Reset();
    }
    auto count = db.Compile(u"SELECT count(*) FROM t WHERE content REGEXP ?;");
    count.Bind(1, std::u16string_view(u"(^| )red( |$)"));
    auto q = count.ExecQuery();
    // Odd values of i from 0 to 49 insert the red text, which makes 25 rows.
    EXPECT_EQ(q.GetInt64Field(0), 25);
}

TEST_F(SqliteRegexpTest, APatternThatDoesNotCompileFailsOnlyItsStatement)
{
    db.ExecDML(u"CREATE TABLE t (content TEXT);");
    db.ExecDML(u"INSERT INTO t VALUES('a');");
    // The bad pattern surfaces as soon as the query is executed, and the scalar query after it
    // shows that the connection was not affected.
    EXPECT_THROW(db.ExecQuery(u"SELECT count(*) FROM t WHERE content REGEXP '[unclosed';"), Exception);
    EXPECT_EQ(db.ExecScalar(u"SELECT count(*) FROM t WHERE content REGEXP 'a';"), 1);
}

TEST_F(SqliteRegexpTest, ASearchOutOfRetriesFailsItsStatementInsteadOfAnsweringZero)
{
    // The text holds a match ("xxy") that the backtracking search cannot reach within its limit.
    db.ExecDML(u"CREATE TABLE t (content TEXT);");
    db.ExecDML(u"INSERT INTO t VALUES('a');");
    // hex gives forty zeros, that is twenty pairs, and each pair becomes xx: forty x, then "z
    // xxy". The nested repeats can divide that run in exponentially many ways, and each fails at
    // the z.
    db.ExecDML(u"INSERT INTO t VALUES(replace(hex(zeroblob(20)), '00', 'xx') || 'z xxy');");
    try {
        // A count of 0 would look like an honest "no match", so giving up must throw.
        db.ExecQuery(u"SELECT count(*) FROM t WHERE content REGEXP '(x+x+)+y';");
        ADD_FAILURE() << "the failed search answered";
    } catch (const Exception& e) {
        EXPECT_NE(platform::Utf16ToUtf8(e.Message()).find("backtracking limit"), std::string::npos)
            << platform::Utf16ToUtf8(e.Message());
    }
    // The connection stays usable.
    EXPECT_EQ(db.ExecScalar(u"SELECT count(*) FROM t WHERE content REGEXP 'x+y';"), 1);
}

}  // namespace
