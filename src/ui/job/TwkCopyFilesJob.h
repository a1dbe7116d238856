#pragma once
// The jobs that put items into a target folder through the folder's own operations: copy, move,
// and duplicate (one item copied into its own folder under a new name).
//
// Conflicts: nothing is replaced without an answer. An existing name asks the progress dialog's
// question ("上書きする", "上書きしない", "リネーム", "キャンセル"); with the check box ticked the
// answer holds for the rest of the job (a file answer replaces the mode, a folder answer adds its
// bit: overwrite merges later folders and replaces later files, skip skips later folders whole).
//
// What the walk leaves undone is never reported as done:
// - a skipped item is recorded as skipped, not as copied or moved;
// - a failed item is recorded as a failure, and the job shows all of them in one box at the end;
// - copying a folder into itself or below itself, and copying or moving an item onto itself, is
//   refused before anything is written, with the reason;
// - a folder's own owner, permissions and times are set after its content (a read-only folder
//   would otherwise refuse its own children), as the source folder was before its content went;
// - a move on one file system renames a folder whole when its name is free (it keeps its times,
//   extended attributes and default rights); only a folder whose name is taken is merged, and when
//   the source folder was emptied into it, the folder takes its times;
// - names of one file (hard links) among the copied items stay names of one file;
// - the progress counts bytes while data is copied, within each file; the dialog's lines show the
//   bytes and the file under way; Cancel stops the file under way (its partial data is removed);
// - a pending target (a listing still being read) is retried every 100 ms for at most 30 s;
// - across file systems a move copies everything first and removes the sources only when the whole
//   copy succeeded and was flushed; a failure or a cancel keeps every source, so there are two
//   copies, never none. A source that is not what was copied any more (another file, or other data:
//   inode, size and modification time to the nanosecond) stays too, and is named as kept.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/job/TwkFileOperationJob.h"
#include "libqz/qzObject.h"
#include "platform/fs/copy_move.h"
#include "platform/fs/path_kind.h"

namespace twk {

// The hooks copy and move share; the concrete jobs below choose which.
class TwkTransferFilesJob : public TwkFileOperationJob {
public:
    // How long a pending target is asked again before the item counts as failed.
    static constexpr std::chrono::milliseconds kPendingLimit{30000};
    // How many files ahead of the one being copied have their data asked for, how much of each, and
    // how much data at most may lie between the file under way and one asked for (big files in
    // between are read as they are copied; asking past them would only have the disk seek).
    static constexpr size_t kReadAheadFiles = 64;
    static constexpr uint64_t kReadAheadBytes = 256 * 1024;
    static constexpr uint64_t kReadAheadSpan = 16 * 1024 * 1024;
    // The dialog's lines (bytes so far, the file under way) change at most this often.
    static constexpr std::chrono::milliseconds kLinesEvery{100};

    explicit TwkTransferFilesJob(bool move);

    // Test seam: called with each file whose data is asked for ahead, instead of asking (nullptr
    // asks the system again).
    static void SetReadAheadHook(void (*hook)(const std::string& path));

    uint32_t GetMode() const { return mode_; }
    void SetMode(uint32_t mode) { mode_ = mode; }

    void Execute() override;

protected:
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;
    bool OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                             std::u16string& subPath) override;
    void OnLeaveFolderItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;

    // Reads the target folder's local path (empty for folders that have none) and decides whether
    // this move crosses file systems. Called after the scan.
    void PrepareTarget();
    // The walk of a move across file systems: copy everything, then remove the sources.
    void CopyThenRemoveSources();
    // Lists the files to read ahead (none for a move that renames). Called after PrepareTarget.
    void PrepareReadAhead();
    // Adds up the data to copy (nothing for a move that renames). Called after PrepareTarget.
    void PrepareBytes();

    bool IsMove() const { return move_; }

    // By bytes while data is copied (the engine reports within each file), else by entries.
    int32_t CurrentPercent() const override;

private:
    // What to call an item in messages: "copied", "moved", ...
    const char16_t* Verb() const;
    const char16_t* FailedVerb() const;
    // The file hook proper; OnProcessFileItem adds the progress around it.
    void TransferFile(const std::u16string& localName, const std::u16string& fileName, const std::u16string& subPath);
    // Shows the bytes so far and the file under way in the dialog's lines (at most every
    // kLinesEvery, the first time at once).
    void ShowLines();
    // CopyTo or MoveTo through the target folder; a pending answer is asked again as above. The
    // copy reports its bytes as it goes, and the job's cancel stops it within the file.
    HRESULT Transfer(const std::u16string& localName, const std::u16string& destination, uint32_t mode,
                     bool& cancelled);
    // The local path of a destination below the target, empty when the target has none.
    std::string TargetPath(const std::u16string& destination) const;
    // True when the destination below the target is an existing folder (not a link to one).
    bool IsFolderAt(const std::u16string& destination) const;
    // True when the destination names the source itself (same device and inode).
    bool IsSameItem(const std::u16string& localName, const std::u16string& destination) const;
    // Descends into an existing folder of the same name, unless that folder is the source itself.
    struct Folder;
    bool MergeInto(const std::u16string& localName, const Folder& look, std::u16string& subPath);
    void RecordDone(const std::u16string& localName, const std::u16string& destination, bool renamed);
    // A file with several names whose other name was copied already gets the copy's name as one
    // more name (as the source has); false when that cannot be (then its data is copied).
    bool LinkToEarlierCopy(const Entry& entry, const std::u16string& destination);
    // A move on one file system: the folder goes whole under a free name. Sets done when it went
    // (or failed for another reason than a taken name).
    bool MoveWholeFolder(const std::u16string& localName, const std::u16string& destination, bool& done);
    void RemoveCopiedSources(Entry* parent);
    // The files the walk will copy, in its order, so that their data can be asked for ahead.
    void ListUpcoming(const Entry* parent);
    // Starts reading the data of the next few files while this one (localName) is copied.
    void ReadAhead(const std::u16string& localName);

