/*
 * Carries one update from check to installation in a dialog. Showing the dialog starts a thread
 * that runs RunUpdateCheck; its result is queued back to OnCheckDone, which settles whether OK
 * installs or closes. An installation runs on a second thread and ends in OnInstallDone the same
 * way. The joinable thread object is itself the state: Checking() and Installing() stay true until
 * the thread is joined, even when its work is already over. Both threads and the dialog share
 * info_ and the one stop_ flag, and the dialog reads what a worker wrote only after joining it.
 */
#include "updater/CUpdaterDlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/fs/path_kind.h"
#include "platform/process/process.h"
#include "platform/text/qstring.h"
#include "platform/ui/shell_items.h"
#include "platform/text/utf.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/ui_seam.h"
#include "updater/UpdaterLog.h"
#include "xml/XmlTag.h"

namespace updater {

namespace {

using platform::ui::DialogUnits;

const char16_t kChecking[] = u"最新バージョンをチェックしています...";
const char16_t kCurrent[] = u"最新版です";
// A check that failed is not reported as "current".
const char16_t kCheckFailed[] = u"アップデートの確認に失敗しました。";
const char16_t kInstalling[] = u"アップデートしています...";
const char16_t kStopping[] = u"アップデートを中止しています...";
const char16_t kAskStop[] = u"アップデートを中止しますか？";
const char16_t kInstalled[] = u"アップデートしました。";
const char16_t kFailed[] = u"アップデートに失敗しました。";

// Why the settings cannot drive a check (empty when they can).
std::string SettingsProblem(const UpdaterSettings& settings)
{
    if (!settings.found) return "設定ファイルが見つかりません: " + platform::Utf16ToUtf8(settings.path);
    if (settings.url.empty()) return "設定ファイルに URL がありません: " + platform::Utf16ToUtf8(settings.path);
    return {};
}

}  // namespace

CheckResult RunUpdateCheck(UpdateInfo& info, const UpdaterSettings& settings, const std::u16string& installFolder,
                           std::string& why)
{
    why.clear();
    // Tested before the settings are, so a type of 2 answers Current with an empty why even when
    // the URL is missing.
    if (settings.updateType != 0 && settings.updateType != 1) return CheckResult::Current;  // never an update
    why = SettingsProblem(settings);
    if (!why.empty()) return CheckResult::Failed;
    const std::optional<std::u16string> localXml = LocalXmlPath(installFolder, settings.localXml);
    if (!localXml) {
        why = "LocalXml がインストールフォルダーの外を指しています: " + platform::Utf16ToUtf8(settings.localXml);
        return CheckResult::Failed;
    }
    // Type 0 compares file lists. A failed load must not fall through to HasUpdate, which would
    // compare half-filled data and could answer "current".
    if (settings.updateType == 0) {
        if (!info.LoadForFiles(*localXml, settings.url, installFolder)) {
            why = info.Failure();
            return CheckResult::Failed;
        }
        return UpdateInfo::HasUpdate(info.local, info.remote) ? CheckResult::UpdateAvailable : CheckResult::Current;
    }
    // A version given in the settings stands for the installed one, and then only the remote side
    // is loaded; without it the local XML is passed in too.
    const bool newer = settings.version.empty()
                           ? info.LoadForVersion(*localXml, settings.url)
                           : info.LoadRemoteForVersion(settings.url, UpdateVersion::Parse(settings.version));
    // newer is also false when loading failed, so loaded has to be looked at first to tell a
    // failure from "no update".
    if (!info.loaded) {
        why = info.Failure();
        return CheckResult::Failed;
    }
    return newer ? CheckResult::UpdateAvailable : CheckResult::Current;
}

CUpdaterDlg::CUpdaterDlg(UpdaterSettings settings, std::u16string installFolder, Seams seams, QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), installFolder_(std::move(installFolder)), seams_(std::move(seams))
{
    // Empty seams get the real implementation here. selfUpdate gets none: left empty, StartCheck
    // skips that step. The folder is copied into the lambda, so the seam does not depend on the
    // dialog's member.
    if (!seams_.closeMainProgram)
        seams_.closeMainProgram = [folder = installFolder_](const UpdaterSettings& s, const std::atomic<bool>* cancel) {
            CloseWait wait;
            wait.cancel = cancel;
            return CloseMainProgram(s, folder, wait);
        };
    if (!seams_.startProgram)
        seams_.startProgram = [](const std::string& program) { return platform::process::StartDetached(program, {}); };
    if (!seams_.openInstaller)
        seams_.openInstaller = [](const std::string& path) { return platform::shell::OpenWithDefaultHandler(path); };
    // One flag serves both workers: setting stop_ reaches info_ as well as the seams that are
    // handed &stop_.
    info_.SetCancel(&stop_);

    setWindowTitle(QStringLiteral("Updater"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    const DialogUnits du(font());
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    ok_->setGeometry(du.Map(209, 179, 50, 14));
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setGeometry(du.Map(263, 179, 50, 14));
    status_ = new QLabel(QStringLiteral("スタティック"), this);
    status_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    status_->setWordWrap(true);
    status_->setGeometry(du.Map(8, 8, 304, 40));
    changeLog_ = new QPlainTextEdit(this);
    changeLog_->setReadOnly(true);
    changeLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    changeLog_->setGeometry(du.Map(4, 56, 308, 116));
    restart_ = new QPushButton(QStringLiteral("再起動"), this);
    restart_->setGeometry(du.Map(155, 179, 50, 14));
    restart_->hide();
    platform::ui::SetControlId(ok_, kIdOk);
    platform::ui::SetControlId(cancel_, kIdCancel);
    platform::ui::SetControlId(restart_, kIdRestart);
    platform::ui::SetControlId(status_, kIdStatus);
    platform::ui::SetControlId(changeLog_, kIdChangeLog);
    resize(du.X(321), du.Y(201));

    // layout_ knows the controls by id, so SetControlId must have run for each, and the rectangle
    // is the size that resize() has just set. Later sizes are laid out against this one.
    layout_.SetDialog(this, QRect(0, 0, width(), height()));
    for (int id : {kIdRestart, kIdOk, kIdCancel})
        layout_.Add(id, libqz::qzDialogAnchor::kMoveRight | libqz::qzDialogAnchor::kMoveBottom);
    layout_.Add(kIdStatus, libqz::qzDialogAnchor::kStretchRight);
    layout_.Add(kIdChangeLog, libqz::qzDialogAnchor::kStretchRight | libqz::qzDialogAnchor::kStretchBottom);
    layout_.Init();
    // Until this is set, resizeEvent leaves layout_ alone, so a resize that arrives during
    // construction cannot use unfinished anchors.
    layoutReady_ = true;

    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(restart_, &QPushButton::clicked, this, [this] { OnRestart(); });
    // Both buttons stay off while the check runs; Escape and the close box still work then and
    // cancel it through reject() or closeEvent().
    ok_->setEnabled(false);
    cancel_->setEnabled(false);
}

CUpdaterDlg::CUpdaterDlg(UpdaterSettings settings, std::u16string installFolder)
    : CUpdaterDlg(std::move(settings), std::move(installFolder), Seams())
{
}

CUpdaterDlg::~CUpdaterDlg()
{
    // Destroying a joinable std::thread terminates the process, so both are joined here.
    // StopWorkers joins only the checker; the installer sees stop_ and is waited for separately.
    StopWorkers();
    if (installer_.joinable()) installer_.join();
}

void CUpdaterDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; the check still runs once.
    if (!checkStarted_) StartCheck();
}

void CUpdaterDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (layoutReady_) {
        layout_.Resize(width(), height());
        update();
    }
}

void CUpdaterDlg::StartCheck()
{
    if (checkStarted_) return;
    checkStarted_ = true;
    status_->setText(platform::ToQString(kChecking));
    updateType_ = settings_.updateType;
    // The worker touches no widget. It reports through queued calls, which run on the dialog's
    // thread.
    checker_ = std::thread([this] {
        std::string why = SettingsProblem(settings_);
        // The updater's own update first, on the same fetch of the update information as the check.
        if (why.empty() && seams_.selfUpdate) {
            // A null tree is no error at this point: the normal check runs all the same and its
            // result decides.
            const libtwk_xml::XmlTag* tree = info_.RemoteTree(settings_.url);
            if (tree && seams_.selfUpdate(tree, &stop_)) {
                QMetaObject::invokeMethod(
                    this, [this] {
                        // Joined first so that Checking() is false when the dialog ends. The base
                        // accept() is called directly because there is no worker left to stop.
                        if (checker_.joinable()) checker_.join();
                        QDialog::accept();  // the new updater carries on
                    },
                    Qt::QueuedConnection);
                return;
            }
        }
        const CheckResult result = stop_ ? CheckResult::Failed : RunUpdateCheck(info_, settings_, installFolder_, why);
        QMetaObject::invokeMethod(
            this, [this, result, why] { OnCheckDone(result, why); }, Qt::QueuedConnection);
    });
}

// Also settles the exit code: failed_ is not cleared again, so ExitCode() stays 1 for the rest of
// the dialog's life.
void CUpdaterDlg::ShowFailure(const char16_t* status, const std::string& why)
{
    failed_ = true;
    status_->setText(platform::ToQString(status));
    changeLog_->setPlainText(QString::fromStdString(why));
    Log(platform::Utf16ToUtf8(status) + " " + why);
}

void CUpdaterDlg::OnCheckDone(CheckResult result, const std::string& why)
{
    // The result may still be queued when StopWorkers has already joined the thread, as after
    // closing during the check. It is then dropped, so a cancelled check does not count as failed.
    if (!checker_.joinable()) return;
    checker_.join();
    if (result == CheckResult::UpdateAvailable) {
        status_->setText(platform::ToQString(u"アップデートできます。(" + info_.remote.version.Format() + u")\n"));
        ok_->setText(QStringLiteral("Update"));
        QString log = platform::ToQString(info_.GetChangeLogText());
        log.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        if (!log.isEmpty()) changeLog_->setPlainText(log);
        // From here the next OK installs. In the other two outcomes this stays false and OK closes
        // the dialog.
        updateReady_ = true;
        cancel_->setEnabled(true);
    } else if (result == CheckResult::Current) {
        status_->setText(platform::ToQString(kCurrent));
    } else {
        ShowFailure(kCheckFailed, why);
    }
    ok_->setEnabled(true);
}

// One button with four meanings, tested in this order: during an installation it asks whether to
// stop, during the check it does nothing, with an update ready it installs, otherwise it closes.
void CUpdaterDlg::OnOK()
{
    if (Installing()) {
        AskToStopInstalling();
        return;
    }
    if (Checking()) return;
    if (!updateReady_) {
        accept();
        return;
    }
    updateReady_ = false;  // the next OK closes
    status_->setText(platform::ToQString(kInstalling));
    cancel_->setEnabled(false);
    // OK stays enabled: it asks whether to stop the installation.
    installer_ = std::thread([this] {
        // Starts as false so that the branches that install nothing report a failure. The widgets
        // are left alone here too; OnInstallDone shows the outcome.
        bool ok = false;
        std::string why;
        const CloseOutcome closed = seams_.closeMainProgram(settings_, &stop_);
        if (closed.result == CloseResult::StillRunning) {
            why = closed.reason;  // no file is touched while the program still runs
        } else if (stop_) {
            // The user may agree to stop while the main program is being closed; this catches it
            // before any file is changed.
            why = "中止しました";
        } else if (updateType_ == 0) {
            ok = info_.Install(settings_.url, installFolder_, settings_.localXml, settings_.updateLocalXml == 1);
            why = info_.Failure();
        } else if (updateType_ == 1) {
            std::string path;
            // The callback only notes the path and accepts it. The installer is opened later by
            // OnInstallDone, because openInstaller belongs on the dialog's thread.
            ok = info_.RunInstaller([&path](const std::string& p) {
                path = p;
                return true;
            });
            why = info_.Failure();
            // Written without a lock: the dialog reads it only after OnInstallDone has joined this
            // thread.
            installerPath_ = path;
        }
        QMetaObject::invokeMethod(
            this, [this, ok, why] { OnInstallDone(ok, why); }, Qt::QueuedConnection);
    });
}

bool CUpdaterDlg::AskToStopInstalling()
{
    // Once the user has agreed, asking again answers true without a second question, so a later
    // close request can still set closeAfterInstall_.
    if (stopAsked_) return true;
    if (platform::ui::ShowMessageBox(this, platform::ToQString(kAskStop), QStringLiteral("Updater"),
                                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // The answer may come after the installation ended on its own: then there is nothing to stop.
    if (!Installing()) return false;
    stopAsked_ = true;
    stop_ = true;
    status_->setText(platform::ToQString(kStopping));
    Log("the user stopped the update");
    return true;
}

void CUpdaterDlg::OnInstallDone(bool ok, const std::string& why)
{
    // Must come first: while the thread is joinable Installing() is true, and the accept() below
    // would return without closing.
    if (installer_.joinable()) installer_.join();
    ok_->setEnabled(true);
    ok_->setText(QStringLiteral("OK"));
    if (ok && updateType_ == 1) {
        // The verified installer goes to the desktop; the updater ends while it runs.
        if (seams_.openInstaller(installerPath_)) {
            accept();
            return;
        }
        ShowFailure(kFailed, "インストーラーを起動できません: " + installerPath_);
    } else if (ok) {
        status_->setText(platform::ToQString(kInstalled));
        if (settings_.restart == 1) restart_->show();
        Log("updated");
    } else {
        // A failure that brings no reason of its own is shown as stopped.
        ShowFailure(kFailed, why.empty() ? std::string("中止しました") : why);
    }
    // Also reached after a success, when the installation finished before the stop took effect:
    // the user asked to close, so the dialog closes either way.
    if (closeAfterInstall_) QDialog::reject();
}

// Starts the program if its file exists, then closes through OnOK, which has no update ready any
// more. The dialog closes even when the start fails; that is only logged.
void CUpdaterDlg::OnRestart()
{
    if (Installing()) return;
    if (!settings_.application.empty()) {
        const std::u16string path = installFolder_ + u"/" + settings_.application;
        if (platform::IsRegularFile(path) && !seams_.startProgram(platform::Utf16ToUtf8(path)))
            Log("the program could not be started");
    }
    OnOK();
}

// Meant for the way out: stop_ is not reset, so no check or installation can run usefully
// afterwards. The installer is not joined, hence the Installing() tests in the callers that close
// the dialog.
void CUpdaterDlg::StopWorkers()
{
    stop_ = true;  // ends the check's transfer at once
    if (checker_.joinable()) checker_.join();
}

void CUpdaterDlg::accept()
{
    // Ending an installation needs the user's consent, which this path does not ask for, so it
    // does nothing.
    if (Installing()) return;
    StopWorkers();
    QDialog::accept();
}

void CUpdaterDlg::reject()
{
    if (Installing()) {
        // Escape, Cancel and the close box ask whether to stop; the dialog closes once it has.
        if (AskToStopInstalling()) closeAfterInstall_ = true;
        return;
    }
    // The thread is gone before the dialog reports its result, so no worker is still using members
    // while the caller goes on.
    StopWorkers();
    QDialog::reject();
}

void CUpdaterDlg::closeEvent(QCloseEvent* event)
{
    if (Installing()) {
        // Ignored whatever the answer is: the window has to stay until the worker has finished,
        // and OnInstallDone then closes it if closeAfterInstall_ is set.
        event->ignore();
        if (AskToStopInstalling()) closeAfterInstall_ = true;
        return;
    }
    StopWorkers();
    // For a visible dialog the base class calls reject(), whose own StopWorkers then finds nothing
    // left to join.
    QDialog::closeEvent(event);
}

void CUpdaterDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* about = menu.addAction(QStringLiteral("バージョン情報 Updater(&A)..."));
    if (platform::ui::RunMenu(menu, event->globalPos()) == about) ShowAbout();
}

void CUpdaterDlg::ShowAbout()
{
    QMessageBox::about(this, QStringLiteral("バージョン情報 Updater"), QStringLiteral("Updater"));
}

}  // namespace updater
