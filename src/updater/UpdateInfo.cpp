#include "updater/UpdateInfo.h"

#include <sys/stat.h>

#include <QString>

#include <memory>
#include <mutex>

#include "platform/base/debug_output.h"
#include "platform/fs/find.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/text/qstring.h"
#include "platform/text/utf.h"
#include "updater/InstallFiles.h"
#include "updater/UpdateDownloader.h"
#include "xml/XmlTag.h"

namespace updater {

namespace {

std::mutex g_hookMutex;
UpdateTransaction::CommitHook g_commitHook;

void Log(const std::string& text) { platform::DebugOutput(text + "\n"); }

std::u16string Slashed(std::u16string_view name)
{
    std::u16string out(name);
    for (char16_t& c : out)
        if (c == u'\\') c = u'/';
    return out;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    const std::u16string x = Slashed(a), y = Slashed(b);
    return platform::ToQString(x).compare(platform::ToQString(y), Qt::CaseInsensitive) == 0;
}

const UpdateEntry* FindLocal(const UpdateRecord& local, std::u16string_view name)
{
    for (const UpdateEntry& e : local.files)
        if (SameName(e.fileName, name)) return &e;
    return nullptr;
}

bool DigestMatches(const std::string& path, const std::u16string& md5)
{
    return !md5.empty() && AsciiUpper(GetFileMd5(platform::Utf8ToUtf16(path))) == AsciiUpper(md5);
}

bool Scan(const std::string& folder, const std::string& prefix, UpdateRecord& record)
{
    platform::DirReader dir;
    if (!dir.Open(folder)) return false;
    while (const char* entry = dir.Next()) {
        const std::string name = entry;
        const std::string path = folder + "/" + name;
        platform::PathStatus st;
        if (!platform::EntryStatusOf(path, st)) continue;
        if (S_ISDIR(st.mode)) {
            Scan(path, prefix + name + "/", record);
        } else if (S_ISREG(st.mode)) {
            UpdateEntry& e = record.files.emplace_back();
            e.fileName = platform::Utf8ToUtf16(prefix + name);
            e.md5 = AsciiUpper(GetFileMd5(platform::Utf8ToUtf16(path)));
        }
    }
    return true;
}

}  // namespace

std::u16string JoinInstallPath(const std::u16string& installFolder, const std::u16string& relative)
{
    if (relative.empty()) return {};
    const std::u16string slashed = Slashed(relative);
    if (slashed.front() == u'/') return slashed;
    return installFolder + u"/" + slashed;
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

UpdateTransaction::~UpdateTransaction() { DeleteWorkFolder(); }

void UpdateTransaction::SetCommitHook(CommitHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_commitHook = std::move(hook);
}

bool UpdateTransaction::Add(const UpdateEntry& entry)
{
    const std::optional<std::string> relative = InstallRelativePath(entry.fileName);
    if (!relative) {
        Log("refused entry name: " + platform::Utf16ToUtf8(entry.fileName));
        return false;
    }
    StagedFile& f = files_.emplace_back();
    f.fileName = entry.fileName;
    f.relative = *relative;
    f.url = entry.url;
    f.md5 = entry.md5;
    return true;
}

bool UpdateTransaction::Stage()
{
    workFolder_ = platform::Utf16ToUtf8(platform::MakeUniqueFolder(platform::SystemTempFolder(), "UPD"));
    if (workFolder_.empty()) {
        Log("the work folder cannot be made");
        return false;
    }
    const std::u16string work = platform::Utf8ToUtf16(workFolder_);
    for (StagedFile& f : files_) {
        if (cancel_ && cancel_->load()) return false;
        const std::string downloaded = platform::Utf16ToUtf8(platform::MakeUniqueFile(work, "UPD"));
        if (downloaded.empty()) {
            Log("no file can be made in the work folder");
            return false;
        }
        if (UpdateDownloader(cancel_).DownloadToFile(platform::Utf8ToUtf16(downloaded), f.url) != 0) return false;
        if (!DigestMatches(downloaded, f.md5)) {
            Log("digest mismatch: " + platform::Utf16ToUtf8(f.url));
            return false;
        }
        f.downloaded = downloaded;
        bool exists = false;
        const bool plain = PlainFileAt(installFolder_, f.relative, exists);
        if (exists && !plain) {
            Log("not a plain file: " + f.relative);  // a link or a folder is never written through
            return false;
        }
        if (plain) {
            const std::string backup = platform::Utf16ToUtf8(platform::MakeUniqueFile(work, "UPD"));
            if (backup.empty() || !CopyOverFile(installFolder_ + "/" + f.relative, backup)) {
                Log("the installed file cannot be kept aside: " + f.relative);
                return false;
            }
            f.backup = backup;
        }
    }
    return true;
}

bool UpdateTransaction::Commit()
{
    for (size_t i = 0; i < files_.size(); ++i) {
        StagedFile& f = files_[i];
        const std::string target = installFolder_ + "/" + f.relative;
        if (!MakeParentFolders(installFolder_, f.relative, madeFolders_)) {
            Log("cannot make the folders of " + target);
            return false;
        }
        bool exists = false;
        const bool plain = PlainFileAt(installFolder_, f.relative, exists);
        // A new file was absent at staging; one that appeared since is not ours to replace.
        if ((exists && !plain) || exists != !f.backup.empty()) {
            Log("the target changed since it was staged: " + target);
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            if (g_commitHook && !g_commitHook(i, target)) return false;
        }
        if (!PutFileInPlace(f.downloaded, target)) {
            Log("LastError = " + std::to_string(errno));
            return false;
        }
        f.committed = true;
    }
    return true;
}

void UpdateTransaction::RollBack()
{
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        if (!it->committed) continue;
        const std::string target = installFolder_ + "/" + it->relative;
        const bool ok = it->backup.empty() ? platform::RemoveFile(target) : PutFileInPlace(it->backup, target);
        if (!ok) Log("roll-back failed for " + target);
        it->committed = false;
    }
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) platform::RemoveEmptyFolder(*it);
    madeFolders_.clear();
}

