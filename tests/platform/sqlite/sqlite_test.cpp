/*
 * Drives the SQLite wrapper against a database file in the test's own directory. Statements go in
 * through direct execution or through compiled statements with bound parameters, and results come
 * back as scalars or as a row cursor that is read until Eof. The remaining tests cover NULL
 * columns and the failures that must surface as Exception, with the state each leaves behind.
 */
#include "platform/sqlite/sqlite.h"

#include "platform/text/utf.h"
#include "support/test_util.h"

#include <filesystem>

using platform::sqlite::Database;
using platform::sqlite::Exception;

namespace {

class SqliteTest : public twk_test::TempDirTest {
protected:
    std::u16string DbPath(const char* name = "test.db") { return platform::Utf8ToUtf16((dir() / name).string()); }
};

TEST_F(SqliteTest, OpenCreatesTheFileAndStatementsBindExactly)
{
    Database db;
    db.Open(DbPath());
    ASSERT_TRUE(std::filesystem::exists(dir() / "test.db"));
    db.ExecDML(u"CREATE TABLE t (name TEXT, n INT);");

    auto insert = db.Compile(u"INSERT INTO t (name, n) VALUES(?, ?);");
    const std::u16string names[] = {u"O'Brien", u"日本語のファイル名", u"", u"a\"b;--"};
    int64_t n = 0;
    for (const auto& name : names) {
        insert.Bind(1, name);
        // Adding 2^40 puts the values beyond 32 bits, so a binding or read that narrowed them
        // would yield 0 to 3 and fail below.
        insert.Bind(2, n++ + (int64_t(1) << 40));
        EXPECT_EQ(insert.ExecDML(), 1);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // round ends with Reset.
        insert.Reset();
    }
    insert.Finalize();
    EXPECT_EQ(db.ExecScalar(u"SELECT count(*) FROM t;"), 4);

    auto select = db.Compile(u"SELECT name, n FROM t WHERE name = ?;");
    for (int i = 0; i < 4; ++i) {
        select.Bind(1, names[i]);
        auto q = select.ExecQuery();
        ASSERT_FALSE(q.Eof()) << i;
        EXPECT_EQ(q.GetStringField(q.FieldIndex(u"name")), names[i]);
        EXPECT_EQ(q.GetInt64Field(1), i + (int64_t(1) << 40));
        q.NextRow();
        // The four names differ, so each lookup has exactly one row.
        EXPECT_TRUE(q.Eof());
        select.Reset();
    }
}

TEST_F(SqliteTest, NullFieldsGiveTheCallersDefault)
{
    Database db;
    db.Open(DbPath());
    db.ExecDML(u"CREATE TABLE t (a TEXT, b INT);");
    db.ExecDML(u"INSERT INTO t VALUES(NULL, NULL);");
    auto q = db.ExecQuery(u"SELECT a, b FROM t;");
    ASSERT_FALSE(q.Eof());
    EXPECT_TRUE(q.FieldIsNull(0));
    EXPECT_EQ(q.GetStringField(0, u"none"), u"none");
    // SQLite itself reads a NULL integer as 0, so a default of -7 shows that the wrapper checks
    // for NULL.
    EXPECT_EQ(q.GetIntField(1, -7), -7);
    EXPECT_EQ(q.FieldIndex(u"missing"), -1);
    // An unknown column name gives -1, but reading an index past the two columns throws.
    EXPECT_THROW(q.GetIntField(5), Exception);
}

TEST_F(SqliteTest, FailuresThrowWithCodeAndMessage)
{
    Database db;
    EXPECT_THROW(db.ExecDML(u"SELECT 1;"), Exception);  // not open
    db.Open(DbPath());
    try {
        db.ExecDML(u"INSERT INTO missing VALUES(1);");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Code(), 0);
        EXPECT_NE(e.Message().find(u"missing"), std::u16string::npos);
    }
    // The connection stays usable after a failed statement.
    EXPECT_EQ(db.ExecScalar(u"SELECT 41 + 1;"), 42);
}

TEST_F(SqliteTest, LoadExtensionIsNeverCallableFromSql)
{
    Database db;
    db.Open(DbPath());
    EXPECT_THROW(db.ExecQuery(u"SELECT load_extension('/nonexistent/lib.so');"), Exception);
}

TEST_F(SqliteTest, AnExtensionThatCannotLoadFailsTheOpen)
{
    Database db;
    EXPECT_THROW(db.Open(DbPath(), u"/nonexistent/sqlite3_mod_regexp_onig.so"), Exception);
    // A failed extension load must not leave a half-open connection behind.
    EXPECT_FALSE(db.IsOpen());
}

}  // namespace
