#pragma once
// The store of values the user attaches to items (manual tags above all): fileinfo.db in the data
// folder, one row per (item address, information name), kept unique by an index.
//
// One special row, address "Private" and name "Tag", lists every tag word in use, separated by one
// blank. It is never a search result.
//
// Every operation runs under the store's database mutex; a write that could not run (lock not
// obtained, database error) reports a failure code, never success.

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "core/settings/TwkSQLiteServer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace twk {

// The request and the answer of a tag search.
struct TwkTagQuery {
    std::u16string words;  // separated by blanks; any of them matches
    bool ignoreCase = false;
    bool wholeWord = false;  // the word must be a whole tag of the item
    uint32_t limit = 0;
    uint32_t offset = 0;
    std::vector<std::u16string> addresses;
    uint32_t count = 0;
};

class TwkFileInfoServer : public TwkSQLiteServer {
public:
    static constexpr const char16_t* kFileName = u"fileinfo.db";
    static constexpr const char16_t* kTagWordsAddress = u"Private";
    static constexpr const char16_t* kTagName = u"Tag";

    // The folder that holds fileinfo.db.
    explicit TwkFileInfoServer(std::u16string dataFolder);
    ~TwkFileInfoServer() override;

    bool Open() override;
    bool Close() override;

    // 0 when the pair has a row, S_FALSE when not, E_FAIL when the question could not be answered.
    HRESULT Find(const std::u16string& address, const std::u16string& name);
    // Stores (or replaces) the pair's value.
    HRESULT Add(const std::u16string& address, const std::u16string& name, const std::u16string& content,
                int32_t contentType);
    HRESULT AddValue(const std::u16string& address, const std::u16string& name, const libqz::qzValue& value);
    // 0 also when there was nothing to remove.
    HRESULT Remove(const std::u16string& address, const std::u16string& name);
    // E_FAIL when the pair has no row.
    HRESULT Get(const std::u16string& address, const std::u16string& name, libqz::qzValue& value);

    std::u16string GetTagWords();
    // Merges words into the tag-words row: sorted by code unit, each word once.
    HRESULT AddTagWords(const std::u16string& words);
    // Rebuilds the tag-words row from itself and every item's tags, in order of first appearance.
    HRESULT UpdateTag();
    // Addresses of the items whose tags match any of the words (each word literally).
    bool QueryTag(TwkTagQuery& query);

protected:
    void CreateTables() override;
    void PrepareSchema() override;

private:
    // Runs step (returning an HRESULT) under the store's lock, taken as lockName. E_FAIL when the
    // lock or the open file is missing (logged with the caller's line) or a statement fails.
    template <class Step>
    HRESULT Locked(const char16_t* lockName, int line, Step&& step);

    std::u16string dataFolder_;
    libqz::qzRefPtr<libqz::qzMutex> mutex_;
};

}  // namespace twk
