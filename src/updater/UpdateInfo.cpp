/*
 * Decides whether an installation is out of date and brings it up to date. UpdateInfo loads a
 * local and a remote record, matches their entries by name and compares digests; the entries that
 * differ go to an UpdateTransaction. That runs in a fixed order: Add, Stage, Commit, RollBack if
 * Commit failed, and DeleteWorkFolder last, because the backups RollBack needs lie in the work
 * folder. RunInstaller skips the transaction and hands one verified download to a callback. Both
 * classes keep the first failure reason they meet, and both pass the same cancel flag on to the
 * downloads.
 */
#include "updater/UpdateInfo.h"

#include <QString>

#include <memory>
#include <mutex>

#include "platform/fs/find.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/text/qstring.h"
#include "platform/text/utf.h"
#include "updater/InstallFiles.h"
#include "updater/UpdateDownloader.h"
#include "updater/UpdaterLog.h"
#include "xml/XmlTag.h"

namespace updater {

namespace {

// Guards g_commitHook. Commit holds it while the hook runs, so a hook must not call SetCommitHook:
// the mutex is not recursive.
std::mutex g_hookMutex;
UpdateTransaction::CommitHook g_commitHook;

std::u16string Slashed(std::u16string_view name)
{
    std::u16string out(name);
    for (char16_t& c : out)
        if (c == u'\\') c = u'/';
    return out;
}

// Compares after turning "\" into "/" and ignoring case, so "Bin\A.dll" and "bin/a.dll" are one
// file.
bool SameName(std::u16string_view a, std::u16string_view b)
{
    const std::u16string x = Slashed(a), y = Slashed(b);
    return platform::ToQString(x).compare(platform::ToQString(y), Qt::CaseInsensitive) == 0;
}

// The first match wins. The pointer refers into local.files and holds only while that vector is
// unchanged.
const UpdateEntry* FindLocal(const UpdateRecord& local, std::u16string_view name)
{
    for (const UpdateEntry& e : local.files)
        if (SameName(e.fileName, name)) return &e;
    return nullptr;
}

// An empty expected digest is refused outright. Without that test, a file that cannot be read,
// whose digest is also empty, would match an entry that has none.
bool DigestMatches(const std::string& path, const std::u16string& md5)
{
    return !md5.empty() && AsciiUpper(GetFileMd5(platform::Utf8ToUtf16(path))) == AsciiUpper(md5);
}

// Walks the tree depth first. The folder is the path on disk, while prefix is the part recorded:
// a.dll inside bin is opened as folder + "/a.dll" and recorded as "bin/a.dll", the form the remote
// names are compared with.
bool Scan(const std::string& folder, const std::string& prefix, UpdateRecord& record)
{
    platform::DirReader dir;
    if (!dir.Open(folder)) return false;
    while (const char* entry = dir.Next()) {
        const std::string name = entry;
        const std::string path = folder + "/" + name;
        platform::PathStatus st;
        if (!platform::EntryStatusOf(path, st)) continue;
        if (st.IsDirectory()) {
            Scan(path, prefix + name + "/", record);
        } else if (st.IsRegular()) {
            UpdateEntry& e = record.files.emplace_back();
            e.fileName = platform::Utf8ToUtf16(prefix + name);
            // Upper case matters: records are later compared with a plain !=, and
            // UpdateRecord::Read stores its digests in upper case too.
            e.md5 = AsciiUpper(GetFileMd5(platform::Utf8ToUtf16(path)));
        }
    }
    return true;
}

}  // namespace

// Callers must keep the two empty answers apart: an empty string means no local copy is
// configured, so the folder is scanned, while nullopt makes Install fail.
std::optional<std::u16string> LocalXmlPath(const std::u16string& installFolder, const std::u16string& setting)
{
    if (setting.empty()) return std::u16string();
    const std::optional<std::string> relative = InstallRelativePath(setting);
    if (!relative) return std::nullopt;
    return installFolder + u"/" + platform::Utf8ToUtf16(*relative);
}

bool ScanInstallFolder(const std::u16string& folder, UpdateRecord& record)
{
    return platform::IsFolder(folder) && Scan(platform::Utf16ToUtf8(folder), {}, record);
}

// ---- UpdateTransaction ----

UpdateTransaction::UpdateTransaction(std::string installFolder, const std::atomic<bool>* cancel)
    : installFolder_(std::move(installFolder)), cancel_(cancel)
{
}

// Covers callers that leave early; after an explicit DeleteWorkFolder this does nothing.
UpdateTransaction::~UpdateTransaction() { DeleteWorkFolder(); }

void UpdateTransaction::SetCommitHook(CommitHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_commitHook = std::move(hook);
}

// Always returns false, so a step can end with "return Fail(...)". Only the first reason is kept,
// as later ones tend to follow from it. Pass logged as true when the text is already in the log,
// as the downloader's reasons are.
bool UpdateTransaction::Fail(std::string why, bool logged)
{
    if (!logged) Log(why);
    if (reason_.empty()) reason_ = std::move(why);
    return false;
}

// Paths on disk are built from the checked relative path, not from fileName, which is kept as the
// server wrote it.
bool UpdateTransaction::Add(const UpdateEntry& entry)
{
    const std::optional<std::string> relative = InstallRelativePath(entry.fileName);
    if (!relative) return Fail("インストールフォルダーの外を指す名前です: " + platform::Utf16ToUtf8(entry.fileName));
    StagedFile& f = files_.emplace_back();
    f.fileName = entry.fileName;
    f.relative = *relative;
    f.url = entry.url;
    f.md5 = entry.md5;
    f.size = entry.size;
    return true;
}

// Writes only inside the work folder; the install folder is merely read. A failure here therefore
// needs no roll-back, just the removal of the work folder.
bool UpdateTransaction::Stage()
{
    if (Cancelled()) return Fail("中止しました");
    workFolder_ = platform::Utf16ToUtf8(platform::MakeUniqueFolder(platform::SystemTempFolder(), "UPD"));
    if (workFolder_.empty()) return Fail("作業フォルダーを作れません");
    const std::u16string work = platform::Utf8ToUtf16(workFolder_);
    for (StagedFile& f : files_) {
        // A cancel between two files fetches nothing more.
        if (Cancelled()) return Fail("中止しました");
        // Each download gets a unique name of its own, so entries from different folders that
        // share a file name cannot overwrite each other.
        const std::string downloaded = platform::Utf16ToUtf8(platform::MakeUniqueFile(work, "UPD"));
        if (downloaded.empty()) return Fail("作業フォルダーにファイルを作れません");
        UpdateDownloader downloader(cancel_);
        if (downloader.DownloadToFile(platform::Utf8ToUtf16(downloaded), f.url, f.size) != 0)
            return Fail(downloader.LastReason(), true);
        if (!DigestMatches(downloaded, f.md5)) return Fail("MD5 が一致しません: " + platform::Utf16ToUtf8(f.url));
        // Set only after the digest matched, so Commit installs verified bytes.
        f.downloaded = downloaded;
        bool exists = false;
        const bool plain = PlainFileAt(installFolder_, f.relative, exists);
        // A link or a folder is never written through.
        if (exists && !plain) return Fail("通常のファイルではありません: " + f.relative);
        if (plain) {
            const std::string backup = platform::Utf16ToUtf8(platform::MakeUniqueFile(work, "UPD"));
            if (backup.empty() || !CopyOverFile(installFolder_ + "/" + f.relative, backup))
                return Fail("インストール済みのファイルを退避できません: " + f.relative);
            // An empty backup is the mark of a new file. Commit uses it to notice changes made
            // since staging, and RollBack to choose between removing and restoring.
            f.backup = backup;
        }
    }
    return true;
}

// Does not undo its own work: after false, the caller must call RollBack, since earlier files may
// already be in place.
bool UpdateTransaction::Commit()
{
    for (size_t i = 0; i < files_.size(); ++i) {
        StagedFile& f = files_[i];
        // A cancel while files are put in place ends here; the caller rolls back what is in place.
        if (Cancelled()) return Fail("中止しました");
        const std::string target = installFolder_ + "/" + f.relative;
        // The folders created on the way are collected in madeFolders_, so RollBack can take them
        // away even if this file is never placed.
        if (!MakeParentFolders(installFolder_, f.relative, madeFolders_)) return Fail("フォルダーを作れません: " + target);
        // The state must still be the one seen at staging. With a backup the file must exist,
        // without one it must not: a backed-up file deleted since gives false != true and fails,
        // and a new name that has appeared gives true != false and fails too.
        bool exists = false;
        const bool plain = PlainFileAt(installFolder_, f.relative, exists);
        // A new file was absent at staging; one that appeared since is not ours to replace, and a
        // link put there since is never written through.
        if ((exists && !plain) || exists != !f.backup.empty()) return Fail("ステージング後に変更されています: " + target);
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            if (g_commitHook && !g_commitHook(i, target)) return Fail("ファイルを置けません: " + target);
        }
        if (!PutFileInPlace(f.downloaded, target)) {
            // Read before the message is built, as the string work could change errno.
            const int error = errno;
            return Fail("ファイルを置けません: " + target + " (LastError = " + std::to_string(error) + ")");
        }
        // Set only after the file is in place, so RollBack leaves the file that failed, and those
        // after it, alone.
        f.committed = true;
    }
    return true;
}

