/*
 * Does the per-entry work of four jobs that share the walk in TwkFileOperationJob::Execute, which
 * hands them files and folders through the OnProcess methods. The attribute, time and shortcut
 * jobs act on each entry as it arrives; the launch job only collects paths and starts its program
 * once the walk is over. An entry's failure is recorded and then sets the cancel event, which ends
 * the walk. The shortcut job must know its target path before the walk begins, so it overrides
 * Execute to find it first.
 */
#include "ui/job/TwkItemJobs.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkModuleServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXFactory.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkSys.h"
#include "libqz/qzFormat.h"
#include "libqz/qzRefPtr.h"
#include "platform/fs/attributes.h"
#include "platform/fs/change_notify.h"
#include "platform/fs/path_kind.h"
#include "platform/process/process.h"
#include "platform/shell/namespace.h"
#include "platform/shell/shortcut.h"
#include "platform/text/utf.h"
#include "platform/ui/shell_open.h"

namespace twk {

namespace {

std::u16string ErrnoText(int err)
{
    // An error number of 0 means no cause was left behind; strerror would describe it as success,
    // which makes no sense in a failure message.
    if (err == 0) return u"不明なエラー";
    return platform::Utf8ToUtf16(std::strerror(err));
}

constexpr char16_t kNotRepresentable[] = u"この属性はファイル名とアクセス権では表せません";

std::u16string TimeText(int64_t fileTime)
{
    // Local form for the log: 100-ns units since 1601 shown as seconds since the epoch with the rest.
    const int64_t units = fileTime - 116444736000000000LL;
    // Both parts come from the same count: 10000005 units give "1.0000005". Without the padding to
    // seven digits this would read as 1.5 seconds.
    return libqz::qzFormat(u"%lld.%07lld", static_cast<long long>(units / 10000000LL), static_cast<long long>(units % 10000000LL));
}

// Guards g_spawner, which all launch jobs share and which SetSpawner may replace while a job runs
// on another thread.
std::mutex g_spawnerLock;
TwkLaunchItemJob::Spawner g_spawner;

}  // namespace

// ---- attributes

TwkModifyItemAttribJob* TwkModifyItemAttribJob::Create(uint32_t value, uint32_t mask, bool recurse)
{
    // Allocation can give null, so the fields are set only after the test. The recurse flag goes
    // to the base class, which does the walking; value and mask stay here.
    TwkModifyItemAttribJob* job = QZ_NEW(TwkModifyItemAttribJob);
    if (!job) return nullptr;
    job->value_ = value;
    job->mask_ = mask;
    job->SetRecurse(recurse);
    return job;
}

void TwkModifyItemAttribJob::OnProcessFileItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    const std::string path = platform::Utf16ToUtf8(localName);
    // The error is the return value here, not errno. It may also be kAttributeNotRepresentable,
    // which is no system error number and so gets its own text below instead of going through
    // ErrnoText.
    const int err = platform::WriteEntryAttributes(path, value_, mask_);
    if (err == 0) {
        // Announced only after the write succeeded, so listeners that reread the entry find the
        // new attributes.
        platform::AnnounceChange(platform::SHCNE_UPDATEITEM, path);
        AddMessage(libqz::qzFormat(u"[%s] changed.", localName));
        return;
    }
    const std::u16string reason = err == platform::kAttributeNotRepresentable ? std::u16string(kNotRepresentable) : ErrnoText(err);
    AddFailure(libqz::qzFormat(u"[%s] 失敗。(%s)", localName, reason), localName, reason);
    SetCancelEventForError();
}

bool TwkModifyItemAttribJob::OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                                                 std::u16string& subPath)
{
    // A folder is changed like a file, before its content. The result stays true even after a
    // failure, because stopping is left to the cancel event that OnProcessFileItem sets.
    OnProcessFileItem(localName, fileName, subPath);
    return true;
}

// ---- time stamps

TwkTouchItemJob::TwkTouchItemJob() : time_(platform::FileTimeNow()) { LogMsg(u"debug:%s", TimeText(time_)); }