    const bool move_;
    uint32_t mode_ = 0;
    std::u16string targetRoot_;  // the target folder's local path, or empty
    bool copyFirst_ = false;     // a move across file systems: copy now, remove the sources after
    // Folders this job created or merged into, with what the source folder was before its content
    // went: the created ones get its owner, permissions and times when the walk leaves them, and a
    // moved folder's times go to the folder it was merged into.
    struct Folder {
        std::u16string destination;
        bool created = false;
        platform::ModeAndTimes before;
        bool known = false;  // before could be read
    };
    std::map<std::u16string, Folder> folders_;
    // Files with several names copied so far: source (device, inode) -> the copy and its identity.
    struct EarlierCopy {
        std::string path;
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    std::map<std::pair<uint64_t, uint64_t>, EarlierCopy> linked_;
    // Files and links copied by a move across file systems, with what the source was before its
    // copy: a source that differs from that afterwards (another file, other data) is kept.
    struct Copied {
        std::u16string destination;
        bool renamed = false;
        platform::PathStatus source;
    };
    std::map<std::u16string, Copied> copied_;
    // A move across file systems: the status of the source before its copy began.
    std::optional<platform::PathStatus> sourceBeforeCopy_;
    uint64_t bytesTotal_ = 0;   // the data of every file to copy
    uint64_t bytesDone_ = 0;    // of the files done
    uint64_t bytesInFile_ = 0;  // of the file under way
    std::u16string lineName_;   // the name of the file under way
    std::optional<std::chrono::steady_clock::time_point> linesShown_;
    std::vector<const Entry*> upcoming_;  // non-folders in the walk's order
    size_t upcomingAt_ = 0;               // the next one the walk reaches
    size_t readAheadTo_ = 0;              // upcoming_ below this index were asked for already
};

class TwkCopyFilesJob : public libqz::qzObjectRoot<TwkCopyFilesJob, TwkTransferFilesJob> {
public:
    static constexpr libqz::qzGuid kId{0xE3765D66, 0x4398, 0x4A32, {0x94, 0xBA, 0xE2, 0x7C, 0xC9, 0xCD, 0x50, 0x06}};

    TwkCopyFilesJob() : qzObjectRoot(false) {}
    static TwkCopyFilesJob* Create() { return QZ_NEW(TwkCopyFilesJob); }
    std::u16string GetTitle() override { return u"ファイルのコピー"; }
};

class TwkMoveFilesJob : public libqz::qzObjectRoot<TwkMoveFilesJob, TwkTransferFilesJob> {
public:
    static constexpr libqz::qzGuid kId{0xB9275773, 0xF89B, 0x4B18, {0xAD, 0x39, 0xA3, 0xDA, 0x85, 0xAC, 0xD6, 0x61}};

    TwkMoveFilesJob() : qzObjectRoot(true) {}
    static TwkMoveFilesJob* Create() { return QZ_NEW(TwkMoveFilesJob); }
    std::u16string GetTitle() override { return u"ファイルの移動"; }
};

class TwkDuplicateFileJob : public libqz::qzObjectRoot<TwkDuplicateFileJob, TwkTransferFilesJob> {
public:
    static constexpr libqz::qzGuid kId{0x4CF65DC4, 0x3B57, 0x4F18, {0xAD, 0x6B, 0x06, 0x29, 0xCE, 0x2F, 0x0C, 0xDF}};

    TwkDuplicateFileJob() : qzObjectRoot(false) {}
    static TwkDuplicateFileJob* Create(const std::u16string& sourceAddress, const std::u16string& newName);
    std::u16string GetTitle() override { return u"ファイルの複製"; }

    void SetSourceAddress(const std::u16string& address) { sourceAddress_ = address; }
    void SetNewName(const std::u16string& name) { newName_ = name; }
    const std::u16string& GetSourceAddress() const { return sourceAddress_; }
    const std::u16string& GetNewName() const { return newName_; }

    // Scans the one source and copies it into the target under the new name. A new name that is
    // not one plain name (empty, ".", "..", or holding "/") is refused before anything is written.
    void Execute() override;

private:
    std::u16string sourceAddress_;
    std::u16string newName_;
};

}  // namespace twk
