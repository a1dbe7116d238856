#include "folder/fs/TwkFsFolderItemEnumerator.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "folder/fs/TwkFsFolder.h"
#include "folder/fs/TwkFsFolderItem.h"
#include "libqz/qzRefPtr.h"
#include "platform/base/win_error.h"
#include "platform/fs/find.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"

namespace twk {

TwkFsFolderItemEnumerator* TwkFsFolderItemEnumerator::Make(TwkFsFolder* folder)
{
    TwkFsFolderItemEnumerator* e = QZ_NEW(TwkFsFolderItemEnumerator);
    if (e) e->SetFolder(static_cast<TwkFolder*>(folder));
    return e;
}

namespace {

// Reads the directory's entries and their status records, on the enumerator's thread at first and,
// for a large folder, ahead of it on threads of their own: the status calls of the next entries run
// while the enumerator makes and hands over the items of the last ones. Each reading thread takes
// the next batch of names from the directory in turn and looks its entries up beside the others;
// the batches come out in the order the directory gave them.
class EntryReader {
public:
    explicit EntryReader(platform::DirReader& dir) : dir_(dir), fd_(dir.Fd()) {}
    ~EntryReader() { Stop(); }

    // The next record; false at the end of the listing (Error then tells whether it failed).
    bool Next(platform::FindData& record)
    {
        if (!ahead_) {
            if (ReadOne(record)) {
                // A folder this large is read ahead from here on.
                if (++readHere_ == kReadHere) Start();
                return true;
            }
            return false;
        }
        while (position_ == batch_.size()) {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [&] { return ready_.count(taken_) != 0 || (namesEnded_ && taken_ >= batches_); });
            const auto it = ready_.find(taken_);
            if (it == ready_.end()) return false;
            batch_ = std::move(it->second);
            ready_.erase(it);
            ++taken_;
            position_ = 0;
            changed_.notify_all();
        }
        record = std::move(batch_[position_++]);
        return true;
    }
    int Error() const { return error_; }
    // Ends the reading ahead (the enumeration was cancelled or is over); waits for the threads.
    void Stop()
    {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
            stopping_.store(true, std::memory_order_relaxed);
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

private:
    static constexpr int kReadHere = 1024;  // small folders are read without more threads
    static constexpr int kReaders = 2;
    static constexpr size_t kBatch = 256;
    static constexpr uint64_t kBatchesAhead = 16;

    // The next name; "." and ".." are left out. Sets error_ when the listing itself fails.
    const char* NextName()
    {
        const char* n = dir_.Next();
        if (!n) error_ = dir_.Error();
        return n;
    }
    // One entry with its record; entries removed since the listing saw them are left out.
    bool ReadOne(platform::FindData& record)
    {
        while (const char* n = NextName())
            if (platform::StatEntryThroughLink(fd_, n, record)) return true;
        return false;
    }

    void Start()
    {
        ahead_ = true;
        for (int i = 0; i < kReaders; ++i) threads_.emplace_back([this] { ReadAhead(); });
    }

    void ReadAhead()
    {
        std::vector<std::string> names;
        for (;;) {
            uint64_t number = 0;
            names.clear();
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return stop_ || namesEnded_ || next_ - taken_ < kBatchesAhead; });
                if (stop_ || namesEnded_) return;
                // The directory is read under the lock, one batch at a time, so batch numbers follow
                // the directory's order.
                number = next_++;
                while (names.size() < kBatch) {
                    const char* n = NextName();
                    if (!n) {
                        namesEnded_ = true;
                        batches_ = next_;
                        break;
                    }
                    names.emplace_back(n);
                }
                if (namesEnded_) changed_.notify_all();
            }
            std::vector<platform::FindData> records;
            records.reserve(names.size());
            platform::FindData record;
            for (const std::string& n : names) {
                // A cancel does not wait for the rest of a batch (a network folder's look-ups are slow).
                if (stopping_.load(std::memory_order_relaxed)) return;
                if (platform::StatEntryThroughLink(fd_, n, record)) records.push_back(std::move(record));
            }
            std::lock_guard guard(lock_);
            ready_.emplace(number, std::move(records));
            changed_.notify_all();
        }
    }

    platform::DirReader& dir_;
    int fd_;
    int readHere_ = 0;
    bool ahead_ = false;
    std::vector<platform::FindData> batch_;  // being handed out by Next
    size_t position_ = 0;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable changed_;
    // Under lock_ once reading ahead started.
    int error_ = 0;
    uint64_t next_ = 0;     // the number the next batch of names gets
    uint64_t taken_ = 0;    // the number of the batch Next takes next
    uint64_t batches_ = 0;  // how many batches there are, once namesEnded_
    bool namesEnded_ = false;
    bool stop_ = false;
    std::atomic<bool> stopping_{false};  // stop_, read without the lock between look-ups
    std::map<uint64_t, std::vector<platform::FindData>> ready_;
};

}  // namespace

int TwkFsFolderItemEnumerator::OnExecMain()
{
    auto* folder = static_cast<TwkXFolder*>(static_cast<TwkFolder*>(static_cast<TwkFsFolder*>(GetFolder())));
    libqz::qzValue value;
    if (!folder || !folder->GetInfo(u"NameForParse", value) || value.WideStringView().empty()) return -1;
    const std::u16string folder16(value.WideStringView());
    const std::string folderPath = platform::Utf16ToUtf8(folder16);

    platform::DirReader dir;
    if (!dir.Open(folderPath)) {
        const int err = errno;
        LogMsg(u"error:TwkFsFolderItemEnumerator: cannot read folder[%s] (%s)", folder16,
               platform::Utf8ToUtf16(std::strerror(err)));
        SetResult(HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(err)));
        return -1;
    }
    const TwkFsFolderItem::ListingContext context = TwkFsFolderItem::MakeListingContext(folder16);
    int answer = 0;
    {
        EntryReader reader(dir);
        platform::FindData record;
        bool stopped = false;
        while (!stopped && reader.Next(record)) {
            auto item = libqz::qzAdopt(TwkFsFolderItem::Make());
            if (!item) break;
            TwkFsFolderItem::ReadListedItem(std::move(record), item.get(), context);
            folder->AddItem(item.get());
            stopped = IsCancelled();
        }
        reader.Stop();
        if (!stopped && reader.Error() != 0) {
            const int err = reader.Error();
            LogMsg(u"error:TwkFsFolderItemEnumerator: listing of folder[%s] failed (%s)", folder16,
                   platform::Utf8ToUtf16(std::strerror(err)));
            SetResult(HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(err)));
            answer = -1;
        }
    }
    dir.Close();
    return answer;
}

}  // namespace twk