// Undoes the committed files from last to first. If A was replaced, B was added and C failed, B is
// removed and then A gets its backup. Must run before DeleteWorkFolder, which deletes the backups.
// A file that cannot be restored is logged and the rest still go on; clearing the marks makes a
// second call harmless.
void UpdateTransaction::RollBack()
{
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        if (!it->committed) continue;
        const std::string target = installFolder_ + "/" + it->relative;
        const bool ok = it->backup.empty() ? platform::RemoveFile(target) : PutFileInPlace(it->backup, target);
        if (!ok) Log("roll-back failed for " + target);
        it->committed = false;
    }
    // Folders go after the files and in reverse order, because only empty ones can be removed:
    // "a/b" has to go before "a".
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) platform::RemoveEmptyFolder(*it);
    madeFolders_.clear();
}

void UpdateTransaction::DeleteWorkFolder()
{
    // Keeps an empty path away from RemoveTree and makes repeated calls do nothing.
    if (workFolder_.empty()) return;
    platform::RemoveTree(platform::Utf8ToUtf16(workFolder_));
    workFolder_.clear();
}

// ---- UpdateInfo ----

UpdateInfo::UpdateInfo() = default;
// Defined here, where XmlTag is complete; the header only declares it, and unique_ptr needs the
// full type to delete the tree.
UpdateInfo::~UpdateInfo() = default;

