/*
 * Keeps a write-behind cache in an SQLite file. Req puts a request in a deque under the request
 * mutex; the writer thread moves a round of them into its own list, lets that mutex go, and writes
 * the list through WriteBatch under the database mutex. Query reads the file directly, so a value
 * still waiting in the queue is not found yet. Insert and Update differ only in their statement
 * and binding order and share WriteRow, which refuses to work outside a batch. Open must succeed
 * before anything is accepted; Close stops the writer first and then flushes the queue on the
 * calling thread.
 */
#include "core/settings/TwkCacheServer.h"

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "thread/qzMfcThread.h"
#include "platform/fs/app_folders.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkSyncLock.h"

namespace twk {

namespace {
// Keeps the low 32 bits of the pointer, to fit the %08X of the log lines; it identifies an object
// in the log and cannot be turned back into a pointer in a 64-bit build.
uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Resets a kept statement on every way out, so that it holds no read transaction between uses.
class ResetOnExit {
public:
    explicit ResetOnExit(platform::sqlite::Statement& stmt) : stmt_(stmt) {}
    ~ResetOnExit() { stmt_.Reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    platform::sqlite::Statement& stmt_;
};
}  // namespace

// The low-priority thread that writes queued requests in rounds.
class TwkCacheServer::CacheWriter : public libqz::qzMfcThread {
public:
    explicit CacheWriter(TwkCacheServer& server) : server_(server)
    {
        stop_.Reset(libqz::qzCreateEvent(__LINE__, __FILE__));
        wake_.Reset(libqz::qzCreateEvent(__LINE__, __FILE__));
        if (stop_) stop_->Create(true, false);
        if (wake_) wake_->Create(false, false);
    }

    void Stop() { stop_->Set(); }
    void Wake() { wake_->Set(); }

    // A wake and a timeout are treated alike: both lead to a round. Only the stop event or a
    // failed wait ends the loop.
    uint32_t Run() override
    {
        for (;;) {
            const DWORD r = libqz::qzKernelObject::WaitEither(stop_.get(), wake_.get(), server_.wakeInterval_);
            if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
            TakeRequests();
            // The list is cleared only when WriteBatch is done with it. If the database mutex was
            // not obtained, the same requests are tried again in the next round.
            if (!own_.empty() && server_.WriteBatch(own_)) own_.clear();
        }
        return 0;
    }

private:
    void TakeRequests()
    {
        // Requests left from a round that could not write go first. Taking more here would let the
        // list outgrow one round.
        if (!own_.empty()) return;
        TwkSyncLock lock(u"TwkCacheServer.CacheWriter.GetRequest");
        lock.Lock(server_.requestMutex_.get(), TwkSyncLock::kSlice);
        if (!lock.IsHeld()) return;
        // With 2500 requests waiting, one round takes 1000 and leaves 1500 for later rounds. The
        // count goes down with each pop, under the request mutex, so that it keeps matching the
        // queue length.
        while (!server_.requests_.empty() && own_.size() < kRequestsPerRound) {
            own_.push_back(std::move(server_.requests_.front()));
            server_.requests_.pop_front();
            --server_.pending_;
        }
    }

