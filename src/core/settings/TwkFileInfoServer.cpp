/*
 * Stores values by address and name in one SQLite table and answers tag searches over it.
 * Statements run under one mutex: most go through Locked, which turns a missing lock, a closed
 * database or an SQLite exception into E_FAIL, while QueryTag does the same steps itself because
 * it answers with a bool. Tags are rows named "Tag" whose content is a blank-separated word list.
 * AddTagWords and UpdateTag compute the shared word list in memory and store it through Add.
 */
#include "core/settings/TwkFileInfoServer.h"

#include "libqz/qzString.h"
#include "platform/fs/app_folders.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkSyncLock.h"

#include <algorithm>

namespace twk {

namespace {

// The regular-expression form of a word that matches exactly its text.
std::u16string EscapedWord(const std::u16string& word)
{
    std::u16string out;
    for (char16_t c : word) {
        // Only ASCII punctuation gets a backslash, because one before a letter or digit can give
        // it a special meaning in a regular expression. "c++" becomes "c\+\+", and a Japanese word
        // passes unchanged.
        const bool asciiPunct = c < 0x80 && !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                                              (c >= u'A' && c <= u'Z') || c == u'_');
        if (asciiPunct) out.push_back(u'\\');
        out.push_back(c);
    }
    return out;
}

std::vector<std::u16string> Words(std::u16string_view text)
{
    auto words = libqz::qzSplit(text, u' ');
    // Leading, trailing or doubled blanks make the split yield empty strings. They must go, since
    // an empty word would become the fragment "()" in QueryTag, which matches every row.
    words.erase(std::remove(words.begin(), words.end(), std::u16string()), words.end());
    return words;
}

}  // namespace

TwkFileInfoServer::TwkFileInfoServer(std::u16string dataFolder) : dataFolder_(std::move(dataFolder))
{
    mutex_.Reset(libqz::qzCreateMutex(__LINE__, __FILE__));
    if (mutex_) mutex_->Create();
}

TwkFileInfoServer::~TwkFileInfoServer()
{
    // Inside the destructor this call resolves to this class's Close, so the database is closed
    // while mutex_ still exists.
    Close();
}

bool TwkFileInfoServer::Open()
{
    if (dataFolder_.empty()) return false;
    return TwkSQLiteServer::Open(platform::JoinPath(dataFolder_, kFileName));
}

bool TwkFileInfoServer::Close()
{
    TwkSyncLock lock(u"TwkFileInfoServer.Close");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    return TwkSQLiteServer::Close();
}

template <class Step>
HRESULT TwkFileInfoServer::Locked(const char16_t* lockName, int line, Step&& step)
{
    TwkSyncLock lock(lockName);
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    // IsOpen is asked only after the lock is taken, because Close takes the same mutex and could
    // otherwise close the database between the test and the step.
    if (!lock.IsHeld() || !IsOpen()) {
        LogMsg(u"error:file[%s] line[%d]", u"tool/TwkFileInfoServer", line);
        return E_FAIL;
    }
    try {
        // The step compiles and runs its statements inside this try, so their SQLite exceptions do
        // not reach the caller. Other exception types pass through.
        return step();
    } catch (const platform::sqlite::Exception& e) {
        LogException(u"TwkFileInfoServer", e);
        return E_FAIL;
    }
}

void TwkFileInfoServer::CreateTables()
{
    Db().ExecDML(u"CREATE TABLE twk_fileinfo_table (address TEXT, name TEXT, content TEXT, content_type INT);");
}

void TwkFileInfoServer::PrepareSchema()
{
    // One row per pair: older files may hold duplicates, of which the first one is what was read.
    if (Db().ExecScalar(u"SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'twk_fileinfo_pair';") == 0) {
        // Duplicates have to go before the unique index is created, or its creation fails. If rows
        // 3 and 7 hold the same pair, row 3 stays. The index also marks the work as done, so a
        // later call skips both statements.
        Db().ExecDML(
            u"DELETE FROM twk_fileinfo_table WHERE rowid NOT IN "
            u"(SELECT min(rowid) FROM twk_fileinfo_table GROUP BY address, name);");
        Db().ExecDML(u"CREATE UNIQUE INDEX twk_fileinfo_pair ON twk_fileinfo_table(address, name);");
    }
}

HRESULT TwkFileInfoServer::Find(const std::u16string& address, const std::u16string& name)
{
    return Locked(u"TwkFileInfoServer.Find", __LINE__, [&] {
        auto stmt = Db().Compile(u"SELECT count(*) FROM twk_fileinfo_table WHERE address = ? AND name = ?;");
        stmt.Bind(1, address);
        stmt.Bind(2, name);
        auto q = stmt.ExecQuery();
        // S_FALSE is a success code: FAILED() is false for a missing row, so callers must compare
        // with S_OK.
        return !q.Eof() && q.GetInt64Field(0) > 0 ? S_OK : S_FALSE;
    });
}

HRESULT TwkFileInfoServer::Add(const std::u16string& address, const std::u16string& name, const std::u16string& content,
                               int32_t contentType)
{
    return Locked(u"TwkFileInfoServer.Add", __LINE__, [&] {
        // ON CONFLICT needs the unique index from PrepareSchema. An existing row is updated in
        // place and keeps its rowid, so replacing an item's tags does not move it in the rowid
        // order of QueryTag.
        auto stmt = Db().Compile(
            u"INSERT INTO twk_fileinfo_table (address, name, content, content_type) VALUES(?, ?, ?, ?) "
            u"ON CONFLICT(address, name) DO UPDATE SET content = excluded.content, content_type = excluded.content_type;");
        stmt.Bind(1, address);
        stmt.Bind(2, name);
        stmt.Bind(3, content);
        stmt.Bind(4, contentType);
        stmt.ExecDML();
        return S_OK;
    });
}

