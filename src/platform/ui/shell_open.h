#pragma once
// The shell's "open" verb and the program launcher.
//
// Opening an item: a folder or a document goes to the desktop's default handler; a program (a
// file whose content is an executable or a script, with the execute bit) is started directly with
// an argument vector and the working directory; an application desktop entry is started from its
// own Exec line. Nothing is ever handed to a shell.
//
// Programs and application entries that come from elsewhere (a download, a temporary folder, an
// archive's extracted copy) are started only after the user says yes: their contents were not
// chosen by the user, and the desktop's handlers may run them on a plain open.
//
// Drops of files on a program and other starts of a program with arguments use StartProgram.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace platform::shell {

struct DesktopEntry;

// Whether the file came from elsewhere: it carries the download origin that browsers and
// downloaders record ("user.xdg.origin.url"), or it lies in the download folder, in a system
// temporary folder ($TMPDIR, /tmp, /var/tmp, /dev/shm) or in a folder registered below.
bool IsFromElsewhere(const std::string& path);
// Registers a folder whose files count as coming from elsewhere (the program's temporary folder,
// where archives are extracted and local copies made).
void AddFolderFromElsewhere(const std::string& folder);

// Whether the file is a program: a regular file with an execute bit that we may run, whose content
// is an executable, a shared object that runs, or a script.
bool IsProgramFile(const std::string& path);

// Asked before a program from elsewhere starts; the owner is the box's parent.
inline constexpr char16_t kAskRunFromElsewhere[] =
    u"%s\nはダウンロード、一時フォルダまたは書庫から取り出されたファイルです。\n実行しますか？";

// Starts the program with the arguments (each one argument, as given) in the working directory,
// asking first when it comes from elsewhere. False when the user said no or it did not start (the
// failure is shown to the user).
bool StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir,
                  QWidget* owner = nullptr);

// Opens the files with an application of "open with" (a desktop entry), in the first file's
// folder; a start failure is shown to the user.
bool OpenWith(const DesktopEntry& app, const std::vector<std::string>& files, QWidget* owner = nullptr);

// The "open" verb on a path or an http(s) URL (see above). False when nothing was started.
bool OpenItem(const std::string& target, const std::string& workingDir, QWidget* owner = nullptr);

// The seam through which every "open" of the views goes: tests install their own. Empty: OpenItem.
using ItemOpener = std::function<bool(const std::string& target, const std::string& workingDir)>;
void SetItemOpener(ItemOpener opener);
bool ShellOpen(const std::string& target, const std::string& workingDir, QWidget* owner = nullptr);

}  // namespace platform::shell
