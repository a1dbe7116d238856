/*
 * Takes the updater from its command line to its exit code. InitInstance either finishes a
 * self-update and ends, or loads the settings, clears leftovers, takes the shared lock and hands
 * over to the dialog. The stages of a self-update are separate processes: they pass the install
 * folder and the work copy along as /D and /T, and learn from the lock whether another updater
 * still runs. Starting programs, the own path and the dialog go through seams_, so a caller can
 * replace them.
 */
#include "updater/CUpdaterApp.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/fs/path_kind.h"
#include "platform/fs/path_parts.h"
#include "platform/fs/temp_folder.h"
#include "platform/process/instance.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "updater/InstallFiles.h"
#include "updater/UpdateDownloader.h"
#include "updater/UpdateRecord.h"
#include "updater/UpdaterLog.h"
#include "xml/XmlTag.h"

namespace updater {

namespace {

std::string FolderOf(const std::string& path)
{
    // "/opt/app/updater" gives "/opt/app", "/updater" gives "/", and a name without a slash gives
    // an empty text.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lock every updater but a second stage holds while it runs; it ends with the process.
platform::process::InstanceLock& UpdaterLock()
{
    // One object for the whole process, so that RemoveLeftoversOfKilledRuns can release the very
    // hold that TakeUpdaterLock took.
    static platform::process::InstanceLock lock;
    return lock;
}

void TakeUpdaterLock()
{
    // The hold is shared, so several updaters can have it at once. A failure is only logged and
    // the run goes on.
    if (!UpdaterLock().AcquireShared(platform::process::InstanceFolder(),
                                     platform::process::InstanceNameFor(kUpdaterMutexName)))
        Log("the updater lock cannot be taken");
}

}  // namespace

void UpdaterCommandLineInfo::ParseParam(std::u16string_view argument)
{
    if (argument.size() < 2 || (argument[0] != u'/' && argument[0] != u'-')) return;
    std::u16string value(argument.substr(2));
    // The argument /D"/opt/app" gives /opt/app; a single quote mark on its own is kept. When a
    // switch is repeated, the last value counts.
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
    switch (argument[1]) {
    case u'U': secondStage = true; break;
    case u'R': restartCleanup = true; break;
    case u'D': folder = value; break;
    case u'T': tempFile = value; break;
    default: break;
    }
}

UpdaterCommandLineInfo UpdaterCommandLineInfo::Parse(const QStringList& arguments)
{
    UpdaterCommandLineInfo info;
    for (qsizetype i = 1; i < arguments.size(); ++i) info.ParseParam(arguments[i].toStdU16String());
    return info;
}

CUpdaterApp::CUpdaterApp() : CUpdaterApp(Seams()) {}

CUpdaterApp::CUpdaterApp(Seams seams) : seams_(std::move(seams))
{
    // Only what the caller left empty is filled in. A missing showDialog stays missing, and
    // InitInstance then returns 0.
    if (!seams_.start)
        seams_.start = [](const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
            return platform::process::StartDetached(program, args, cwd);
        };
    // Resolved to the real file, because the folder and name taken from the link itself would be
    // "/proc/self" and "exe".
    if (seams_.selfPath.empty()) seams_.selfPath = platform::ResolvedPath("/proc/self/exe");
}

std::string CUpdaterApp::SelfName() const
{
    const std::string name = NameOf(seams_.selfPath);
    return name.empty() ? std::string("updater") : name;
}

std::u16string CUpdaterApp::GetInstallFolder() const
{
    // "/opt/app//" becomes "/opt/app", while a lone "/" stays because one character is always
    // kept.
    std::u16string folder = commandLine_.folder.empty() ? platform::Utf8ToUtf16(FolderOf(seams_.selfPath)) : commandLine_.folder;
    while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
    return folder;
}

std::u16string CUpdaterApp::GetMainProgramPath() const
{
    if (settings_.application.empty()) return {};
    const std::u16string path = GetInstallFolder() + u"/" + settings_.application;
    return platform::IsRegularFile(path) ? path : std::u16string();
}

void CUpdaterApp::LoadSettings()
{
    // The install folder may come from /D, so the command line has to be parsed before this.
    settings_ = UpdaterSettings::ReadFrom(GetInstallFolder());
    // Starts from the current limits so that those not set here keep their values.
    DownloadLimits limits = GetDownloadLimits();
    limits.total = std::chrono::seconds(settings_.downloadTimeout);
    // Mebibytes to bytes: 50 becomes 52428800. The cast comes first so that the shift runs in 64
    // bits; 4096 would already overflow 32.
    limits.maxFileBytes = static_cast<uint64_t>(settings_.maxDownloadSize) << 20;
    SetDownloadLimits(limits);
}

int CUpdaterApp::InitInstance(const QStringList& arguments)
{
    commandLine_ = UpdaterCommandLineInfo::Parse(arguments);
    // The second stage goes no further: it takes the lock itself, once it has waited for the old
    // updater, and shows no dialog.
    if (commandLine_.secondStage) {
        FinishSelfUpdate();
        return 0;
    }
    LoadSettings();
    // Has to come before TakeUpdaterLock, since it releases this process's hold; in the other
    // order the run would go on without the lock.
    RemoveLeftoversOfKilledRuns();
    TakeUpdaterLock();
    if (commandLine_.restartCleanup) RemoveTemporaryUpdater();
    // The self-update check runs inside the dialog, which shows it and can cancel it.
    return seams_.showDialog ? seams_.showDialog(*this) : 0;
}

void CUpdaterApp::RemoveLeftoversOfKilledRuns() const
{
    // While any other updater runs (it holds its shared lock) its files are in use: nothing goes.
    // This process's own hold (of an earlier start in the same process) does not count.
    UpdaterLock().Release();
    platform::process::InstanceLock alone;
    if (!alone.Acquire(platform::process::InstanceFolder(), platform::process::InstanceNameFor(kUpdaterMutexName), 1))
        return;
    for (const std::string& path : RemoveLeftovers(platform::Utf16ToUtf8(GetInstallFolder()),
                                                   platform::Utf16ToUtf8(platform::SystemTempFolder())))
        Log("removed what an interrupted update left: " + path);
}

bool CUpdaterApp::SelfUpdate()
{
    if (settings_.url.empty()) return false;
    const std::unique_ptr<libtwk_xml::XmlTag> tree = DownloadXml(settings_.url);
    // A download that gave no tree passes null, which the other form answers with false.
    return SelfUpdate(tree.get(), nullptr);
}

bool CUpdaterApp::SelfUpdate(const libtwk_xml::XmlTag* tree, const std::atomic<bool>* cancel)
{
    const libtwk_xml::XmlTag* info = tree ? tree->FindChild(u"updateInfo") : nullptr;
    if (!info) return false;
    std::u16string md5, url;
    // Stays -1 when the information names no size.
    int64_t size = -1;
    // If there are several updater elements, later fields overwrite earlier ones, field by field.
    for (const auto& child : info->children) {
        if (child->name != u"updater") continue;
        for (const auto& field : child->children) {
            if (field->name == u"md5") md5 = field->text;
            else if (field->name == u"url") url = field->text;
            else if (field->name == u"size") size = ParseSize(field->text);
        }
    }
    if (md5.empty() || url.empty()) return false;
    // Equal digests mean there is nothing to do. Both sides are put in upper case, as hexadecimal
    // digits may come in either; no version is compared, so any difference counts.
    if (AsciiUpper(GetFileMd5(platform::Utf8ToUtf16(seams_.selfPath))) == AsciiUpper(md5)) return false;

    // RemoveTemporaryUpdater accepts only folders whose name begins with this prefix, so the two
    // must change together.
    const std::u16string work = platform::MakeUniqueFolder(platform::SystemTempFolder(), "UPD");
    if (work.empty()) {
        Log("the work folder cannot be made");
        return false;
    }
    // The copy keeps this program's name because the second stage builds its target from its own
    // SelfName().
    const std::string path = platform::Utf16ToUtf8(work) + "/" + SelfName();
    const bool fetched = UpdateDownloader(cancel).DownloadToFile(platform::Utf8ToUtf16(path), url, size) == 0;
    // The digest is checked on the file as written to disk, before it is made executable or
    // started.
    const bool verified = fetched && AsciiUpper(GetFileMd5(platform::Utf8ToUtf16(path))) == AsciiUpper(md5);
    const std::string install = platform::Utf16ToUtf8(GetInstallFolder());
    if (fetched && !verified) Log("the new updater failed its digest check; it is not started");
    // The tests run from left to right, so a failed check or a cancel stops before the start. In
    // each failing case the work folder goes; after a successful start it must stay, as the new
    // updater runs from it.
    if (!verified || (cancel && cancel->load()) || !platform::SetPermissions(path, 0700) ||
        !seams_.start(path, {"/U", "/D" + install, "/T" + path}, install)) {
        platform::RemoveTree(work);
        return false;
    }
    return true;
}

bool CUpdaterApp::WaitForMutexRelease(std::chrono::milliseconds bound) const
{
    const std::string folder = platform::process::InstanceFolder();
    const std::string name = platform::process::InstanceNameFor(kUpdaterMutexName);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The lock is tested before the deadline, so a free lock gives true even with a bound of 0.
    while (platform::process::LockHeld(folder, name)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(seams_.pollInterval);
    }
    return true;
}

void CUpdaterApp::FinishSelfUpdate()
{
    if (!WaitForMutexRelease(seams_.updaterWaitBound)) Log("the old updater still runs; going on");
    std::this_thread::sleep_for(seams_.pollInterval);
    const std::string install = platform::Utf16ToUtf8(GetInstallFolder());
    const std::string temp = platform::Utf16ToUtf8(commandLine_.tempFile);
    const std::string target = install + "/" + SelfName();
    // Whole or not at all: a failed copy keeps the old updater, which then cleans up as usual.
    if (temp.empty() || !PutFileInPlace(temp, target, 0755)) Log("the new updater could not be put in place");
    // Taken before the start below, so that while this process runs, the installed updater's
    // leftover clean-up finds the lock held and keeps off the work folder.
    TakeUpdaterLock();
    // Started even when the copy failed, since the target is then the old updater. /R makes
    // SelfUpdatePending() false, so the restarted program does not begin another self-update.
    if (!seams_.start(target, {"/R", "/D" + install, "/T" + temp}, install)) Log("the installed updater did not start");
}

void CUpdaterApp::RemoveTemporaryUpdater()
{
    // Only a work copy this user made is removed: a file directly in a "UPD" folder of the
    // temporary folder, both ours; a path given on the command line cannot delete anything else.
    const std::string temp = platform::Utf16ToUtf8(commandLine_.tempFile);
    if (temp.empty()) return;
    const std::string folder = FolderOf(temp);
    // Both sides of the comparison below are resolved, so a temporary folder reached through a
    // symbolic link still matches. For /tmp/UPD1/updater the folder is /tmp/UPD1 and its parent
    // /tmp is what must match.
    const std::string tempRoot = platform::ResolvedPath(platform::Utf16ToUtf8(platform::SystemTempFolder()));
    platform::PathStatus file, dir;
    if (folder.empty() || tempRoot.empty() || platform::ResolvedPath(FolderOf(folder)) != tempRoot ||
        NameOf(folder).rfind("UPD", 0) != 0 || !platform::EntryStatusOf(folder, dir) || !dir.IsDirectory() ||
        dir.uid != platform::process::CurrentUserId()) {
        Log("not a work copy of the updater; left alone: " + temp);
        return;
    }
    // A directory or another user's file at this path is left, and its folder then stays as well.
    if (platform::EntryStatusOf(temp, file) && file.uid == platform::process::CurrentUserId() && !file.IsDirectory()) platform::RemoveFile(temp);
    platform::RemoveEmptyFolder(folder);  // only when empty
}

}  // namespace updater