HRESULT TwkFileInfoServer::AddValue(const std::u16string& address, const std::u16string& name, const libqz::qzValue& value)
{
    std::u16string text;
    int32_t type = 0;
    ValueToText(value, text, type);
    return Add(address, name, text, type);
}

HRESULT TwkFileInfoServer::Remove(const std::u16string& address, const std::u16string& name)
{
    return Locked(u"TwkFileInfoServer.Remove", __LINE__, [&] {
        auto stmt = Db().Compile(u"DELETE FROM twk_fileinfo_table WHERE address = ? AND name = ?;");
        stmt.Bind(1, address);
        stmt.Bind(2, name);
        stmt.ExecDML();
        return S_OK;
    });
}

HRESULT TwkFileInfoServer::Get(const std::u16string& address, const std::u16string& name, libqz::qzValue& value)
{
    return Locked(u"TwkFileInfoServer.Get", __LINE__, [&] {
        auto stmt = Db().Compile(u"SELECT content, content_type FROM twk_fileinfo_table WHERE address = ? AND name = ?;");
        stmt.Bind(1, address);
        stmt.Bind(2, name);
        auto q = stmt.ExecQuery();
        // A missing row gives the same code as a missing lock or a failed statement, and value is
        // left untouched.
        if (q.Eof()) return E_FAIL;
        TextToValue(q.GetStringField(0), q.GetIntField(1, 0), value);
        return S_OK;
    });
}

std::u16string TwkFileInfoServer::GetTagWords()
{
    libqz::qzValue value;
    // An empty result stands both for a failed read and for a list without words.
    if (FAILED(Get(kTagWordsAddress, kTagName, value))) return {};
    return std::u16string(value.WideStringView());
}

HRESULT TwkFileInfoServer::AddTagWords(const std::u16string& words)
{
    auto all = Words(GetTagWords());
    for (auto& w : Words(words)) all.push_back(std::move(w));
    // std::unique drops only neighbours that are equal, so the sort must come first. A stored "b
    // a" merged with "c a" becomes "a b c".
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return Add(kTagWordsAddress, kTagName, libqz::qzJoin(all, u' '), 8);
}

HRESULT TwkFileInfoServer::UpdateTag()
{
    std::vector<std::u16string> contents;
    // The contents are copied out first and the lock is released when Locked returns; Add below
    // takes it again for the write.
    const HRESULT read = Locked(u"TwkFileInfoServer.UpdateTag", __LINE__, [&] {
        // The tag-words row comes first, so its words keep their places.
        auto q = Db().ExecQuery(
            u"SELECT content FROM twk_fileinfo_table WHERE name = 'Tag' "
            u"ORDER BY address <> 'Private', rowid;");
        for (; !q.Eof(); q.NextRow()) contents.push_back(q.GetStringField(0));
        return S_OK;
    });
    if (FAILED(read)) return read;
    std::vector<std::u16string> words;
    // Unlike AddTagWords this keeps the order of first appearance: a stored "b a" and an item with
    // "c a" give "b a c". As the old list is itself an input, a word that no item carries any more
    // stays.
    for (const auto& content : contents)
        for (auto& w : Words(content))
            if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(std::move(w));
    const HRESULT hr = Add(kTagWordsAddress, kTagName, libqz::qzJoin(words, u' '), 8);
    if (FAILED(hr)) LogMsg(u"error:[%08X] TwkFileInfoServer.UpdateTag: [NG]", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
    return hr;
}

bool TwkFileInfoServer::QueryTag(TwkTagQuery& query)
{
    // Old answers are dropped first, so one query object can be used again for the next page.
    query.addresses.clear();
    query.count = 0;
    std::vector<std::u16string> fragments;
    for (const auto& w : Words(query.words)) {
        // Tags are blank-separated, so a whole word is a whole blank-separated token.
        fragments.push_back(query.wholeWord ? u"((?:^| )" + EscapedWord(w) + u"(?: |$))" : u"(" + EscapedWord(w) + u")");
    }
    // Without words there is nothing to match: the answer is true with no addresses, even when the
    // database is closed.
    if (fragments.empty()) return true;
    // The words "red c++" with ignoreCase give "(?i)(red)|(c\+\+)"; the flag stands once in front
    // and covers all the alternatives.
    const std::u16string pattern = (query.ignoreCase ? u"(?i)" : u"") + libqz::qzJoin(fragments, u'|');

    TwkSyncLock lock(u"TwkFileInfoServer.QueryTag");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld() || !IsOpen()) return false;
    try {
        auto stmt = Db().Compile(
            u"SELECT address FROM twk_fileinfo_table WHERE name = 'Tag' AND address <> 'Private' "
            u"AND content REGEXP ? ORDER BY rowid LIMIT ? OFFSET ?;");
        stmt.Bind(1, pattern);
        // LIMIT 0 yields no rows, and 0 is the field's default, so the caller must set a limit.
        // Widening to 64 bits keeps large unsigned values from turning negative, which SQLite
        // reads as no limit.
        stmt.Bind(2, static_cast<int64_t>(query.limit));
        stmt.Bind(3, static_cast<int64_t>(query.offset));
        for (auto q = stmt.ExecQuery(); !q.Eof(); q.NextRow()) {
            query.addresses.push_back(q.GetStringField(0));
            ++query.count;
        }
        return true;
    } catch (const platform::sqlite::Exception& e) {
        LogException(u"TwkFileInfoServer", e);
        return false;
    }
}

}  // namespace twk