void TwkTouchItemJob::OnProcessFileItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    const std::string path = platform::Utf16ToUtf8(localName);
    // Access and write time both get time_, fixed in the constructor, so all entries end up with
    // one identical stamp however long the job waited or ran.
    if (platform::SetEntryTimes(path, time_, time_)) {
        platform::AnnounceChange(platform::SHCNE_UPDATEITEM, path);
        AddMessage(libqz::qzFormat(u"[%s] touched.", localName));
        return;
    }
    // errno is read straight after the failed call, since formatting or logging in between could
    // overwrite it.
    const std::u16string reason = ErrnoText(errno);
    AddFailure(libqz::qzFormat(u"[%s] 失敗。(%s)", localName, reason), localName, reason);
    SetCancelEventForError();
}

bool TwkTouchItemJob::OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName, std::u16string& subPath)
{
    // The folder gets its stamp through the file path, with the same messages and failure
    // handling.
    OnProcessFileItem(localName, fileName, subPath);
    return true;
}

// ---- shortcuts

std::u16string TwkCreateLinkJob::LinkBaseName(const std::u16string& fileName, bool isLink)
{
    if (!isLink) return fileName + u" へのショートカット";
    // A leading "." begins the name, not an extension.
    const size_t dot = fileName.rfind(u'.');
    // Only the last extension goes: "b.tar.lnk" gives "b.tar". A link named ".lnk" keeps its whole
    // name, as cutting at position 0 would leave nothing.
    return dot == std::u16string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

void TwkCreateLinkJob::Execute()
{
    TwkXFolder* target = GetTargetFolder();
    if (!target) return;
    libqz::qzValue value;
    std::u16string path;
    // The kind is tested before the text is read, so a value of another kind leaves path empty and
    // ends in the error below.
    if (target->GetInfo(u"NameForParse", value) && value.GetKind() == libqz::qzValue::kWideString) path.assign(value.WideStringView());
    // Shortcuts are made as local entries, so the target must have an absolute path to a folder
    // that exists. This is settled once here instead of failing for each entry.
    if (path.empty() || path[0] != u'/' || !platform::IsFolder(path)) {
        LogMsg(u"error:file[%s] line[%d]", platform::Utf8ToUtf16(__FILE__), __LINE__);
        ShowErrorMsgBox(u"対象のフォルダにはショートカットを作成することは出来ません。");
        return;
    }
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    // Stored without trailing slashes, except for the root itself: "/home/u//" becomes "/home/u".
    // It must be set before the base Execute, whose callbacks build link names from it.
    targetPath_ = path;
    TwkFileOperationJob::Execute();
}

void TwkCreateLinkJob::OnProcessFileItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    const std::string source = platform::Utf16ToUtf8(localName);
    platform::PathStatus st;
    // If the status cannot be read, the entry counts as no link and gets the ordinary shortcut
    // name. Any real trouble then shows when the link is made.
    const bool isLink = platform::EntryStatusOf(source, st) && st.IsLink();
    // The item's own name: the last part of its local name.
    std::u16string own = localName;
    while (own.size() > 1 && own.back() == u'/') own.pop_back();
    // "/home/u/docs/" has lost its last slash by now and gives "docs". In a name without any
    // slash, rfind returns npos, and adding 1 wraps to 0, which keeps the whole string.
    own = own.substr(own.rfind(u'/') + 1);
    // The root already ends in a slash, so none is added there; otherwise the path would begin
    // with "//".
    const std::u16string base = targetPath_ + (targetPath_ == u"/" ? u"" : u"/") + LinkBaseName(own, isLink);
    // Each name is tried by making the link, which never replaces: no name is taken between a test
    // and the making.
    for (int n = 0; n <= kMaxNumber; ++n) {
        // The first try has no number, then come (1) to (98), which makes 99 tries before giving
        // up.
        const std::u16string link = n == 0 ? base + u".lnk" : libqz::qzFormat(u"%s (%d).lnk", base, n);
        const std::string bytes = platform::Utf16ToUtf8(link);
        if (platform::shell::CreateShortcut(source, bytes)) {
            platform::AnnounceChange(platform::SHCNE_CREATE, bytes);
            AddMessage(libqz::qzFormat(u"[%s] linked.", link));
            return;
        }
        // Only a taken name is worth another number. Other errors, such as missing permission,
        // would come back for each name, so they end the tries at once.
        if (errno == EEXIST) continue;
        const std::u16string reason = ErrnoText(errno);
        LogMsg(u"error:file[%s] line[%d]", platform::Utf8ToUtf16(__FILE__), __LINE__);
        AddFailure(libqz::qzFormat(u"ショートカットの作成に失敗しました。\n作成：%s\nオリジナル：%s", link, localName), localName, reason);
        SetCancelEventForError();
        return;
    }
    // Reached only when all 99 names were taken; the failure stops the walk like any other.
    AddFailure(libqz::qzFormat(u"ユニークなショートカット名をつけることができませんでした。\nオリジナル：%s", localName), localName,
               u"ユニークなショートカット名をつけることができませんでした。");
    SetCancelEventForError();
}