// Keeps the first reason and writes no log line; callers log beforehand where the text is not in
// the log yet.
bool UpdateInfo::Fail(std::string why)
{
    if (failure_.empty()) failure_ = std::move(why);
    return false;
}

const libtwk_xml::XmlTag* UpdateInfo::RemoteTree(const std::u16string& url)
{
    if (!fetched_) {
        // Set before the download, so a failed fetch is remembered as well and is not tried again.
        fetched_ = true;
        remoteTree_ = DownloadXml(url, cancel_, &fetchFailure_);
    }
    if (!remoteTree_) Fail(fetchFailure_);
    return remoteTree_.get();
}

// Reads into a separate record and moves it over at the end, so a document without updateInfo
// leaves the current remote record as it was.
bool UpdateInfo::LoadRemote(const std::u16string& url)
{
    const libtwk_xml::XmlTag* tree = RemoteTree(url);
    if (!tree) return false;
    UpdateRecord record;
    if (!record.Read(tree)) {
        const std::string why = "更新情報ではありません (updateInfo がありません): " + platform::Utf16ToUtf8(url);
        Log(why);
        return Fail(why);
    }
    remote = std::move(record);
    return true;
}

// A local copy that exists but cannot be read is a failure, not a reason to fall back to scanning.
// The local side is read first, so trouble there costs no request, and loaded is set last, once
// both records are complete.
bool UpdateInfo::LoadForFiles(const std::u16string& localXml, const std::u16string& url, const std::u16string& installFolder)
{
    if (loaded) return true;
    UpdateRecord record;
    if (!localXml.empty() && platform::PathExists(localXml)) {
        // The temporary tree lives until this statement ends, long enough for Read, which copies
        // what it keeps. A null tree makes Read return false, so one test covers both a bad file
        // and one without updateInfo.
        if (!record.Read(LoadWellFormedXmlFile(localXml).get())) {
            const std::string why = "ローカルの更新情報が読めません: " + platform::Utf16ToUtf8(localXml);
            Log(why);
            return Fail(why);
        }
    } else if (!ScanInstallFolder(installFolder, record)) {
        const std::string why = "インストールフォルダーが読めません: " + platform::Utf16ToUtf8(installFolder);
        Log(why);
        return Fail(why);
    }
    if (!LoadRemote(url)) return false;
    local = std::move(record);
    loaded = true;
    return true;
}

