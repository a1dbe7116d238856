/*
 * Decides how an item is opened and asks the user before something from elsewhere is run.
 * ShellOpen is the entry that honours an installed opener; without one, OpenItem tries in turn a
 * web URL, a desktop entry, a program and finally the desktop's default handler. StartProgram and
 * the desktop-entry branch both consult IsFromElsewhere and AskToRun before launching. Failures
 * are shown through ReportFailure, while a refusal by the user just returns false.
 */
#include "platform/ui/shell_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/fs/path_kind.h"
#include "platform/fs/path_parts.h"
#include "platform/fs/temp_folder.h"
#include "platform/process/process.h"
#include "platform/shell/desktop_entry.h"
#include "platform/shell/xdg.h"
#include "platform/text/utf.h"
#include "platform/ui/shell_items.h"
#include "platform/ui/ui_seam.h"

namespace platform::shell {

namespace {

// Guards both the folder list and the opener. It is not recursive, so nothing that may take it
// again is called while it is held.
std::mutex g_lock;
std::vector<std::string> g_elsewhereFolders;
ItemOpener g_opener;

QString Q8(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

bool HasGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// True when path lies in folder (or is it); both absolute, compared by whole components.
bool IsBelow(const std::string& path, std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return false;
    if (path.compare(0, folder.size(), folder) != 0) return false;
    // The character after the prefix must end a component: with folder "/tmp", "/tmp/a" matches
    // and "/tmpfile" does not. The root keeps its slash in the loop above, so it needs its own
    // case.
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

std::string RealPath(const std::string& path)
{
    // A path that cannot be resolved is compared as it was given.
    std::string real = ResolvedPath(path);
    return real.empty() ? path : real;
}

bool AskToRun(const std::string& path, QWidget* owner)
{
    // Without a GUI nobody can answer, which counts as no. The second button, No, is the default,
    // so pressing Enter does not start the program.
    if (!HasGui()) return false;
    QString text = QString::fromStdU16String(kAskRunFromElsewhere);
    text.replace(QStringLiteral("%s"), Q8(path));
    return platform::ui::ShowMessageBox(owner, text, QStringLiteral("Tarnwick2"),
                                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void ReportFailure(const std::string& target, QWidget* owner, const QString& reason = {})
{
    if (!HasGui()) return;
    QString text = Q8(target) + QStringLiteral(u"\nを開けませんでした。");
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    platform::ui::ShowMessageBox(owner, text, QStringLiteral("Tarnwick2"), MB_OK | MB_ICONERROR);
}

// The desktop's handler opens a file with the application the MIME-applications database names for
// its type; with none registered it would fail without a word, so that is told before trying.
QString NoApplicationReason(const std::string& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(Q8(path));
    // Without a MIME database nothing can be told of the type: the handler is left to try.
    if (!type.isValid() || !ApplicationsForMimeType(type.name().toStdString()).empty()) return {};
    // Both values go into one arg() call, so a '%' sequence inside the type's description is not
    // taken for a placeholder.
    return QStringLiteral(u"この種類のファイル（%1、%2）を開くアプリケーションが登録されていません。")
        .arg(type.comment(), type.name());
}

QString HandlerFailureReason()
{
    // Reached after the handler has failed; a missing xdg-open is named separately because the
    // user can install it.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return QStringLiteral(u"既定のアプリケーションを起動するプログラム xdg-open が見つかりません（パッケージ xdg-utils）。");
    return QStringLiteral(u"既定のアプリケーションを起動できませんでした。");
}

bool OpenUrl(const QUrl& url)
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QDesktopServices::openUrl(url);
}

}  // namespace

bool IsFromElsewhere(const std::string& path)
{
    // Browsers and downloaders record where a download came from.
    if (::getxattr(path.c_str(), "user.xdg.origin.url", nullptr, 0) >= 0) return true;
    // A link outside these folders may point into one, so the resolved path is tested as well as
    // the given one.
    const std::string real = RealPath(path);
    std::vector<std::string> folders{"/tmp", "/var/tmp", "/dev/shm"};
    if (const std::u16string temp = platform::SystemTempFolder(); !temp.empty())
        folders.push_back(platform::Utf16ToUtf8(temp));
    if (auto downloads = UserDirPath(UserDir::Download)) folders.push_back(*downloads);
    {
        // Held only for the copy; the path resolution in the loop below runs without the lock.
        std::lock_guard guard(g_lock);
        folders.insert(folders.end(), g_elsewhereFolders.begin(), g_elsewhereFolders.end());
    }
    // The third test covers a folder that is itself a link: if "/tmp" leads to "/data/tmp", the
    // file "/data/tmp/x" is matched only once the folder is resolved too.
    for (const std::string& folder : folders)
        if (IsBelow(path, folder) || IsBelow(real, folder) || IsBelow(real, RealPath(folder))) return true;
    return false;
}

void AddFolderFromElsewhere(const std::string& folder)
{
    // IsBelow compares absolute paths by prefix, so a relative folder could not be matched
    // meaningfully.
    if (folder.empty() || folder[0] != '/') return;
    std::lock_guard guard(g_lock);
    for (const std::string& f : g_elsewhereFolders)
        if (f == folder) return;
    g_elsewhereFolders.push_back(folder);
}

bool IsProgramFile(const std::string& path)
{
    if (!IsRunnableFile(path)) return false;
    // The execute bit alone says little (every file of a FAT stick has it): the content decides.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    // A file shorter than four bytes can still pass as a script, which needs only two; a failed
    // read gives -1 and passes neither test.
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir,
                  QWidget* owner)
{
    // A bare name is looked up in PATH: only files the user installed are found there.
    if (!program.empty() && program[0] == '/' && IsFromElsewhere(program) && !AskToRun(program, owner)) return false;
    // The launch is tried only once the question, if there was one, has been answered with yes.
    if (platform::process::StartDetached(program, args, workingDir)) return true;
    ReportFailure(program, owner);
    return false;
}

bool OpenItem(const std::string& target, const std::string& workingDir, QWidget* owner)
{
    if (target.compare(0, 7, "http://") == 0 || target.compare(0, 8, "https://") == 0) {
        if (OpenUrl(QUrl(QString::fromStdString(target)))) return true;
        ReportFailure(target, owner);
        return false;
    }
    struct stat st {};
    // Only absolute, existing paths go further. stat follows links, so the type tests below see
    // the link's target.
    if (target.empty() || target[0] != '/' || ::stat(target.c_str(), &st) != 0) {
        ReportFailure(target, owner);
        return false;
    }
    // The length test keeps size() - 8 from wrapping around on short paths.
    if (S_ISREG(st.st_mode) && target.size() > 8 && target.compare(target.size() - 8, 8, ".desktop") == 0) {
        // An entry that cannot be read, has another type, or is a Link without a URL falls through
        // and is treated like an ordinary file.
        if (auto entry = ReadDesktopEntry(target)) {
            if (entry->type == "Application") {
                if (IsFromElsewhere(target) && !AskToRun(target, owner)) return false;
                if (LaunchDesktopEntry(*entry, {}, workingDir)) return true;
                ReportFailure(target, owner);
                return false;
            }
            if (entry->type == "Link" && !entry->url.empty()) {
                if (OpenUrl(QUrl(QString::fromStdString(entry->url)))) return true;
                ReportFailure(target, owner);
                return false;
            }
        }
    }
    // Comes before the handler so that programs pass through StartProgram and its question;
    // folders fail the regular-file test and go on.
    if (S_ISREG(st.st_mode) && IsProgramFile(target)) return StartProgram(target, {}, workingDir, owner);
    if (const QString reason = NoApplicationReason(target); !reason.isEmpty()) {
        ReportFailure(target, owner, reason);
        return false;
    }
    if (OpenWithDefaultHandler(target)) return true;
    ReportFailure(target, owner, HandlerFailureReason());
    return false;
}

bool OpenWith(const DesktopEntry& app, const std::vector<std::string>& files, QWidget* owner)
{
    // "/docs/a.txt" gives "/docs". For "/a.txt" the slash is at 0, and the minimum length of 1
    // keeps "/" instead of an empty folder.
    const std::string folder = files.empty() ? std::string() : files[0].substr(0, std::max<size_t>(1, files[0].rfind('/')));
    if (LaunchDesktopEntry(app, files, folder)) return true;
    ReportFailure(app.file, owner);
    return false;
}

void SetItemOpener(ItemOpener opener)
{
    std::lock_guard guard(g_lock);
    g_opener = std::move(opener);
}

bool ShellOpen(const std::string& target, const std::string& workingDir, QWidget* owner)
{
    ItemOpener opener;
    {
        std::lock_guard guard(g_lock);
        // Copied so that the call below runs unlocked: OpenItem reaches IsFromElsewhere, which
        // takes g_lock itself, and an opener may call SetItemOpener. An installed opener does not
        // receive the owner.
        opener = g_opener;
    }
    return opener ? opener(target, workingDir) : OpenItem(target, workingDir, owner);
}

}  // namespace platform::shell
