/*
 * Wraps SQLite connections, statements and row queries in objects that release their handles when
 * destroyed and turn error codes into exceptions. Database::Prepare compiles the SQL for all three
 * ways of running it: ExecDML, ExecQuery and Compile. Both ExecQuery methods take the first step
 * themselves, so a new Query already stands on its first row or at the end, and callers read
 * before calling NextRow. A Query either owns its statement or borrows it from a Statement, and
 * only an owner finalizes it.
 */
#include "platform/sqlite/sqlite.h"

#include "platform/text/utf.h"

#include <sqlite3.h>

#include <utility>

namespace platform::sqlite {

namespace {

// Prefers the connection's own message, which is more specific; without a connection or message it
// uses SQLite's general text for rc.
std::u16string ErrorText(sqlite3* db, int rc)
{
    if (db) {
        if (auto* text = static_cast<const char16_t*>(sqlite3_errmsg16(db))) return text;
    }
    return Utf8ToUtf16(sqlite3_errstr(rc));
}

[[noreturn]] void Throw(sqlite3* db, int rc) { throw Exception(rc, ErrorText(db, rc)); }

}  // namespace

// The UTF-8 copy is made here because what() returns a pointer that must live as long as the
// exception. It reads message_, not the moved-from parameter, so message_ must stay declared
// before utf8_.
Exception::Exception(int code, std::u16string message)
    : code_(code), message_(std::move(message)), utf8_(Utf16ToUtf8(message_))
{
}

// ---- Query ----

Query::Query(sqlite3* db, sqlite3_stmt* stmt, bool owned, bool eof) : db_(db), stmt_(stmt), owned_(owned), eof_(eof) {}

// The source is left without a statement and at the end, so its destructor finalizes nothing and
// reading from it throws.
Query::Query(Query&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      owned_(std::exchange(other.owned_, false)), eof_(std::exchange(other.eof_, true))
{
}

Query& Query::operator=(Query&& other) noexcept
{
    if (this != &other) {
        // The statement held so far must go first, or overwriting the pointer would leak it.
        Finalize();
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        owned_ = std::exchange(other.owned_, false);
        eof_ = std::exchange(other.eof_, true);
    }
    return *this;
}

Query::~Query() { Finalize(); }

void Query::Finalize()
{
    // A borrowed statement is only forgotten here, neither finalized nor reset; that stays with
    // its Statement.
    if (stmt_ && owned_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    eof_ = true;
}

void Query::NextRow()
{
    if (!stmt_) throw Exception(SQLITE_MISUSE, u"Null query");
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) eof_ = true;
    else if (rc != SQLITE_ROW) Throw(db_, rc);
}

int Query::NumFields() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

int Query::FieldIndex(std::u16string_view name) const
{
    for (int i = 0; i < NumFields(); ++i) {
        auto* col = static_cast<const char16_t*>(sqlite3_column_name16(stmt_, i));
        if (col && name == col) return i;
    }
    return -1;
}

void Query::CheckField(int field) const
{
    // SQLite's column functions are undefined without a current row or with a bad index, so each
    // getter passes through here first.
    if (!stmt_ || eof_) throw Exception(SQLITE_MISUSE, u"No current row");
    if (field < 0 || field >= NumFields()) throw Exception(SQLITE_RANGE, u"Invalid field index requested");
}

bool Query::FieldIsNull(int field) const
{
    CheckField(field);
    return sqlite3_column_type(stmt_, field) == SQLITE_NULL;
}

std::u16string Query::GetStringField(int field, std::u16string_view nullValue) const
{
    CheckField(field);
    // The type has to be asked before the text is fetched, because a conversion may change what
    // SQLite reports for the column.
    if (sqlite3_column_type(stmt_, field) == SQLITE_NULL) return std::u16string(nullValue);
    auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, field));
    // Asked after the text call, so it counts the bytes of the UTF-16 form: "ab" gives 4 bytes,
    // hence 2 units. Taking the length from here also keeps embedded NULs.
    const int bytes = sqlite3_column_bytes16(stmt_, field);
    return text ? std::u16string(text, static_cast<size_t>(bytes) / 2) : std::u16string();
}

