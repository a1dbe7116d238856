/*
 * Runs a job in two phases on one tree. Execute clears the tree, Scan resolves each source address
 * and lets AddEntry and ScanFolder recurse through the file system, then Process walks the result
 * and calls the hooks, and ReportFailures closes the job. entries_ owns the nodes, while root_,
 * the children lists and folderStack_ hold plain pointers into them. The cancel event is the
 * common stop signal: errors set it too, so both phases poll a single condition. lock_ covers the
 * texts, failures and sources; the tree and its counters are used without it.
 */
#include "ui/job/TwkFileOperationJob.h"

#include <cerrno>
#include <cstring>

#include "libqz/qzRefPtr.h"
#include "platform/fs/find.h"
#include "platform/fs/path_kind.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkModuleServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXFactory.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"

namespace twk {

namespace {

constexpr char16_t kCancelledText[] = u"キャンセルされました。";

std::u16string ErrnoText(int err) { return platform::Utf8ToUtf16(std::strerror(err)); }

// None and Cancelled are kept apart because Scan shows an error box for a missing value but ends
// with just a message on a cancel.
enum class Answer { Value,
                    None,
                    Cancelled };

// A text value of the item: the one it holds, else asked through a blocking query that watches the
// cancel event.
Answer QueryText(TwkXItem* item, const char16_t* name, std::u16string& out, libqz::qzEvent* cancel)
{
    libqz::qzValue held;
    // A held value of another kind, or an empty string, counts as not held and falls through to
    // the blocking query.
    if (item->GetInfo(name, held) && held.GetKind() == libqz::qzValue::kWideString && !held.WideStringView().empty()) {
        out.assign(held.WideStringView());
        return Answer::Value;
    }
    TwkQueryInfo query;
    if (query.QueryInfoWait(item, name, cancel) && query.GetString(out) && !out.empty()) return Answer::Value;
    return query.result == TWK_QUERYINFO_CANCELLED ? Answer::Cancelled : Answer::None;
}

}  // namespace

// The root goes on the stack at once because AddEntry takes its parent from folderStack_.back(),
// which must not run on an empty stack.
TwkFileOperationJob::TwkFileOperationJob() { folderStack_.push_back(&root_); }

TwkFileOperationJob::~TwkFileOperationJob() = default;

HRESULT TwkFileOperationJob::QueryInterface(const libqz::qzGuid& id, void** out)
{
    if (out && id == kId) {
        *out = static_cast<TwkFileOperationJob*>(this);
        AddRef();
        return S_OK;
    }
    return TwkSimpleProgressJob::QueryInterface(id, out);
}

void TwkFileOperationJob::SetSourceAddresses(const std::vector<std::u16string>& sources)
{
    std::lock_guard guard(lock_);
    if (&sources != &sources_) sources_ = sources;
}

std::vector<std::u16string> TwkFileOperationJob::GetSourceAddresses() const
{
    std::lock_guard guard(lock_);
    return sources_;
}

void TwkFileOperationJob::SetTargetFolder(TwkXFolder* folder)
{
    targetFolder_ = libqz::qzShare(folder);
}

std::u16string TwkFileOperationJob::GetStatusText()
{
    std::lock_guard guard(lock_);
    return statusText_;
}

void TwkFileOperationJob::SetStatusText(const std::u16string& text)
{
    std::lock_guard guard(lock_);
    statusText_ = text;
}

std::vector<std::u16string> TwkFileOperationJob::GetMessages() const
{
    std::lock_guard guard(lock_);
    return messages_;
}

std::vector<TwkFileOperationJob::Failure> TwkFileOperationJob::GetFailures() const
{
    std::lock_guard guard(lock_);
    return failures_;
}

void TwkFileOperationJob::AddMessage(const std::u16string& text)
{
    // What the job did stays in the log file after its dialog is gone.
    LogMsg(u"step:%s %s", GetTitle(), text);
    // Taken after GetTitle and the logging: GetTitle is virtual, and lock_ is not recursive, so an
    // override calling a locking getter would otherwise deadlock.
    std::lock_guard guard(lock_);
    messages_.push_back(text);
}

void TwkFileOperationJob::AddFailure(const std::u16string& message, const std::u16string& localName,
                                     const std::u16string& reason)
{
    LogMsg(u"error:%s %s", GetTitle(), message);
    std::lock_guard guard(lock_);
    messages_.push_back(message);
    failures_.push_back({localName, reason});
}

void TwkFileOperationJob::ReportFailures()
{
    // The list is copied and the flag set under lock_, then the lock is dropped before the box is
    // shown, so readers of the status text or messages need not wait for it.
    std::vector<Failure> failures;
    {
        std::lock_guard guard(lock_);
        if (failuresReported_ || failures_.empty()) return;
        failuresReported_ = true;
        failures = failures_;
    }
    std::u16string text = libqz::qzFormat(u"[%s] %u 件の項目を処理できませんでした。", GetTitle(),
                                          static_cast<uint32_t>(failures.size()));
    for (size_t i = 0; i < failures.size() && i < kFailuresNamed; ++i)
        text += libqz::qzFormat(u"\n%s\n    %s", failures[i].localName, failures[i].reason);
    // With 7 failures the loop names items 0 to 4 and this line adds the remaining 2 as a count;
    // with exactly 5 it adds nothing.
    if (failures.size() > kFailuresNamed)
        text += libqz::qzFormat(u"\nほか %u 件", static_cast<uint32_t>(failures.size() - kFailuresNamed));
    ShowErrorMsgBox(text);
}

// Separate from AddFailure on purpose: recording a failure alone lets the job go on, as for a
// folder that cannot be listed, while a hook that wants the walk to stop calls this as well.
void TwkFileOperationJob::SetCancelEventForError()
{
    if (libqz::qzEvent* cancel = GetCancelEvent()) cancel->Set();
}

void TwkFileOperationJob::ResetTree()
{
    // Destroys the nodes, so each plain pointer to them (the root's children, the stack, current_)
    // has to be reset in the same call.
    entries_.clear();
    root_.children.clear();
    root_.parent = nullptr;
    folderStack_.assign(1, &root_);
    ancestors_.clear();
    total_ = 0;
    done_ = 0;
    current_ = nullptr;
}

void TwkFileOperationJob::Execute()
{
    ResetTree();
    Scan();
    // One source that cannot be resolved sets the cancel event in Scan, so nothing is processed,
    // not even the sources already added to the tree.
    if (!IsCancelled()) {
        Process(&root_, std::u16string());
    } else {
        AddMessage(kCancelledText);
        LogText(u"debug:TwkFileOperationJob canceled.");
    }
    // Runs after a cancel too, since the scan may have recorded failures before it was stopped.
    ReportFailures();
}

void TwkFileOperationJob::Scan()
{
    SetStatusText(u"ファイルを調査しています...");
    cancelled_ = false;
    failed_ = false;
    TwkSys* sys = CoreSys();
    const std::u16string title = GetTitle();
    // Goes to messages_ and its own box but not to failures_, so ReportFailures does not show the
    // same error a second time.
    const auto fail = [&](const char16_t* format, const std::u16string& address) {
        const std::u16string text = libqz::qzFormat(format, title, address);
        LogMsg(u"error:%s", text);
        {
            std::lock_guard guard(lock_);
            messages_.push_back(text);
        }
        ShowErrorMsgBox(text);
        failed_ = true;
    };
    for (const std::u16string& address : GetSourceAddresses()) {
        if (IsCancelled()) {
            AddMessage(kCancelledText);
            cancelled_ = true;
            break;
        }
        auto factory = libqz::qzAdopt(sys ? sys->itemFactories.FindFactory(address) : nullptr);
        if (!factory) {
            fail(u"[%s] 失敗。\n対応するファクトリが見つかりません。\naddress[%s]", address);
            break;
        }
        auto item = libqz::qzAdopt(factory->Create(address));
        factory.Reset();
        if (!item) {
            fail(u"[%s] 失敗。\nファクトリから生成に失敗。\naddress[%s]", address);
            break;
        }
        std::u16string localName, fileName;
        const Answer local = QueryText(item.get(), u"Private.LocalName", localName, GetCancelEvent());
        // Not asked when the local name is missing; the None put here is harmless because the
        // local name is tested first below and gives the error text.
        const Answer name =
            local == Answer::Value ? QueryText(item.get(), u"File.Name", fileName, GetCancelEvent()) : Answer::None;
        item.Reset();
        if (local == Answer::Cancelled || name == Answer::Cancelled) {
            AddMessage(kCancelledText);
            cancelled_ = true;
            break;
        }
        if (local != Answer::Value) {
            fail(u"[%s] 失敗。\nPrivate.LocalName が取得できません。\naddress[%s]", address);
            break;
        }
        if (name != Answer::Value) {
            fail(u"[%s] 失敗。\nFile.Name が取得できません\naddress[%s]", address);
            break;
        }
        AddEntry(localName, fileName);
    }
    // Both outcomes set the same event; cancelled_ and failed_ are what still tells them apart
    // afterwards.
    if (cancelled_ || failed_) SetCancelEventForError();
}

void TwkFileOperationJob::AddEntry(const std::u16string& localName, const std::u16string& fileName)
{
    auto owned = std::make_unique<Entry>();
    Entry* entry = owned.get();
    entries_.push_back(std::move(owned));
    entry->localName = localName;
    entry->fileName = fileName;
    const std::string path = platform::Utf16ToUtf8(localName);
    platform::FindData data;
    // The entry itself, never what a link points at.
    if (!platform::StatEntry(platform::kWorkingFolderFd, path, data)) {
        // The entry still joins the tree and the total, so Process reaches it and records the
        // failure there.
        entry->unreadable = true;
        entry->attributes = 0;
    } else {
        entry->attributes = data.attributes;
        entry->regular = data.IsRegular();
        entry->size = data.size;
        entry->device = data.device;
        entry->inode = data.inode;
        entry->links = data.links;
    }
    Entry* parent = folderStack_.back();
    entry->parent = parent;
    parent->children.push_back(entry);
    ++total_;
    platform::PathStatus st;
    if (entry->IsFolder() && recurse_) {
        // A second look just before descending, as the entry may have been replaced by a link
        // since the first one. Marking it unreadable makes IsFolder false, so the walk reports it
        // instead of calling the folder hook.
        if (!platform::EntryStatusOf(path, st) || !st.IsDirectory()) {
            // Gone or replaced since it was looked at: never entered.
            entry->unreadable = true;
            return;
        }
        const FolderKey key{st.device, st.inode};
        // Holds just the folders on the current path, since each key is erased on the way up. The
        // same folder met in two sibling branches is scanned twice; met below itself, it is
        // refused and stays in the tree as a folder without children.
        if (!ancestors_.insert(key).second) {
            AddFailure(libqz::qzFormat(u"[%s] folder loop.", localName), localName, u"同じフォルダが既に処理中です");
            return;
        }
        folderStack_.push_back(entry);
        ScanFolder(localName);
        folderStack_.pop_back();
        ancestors_.erase(key);
    }
}

void TwkFileOperationJob::ScanFolder(const std::u16string& localName)
{
    const std::string path = platform::Utf16ToUtf8(localName);
    platform::DirReader dir;
    if (!dir.Open(path)) {
        // Saved first, because the formatting and conversions below may change errno.
        const int err = errno;
        AddFailure(libqz::qzFormat(u"[%s] cannot list the folder.", localName), localName,
                   u"フォルダの内容を読み取れません: " + ErrnoText(err));
        return;
    }
    // The names first, the entries after: adding an entry may descend and open more folders.
    std::vector<std::string> names;
    while (const char* name = dir.Next()) names.emplace_back(name);
    // A listing that breaks off midway is recorded, yet the names read so far are still added.
    if (dir.Error() != 0)
        AddFailure(libqz::qzFormat(u"[%s] cannot list the folder.", localName), localName,
                   u"フォルダの内容を読み取れません: " + ErrnoText(dir.Error()));
    dir.Close();
    std::u16string prefix = localName;
    // Avoids a double slash: "/a" gives "/a/x", and the root "/" gives "/x".
    if (prefix.empty() || prefix.back() != u'/') prefix += u'/';
    for (const std::string& name : names) {
        const std::u16string wide = platform::Utf8ToUtf16(name);
        AddEntry(prefix + wide, wide);
        if (IsCancelled()) {
            AddMessage(kCancelledText);
            return;
        }
    }
}

// subPath is empty for the sources and grows by one name per level: for a source folder "a"
// holding "c", files directly in "c" get "a/c/". The entry is counted in done_ before its hook
// runs, so a percentage taken inside the hook already includes it.
void TwkFileOperationJob::Process(Entry* parent, const std::u16string& subPath)
{
    for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
        if (IsCancelled()) return;
        Entry* child = *it;
        SetStatusText(child->localName);
        ++done_;
        current_ = child;
        if (child->unreadable) {
            AddFailure(libqz::qzFormat(u"[%s] cannot read the entry.", child->localName), child->localName,
                       u"項目の属性を読み取れません");
        } else if (child->IsFolder()) {
            std::u16string copy = subPath;
            // The hook comes first in the condition, so it runs even with recursion off; the leave
            // hook is then not called.
            if (OnProcessFolderItem(child->localName, child->fileName, copy) && recurse_) {
                // A path changed by the hook is taken as the complete sub-path of the children, so
                // it must include the parent's part. Left unchanged, the folder's own name is
                // appended.
                if (copy == subPath) copy += child->fileName;
                copy += u'/';
                folderStack_.push_back(child);
                Process(child, copy);
                folderStack_.pop_back();
                // Reached even when the inner walk stopped on a cancel, so a leave hook must cope
                // with a folder that still has content.
                OnLeaveFolderItem(child->localName, child->fileName, copy);
            } else {
                done_ += static_cast<uint32_t>(child->children.size());
            }
        } else {
            OnProcessFileItem(child->localName, child->fileName, subPath);
        }
        current_ = child;  // (the folder's walk set others meanwhile)
        ReportProgress();
        current_ = nullptr;
    }
}

