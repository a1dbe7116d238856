// Look-ups in a cache of 100,000 rows: TwkCacheServer::Query against the same SELECT as a prepared
// sqlite3 statement on its own connection to the same file, 20,000 look-ups per run.
// Results checked: every look-up finds its row (a failing open or query cannot pass for a fast
// one), and both give the same rows with the same values.
// Usage: bench_cache_lookup [rounds]   (default 7)

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_compare.h"
#include "platform/text/utf.h"
#include "core/settings/TwkCacheServer.h"

namespace {

// Fills a cache in a temporary folder, closes it and opens it again, then times look-ups through
// the cache class against a plain SQLite statement on the same database file. Both sides walk one
// prepared list of names and reduce what they read to a row count and digest, so equal results
// mean equal rows in equal order. A look-up without a row ends the program with exit code 3.
constexpr int kRows = 100000;
constexpr int kLookups = 20000;

std::u16string Name(int i) { return u"/photos/" + platform::Utf8ToUtf16(std::to_string(i)) + u".jpg"; }

// The rows found: how many, and a digest of their qnames and values.
struct Rows {
    uint64_t count = 0;
    uint64_t digest = 0;
    // The digest depends on the order of the rows, as the old value is multiplied before the new
    // row is added. Overflow simply wraps, as the type is unsigned.
    void Add(std::u16string_view qname, std::u16string_view value)
    {
        ++count;
        digest = digest * 1000003 + std::hash<std::u16string_view>()(qname) * 31 + std::hash<std::u16string_view>()(value);
    }
    bool operator==(const Rows&) const = default;
};

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // mkdtemp writes the final name over the XXXXXX, so it needs a buffer that can be changed.
    std::string tmpl = (std::filesystem::temp_directory_path() / "twk-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(tmpl.data());
    {
        twk::TwkCacheServer cache(platform::Utf8ToUtf16(dir.string()));
        cache.SetWakeInterval(600000);
        if (!cache.Open()) {
            std::fprintf(stderr, "the cache does not open (is the REGEXP extension beside this program?)\n");
            return 1;
        }
        libqz::qzValue v;
        v.SetWideString(u"Canon EOS");
        for (int i = 0; i < kRows; ++i) cache.Req(v, u"key", Name(i), u"File.Exif.Make", false);
        cache.Close();  // writes all rows
    }
    // A second object on the same folder, so the look-ups start from what the first one wrote and
    // not from its memory.
    twk::TwkCacheServer cache(platform::Utf8ToUtf16(dir.string()));
    cache.SetWakeInterval(600000);
    if (!cache.Open()) return 1;

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open((dir / "cache.db").c_str(), &db) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT qname, content, content_type, key FROM twk_cache_table WHERE name = ? AND qname LIKE ?;",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return 1;

    std::vector<std::u16string> names;
    // Jumps through the rows instead of reading neighbours: 0, 7919, 15838 and so on, with 95028
    // followed by 2947. The step shares no factor with 100,000, so no name repeats within the
    // 20,000.
    for (int i = 0, k = 0; i < kLookups; ++i, k = (k + 7919) % kRows) names.push_back(Name(k));
    const std::u16string pattern = u"File.Exif.%", key = u"key";

    std::function<Rows()> ours = [&] {
        Rows found;
        std::vector<std::pair<std::u16string, libqz::qzValue>> rows;
        for (const auto& name : names) {
            // Rows left from the previous name would hide a miss and be counted twice.
            rows.clear();
            if (cache.Query(name, pattern, key, rows) != S_OK || rows.empty()) std::exit(3);
            for (const auto& [qname, value] : rows) found.Add(qname, value.WideStringView());
        }
        return found;
    };
    std::function<Rows()> reference = [&] {
        Rows found;
        for (const auto& name : names) {
            // The length is in bytes, two per UTF-16 unit: "/photos/12.jpg" has 14 units, so 28
            // bytes.
            sqlite3_bind_text16(stmt, 1, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_text16(stmt, 2, pattern.data(), static_cast<int>(pattern.size() * 2), SQLITE_TRANSIENT);
            bool any = false;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                any = true;
                const auto text = [&](int column) {
                    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
                    // The byte count is asked for after the text, since fetching the text may
                    // convert it to UTF-16. A NULL column becomes an empty string.
                    return std::u16string(p ? p : u"", static_cast<size_t>(sqlite3_column_bytes16(stmt, column)) / 2);
                };
                const std::u16string qname = text(0);
                const std::u16string content = text(1);
                // A row stored under another key still counts, but with an empty value.
                found.Add(qname, text(3) == key ? content : std::u16string());
            }
            // A statement that has been stepped must be reset before new values can be bound for
            // the next name.
            sqlite3_reset(stmt);
            if (!any) std::exit(3);
        }
        return found;
    };
    bench::Compare<Rows>("20,000 cache look-ups in 100,000 rows", "prepared sqlite3 statement, same file", rounds, ours,
                         reference);

    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    cache.Close();
    std::filesystem::remove_all(dir);
    return 0;
}
