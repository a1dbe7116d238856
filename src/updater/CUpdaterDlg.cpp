#include "updater/CUpdaterDlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/base/debug_output.h"
#include "platform/fs/path_kind.h"
#include "platform/process/process.h"
#include "platform/text/qstring.h"
#include "platform/ui/shell_items.h"
#include "platform/text/utf.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/ui_seam.h"

namespace updater {

namespace {

using platform::ui::DialogUnits;

const char16_t kChecking[] = u"最新バージョンをチェックしています...";
const char16_t kCurrent[] = u"最新版です";
// A check that failed is not reported as "current".
const char16_t kCheckFailed[] = u"アップデートの確認に失敗しました。";
const char16_t kInstalling[] = u"アップデートしています...";
const char16_t kInstalled[] = u"アップデートしました。";
const char16_t kFailed[] = u"アップデートに失敗しました。";

}  // namespace

CheckResult RunUpdateCheck(UpdateInfo& info, const UpdaterSettings& settings, const std::u16string& installFolder)
{
    switch (settings.updateType) {
    case 0: {
        if (!info.LoadForFiles(JoinInstallPath(installFolder, settings.localXml), settings.url, installFolder))
            return CheckResult::Failed;
        return UpdateInfo::HasUpdate(info.local, info.remote) ? CheckResult::UpdateAvailable : CheckResult::Current;
    }
    case 1: {
        const bool newer = settings.version.empty()
                               ? info.LoadForVersion(JoinInstallPath(installFolder, settings.localXml), settings.url)
                               : info.LoadRemoteForVersion(settings.url, UpdateVersion::Parse(settings.version));
        if (!info.loaded) return CheckResult::Failed;
        return newer ? CheckResult::UpdateAvailable : CheckResult::Current;
    }
    default:
        return CheckResult::Current;  // other types never find an update
    }
}

CUpdaterDlg::CUpdaterDlg(UpdaterSettings settings, std::u16string installFolder, Seams seams, QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), installFolder_(std::move(installFolder)), seams_(std::move(seams))
{
    if (!seams_.closeMainProgram) seams_.closeMainProgram = [](const UpdaterSettings& s) { return CloseMainProgram(s); };
    if (!seams_.startProgram)
        seams_.startProgram = [](const std::string& program) { return platform::process::StartDetached(program, {}); };
    if (!seams_.openInstaller)
        seams_.openInstaller = [](const std::string& path) { return platform::shell::OpenWithDefaultHandler(path); };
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

    layout_.SetDialog(this, QRect(0, 0, width(), height()));
    for (int id : {kIdRestart, kIdOk, kIdCancel})
        layout_.Add(id, libqz::qzDialogAnchor::kMoveRight | libqz::qzDialogAnchor::kMoveBottom);
    layout_.Add(kIdStatus, libqz::qzDialogAnchor::kStretchRight);
    layout_.Add(kIdChangeLog, libqz::qzDialogAnchor::kStretchRight | libqz::qzDialogAnchor::kStretchBottom);
    layout_.Init();
    layoutReady_ = true;

    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(restart_, &QPushButton::clicked, this, [this] { OnRestart(); });
    ok_->setEnabled(false);
    cancel_->setEnabled(false);
}

CUpdaterDlg::CUpdaterDlg(UpdaterSettings settings, std::u16string installFolder)
    : CUpdaterDlg(std::move(settings), std::move(installFolder), Seams())
{
}

CUpdaterDlg::~CUpdaterDlg()
{
    StopWorkers();
    if (installer_.joinable()) installer_.join();
}

void CUpdaterDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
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
    checker_ = std::thread([this] {
        const CheckResult result = RunUpdateCheck(info_, settings_, installFolder_);
        QMetaObject::invokeMethod(this, [this, result] { OnCheckDone(result); }, Qt::QueuedConnection);
    });
}

void CUpdaterDlg::OnCheckDone(CheckResult result)
{
    if (!checker_.joinable()) return;
    checker_.join();
    if (result == CheckResult::UpdateAvailable) {
        status_->setText(platform::ToQString(u"アップデートできます。(" + info_.remote.version.Format() + u")\n"));
        ok_->setText(QStringLiteral("Update"));
        QString log = platform::ToQString(info_.GetChangeLogText());
        log.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        if (!log.isEmpty()) changeLog_->setPlainText(log);
        updateReady_ = true;
        cancel_->setEnabled(true);
    } else {
        status_->setText(platform::ToQString(result == CheckResult::Current ? kCurrent : kCheckFailed));
    }
    ok_->setEnabled(true);
}

void CUpdaterDlg::OnOK()
{
    if (Installing() || Checking()) return;
    if (!updateReady_) {
        accept();
        return;
    }
    updateReady_ = false;  // the next OK closes
    status_->setText(platform::ToQString(kInstalling));
    cancel_->setEnabled(false);
    ok_->setEnabled(false);  // the installation does not react to OK
    installer_ = std::thread([this] {
        bool ok = false;
        if (seams_.closeMainProgram(settings_) == CloseResult::StillRunning) {
            ok = false;  // no file is touched while the program still runs
        } else if (updateType_ == 0) {
            ok = info_.Install(settings_.url, installFolder_, settings_.localXml, settings_.updateLocalXml == 1);
        } else if (updateType_ == 1) {
            std::string path;
            ok = info_.RunInstaller([&path](const std::string& p) {
                path = p;
                return true;
            });
            installerPath_ = path;
        }
        QMetaObject::invokeMethod(this, [this, ok] { OnInstallDone(ok); }, Qt::QueuedConnection);
    });
}

void CUpdaterDlg::OnInstallDone(bool ok)
{
    if (installer_.joinable()) installer_.join();
    ok_->setEnabled(true);
    ok_->setText(QStringLiteral("OK"));
    if (ok && updateType_ == 1) {
        // The verified installer goes to the desktop; the updater ends while it runs.
        if (seams_.openInstaller(installerPath_)) {
            accept();
            return;
        }
        ok = false;
    }
    if (ok) {
        status_->setText(platform::ToQString(kInstalled));
        if (settings_.restart == 1) restart_->show();
    } else {
        status_->setText(platform::ToQString(kFailed));
    }
}

void CUpdaterDlg::OnRestart()
{
    if (Installing()) return;
    if (!settings_.application.empty()) {
        const std::u16string path = installFolder_ + u"/" + settings_.application;
        if (platform::IsRegularFile(path) && !seams_.startProgram(platform::Utf16ToUtf8(path)))
            platform::DebugOutput("the program could not be started\n");
    }
    OnOK();
}

void CUpdaterDlg::StopWorkers()
{
    stop_ = true;  // ends the check's transfer at once
    if (checker_.joinable()) checker_.join();
}

void CUpdaterDlg::accept()
{
    if (Installing()) return;
    StopWorkers();
    QDialog::accept();
}

void CUpdaterDlg::reject()
{
    if (Installing()) return;  // Cancel is disabled; Escape and the close box wait too
    StopWorkers();
    QDialog::reject();
}

void CUpdaterDlg::closeEvent(QCloseEvent* event)
{
    if (Installing()) {
        event->ignore();
        return;
    }
    StopWorkers();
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
