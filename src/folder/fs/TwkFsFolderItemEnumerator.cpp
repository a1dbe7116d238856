#include "folder/fs/TwkFsFolderItemEnumerator.h"

#include <dirent.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "folder/fs/TwkFsFolder.h"
#include "folder/fs/TwkFsFolderItem.h"
#include "platform/base/win_error.h"
#include "platform/text/utf.h"
#include "tool/TwkAppLink.h"

namespace twk {

TwkFsFolderItemEnumerator* TwkFsFolderItemEnumerator::Make(TwkFsFolder* folder)
{
    TwkFsFolderItemEnumerator* e = QZ_NEW(TwkFsFolderItemEnumerator);
    if (e) e->SetFolder(static_cast<TwkFolder*>(folder));
    return e;
}

namespace {

// Reads the directory's entries and their status records, on the enumerator's thread at first and,
// for a large folder, ahead of it on a thread of its own: the status calls of the next entries run
// while the enumerator makes and hands over the items of the last ones. Records come out in the
// order the directory gives them.
class EntryReader {
public:
    EntryReader(DIR* dir) : dir_(dir), fd_(::dirfd(dir)) {}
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
        if (position_ == batch_.size()) {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [&] { return !ready_.empty() || ended_; });
            if (ready_.empty()) return false;
            batch_ = std::move(ready_.front());
            ready_.pop_front();
            position_ = 0;
            changed_.notify_all();
        }
        record = std::move(batch_[position_++]);
        return true;
    }
    int Error() const { return error_; }
    // Ends the reading ahead (the enumeration was cancelled or is over); waits for the thread.
    void Stop()
    {
        if (!ahead_) return;
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    static constexpr int kReadHere = 1024;  // small folders are read without a second thread
    static constexpr size_t kBatch = 256;
    static constexpr size_t kBatchesAhead = 16;

    // One entry with its record; "." and ".." and entries removed since the listing saw them are
    // left out. Sets error_ when the listing itself fails.
    bool ReadOne(platform::FindData& record)
    {
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(dir_);
            if (!e) {
                error_ = errno;
                return false;
            }
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            if (platform::StatEntryThroughLink(fd_, n, record)) return true;
        }
    }

    void Start()
    {
        ahead_ = true;
        thread_ = std::thread([this] {
            for (bool more = true; more;) {
                std::vector<platform::FindData> batch;
                batch.reserve(kBatch);
                platform::FindData record;
                while (batch.size() < kBatch && (more = ReadOne(record))) batch.push_back(std::move(record));
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return ready_.size() < kBatchesAhead || stop_; });
                if (stop_) break;
                if (!batch.empty()) ready_.push_back(std::move(batch));
                changed_.notify_all();
            }
            std::lock_guard guard(lock_);
            ended_ = true;
            changed_.notify_all();
        });
    }

    DIR* dir_;
    int fd_;
    int readHere_ = 0;
    bool ahead_ = false;
    int error_ = 0;  // written by the reading thread before ended_ is set
    std::vector<platform::FindData> batch_;
    size_t position_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<platform::FindData>> ready_;
    bool ended_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

int TwkFsFolderItemEnumerator::OnExecMain()
{
    auto* folder = static_cast<TwkXFolder*>(static_cast<TwkFolder*>(static_cast<TwkFsFolder*>(GetFolder())));
    libqz::qzValue value;
    if (!folder || !folder->GetInfo(u"NameForParse", value) || value.WideStringView().empty()) return -1;
    const std::u16string folder16(value.WideStringView());
    const std::string folderPath = platform::Utf16ToUtf8(folder16);

    DIR* dir = ::opendir(folderPath.c_str());
    if (!dir) {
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
            TwkFsFolderItem* item = TwkFsFolderItem::Make();
            if (!item) break;
            TwkFsFolderItem::ReadListedItem(std::move(record), item, context);
            folder->AddItem(item);
            item->Release();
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
    ::closedir(dir);
    return answer;
}

}  // namespace twk
