#include "ui/job/TwkCopyFilesJob.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>

#include "folder/fs/TwkFsFolder.h"
#include "platform/fs/change_notify.h"
#include "platform/fs/copy_move.h"
#include "platform/fs/file.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/path_parts.h"
#include "platform/fs/temp_folder.h"
#include "platform/text/size_text.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXFolder.h"
#include "core/sys/TwkUtil_File.h"

namespace twk {

namespace {

constexpr char16_t kCancelledText[] = u"キャンセルされました。";
std::atomic<void (*)(const std::string&)> g_readAheadHook{nullptr};
constexpr char16_t kSameItemText[] = u"コピー元とコピー先が同じです";

// The conflict mode an answer chooses for a file: 23 overwrite, 24 skip, 25 rename; 0 for others.
uint32_t ModeOfAnswer(int answer)
{
    switch (answer & 0xFF) {
    case kBoxOverwrite:
        return TWK_CONFLICT_OVERWRITE;
    case kBoxSkip:
        return TWK_CONFLICT_SKIP;
    case kBoxRename:
        return TWK_CONFLICT_RENAME;
    default:
        return 0;
    }
}

bool IsCancelAnswer(int answer) { return answer == kBoxJobCancelled || (answer != kBoxNoDialog && (answer & 0xFF) == kBoxCancel); }

bool IsSameOrInside(const std::string& inner, const std::string& outer)
{
    if (inner.empty() || outer.empty()) return false;
    if (inner == outer) return true;
    const std::string prefix = outer.back() == '/' ? outer : outer + '/';
    return inner.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

TwkTransferFilesJob::TwkTransferFilesJob(bool move) : move_(move) {}

void TwkTransferFilesJob::SetReadAheadHook(void (*hook)(const std::string&)) { g_readAheadHook.store(hook); }

const char16_t* TwkTransferFilesJob::Verb() const { return move_ && !copyFirst_ ? u"moved" : u"copied"; }

const char16_t* TwkTransferFilesJob::FailedVerb() const { return move_ && !copyFirst_ ? u"move failed" : u"copy failed"; }

void TwkTransferFilesJob::Execute()
{
    ResetTree();
    Scan();
    if (IsCancelled()) {
        AddMessage(kCancelledText);
        LogText(u"debug:TwkFileOperationJob canceled.");
    } else {
        PrepareTarget();
        PrepareReadAhead();
        PrepareBytes();
        if (copyFirst_) CopyThenRemoveSources();
        else Process(&Root(), std::u16string());
    }
    ReportFailures();
}

void TwkTransferFilesJob::PrepareTarget()
{
    targetRoot_.clear();
    copyFirst_ = false;
    TwkXFolder* target = GetTargetFolder();
    libqz::qzValue value;
    if (!target || !target->GetInfo(u"NameForParse", value) || value.GetKind() != libqz::qzValue::kWideString) return;
    const std::u16string path(value.WideStringView());
    if (path.empty() || path[0] != u'/') return;
    targetRoot_ = path;
    if (!move_) return;
    platform::PathStatus ts;
    if (!platform::StatusOf(platform::Utf16ToUtf8(targetRoot_), ts)) return;
    for (const Entry* source : Root().children) {
        platform::PathStatus ss;
        if (platform::EntryStatusOf(platform::Utf16ToUtf8(source->localName), ss) && ss.device != ts.device) {
            copyFirst_ = true;
            break;
        }
    }
}

void TwkTransferFilesJob::PrepareReadAhead()
{
    upcoming_.clear();
    upcomingAt_ = 0;
    readAheadTo_ = 0;
    // A move on one file system renames: no data is read.
    if (!move_ || copyFirst_) ListUpcoming(&Root());
}

void TwkTransferFilesJob::PrepareBytes()
{
    bytesTotal_ = bytesDone_ = bytesInFile_ = 0;
    linesShown_.reset();
    if (move_ && !copyFirst_) return;  // renamed: no data flows
    std::vector<const Entry*> folders{&Root()};
    while (!folders.empty()) {
        const Entry* folder = folders.back();
        folders.pop_back();
        for (const Entry* child : folder->children) {
            if (child->IsFolder()) folders.push_back(child);
            else if (child->regular) bytesTotal_ += child->size;
        }
    }
}

int32_t TwkTransferFilesJob::CurrentPercent() const
{
    if (bytesTotal_ == 0) return TwkFileOperationJob::CurrentPercent();
    // Files that grew while copied go past the planned total.
    const uint64_t done = std::min(bytesTotal_, bytesDone_ + bytesInFile_);
    return static_cast<int32_t>(done * 100u / bytesTotal_);
}

void TwkTransferFilesJob::ShowLines()
{
    const auto now = std::chrono::steady_clock::now();
    if (linesShown_ && now - *linesShown_ < kLinesEvery) return;
    linesShown_ = now;
    std::u16string first = GetTitle();
    if (bytesTotal_ != 0)
        first += u"  " + platform::StrFormatByteSize(std::min(bytesTotal_, bytesDone_ + bytesInFile_)) + u" / " +
                 platform::StrFormatByteSize(bytesTotal_);
    PostLines(first, lineName_);
}

void TwkTransferFilesJob::ListUpcoming(const Entry* parent)
{
    for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
        if ((*it)->IsFolder()) ListUpcoming(*it);
        else upcoming_.push_back(*it);
    }
}

void TwkTransferFilesJob::ReadAhead(const std::u16string& localName)
{
    // The walk meets the files in the listed order; those of a folder it left out are passed over.
    size_t at = upcomingAt_;
    while (at < upcoming_.size() && upcoming_[at]->localName != localName) ++at;
    if (at == upcoming_.size()) return;
    upcomingAt_ = at + 1;
    // Small files are read one after another, each waiting for the disk; asked for a few files
    // ahead, their reads overlap. Only the start of a file: a big one is read ahead as it is copied.
    const size_t end = std::min(upcoming_.size(), upcomingAt_ + kReadAheadFiles);
    const auto hook = g_readAheadHook.load();
    uint64_t between = upcoming_[at]->size;  // data to copy before the next file's turn
    for (size_t i = upcomingAt_; i < end && between <= kReadAheadSpan; ++i) {
        const Entry* next = upcoming_[i];
        if (i >= readAheadTo_) {
            readAheadTo_ = i + 1;
            if (next->regular) {
                const std::string path = platform::Utf16ToUtf8(next->localName);
                if (hook) hook(path);
                else platform::ReadSoon(path, kReadAheadBytes);
            }
        }
        between += next->size;
    }
}

std::string TwkTransferFilesJob::TargetPath(const std::u16string& destination) const
{
    if (targetRoot_.empty()) return {};
    std::string path = platform::Utf16ToUtf8(targetRoot_);
    if (path.back() != '/') path += '/';
    path += platform::Utf16ToUtf8(destination);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool TwkTransferFilesJob::IsFolderAt(const std::u16string& destination) const
{
    const std::string target = TargetPath(destination);
    platform::PathStatus st;
    return !target.empty() && platform::EntryStatusOf(target, st) && st.IsDirectory();
}

bool TwkTransferFilesJob::IsSameItem(const std::u16string& localName, const std::u16string& destination) const
{
    const std::string target = TargetPath(destination);
    if (target.empty()) return false;
    platform::PathStatus ss, ts;
    return platform::EntryStatusOf(platform::Utf16ToUtf8(localName), ss) && platform::EntryStatusOf(target, ts) &&
           ss.device == ts.device && ss.inode == ts.inode;
}

HRESULT TwkTransferFilesJob::Transfer(const std::u16string& localName, const std::u16string& destination, uint32_t mode,
                                      bool& cancelled)
{
    cancelled = false;
    TwkXFolder* target = GetTargetFolder();
    if (!target) return E_FAIL;
    const bool move = move_ && !copyFirst_;
    const auto deadline = std::chrono::steady_clock::now() + kPendingLimit;
    for (;;) {
        HRESULT result = S_OK;
        {
            const file_util::ScopedCopyProgress progress([this](const platform::CopyProgress& p) {
                if (IsCancelled()) return false;
                bytesInFile_ = p.bytesDone;
                ReportProgress();
                ShowLines();
                return true;
            });
            if (move) target->MoveTo(result, localName, destination, mode);
            else target->CopyTo(result, localName, destination, mode);
        }
        bytesInFile_ = 0;
        // Cancelled within the file: its partial data is gone, and a cancel is no failure.
        if (FAILED(result) && IsCancelled()) {
            cancelled = true;
            return result;
        }
        // A move's pending answer is a failure as any other; a copy waits for the target.
        if (result != E_PENDING || move) return result;
        LogText(u"debug:TwkCopyFilesJob.OnProcessFileItem:state[PENDING]");
        if (GetCancelEvent()->Wait(100) == WAIT_OBJECT_0) {
            cancelled = true;
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            LogMsg(u"error:TwkCopyFilesJob.OnProcessFileItem: still pending after %u ms. [%s]",
                   static_cast<uint32_t>(kPendingLimit.count()), localName);
            return E_FAIL;
        }
    }
}

void TwkTransferFilesJob::RecordDone(const std::u16string& localName, const std::u16string& destination, bool renamed)
{
    AddMessage(libqz::qzFormat(u"[%s] %s.", localName, std::u16string(Verb())));
    const Entry* entry = CurrentEntry();
    if (!renamed && entry && entry->regular && entry->links > 1 && (!move_ || copyFirst_)) {
        const std::string target = TargetPath(destination);
        platform::PathStatus made;
        if (!target.empty() && platform::EntryStatusOf(target, made))
            linked_.try_emplace({entry->device, entry->inode}, EarlierCopy{target, made.device, made.inode});
    }
    // Without a look at the source before its copy, nothing tells whether it changed since: it stays.
    if (copyFirst_ && sourceBeforeCopy_) copied_[localName] = {destination, renamed, *sourceBeforeCopy_};
}

bool TwkTransferFilesJob::LinkToEarlierCopy(const Entry& entry, const std::u16string& destination)
{
    if (!entry.regular || entry.links < 2 || (move_ && !copyFirst_)) return false;
    const auto earlier = linked_.find({entry.device, entry.inode});
    const std::string target = TargetPath(destination);
    if (earlier == linked_.end() || target.empty()) return false;
    // Only while the earlier copy is still the file this job made, and the source still that file.
    platform::PathStatus copy, source;
    if (!platform::EntryStatusOf(earlier->second.path, copy) || copy.device != earlier->second.device ||
        copy.inode != earlier->second.inode)
        return false;
    if (!platform::EntryStatusOf(platform::Utf16ToUtf8(entry.localName), source) || source.device != entry.device ||
        source.inode != entry.inode)
        return false;
    // A name in the way is left to the copy, which asks about it.
    if (!platform::AddHardLink(earlier->second.path, target)) return false;
    platform::AnnounceChange(platform::SHCNE_CREATE, target);
    return true;
}

void TwkTransferFilesJob::OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                                            const std::u16string& subPath)
{
    lineName_ = fileName;
    bytesInFile_ = 0;
    ShowLines();
    TransferFile(localName, fileName, subPath);
    bytesInFile_ = 0;
    // A file cancelled within its data counts as not copied.
    const Entry* entry = CurrentEntry();
    if (bytesTotal_ != 0 && entry && entry->regular && !IsCancelled()) bytesDone_ += entry->size;
}

void TwkTransferFilesJob::TransferFile(const std::u16string& localName, const std::u16string& fileName,
                                       const std::u16string& subPath)
{
    ReadAhead(localName);
    const std::u16string destination = subPath + fileName;
    sourceBeforeCopy_.reset();
    if (copyFirst_) {
        // Looked at before any of its data is read: whatever changes it from here on shows.
        platform::PathStatus before;
        if (platform::EntryStatusOf(platform::Utf16ToUtf8(localName), before)) sourceBeforeCopy_ = before;
    }
    if (move_ && IsSameItem(localName, destination)) {
        AddFailure(libqz::qzFormat(u"[%s] refused: moved onto itself.", localName), localName, kSameItemText);
        return;
    }
    const bool moving = move_ && !copyFirst_;
    const auto failed = [&](const std::u16string& reason) {
        AddFailure(libqz::qzFormat(u"[%s] %s.", localName, std::u16string(FailedVerb())), localName, reason);
    };
    const std::u16string failedReason = moving ? u"移動できませんでした" : u"コピーできませんでした";
    if (const Entry* entry = CurrentEntry(); entry && LinkToEarlierCopy(*entry, destination)) {
        RecordDone(localName, destination, false);
        return;
    }
    // A conflict is met with the plain asking mode first, so that a choice made for the rest of the
    // job is checked and recorded like a fresh answer (a skip is not a copy, a replacement never
    // hits the source or a folder). Renaming never replaces anything and goes at once.
    uint32_t mode = ResolveConflictFlags(mode_);
    bool cancelled = false;
    HRESULT result = Transfer(localName, destination, mode == TWK_CONFLICT_RENAME ? mode : TWK_CONFLICT_ASK, cancelled);
    if (cancelled) return;
    if (SUCCEEDED(result)) {
        RecordDone(localName, destination, mode == TWK_CONFLICT_RENAME);
        return;
    }
    if (result != TWK_E_EXISTS) {
        failed(IsSameItem(localName, destination) ? std::u16string(kSameItemText) : failedReason);
        return;
    }
    if (mode == TWK_CONFLICT_ASK) {
        const int answer = ShowQuestionMsgBox(libqz::qzFormat(u"同名のファイルが存在します。\n%s", destination));
        if (IsCancelAnswer(answer)) {
            SetCancelEventForError();
            return;
        }
        if (answer == kBoxNoDialog) {
            // Nobody can be asked: the existing item stays, and the item counts as not done.
            failed(u"同名の項目が存在します");
            return;
        }
        mode = ModeOfAnswer(answer);
        if (mode == 0) return;
        if (answer & kBoxChecked) mode_ = mode;
    }
    if (mode == TWK_CONFLICT_SKIP) {
        AddMessage(libqz::qzFormat(u"[%s] skipped.", localName));
        return;
    }
    if (mode == TWK_CONFLICT_OVERWRITE && IsSameItem(localName, destination)) {
        failed(kSameItemText);
        return;
    }
    if (mode == TWK_CONFLICT_OVERWRITE && IsFolderAt(destination)) {
        // Replacing would put the file inside that folder instead.
        failed(u"同名のフォルダをファイルで置き換えることはできません");
        return;
    }
    result = Transfer(localName, destination, mode, cancelled);
    if (cancelled) return;
    if (SUCCEEDED(result)) {
        RecordDone(localName, destination, mode == TWK_CONFLICT_RENAME);
        return;
    }
    failed(failedReason);
    if (moving) {
        ShowErrorMsgBox(libqz::qzFormat(u"ファイルの移動に失敗しました。\nファイル：%s\nオリジナル：%s", destination, localName));
        SetCancelEventForError();
    }
}

bool TwkTransferFilesJob::OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                                              std::u16string& subPath)
{
    TwkXFolder* target = GetTargetFolder();
    if (!target) {
        AddFailure(libqz::qzFormat(u"[%s] no target.", localName), localName, u"コピー先がありません");
        return false;
    }
    if (subPath.empty() && !targetRoot_.empty()) {
        // Into itself or below itself: the walk would copy what it is creating.
        const std::string source = platform::ResolvedPath(platform::Utf16ToUtf8(localName));
        const std::string into = platform::ResolvedPath(platform::Utf16ToUtf8(targetRoot_));
        if (IsSameOrInside(into, source)) {
            AddFailure(libqz::qzFormat(u"[%s] refused: the target is inside the source.", localName), localName,
                       u"コピー先がコピー元のフォルダの中にあります");
            return false;
        }
        if (move_ && IsSameItem(localName, fileName)) {
            AddFailure(libqz::qzFormat(u"[%s] refused: moved onto itself.", localName), localName, kSameItemText);
            return false;
        }
    }
    std::u16string folderName = fileName;
    lineName_ = fileName;
    // What the source folder is before anything of it moves out (which changes its times).
    Folder look;
    look.known = platform::ReadModeAndTimes(platform::Utf16ToUtf8(localName), look.before);
    TwkCreateItemArgs args;
    // The folder's own permissions and times follow when the walk leaves it.
    args.flags = TwkCreateItemArgs::kDirectory;
    const auto deadline = std::chrono::steady_clock::now() + kPendingLimit;
    for (;;) {
        const std::u16string destination = subPath + folderName;
        if (move_ && !copyFirst_) {
            // Renamed whole, the folder keeps its times, attributes and default rights; rebuilt
            // only when its name is taken.
            bool done = false;
            MoveWholeFolder(localName, destination, done);
            if (done) return false;
        }
        if (!move_) LogMsg(u"debug:TwkCopyFilesJob.OnProcessFolderItem: dirname[%s]", destination);
        HRESULT result = S_OK;
        target->CreateItem(result, destination, args);
        if (SUCCEEDED(result)) {
            AddMessage(libqz::qzFormat(u"[%s] directory created.", localName));
            subPath = destination;
            look.destination = destination;
            look.created = true;
            folders_[localName] = look;
            return true;
        }
        if (result == E_PENDING) {
            if (!move_) LogText(u"debug:TwkCopyFilesJob.OnProcessFileItem:state[PENDING]");
            if (GetCancelEvent()->Wait(100) == WAIT_OBJECT_0) return false;
            if (std::chrono::steady_clock::now() < deadline) continue;
        } else if (result == TWK_E_EXISTS) {
            look.destination = destination;
            if (mode_ & TWK_CONFLICT_OVERWRITE) return MergeInto(localName, look, subPath);
            if (mode_ & TWK_CONFLICT_SKIP) {
                AddMessage(libqz::qzFormat(u"[%s] skipped.", localName));
                return false;
            }
            const int answer = ShowQuestionMsgBox(libqz::qzFormat(u"同名のフォルダが存在します。\n%s", destination));
            if (IsCancelAnswer(answer)) {
                SetCancelEventForError();
                return false;
            }
            if (answer == kBoxNoDialog) {
                AddFailure(libqz::qzFormat(u"[%s] skipped.", localName), localName, u"同名のフォルダが存在します");
                return false;
            }
            const uint32_t mode = ModeOfAnswer(answer);
            if (answer & kBoxChecked) mode_ |= mode & (TWK_CONFLICT_OVERWRITE | TWK_CONFLICT_SKIP);
            if (mode == TWK_CONFLICT_OVERWRITE) return MergeInto(localName, look, subPath);
            if (mode == TWK_CONFLICT_SKIP) {
                AddMessage(libqz::qzFormat(u"[%s] skipped.", localName));
                return false;
            }
            if (mode == TWK_CONFLICT_RENAME) {
                // Only one plain name: typed text never becomes a path of its own, so anything
                // else is asked for again.
                std::optional<std::u16string> name;
                do {
                    name = AskName(u"リネーム", folderName);
                } while (name && !TwkFsFolder::IsValidEntryName(*name));
                if (!name) {
                    SetCancelEventForError();
                    return false;
                }
                folderName = *name;
                continue;
            }
            return false;
        }
        ShowErrorMsgBox(u"フォルダの作成に失敗しました。\n" + destination);
        AddFailure(libqz::qzFormat(u"[%s] cannot create the folder.", localName), localName, u"フォルダを作成できませんでした");
        SetCancelEventForError();
        return false;
    }
}

bool TwkTransferFilesJob::MergeInto(const std::u16string& localName, const Folder& look, std::u16string& subPath)
{
    // A folder merged into itself would meet every one of its files as its own target.
    if (IsSameItem(localName, look.destination)) {
        AddFailure(libqz::qzFormat(u"[%s] refused: merged into itself.", localName), localName, kSameItemText);
        return false;
    }
    subPath = look.destination;
    folders_[localName] = look;
    return true;
}

bool TwkTransferFilesJob::MoveWholeFolder(const std::u16string& localName, const std::u16string& destination, bool& done)
{
    done = true;
    bool cancelled = false;
    const HRESULT result = Transfer(localName, destination, TWK_CONFLICT_ASK, cancelled);
    if (cancelled) return false;
    if (SUCCEEDED(result)) {
        AddMessage(libqz::qzFormat(u"[%s] moved.", localName));
        // Everything in it went along: the walk counts its direct children, this the rest.
        if (const Entry* folder = CurrentEntry()) {
            uint32_t below = 0;
            std::vector<const Entry*> open{folder};
            while (!open.empty()) {
                const Entry* e = open.back();
                open.pop_back();
                below += static_cast<uint32_t>(e->children.size());
                for (const Entry* child : e->children) open.push_back(child);
            }
            AddDone(below - static_cast<uint32_t>(folder->children.size()));
        }
        return true;
    }
    if (result == TWK_E_EXISTS) {
        done = false;  // the name is taken: merged or asked as before
        return false;
    }
    AddFailure(libqz::qzFormat(u"[%s] move failed.", localName), localName, u"移動できませんでした");
    return false;
}

void TwkTransferFilesJob::OnLeaveFolderItem(const std::u16string& localName, const std::u16string&,
                                            const std::u16string&)
{
    const std::string source = platform::Utf16ToUtf8(localName);
    const auto found = folders_.find(localName);
    const Folder* folder = found != folders_.end() && found->second.known ? &found->second : nullptr;
    const std::string target = folder ? TargetPath(folder->destination) : std::string();
    // Owner, permissions and times after the content, as a careful copy does: a read-only folder
    // made first would refuse its own children. They are the source's as it was before its
    // content went (moving it out changed its times).
    if (folder && folder->created && !target.empty()) platform::ApplyModeAndTimes(folder->before, target);
    // A moved folder goes only when it is empty: what was skipped or failed stays with it. Emptied
    // into a folder of its name, that folder takes its times as its place.
    if (move_ && !copyFirst_ && platform::RemoveEmptyFolder(source) && folder && !folder->created && !target.empty())
        platform::ApplyTimes(folder->before, target);
}

void TwkTransferFilesJob::CopyThenRemoveSources()
{
    Process(&Root(), std::u16string());
    if (IsCancelled() || !GetFailures().empty()) {
        AddFailure(u"The sources were kept.", targetRoot_,
                   u"移動は完了していません。元の項目はすべて残されています");
        return;
    }
    // Everything copied: flush the target's file system before a single source goes.
    if (!platform::SyncFileSystemOf(platform::Utf16ToUtf8(targetRoot_))) {
        AddFailure(u"The target could not be flushed; the sources were kept.", targetRoot_,
                   u"移動先を書き込めませんでした。元の項目はすべて残されています");
        return;
    }
    RemoveCopiedSources(&Root());
}

void TwkTransferFilesJob::RemoveCopiedSources(Entry* parent)
{
    for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
        Entry* entry = *it;
        const std::string source = platform::Utf16ToUtf8(entry->localName);
        if (entry->IsFolder()) {
            RemoveCopiedSources(entry);
            platform::RemoveEmptyFolder(source);  // only when emptied
            continue;
        }
        const auto copied = copied_.find(entry->localName);
        if (copied == copied_.end()) continue;  // skipped: it stays where it is
        platform::PathStatus ss;
        if (!platform::EntryStatusOf(source, ss)) continue;
        const platform::PathStatus& was = copied->second.source;
        if (ss.device != was.device || ss.inode != was.inode || ss.size != was.size || ss.mtimeSec != was.mtimeSec ||
            ss.mtimeNsec != was.mtimeNsec) {
            // Rewritten or replaced since it was copied: the copy is not what is there now.
            AddFailure(libqz::qzFormat(u"[%s] changed after it was copied; the source was kept.", entry->localName),
                       entry->localName, u"コピーの後に変更されたため元の項目を残しました");
            continue;
        }
        if (!copied->second.renamed) {
            // The copy must be there whole before the source goes.
            platform::PathStatus ts;
            const std::string target = TargetPath(copied->second.destination);
            if (!platform::EntryStatusOf(target, ts) || (ss.IsRegular() && ts.size != ss.size)) {
                AddFailure(libqz::qzFormat(u"[%s] copy does not match; the source was kept.", entry->localName),
                           entry->localName, u"コピーが一致しないため元の項目を残しました");
                continue;
            }
        }
        if (!platform::RemoveFile(source))
            AddFailure(libqz::qzFormat(u"[%s] move failed.", entry->localName), entry->localName,
                       u"元の項目を削除できませんでした");
        else
            AddMessage(libqz::qzFormat(u"[%s] moved.", entry->localName));
    }
}

TwkDuplicateFileJob* TwkDuplicateFileJob::Create(const std::u16string& sourceAddress, const std::u16string& newName)
{
    TwkDuplicateFileJob* job = QZ_NEW(TwkDuplicateFileJob);
    if (job) {
        job->SetSourceAddress(sourceAddress);
        job->SetNewName(newName);
    }
    return job;
}

void TwkDuplicateFileJob::Execute()
{
    ResetTree();
    SetSourceAddresses({sourceAddress_});
    if (!TwkFsFolder::IsValidEntryName(newName_)) {
        AddFailure(libqz::qzFormat(u"[%s] refused name.", newName_), newName_, u"名前にはフォルダの区切りを含められません");
        SetCancelEventForError();
    } else {
        Scan();
    }
    if (!IsCancelled() && !Root().children.empty()) {
        Root().children.front()->fileName = newName_;
        PrepareTarget();
        PrepareReadAhead();
        PrepareBytes();
        Process(&Root(), std::u16string());
    } else {
        AddMessage(kCancelledText);
        LogText(u"debug:TwkFileOperationJob Finished.");
    }
    ReportFailures();
}

}  // namespace twk
