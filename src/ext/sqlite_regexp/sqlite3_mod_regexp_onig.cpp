// The SQLite extension that gives every connection of the program the SQL function
// REGEXP(pattern, text) ("text REGEXP pattern" in SQL), with the program's regular-expression
// syntax, matched anywhere in the text. A pattern that does not compile, and a search that runs out
// of its backtracking limit, fail the statement.
//
// The compiled pattern is kept with the statement (auxiliary data), so one query compiles its
// pattern once, not once per row.

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "regex/Onig.h"

#include <new>
#include <string>
#include <string_view>

namespace {

void DeletePattern(void* p) { delete static_cast<libtwk_onig::Pattern*>(p); }

std::u16string_view TextOf(sqlite3_value* v)
{
    auto* text = static_cast<const char16_t*>(sqlite3_value_text16(v));
    const int bytes = sqlite3_value_bytes16(v);
    return text ? std::u16string_view(text, static_cast<size_t>(bytes) / 2) : std::u16string_view();
}

// Answers 1 or 0; a search that fails (its backtracking limit ran out) fails the statement, since
// its answer is unknown and a silent 0 would drop rows that match.
void Match(sqlite3_context* ctx, const libtwk_onig::Pattern& pattern, std::u16string_view text)
{
    auto matcher = pattern.CreateMatcher(text.data(), text.data() + text.size());
    if (!matcher) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const bool found = matcher->Find();
    if (matcher->Failed()) {
        const std::string message = "regexp: " + matcher->ErrorText();
        sqlite3_result_error(ctx, message.c_str(), -1);
        return;
    }
    sqlite3_result_int(ctx, found ? 1 : 0);
}

void Regexp(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (auto* pattern = static_cast<libtwk_onig::Pattern*>(sqlite3_get_auxdata(ctx, 0))) {
        Match(ctx, *pattern, TextOf(argv[1]));
        return;
    }
    auto* fresh = new (std::nothrow) libtwk_onig::Pattern(TextOf(argv[0]));
    if (!fresh) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (!fresh->IsCompiled()) {
        delete fresh;
        sqlite3_result_error(ctx, "regexp: the pattern does not compile", -1);
        return;
    }
    // SQLite takes the pattern over; it may free it at once, so fetch it back before use.
    sqlite3_set_auxdata(ctx, 0, fresh, DeletePattern);
    if (auto* pattern = static_cast<libtwk_onig::Pattern*>(sqlite3_get_auxdata(ctx, 0))) {
        Match(ctx, *pattern, TextOf(argv[1]));
        return;
    }
    const libtwk_onig::Pattern again(TextOf(argv[0]));
    Match(ctx, again, TextOf(argv[1]));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** error,
                                                                             const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    if (!libtwk_onig::Load()) {
        if (error) *error = sqlite3_mprintf("regexp: the regular-expression library is not available");
        return SQLITE_ERROR;
    }
    return sqlite3_create_function_v2(db, "regexp", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, Regexp,
                                      nullptr, nullptr, nullptr);
}