int64_t Query::GetInt64Field(int field, int64_t nullValue) const
{
    CheckField(field);
    if (sqlite3_column_type(stmt_, field) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(stmt_, field);
}

int Query::GetIntField(int field, int nullValue) const
{
    CheckField(field);
    if (sqlite3_column_type(stmt_, field) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int(stmt_, field);
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        Finalize();
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement::~Statement() { Finalize(); }

void Statement::Check(int rc) const
{
    if (rc != SQLITE_OK) Throw(db_, rc);
}

void Statement::Bind(int param, std::u16string_view text)
{
    if (!stmt_) throw Exception(SQLITE_MISUSE, u"Null statement");
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end after this call. The length
    // is in bytes, two per unit, and no terminator is needed.
    Check(sqlite3_bind_text16(stmt_, param, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT));
}

void Statement::Bind(int param, int64_t value)
{
    if (!stmt_) throw Exception(SQLITE_MISUSE, u"Null statement");
    Check(sqlite3_bind_int64(stmt_, param, value));
}

void Statement::BindNull(int param)
{
    if (!stmt_) throw Exception(SQLITE_MISUSE, u"Null statement");
    Check(sqlite3_bind_null(stmt_, param));
}

int Statement::ExecDML()
{
    if (!stmt_) throw Exception(SQLITE_MISUSE, u"Null statement");
    const int rc = sqlite3_step(stmt_);
    // A row is accepted too, as some commands return one; the reset below discards it.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // The reset returns the error of the failed step and leaves the statement ready to be run
        // again.
        const int code = sqlite3_reset(stmt_);
        Throw(db_, code != SQLITE_OK ? code : rc);
    }
    const int changes = sqlite3_changes(db_);
    sqlite3_reset(stmt_);
    return changes;
}

Query Statement::ExecQuery()
{
    if (!stmt_) throw Exception(SQLITE_MISUSE, u"Null statement");
    const int rc = sqlite3_step(stmt_);
    // Passing false for owned leaves the statement with this object, so finalizing the query does
    // not end it.
    if (rc == SQLITE_DONE) return Query(db_, stmt_, false, true);
    if (rc == SQLITE_ROW) return Query(db_, stmt_, false, false);
    const int code = sqlite3_reset(stmt_);
    Throw(db_, code != SQLITE_OK ? code : rc);
}

void Statement::Reset()
{
    if (stmt_) sqlite3_reset(stmt_);
}

void Statement::Finalize()
{
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// ---- Database ----

Database::~Database() { Close(); }

void Database::Open(const std::u16string& path, const std::u16string& extensionPath)
{
    // An earlier connection is closed before the new one is tried, so a failed open leaves the
    // object closed.
    Close();
    sqlite3* db = nullptr;
    int rc = sqlite3_open16(path.c_str(), &db);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails. Its message must be
        // copied before the close that frees it.
        std::u16string text = ErrorText(db, rc);
        sqlite3_close(db);
        throw Exception(rc, std::move(text));
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!extensionPath.empty()) {
        // Enables extension loading for the C call only; the SQL function stays unavailable.
        rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char* error = nullptr;
        if (rc == SQLITE_OK) rc = sqlite3_load_extension(db, Utf16ToUtf8(extensionPath).c_str(), nullptr, &error);
        // Runs whether or not the load succeeded, so extension loading does not stay enabled.
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        if (rc != SQLITE_OK) {
            std::u16string text = error ? Utf8ToUtf16(error) : ErrorText(db, rc);
            // The message was allocated by SQLite and needs its own free function, which accepts
            // null.
            sqlite3_free(error);
            sqlite3_close(db);
            throw Exception(rc, std::move(text));
        }
    }
    // Stored only after every step succeeded; the failure paths above close the local handle
    // themselves.
    db_ = db;
}

void Database::Close()
{
    if (!db_) return;
    // Statements still open keep the connection alive until they are finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3_stmt* Database::Prepare(std::u16string_view sql)
{
    if (!db_) throw Exception(SQLITE_MISUSE, u"Database not open");
    sqlite3_stmt* stmt = nullptr;
    // The length is in bytes. With no tail pointer passed, only the first statement in sql is
    // compiled.
    const int rc = sqlite3_prepare16_v2(db_, sql.data(), static_cast<int>(sql.size() * 2), &stmt, nullptr);
    if (rc != SQLITE_OK) Throw(db_, rc);
    // SQLite reports success with a null statement when the text holds only blanks or comments.
    if (!stmt) throw Exception(SQLITE_MISUSE, u"Empty statement");
    return stmt;
}

int Database::ExecDML(std::u16string_view sql)
{
    // The local Statement finalizes the handle on return and also when ExecDML throws.
    Statement stmt(db_, Prepare(sql));
    return stmt.ExecDML();
}

Query Database::ExecQuery(std::u16string_view sql)
{
    sqlite3_stmt* stmt = Prepare(sql);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return Query(db_, stmt, true, true);
    if (rc == SQLITE_ROW) return Query(db_, stmt, true, false);
    // No Query has taken the statement yet, so it must be finalized here or the throw would leak
    // it.
    sqlite3_finalize(stmt);
    Throw(db_, rc);
}

int64_t Database::ExecScalar(std::u16string_view sql)
{
    Query q = ExecQuery(sql);
    if (q.Eof() || q.NumFields() < 1) return 0;
    return q.GetInt64Field(0);
}

Statement Database::Compile(std::u16string_view sql) { return Statement(db_, Prepare(sql)); }

}  // namespace platform::sqlite