bool UpdateInfo::LoadForVersion(const std::u16string& localXml, const std::u16string& url)
{
    if (loaded) return true;
    UpdateRecord record;
    if (localXml.empty() || !record.Read(LoadWellFormedXmlFile(localXml).get())) {
        const std::string why = "ローカルの更新情報が読めません: " + platform::Utf16ToUtf8(localXml);
        Log(why);
        return Fail(why);
    }
    if (!LoadRemote(url)) return false;
    local = std::move(record);
    loaded = true;
    // False here means up to date, whereas a failed load also answers false; loaded and Failure()
    // tell the two apart.
    return local.version < remote.version;
}

bool UpdateInfo::LoadRemoteForVersion(const std::u16string& url, const UpdateVersion& installed)
{
    if (loaded) return true;
    if (!LoadRemote(url)) return false;
    loaded = true;
    return installed < remote.version;
}

// Looks from the remote side only: a file known just to the local record does not count as an
// update.
bool UpdateInfo::HasUpdate(const UpdateRecord& localRecord, const UpdateRecord& remoteRecord)
{
    for (const UpdateEntry& e : remoteRecord.files) {
        const UpdateEntry* mine = FindLocal(localRecord, e.fileName);
        if (!mine || mine->md5 != e.md5) return true;
    }
    return false;
}

std::u16string UpdateInfo::GetChangeLogText() const
{
    std::u16string text;
    for (const ChangeLogEntry& e : remote.changeLog)
        if (local.version < e.version) text += e.description + u"\n\n";
    return text;
}

bool UpdateInfo::Install(const std::u16string& url, const std::u16string& installFolder, const std::u16string& localXml,
                         bool writeLocal)
{
    const std::optional<std::u16string> localPath = LocalXmlPath(installFolder, localXml);
    if (!localPath) {
        const std::string why = "LocalXml がインストールフォルダーの外を指しています: " + platform::Utf16ToUtf8(localXml);
        Log(why);
        return Fail(why);
    }
    if (!LoadForFiles(*localPath, url, installFolder)) return false;
    if (!HasUpdate(local, remote)) {
        Log("nothing to update");
        // Having nothing to install counts as a failure here, with its own reason, so callers do
        // not take it for a completed update.
        return Fail("更新するファイルがありません");
    }
    if (!RunUpdate(local, remote, installFolder)) return false;
    if (writeLocal && !localPath->empty()) {
        // Written only as a plain file of the install folder: never through a link put on its way.
        bool exists = false;
        // Cannot be empty: LocalXmlPath accepted the same setting above, and the empty setting was
        // ruled out.
        const std::string relative = *InstallRelativePath(localXml);
        const bool plain = PlainFileAt(platform::Utf16ToUtf8(installFolder), relative, exists);
        // The new files are already in place, so a local copy that cannot be saved is only logged
        // and the installation still succeeds.
        if ((exists && !plain) || !remote.Save(*localPath))
            Log("the local copy could not be written: " + platform::Utf16ToUtf8(*localPath));
    }
    return true;
}