bool TwkCreateLinkJob::OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName, std::u16string& subPath)
{
    // A folder gets a shortcut by the same naming. Only links lose an extension, so a folder
    // "v1.2" keeps its full name in front of the suffix.
    OnProcessFileItem(localName, fileName, subPath);
    return true;
}

// ---- launch

void TwkLaunchItemJob::SetSpawner(Spawner spawner)
{
    std::lock_guard guard(g_spawnerLock);
    g_spawner = std::move(spawner);
}

size_t TwkLaunchItemJob::ArgumentLimit() { return platform::process::ArgumentSpace(); }

TwkLaunchItemJob* TwkLaunchItemJob::Create(const std::u16string& programAddress)
{
    TwkLaunchItemJob* job = QZ_NEW(TwkLaunchItemJob);
    if (job) job->programAddress_ = programAddress;
    return job;
}

void TwkLaunchItemJob::OnProcessFileItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    // Nothing starts here: the program needs the complete list, so Execute uses it only after the
    // walk has returned.
    arguments_.push_back(localName);
}

void TwkLaunchItemJob::FailStart(const std::u16string& program, const std::u16string& cause)
{
    // Called after the base Execute has returned, so it has to call ReportFailures itself for the
    // error to be shown.
    AddFailure(u"ファイルの実行に失敗しました。\n原因：" + cause, program, cause);
    ReportFailures();
}