void UpdateTransaction::DeleteWorkFolder()
{
    if (workFolder_.empty()) return;
    platform::RemoveTree(platform::Utf8ToUtf16(workFolder_));
    workFolder_.clear();
}

// ---- UpdateInfo ----

bool UpdateInfo::LoadRemote(const std::u16string& url)
{
    const std::unique_ptr<libtwk_xml::XmlTag> tree = DownloadXml(url, cancel_);
    UpdateRecord record;
    if (!record.Read(tree.get())) return false;
    remote = std::move(record);
    return true;
}

bool UpdateInfo::LoadForFiles(const std::u16string& localXml, const std::u16string& url, const std::u16string& installFolder)
{
    if (loaded) return true;
    UpdateRecord record;
    if (!localXml.empty() && platform::PathExists(localXml)) {
        if (!record.Read(LoadWellFormedXmlFile(localXml).get())) return false;
    } else if (!ScanInstallFolder(installFolder, record)) {
        return false;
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
    if (localXml.empty() || !record.Read(LoadWellFormedXmlFile(localXml).get())) return false;
    if (!LoadRemote(url)) return false;
    local = std::move(record);
    loaded = true;
    return local.version < remote.version;
}

bool UpdateInfo::LoadRemoteForVersion(const std::u16string& url, const UpdateVersion& installed)
{
    if (loaded) return true;
    if (!LoadRemote(url)) return false;
    loaded = true;
    return installed < remote.version;
}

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
    const std::u16string localPath = JoinInstallPath(installFolder, localXml);
    if (!LoadForFiles(localPath, url, installFolder) || !HasUpdate(local, remote) ||
        !RunUpdate(local, remote, installFolder))
        return false;
    if (writeLocal && !localPath.empty() && !remote.Save(localPath))
        Log("the local copy could not be written: " + platform::Utf16ToUtf8(localPath));
    return true;
}

bool UpdateInfo::RunUpdate(const UpdateRecord& localRecord, const UpdateRecord& remoteRecord,
                           const std::u16string& installFolder)
{
    UpdateTransaction transaction(platform::Utf16ToUtf8(installFolder), cancel_);
    // Every name is judged before the first download.
    for (const UpdateEntry& e : remoteRecord.files) {
        if (!InstallRelativePath(e.fileName)) {
            Log("refused entry name: " + platform::Utf16ToUtf8(e.fileName));
            return false;
        }
    }
    for (const UpdateEntry& e : remoteRecord.files) {
        const UpdateEntry* mine = FindLocal(localRecord, e.fileName);
        if (!mine || mine->md5 != e.md5) transaction.Add(e);
    }
    bool ok = transaction.Stage();
    if (ok && !transaction.Commit()) {
        transaction.RollBack();
        ok = false;
    }
    transaction.DeleteWorkFolder();
    return ok;
}

bool UpdateInfo::RunInstaller(const std::function<bool(const std::string& path)>& start)
{
    if (remote.files.empty()) return false;
    const UpdateEntry& first = remote.files.front();
    const std::optional<std::string> relative = InstallRelativePath(first.fileName);
    if (!relative) {
        Log("refused entry name: " + platform::Utf16ToUtf8(first.fileName));
        return false;
    }
    const std::string work = platform::Utf16ToUtf8(platform::MakeUniqueFolder(platform::SystemTempFolder(), "UPD"));
    if (work.empty()) return false;
    std::vector<std::string> made;
    const std::string path = work + "/" + *relative;
    const bool ok = MakeParentFolders(work, *relative, made) &&
                    UpdateDownloader(cancel_).DownloadToFile(platform::Utf8ToUtf16(path), first.url) == 0 &&
                    DigestMatches(path, first.md5) && start && start(path);
    // The installer runs from the work folder, which stays while it does; a refused file goes.
    if (!ok) platform::RemoveTree(platform::Utf8ToUtf16(work));
    return ok;
}

}  // namespace updater