int32_t TwkFileOperationJob::CurrentPercent() const
{
    // Widened to 64 bits because done_ * 100 would overflow 32 bits from 42,949,673 entries on. 1
    // of 3 gives 33, and an empty tree gives 0 rather than a division by zero.
    return total_ ? static_cast<int32_t>(static_cast<uint64_t>(done_) * 100u / total_) : 0;
}

void TwkFileOperationJob::ReportProgress()
{
    const int32_t percent = CurrentPercent();
    // Limits the traffic to real changes: with 1000 entries, the first nine stay at 0 and post
    // nothing, and the tenth posts 1.
    if (percent == percent_.load()) return;
    percent_.store(percent);
    PostProgress(percent);
    // Lives on this stack frame, so a handler must not keep the pointer. percent_ is stored
    // before, so GetProgress already returns the new value during the event.
    TwkJobProgressArgs args{this, percent};
    RaiseEvent(cEventJobProgress, &args);
}

void TwkFileOperationJob::OnProcessFileItem(const std::u16string&, const std::u16string&, const std::u16string&) {}

// By default folders are entered, so a job that overrides just the file hook still gets the files
// at every scanned level.
bool TwkFileOperationJob::OnProcessFolderItem(const std::u16string&, const std::u16string&, std::u16string&)
{
    return true;
}

void TwkFileOperationJob::OnLeaveFolderItem(const std::u16string&, const std::u16string&, const std::u16string&) {}

}  // namespace twk
