#pragma once
// The common base of the file-operation jobs: scan the source items into a tree of entries, then
// walk the tree and call a file, a folder and a folder-leave hook for each entry.
//
// - Sources are item addresses; each is resolved through its item factory to a local path and a
//   name ("Private.LocalName", "File.Name", asked as blocking queries that watch the cancel event).
// - Folders are expanded from the file system, hidden names included. Symbolic links are never
//   followed: a link, to a folder too, is a leaf entry of its own (so a copy copies the link and a
//   delete removes the link, never what it points at). A folder already on the way down (a bind
//   mount of an ancestor) is not entered again.
// - Nothing is skipped silently: an entry whose status cannot be read and a folder that cannot be
//   listed are recorded as failures, and every job shows its failures in one error box at the end,
//   so a job that left something undone never looks like a success.
// - Siblings, the sources too, are processed newest first (in reverse order of their addition).
// - Progress: done × 100 / total, posted to the dialog and raised as cEventJobProgress when it
//   changes.
// - Target sub-paths are relative paths below the job's target, "/" after each folder name; a
//   backslash is an ordinary name character.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "ui/job/TwkSimpleProgressJob.h"

namespace twk {

class TwkXFolder;

// The payload of cEventJobProgress.
struct TwkJobProgressArgs {
    TwkXJob* job = nullptr;
    int32_t percent = 0;
};

class TwkFileOperationJob : public TwkSimpleProgressJob {
public:
    static constexpr libqz::qzGuid kId{0xF13846E9, 0xFA24, 0x445C, {0x87, 0x1D, 0xAC, 0x55, 0xD8, 0x51, 0x55, 0x08}};

    // How many failed items the closing error box names before it only counts the rest.
    static constexpr size_t kFailuresNamed = 5;

    struct Entry {
        std::u16string localName;
        std::u16string fileName;
        uint32_t attributes = 0;
        bool unreadable = false;  // its status could not be read: never treated as a folder
        bool regular = false;     // a regular file when scanned (not a link, device or FIFO)
        uint64_t size = 0;        // bytes of a file when scanned
        uint64_t device = 0;      // with inode, which file it was when scanned
        uint64_t inode = 0;
        uint32_t links = 0;  // its names (hard links) when scanned
        Entry* parent = nullptr;
        std::vector<Entry*> children;  // in the order of addition; processed from the back
        bool IsFolder() const { return !unreadable && (attributes & 0x10) != 0; }
    };

    // One item the job could not do, with the reason (shown in the closing error box).
    struct Failure {
        std::u16string localName;
        std::u16string reason;
    };

    TwkFileOperationJob();
    ~TwkFileOperationJob() override;

    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;

    void SetSourceAddresses(const std::vector<std::u16string>& sources);
    std::vector<std::u16string> GetSourceAddresses() const;
    // The folder the items go to (copy, move, duplicate, shortcut); held with a reference.
    void SetTargetFolder(TwkXFolder* folder);
    TwkXFolder* GetTargetFolder() const { return targetFolder_.get(); }

    void Execute() override;
    std::u16string GetStatusText() override;
    int32_t GetProgress() override { return percent_.load(); }

    std::vector<std::u16string> GetMessages() const;
    std::vector<Failure> GetFailures() const;
    bool WasCancelled() const { return cancelled_; }
    bool HasFailed() const { return failed_; }
    uint32_t GetTotal() const { return total_; }
    uint32_t GetDone() const { return done_; }
    void SetRecurse(bool recurse) { recurse_ = recurse; }

protected:
    virtual void Scan();
    virtual void AddEntry(const std::u16string& localName, const std::u16string& fileName);
    virtual void ScanFolder(const std::u16string& localName);
    virtual void Process(Entry* parent, const std::u16string& subPath);
    virtual void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                                   const std::u16string& subPath);
    // True: descend into the folder. The hook may change subPath (then it is the children's sub-path,
    // "/" appended by the walk).
    virtual bool OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                                     std::u16string& subPath);
    virtual void OnLeaveFolderItem(const std::u16string& localName, const std::u16string& fileName,
                                   const std::u16string& subPath);

    // Empties the tree and the counts; the folder stack holds only the root.
    void ResetTree();
    // The entry whose hook runs now (null outside the walk).
    const Entry* CurrentEntry() const { return current_; }
    // The progress in percent as it stands: entries done of all entries.
    virtual int32_t CurrentPercent() const;
    // Posts the progress to the dialog and raises cEventJobProgress when the percent changed.
    void ReportProgress();
    // Counts entries as processed that the walk does not visit (the content of a folder moved whole).
    void AddDone(uint32_t entries) { done_ += entries; }
    Entry& Root() { return root_; }
    void SetStatusText(const std::u16string& text);
    void AddMessage(const std::u16string& text);
    // Records a message and a failure that the closing error box will name.
    void AddFailure(const std::u16string& message, const std::u16string& localName, const std::u16string& reason);
    // Shows the closing error box when anything failed (once per job).
    void ReportFailures();
    void SetCancelEventForError();

private:
    // (device, inode) of the folders on the current way down.
    using FolderKey = std::pair<uint64_t, uint64_t>;

    mutable std::mutex lock_;  // messages, failures, status text, sources
    std::vector<std::u16string> sources_;
    std::vector<std::u16string> messages_;
    std::vector<Failure> failures_;
    std::u16string statusText_;
    bool failuresReported_ = false;

    Entry root_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<Entry*> folderStack_;
    std::set<FolderKey> ancestors_;
    uint32_t total_ = 0;
    uint32_t done_ = 0;
    const Entry* current_ = nullptr;
    std::atomic<int32_t> percent_{0};
    bool recurse_ = true;
    bool cancelled_ = false;
    bool failed_ = false;
    libqz::qzRefPtr<TwkXFolder> targetFolder_;
};

}  // namespace twk
