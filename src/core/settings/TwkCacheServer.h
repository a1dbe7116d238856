#pragma once
// The cache of expensive item information (EXIF values, digests, tags read from files...): cache.db
// in the data folder, one row per (item address, qualified information name), kept unique by an index.
//
// Reads (Query) are synchronous. Writes are queued (Req) and written by a low-priority writer thread
// that wakes every few seconds, or early when the queue grows long, and writes what it took in one
// transaction; what is still queued at Close is written before the connection closes. Requests that
// arrive once Close has started are dropped.
//
// Lock order: the request mutex before the database mutex; the writer never holds both.

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "core/settings/TwkSQLiteServer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace twk {

struct TwkCacheRequest {
    std::u16string name;   // the item's address
    std::u16string qname;  // the qualified information name
    libqz::qzValue value;
    std::u16string key;   // the item's cache key: a stored value belongs to this state of the item
    bool update = false;  // overwrite an existing row; else insert
};

// One row a Query found: its information name, and its value when the row was stored under the
// asked key (keyMatched); a row of another key has an empty value.
struct TwkCacheRow {
    std::u16string qname;
    libqz::qzValue value;
    bool keyMatched = false;
};

class TwkCacheServer : public TwkSQLiteServer {
public:
    static constexpr const char16_t* kFileName = u"cache.db";
    static constexpr uint32_t kWakeIntervalMs = 5000;
    // Requests written per round at most, and the queue length that wakes the writer early.
    static constexpr size_t kRequestsPerRound = 1000;
    // The closing flush commits after this many requests.
    static constexpr size_t kFlushCommitEvery = 1000;

    explicit TwkCacheServer(std::u16string dataFolder);
    ~TwkCacheServer() override;

    bool Open() override;
    bool Close() override;

    void Req(const libqz::qzValue& value, const std::u16string& key, const std::u16string& name,
             const std::u16string& qname, bool update);
    // Rows of name whose qname matches the LIKE pattern; a row stored under another key comes back
    // with an empty value.
    HRESULT Query(const std::u16string& name, const std::u16string& qnamePattern, const std::u16string& key,
                  std::vector<std::pair<std::u16string, libqz::qzValue>>& result);
    // The same rows, each telling whether it was stored under the key: a row whose key matched with
    // an empty value is a known absence, one of another key is stale.
    HRESULT Query(const std::u16string& name, const std::u16string& qnamePattern, const std::u16string& key,
                  std::vector<TwkCacheRow>& result);

    // Write one value; only inside a batch (E_FAIL otherwise, nothing written).
    HRESULT Insert(const std::u16string& qname, const std::u16string& key, const std::u16string& name,
                   const libqz::qzValue& value);
    HRESULT Update(const std::u16string& qname, const std::u16string& key, const std::u16string& name,
                   const libqz::qzValue& value);

    uint32_t PendingCount() const { return pending_.load(); }
    // For tests: how long the writer sleeps between rounds (set before Open).
    void SetWakeInterval(uint32_t milliseconds) { wakeInterval_ = milliseconds; }

protected:
    void CreateTables() override;
    void PrepareSchema() override;

private:
    class CacheWriter;
    friend class CacheWriter;

    // Under the database mutex: writes the requests in one transaction. False when the lock was not
    // obtained (the requests stay with the caller).
    bool WriteBatch(std::vector<TwkCacheRequest>& requests);
    // The fixed statements live as long as the connection (compiled after the open, finalized
    // before the close), under the database mutex.
    bool CompileStatements();
    void FinalizeStatements();
    void FlushCache();
    void BeginBatch();
    void EndBatch();
    void BeginTransaction();
    void CommitTransaction();
    HRESULT WriteOne(const TwkCacheRequest& r);
    // Binds one row's values (the value already turned into its text and type) to the statement.
    using RowBinder = std::function<void(platform::sqlite::Statement&, const std::u16string& content, int32_t type)>;
    // Insert and Update: under the database mutex inside the open transaction, bind and execute.
    HRESULT WriteRow(platform::sqlite::Statement& stmt, const char16_t* lockName, bool logSyncError,
                     const libqz::qzValue& value, const RowBinder& bind);

    std::u16string dataFolder_;
    libqz::qzRefPtr<libqz::qzMutex> dbMutex_;
    libqz::qzRefPtr<libqz::qzMutex> requestMutex_;
    std::unique_ptr<CacheWriter> writer_;
    std::deque<TwkCacheRequest> requests_;
    platform::sqlite::Statement query_;
    platform::sqlite::Statement insert_;
    platform::sqlite::Statement update_;
    bool inTransaction_ = false;  // guarded by the database mutex
    bool closing_ = false;
    std::atomic<uint32_t> pending_{0};
    uint32_t wakeInterval_ = kWakeIntervalMs;
};

}  // namespace twk
