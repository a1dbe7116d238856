#pragma once
// A thin wrapper over SQLite 3: a database connection, compiled statements with numbered "?"
// parameters and queries stepped row by row. Every failure throws platform::sqlite::Exception with
// SQLite's code and message; nothing here logs.
//
// Connections never enable the SQL function load_extension(): an extension is loaded through the C
// interface only, at open, and a failure to load it fails the open.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sqlite {

class Exception : public std::exception {
public:
    Exception(int code, std::u16string message);
    int Code() const { return code_; }
    const std::u16string& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    int code_;
    std::u16string message_;
    std::string utf8_;
};

// Rows of a query. A query made by Database::ExecQuery owns its statement; one made by
// Statement::ExecQuery borrows the statement, which must outlive it.
class Query {
public:
    Query() = default;
    Query(Query&& other) noexcept;
    Query& operator=(Query&& other) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    bool Eof() const { return eof_; }
    void NextRow();
    int NumFields() const;
    // -1 when the query has no column of that name.
    int FieldIndex(std::u16string_view name) const;
    bool FieldIsNull(int field) const;
    std::u16string GetStringField(int field, std::u16string_view nullValue = {}) const;
    int64_t GetInt64Field(int field, int64_t nullValue = 0) const;
    int GetIntField(int field, int nullValue = 0) const;
    void Finalize();

private:
    friend class Database;
    friend class Statement;
    Query(sqlite3* db, sqlite3_stmt* stmt, bool owned, bool eof);
    void CheckField(int field) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_ = false;
    bool eof_ = true;
};

// A compiled statement; parameters are numbered from 1.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void Bind(int param, std::u16string_view text);
    void Bind(int param, int64_t value);
    void Bind(int param, int value) { Bind(param, static_cast<int64_t>(value)); }
    void BindNull(int param);
    // Runs a statement that returns no rows; the number of rows changed.
    int ExecDML();
    Query ExecQuery();
    // Clears the last run so the statement can be bound and run again (the bindings stay).
    void Reset();
    void Finalize();
    bool IsCompiled() const { return stmt_ != nullptr; }

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    void Check(int rc) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    // Busy connections are retried this long before an operation fails.
    static constexpr int kBusyTimeoutMs = 60000;

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the database file. A non-empty extensionPath names a loadable
    // extension to load into the connection with its default entry point.
    void Open(const std::u16string& path, const std::u16string& extensionPath = {});
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    int ExecDML(std::u16string_view sql);
    Query ExecQuery(std::u16string_view sql);
    // The first column of the first row as an integer (a count query); 0 when there is no row.
    int64_t ExecScalar(std::u16string_view sql);
    Statement Compile(std::u16string_view sql);

    // The raw connection, for the few callers that install hooks.
    sqlite3* Handle() const { return db_; }

private:
    sqlite3_stmt* Prepare(std::u16string_view sql);

    sqlite3* db_ = nullptr;
};

}  // namespace platform::sqlite