void TwkLaunchItemJob::Execute()
{
    if (programAddress_.empty()) return;
    TwkFileOperationJob::Execute();
    // A cancelled or incomplete walk starts nothing: the program would get part of what was dropped.
    if (IsCancelled()) {
        AddMessage(u"キャンセルされました");
        return;
    }
    if (!GetFailures().empty()) return;

    TwkSys* sys = CoreSys();
    // qzAdopt takes over the reference a call returns without adding another. A missing TwkSys,
    // factory or item passes down as null, so the single test of item covers all three.
    auto factory = libqz::qzAdopt(sys ? sys->itemFactories.FindFactory(programAddress_) : nullptr);
    auto item = libqz::qzAdopt(factory ? factory->Create(programAddress_) : nullptr);
    factory.Reset();
    if (!item) return FailStart(programAddress_, u"パス名の取得に失敗");
    // The values the item holds, else asked through blocking queries that watch the cancel event.
    std::u16string parseName;
    libqz::qzValue held;
    if (item->GetInfo(u"File.ParseName", held) && held.GetKind() == libqz::qzValue::kWideString) parseName.assign(held.WideStringView());
    TwkQueryInfo parse;
    // Runs only when the item did not already hold the name. Query, read and non-empty text must
    // all succeed; a cancel in between is reported as a message and not as a failure.
    if (parseName.empty() && (!parse.QueryInfoWait(item.get(), u"File.ParseName", GetCancelEvent()) || !parse.GetString(parseName) || parseName.empty())) {
        if (parse.result == TWK_QUERYINFO_CANCELLED) return AddMessage(u"キャンセルされました");
        return FailStart(programAddress_, u"パス名の取得に失敗");
    }
    uint32_t bits = 0;
    TwkQueryInfo attribute;
    // Relies on the numeric kinds lying in one run from kInt8 to kDouble in the enum. If the bits
    // cannot be had at all, the start fails, since a link could then not be told from a program.
    if (item->GetInfo(u"File.Attribute2", held) && held.GetKind() >= libqz::qzValue::kInt8 && held.GetKind() <= libqz::qzValue::kDouble) {
        bits = held.ToUInt32();
    } else if (!attribute.QueryInfoWait(item.get(), u"File.Attribute2", GetCancelEvent()) || !attribute.GetUInt(bits)) {
        if (attribute.result == TWK_QUERYINFO_CANCELLED) return AddMessage(u"キャンセルされました");
        return FailStart(parseName, u"ファイルの属性取得に失敗");
    }
    // Released early, so the item is not held while the question further down waits for the user.
    item.Reset();

    std::string program = platform::Utf16ToUtf8(parseName);
    if (bits & platform::shell::SFGAO_LINK) {
        // What the link points at, relative to the link's own folder; a target that is not there
        // is never started.
        const std::optional<std::string> target = platform::shell::ResolveShortcut(program);
        std::string resolved;
        if (target && !target->empty()) {
            // For "/home/u/a.lnk" pointing at "bin/x", the part up to the last slash is
            // "/home/u/", which gives "/home/u/bin/x".
            resolved = (*target)[0] == '/' ? *target : program.substr(0, program.rfind('/') + 1) + *target;
        }
        if (resolved.empty() || !platform::PathExists(resolved)) return FailStart(parseName, u"ショートカットのリンク先が見つかりません");
        // From here program is the link's target, while failures still name parseName, the entry
        // the user chose.
        program = resolved;
    }

    std::vector<std::string> args;
    // Counts UTF-8 bytes plus one NUL for each string: "/bin/x" with "/a" and "/bc" takes 7 + 3 +
    // 4 = 14. A total equal to the limit still passes.
    size_t bytes = program.size() + 1;
    for (const std::u16string& a : arguments_) {
        args.push_back(platform::Utf16ToUtf8(a));
        bytes += args.back().size() + 1;
    }
    if (bytes > ArgumentLimit()) return FailStart(parseName, libqz::qzFormat(u"引数が長すぎます (%u 個のファイル)", static_cast<uint32_t>(args.size())));

    // A program that came from elsewhere starts only after the user said so.
    if (platform::shell::IsFromElsewhere(program)) {
        const std::u16string question = libqz::qzFormat(platform::shell::kAskRunFromElsewhere, platform::Utf8ToUtf16(program));
        // Asked about the resolved program and not the link. Any answer other than kBoxOverwrite
        // counts as a refusal.
        if (ShowAlertMsgBox(question, u"実行する\r\n実行しない") != kBoxOverwrite) {
            AddMessage(u"キャンセルされました");
            return;
        }
    }
    // Checked again because the user may have cancelled during the queries or while the question
    // was open; this is the last chance before the start.
    if (IsCancelled()) {
        AddMessage(u"キャンセルされました");
        return;
    }
    Spawner spawner;
    {
        // Copied under the lock and called outside it, so a slow start does not block SetSpawner,
        // and a spawner may call SetSpawner itself.
        std::lock_guard guard(g_spawnerLock);
        spawner = g_spawner;
    }
    const bool started = spawner ? spawner(program, args) : platform::process::StartDetached(program, args, std::string());
    if (!started) return FailStart(parseName, u"プログラムを起動できませんでした");
    AddMessage(libqz::qzFormat(u"[%s] started.", platform::Utf8ToUtf16(program)));
}

}  // namespace twk
