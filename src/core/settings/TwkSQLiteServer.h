#pragma once
// Base of the two SQLite stores (the cache and the file-information store): opens or creates the
// database file with the REGEXP extension loaded, and turns tagged values into the (text, content
// type) pairs both stores keep, and back.
//
// Content types: 0 none, 1 int8/int16/int32, 2 int64, 3 uint8/uint16/uint32, 4 uint64, 5 float,
// 6 double, 7 narrow string (Base64 of its bytes), 8 wide string, 9 blob (Base64), 10 bool
// ("true"/"false"). Numbers are written and read in the C locale; floats and doubles are written in
// their shortest exact form, so they read back unchanged.
//
// The base takes no lock: each store guards every use of its connection itself.

#include "libqz/qzValue.h"
#include "platform/sqlite/sqlite.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace twk {

class TwkSQLiteServer {
public:
    // The extension beside the program that gives every connection REGEXP.
    static constexpr const char16_t* kRegexpExtension = u"sqlite3_mod_regexp_onig.so";

    TwkSQLiteServer() = default;
    virtual ~TwkSQLiteServer();
    TwkSQLiteServer(const TwkSQLiteServer&) = delete;
    TwkSQLiteServer& operator=(const TwkSQLiteServer&) = delete;

    // Each store opens its own file; the base has none.
    virtual bool Open() { return false; }
    virtual bool Close();
    bool IsOpen() const { return open_; }

    static void ValueToText(const libqz::qzValue& value, std::u16string& text, int32_t& contentType);
    // Content type 0 or an unknown code leaves the value as it was.
    static void TextToValue(std::u16string_view text, int32_t contentType, libqz::qzValue& value);

    // Where the extension is loaded from; the program folder unless a test says otherwise.
    static void SetExtensionFolder(std::u16string folder);

protected:
    // Opens or creates the file at path; a new file gets the store's tables. Already open: true.
    bool Open(const std::u16string& path);
    // The store's table, for a new file.
    virtual void CreateTables() {}
    // Runs after every open (new or existing file): the store's indexes.
    virtual void PrepareSchema() {}

    platform::sqlite::Database& Db() { return *db_; }
    // "<class>[<address>] CppSQLite <code> - <message>" in the log.
    void LogException(const char16_t* className, const platform::sqlite::Exception& e) const;

private:
    std::unique_ptr<platform::sqlite::Database> db_;
    bool open_ = false;
};

}  // namespace twk