    TwkCacheServer& server_;
    libqz::qzRefPtr<libqz::qzEvent> stop_;
    libqz::qzRefPtr<libqz::qzEvent> wake_;
    // Touched by the writer thread alone, so it needs no lock while the batch is written.
    std::vector<TwkCacheRequest> own_;
};

TwkCacheServer::TwkCacheServer(std::u16string dataFolder) : dataFolder_(std::move(dataFolder))
{
    dbMutex_.Reset(libqz::qzCreateMutex(__LINE__, __FILE__));
    requestMutex_.Reset(libqz::qzCreateMutex(__LINE__, __FILE__));
    if (dbMutex_) dbMutex_->Create();
    if (requestMutex_) requestMutex_->Create();
}

TwkCacheServer::~TwkCacheServer()
{
    // The call has to be made here: once this destructor ends, a base class can no longer reach
    // this Close or the members it uses. After an earlier Close there is no writer left, so the
    // stop and flush steps are skipped.
    Close();
    // The mutexes live as long as the server (members), so a late Req never touches a freed one.
}

bool TwkCacheServer::Open()
{
    if (IsOpen()) return true;
    if (dataFolder_.empty() || !dbMutex_ || !requestMutex_) return false;
    if (!TwkSQLiteServer::Open(platform::JoinPath(dataFolder_, kFileName))) return false;
    if (!CompileStatements()) {
        TwkSQLiteServer::Close();
        return false;
    }
    {
        TwkSyncLock lock(u"TwkCacheServer.Open");
        lock.Lock(requestMutex_.get(), TwkSyncLock::kSlice);
        // Close leaves the flag set, so a server that is opened again must clear it or Req would
        // go on dropping everything.
        closing_ = false;
    }
    writer_ = std::make_unique<CacheWriter>(*this);
    if (!writer_->BeginThread()) {
        // Undoes the steps in reverse order; the statements belong to the connection and have to
        // go before it.
        writer_.reset();
        FinalizeStatements();
        TwkSQLiteServer::Close();
        return false;
    }
    writer_->ResumeThread();
    return true;
}

bool TwkCacheServer::Close()
{
    {
        TwkSyncLock lock(u"TwkCacheServer.Close");
        lock.Lock(requestMutex_.get(), TwkSyncLock::kSlice);
        // Set before the writer is stopped, so the queue cannot grow during the final flush. The
        // lock ends with this block because the writer may need the same mutex to finish its round
        // before the wait below can return.
        closing_ = true;
    }
    if (writer_) {
        writer_->Stop();
        writer_->WaitForEnd(INFINITE);
        writer_.reset();
        FlushCache();
    }
    TwkSyncLock lock(u"TwkCacheServer.Close");
    lock.Lock(dbMutex_.get(), TwkSyncLock::kSlice);
    FinalizeStatements();
    return TwkSQLiteServer::Close();
}

bool TwkCacheServer::CompileStatements()
{
    TwkSyncLock lock(u"TwkCacheServer.Open");
    lock.Lock(dbMutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return false;
    // The fixed statements are compiled once per connection: compiling costs about as much as a
    // look-up itself.
    try {
        query_ = Db().Compile(u"SELECT qname, content, content_type, key FROM twk_cache_table WHERE name = ? AND qname LIKE ?;");
        // A second insert of one pair replaces the row instead of adding another.
        insert_ = Db().Compile(u"INSERT OR REPLACE INTO twk_cache_table (name,qname,content,content_type,key) VALUES(?,?,?,?,?);");
        // An update of a pair that has no row changes nothing and is still not an error.
        update_ = Db().Compile(u"UPDATE twk_cache_table SET content = ?, content_type = ?, key = ? WHERE name = ? AND qname = ?;");
        return true;
    } catch (const platform::sqlite::Exception& e) {
        LogException(u"TwkCacheServer", e);
        // The failure may come at the second or third statement, so those already compiled are
        // released too.
        FinalizeStatements();
        return false;
    }
}

void TwkCacheServer::FinalizeStatements()
{
    query_.Finalize();
    insert_.Finalize();
    update_.Finalize();
}

void TwkCacheServer::CreateTables()
{
    // content holds the value as text and content_type the type number from ValueToText;
    // TextToValue needs both to rebuild the value. Uniqueness is not part of the table, it comes
    // from the index made in PrepareSchema.
    Db().ExecDML(u"CREATE TABLE twk_cache_table (name TEXT, qname TEXT, content TEXT, content_type INT, key TEXT);");
}

void TwkCacheServer::PrepareSchema()
{
    // One row per pair: older files may hold duplicates, of which the newest is kept.
    if (Db().ExecScalar(u"SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'twk_cache_pair';") == 0) {
        // The duplicates must go first, since SQLite refuses a unique index over them. If one pair
        // has rows 3 and 8, row 8 stays. Once the index exists, this step is skipped on later
        // runs.
        Db().ExecDML(
            u"DELETE FROM twk_cache_table WHERE rowid NOT IN "
            u"(SELECT max(rowid) FROM twk_cache_table GROUP BY name, qname);");
        Db().ExecDML(u"CREATE UNIQUE INDEX twk_cache_pair ON twk_cache_table(name, qname);");
    }
}

// Returns nothing, so a caller is not told when a request is dropped: before Open, during Close,
// or when the mutex is not obtained. The three strings share one type and their order differs from
// that of Insert and Update, so a swapped argument compiles without complaint.
void TwkCacheServer::Req(const libqz::qzValue& value, const std::u16string& key, const std::u16string& name,
                         const std::u16string& qname, bool update)
{
    bool wake = false;
    {
        TwkSyncLock lock(u"TwkCacheServer.Req");
        lock.Lock(requestMutex_.get(), TwkSyncLock::kSlice);
        if (!lock.IsHeld() || closing_ || !writer_) return;
        requests_.push_back(TwkCacheRequest{name, qname, value, key, update});
        // The 999th waiting request leaves the writer asleep, the 1000th wakes it, and so does
        // each later one while the queue stays that long.
        wake = ++pending_ >= kRequestsPerRound;
    }
    if (wake) writer_->Wake();
}

// Drops the keyMatched flag, so a stale row and a known absence look the same here: both carry an
// empty value. Rows are handed over even when the result is a failure.
HRESULT TwkCacheServer::Query(const std::u16string& name, const std::u16string& qnamePattern, const std::u16string& key,
                              std::vector<std::pair<std::u16string, libqz::qzValue>>& result)
{
    std::vector<TwkCacheRow> rows;
    const HRESULT hr = Query(name, qnamePattern, key, rows);
    for (auto& row : rows) result.emplace_back(std::move(row.qname), std::move(row.value));
    return hr;
}

// Appends to the result without clearing it. No matching row is S_OK with nothing added; if
// reading fails midway, the rows already read stay in the result. In the pattern, LIKE takes % and
// _ as wildcards and ignores the case of ASCII letters.
HRESULT TwkCacheServer::Query(const std::u16string& name, const std::u16string& qnamePattern, const std::u16string& key,
                              std::vector<TwkCacheRow>& result)
{
    TwkSyncLock lock(u"TwkCacheServer.Query");
    lock.Lock(dbMutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) {
        LogMsg(u"error:TwkCacheServer[%08X] Query sync error. result[%08X]", Address(this), lock.LastWaitResult());
        return E_FAIL;
    }
    if (!IsOpen() || !query_.IsCompiled()) return E_FAIL;
    try {
        ResetOnExit reset(query_);
        query_.Bind(1, name);
        query_.Bind(2, qnamePattern);
        for (auto q = query_.ExecQuery(); !q.Eof(); q.NextRow()) {
            TwkCacheRow row;
            row.qname = q.GetStringField(0);
            // The key is compared here and not in the SQL, so that stale rows are reported too. A
            // row stored under "k1" and asked for with "k2" comes back with its name, keyMatched
            // false and no value.
            row.keyMatched = q.GetStringField(3) == key;
            if (row.keyMatched) TextToValue(q.GetStringField(1), q.GetIntField(2, 0), row.value);
            result.push_back(std::move(row));
        }
        return S_OK;
    } catch (const platform::sqlite::Exception& e) {
        LogException(u"TwkCacheServer", e);
        return E_FAIL;
    }
}

HRESULT TwkCacheServer::Insert(const std::u16string& qname, const std::u16string& key, const std::u16string& name,
                               const libqz::qzValue& value)
{
    return WriteRow(insert_, u"TwkCacheServer.Insert", true, value,
                    [&](platform::sqlite::Statement& stmt, const std::u16string& content, int32_t type) {
                        // The positions follow the column list of the insert statement, not the
                        // parameter order of this method.
                        stmt.Bind(1, name);
                        stmt.Bind(2, qname);
                        stmt.Bind(3, content);
                        stmt.Bind(4, type);
                        stmt.Bind(5, key);
                    });
}

HRESULT TwkCacheServer::Update(const std::u16string& qname, const std::u16string& key, const std::u16string& name,
                               const libqz::qzValue& value)
{
    return WriteRow(update_, u"TwkCacheServer.Update", false, value,
                    [&](platform::sqlite::Statement& stmt, const std::u16string& content, int32_t type) {
                        // Here the new values come first and the pair that selects the row last,
                        // as in the UPDATE text.
                        stmt.Bind(1, content);
                        stmt.Bind(2, type);
                        stmt.Bind(3, key);
                        stmt.Bind(4, name);
                        stmt.Bind(5, qname);
                    });
}

HRESULT TwkCacheServer::WriteRow(platform::sqlite::Statement& stmt, const char16_t* lockName, bool logSyncError,
                                 const libqz::qzValue& value, const RowBinder& bind)
{
    // WriteBatch and FlushCache already hold this mutex when they get here through WriteOne, so it
    // must be one that its owning thread can take again.
    TwkSyncLock lock(lockName);
    lock.Lock(dbMutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) {
        if (logSyncError) {
            LogMsg(u"error:TwkCacheServer[%08X] Insert sync error. result[%08X]", Address(this), lock.LastWaitResult());
        }
        return E_FAIL;
    }
    // Asked under the lock: the writer begins and ends its batches under it. Seen before it, a
    // batch ending meanwhile would let this write land outside any batch.
    if (!inTransaction_ || !stmt.IsCompiled()) return E_FAIL;
    std::u16string content;
    int32_t type = 0;
    ValueToText(value, content, type);
    try {
        bind(stmt, content, type);
        stmt.ExecDML();
        return S_OK;
    } catch (const platform::sqlite::Exception& e) {
        // The next request uses the same statement, and SQLite does not accept new bindings on one
        // that was stepped and not reset.
        stmt.Reset();
        LogException(u"TwkCacheServer", e);
        return E_FAIL;
    }
}

HRESULT TwkCacheServer::WriteOne(const TwkCacheRequest& r)
{
    return r.update ? Update(r.qname, r.key, r.name, r.value) : Insert(r.qname, r.key, r.name, r.value);
}

void TwkCacheServer::BeginTransaction()
{
    if (inTransaction_) return;
    Db().ExecDML(u"begin transaction;");
    // Set only after the statement succeeded: if begin throws, the flag stays false and EndBatch
    // has nothing to commit.
    inTransaction_ = true;
}

void TwkCacheServer::CommitTransaction()
{
    if (!inTransaction_) return;
    Db().ExecDML(u"commit transaction;");
    // Not reached when the commit throws. The flag then stays true, so in FlushCache the EndBatch
    // that follows tries the commit once more before it rolls back.
    inTransaction_ = false;
}

void TwkCacheServer::BeginBatch()
{
    BeginTransaction();
}

void TwkCacheServer::EndBatch()
{
    try {
        CommitTransaction();
    } catch (const platform::sqlite::Exception& e) {
        LogException(u"TwkCacheServer", e);
        // Nothing of a failed commit may stay pending on the connection.
        try {
            // SQLite may have rolled back by itself after some errors; this statement then fails,
            // and that failure is ignored.
            Db().ExecDML(u"rollback transaction;");
        } catch (const platform::sqlite::Exception&) {
        }
        inTransaction_ = false;
    }
}

// True means that the caller may forget the requests, not that each of them was stored.
bool TwkCacheServer::WriteBatch(std::vector<TwkCacheRequest>& requests)
{
    TwkSyncLock lock(u"TwkCacheServer.CacheWriter.ProcessRequest");
    lock.Lock(dbMutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return false;
    if (!IsOpen()) {
        LogMsg(u"error:TwkCacheServer[%08X] %u cache writes dropped: the database is closed", Address(this),
               static_cast<uint32_t>(requests.size()));
        // False would make the writer offer the same requests again in every round.
        return true;
    }
    try {
        BeginBatch();
        for (const auto& r : requests) WriteOne(r);  // a failing request is skipped
    } catch (const platform::sqlite::Exception& e) {
        LogException(u"TwkCacheServer", e);
    }
    EndBatch();
    return true;
}

void TwkCacheServer::FlushCache()
{
    // Reads the atomic count without a lock; an empty queue costs neither mutex nor an empty
    // transaction.
    if (pending_ == 0) return;
    TwkSyncLock lock(u"TwkCacheServer.FlushCache");
    lock.Lock(requestMutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return;
    TwkSyncLock dbLock(u"TwkCacheServer.FlushCache");
    dbLock.Lock(dbMutex_.get(), TwkSyncLock::kSlice);
    if (!dbLock.IsHeld() || !IsOpen()) return;
    try {
        BeginBatch();
        size_t written = 0;
        while (!requests_.empty()) {
            // Taken off the queue before it is written, so a request that fails is not tried
            // again.
            TwkCacheRequest r = std::move(requests_.front());
            requests_.pop_front();
            --pending_;
            WriteOne(r);
            // With 2500 requests this commits after 1000 and after 2000, and EndBatch commits the
            // last 500. An error in a late part thus leaves the earlier parts stored.
            if (++written % kFlushCommitEvery == 0) {
                CommitTransaction();
                BeginTransaction();
            }
        }
    } catch (const platform::sqlite::Exception& e) {
        LogException(u"TwkCacheServer", e);
    }
    EndBatch();
}

}  // namespace twk