// Works on the records passed in, not on the members of the same purpose; from the object it takes
// only the cancel flag and the place for the reason.
bool UpdateInfo::RunUpdate(const UpdateRecord& localRecord, const UpdateRecord& remoteRecord,
                           const std::u16string& installFolder)
{
    UpdateTransaction transaction(platform::Utf16ToUtf8(installFolder), cancel_);
    // Every name is judged before the first download.
    for (const UpdateEntry& e : remoteRecord.files) {
        if (!InstallRelativePath(e.fileName)) {
            const std::string why = "インストールフォルダーの外を指す名前です: " + platform::Utf16ToUtf8(e.fileName);
            Log(why);
            return Fail(why);
        }
    }
    // The same test as in HasUpdate picks the entries to fetch. Add cannot refuse one here,
    // because the loop above has already checked the names.
    for (const UpdateEntry& e : remoteRecord.files) {
        const UpdateEntry* mine = FindLocal(localRecord, e.fileName);
        if (!mine || mine->md5 != e.md5) transaction.Add(e);
    }
    bool ok = transaction.Stage();
    // Only a failed Commit is rolled back; a failed Stage has not touched the install folder.
    if (ok && !transaction.Commit()) {
        transaction.RollBack();
        ok = false;
    }
    transaction.DeleteWorkFolder();
    if (!ok) Fail(transaction.Reason());
    return ok;
}

// Uses only the first entry of the remote record, which must have been loaded before. The file
// keeps its listed name inside a fresh work folder, so start receives a path ending in that name.
bool UpdateInfo::RunInstaller(const std::function<bool(const std::string& path)>& start)
{
    if (remote.files.empty()) return false;
    const UpdateEntry& first = remote.files.front();
    const std::optional<std::string> relative = InstallRelativePath(first.fileName);
    if (!relative) {
        const std::string why = "インストールフォルダーの外を指す名前です: " + platform::Utf16ToUtf8(first.fileName);
        Log(why);
        return Fail(why);
    }
    const std::string work = platform::Utf16ToUtf8(platform::MakeUniqueFolder(platform::SystemTempFolder(), "UPD"));
    if (work.empty()) return Fail("作業フォルダーを作れません");
    std::vector<std::string> made;
    const std::string path = work + "/" + *relative;
    UpdateDownloader downloader(cancel_);
    bool ok = false;
    // The steps form one chain, so the first failure ends it with ok still false. The file reaches
    // start only after its digest matched and a last look at the cancel flag.
    if (!MakeParentFolders(work, *relative, made)) {
        Fail("作業フォルダーにファイルを作れません");
    } else if (downloader.DownloadToFile(platform::Utf8ToUtf16(path), first.url, first.size) != 0) {
        Fail(downloader.LastReason());
    } else if (!DigestMatches(path, first.md5)) {
        const std::string why = "MD5 が一致しません: " + platform::Utf16ToUtf8(first.url);
        Log(why);
        Fail(why);
    } else if (cancel_ && cancel_->load()) {
        Fail("中止しました");
    } else {
        // An empty start counts as a failed launch rather than being called.
        ok = start && start(path);
        if (!ok) Fail("インストーラーを起動できません: " + path);
    }
    // The installer runs from the work folder, which stays while it does; a refused file goes.
    if (!ok) platform::RemoveTree(platform::Utf8ToUtf16(work));
    return ok;
}

}  // namespace updater
