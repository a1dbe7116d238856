#pragma once
// The updater's only window: it checks for an update when it opens, shows the result and the change
// log, installs when the user confirms and offers to start the updated program again.
//
// States: checking -> current / update available / check failed; update available -> installing ->
// installed / failed. The check (with the updater's own update before it) and the installation run
// on a worker thread each, so the window never freezes; their results come back as queued calls.
// Closing the window during the check cancels its transfer and waits for the thread. During the
// installation OK and closing ask whether to stop it; when the user agrees, the transfer ends, every
// file already put in place gets its old bytes back, and the dialog shows the failure (or closes,
// when closing was asked). Every failure puts its reason in the change-log box and the log.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "libqz_ui/qzDialogAnchor.h"
#include "updater/MainProgram.h"
#include "updater/UpdateInfo.h"
#include "updater/UpdaterSettings.h"

namespace libtwk_xml {
class XmlTag;
}

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace updater {

// What the check found.
enum class CheckResult { Current,
                         UpdateAvailable,
                         Failed };

// The check's work, on its own thread: fills info and answers; why says what failed.
CheckResult RunUpdateCheck(UpdateInfo& info, const UpdaterSettings& settings, const std::u16string& installFolder,
                           std::string& why);

class CUpdaterDlg : public QDialog {
    Q_OBJECT
public:
    struct Seams {
        // Closes the running file manager before an installation (cancel ends its wait).
        std::function<CloseOutcome(const UpdaterSettings&, const std::atomic<bool>* cancel)> closeMainProgram;
        // The updater's own update, on the check's thread before the check, with the update
        // information the check then uses; true when a new updater took over (the dialog closes).
        std::function<bool(const libtwk_xml::XmlTag* updateInfo, const std::atomic<bool>* cancel)> selfUpdate;
        // Starts the main program (restart button) with no arguments.
        std::function<bool(const std::string& program)> startProgram;
        // Hands a verified installer to the desktop (type 1), on the dialog's thread.
        std::function<bool(const std::string& path)> openInstaller;
    };

    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdRestart = 3;
    static constexpr int kIdStatus = -1;
    static constexpr int kIdChangeLog = 1000;

    CUpdaterDlg(UpdaterSettings settings, std::u16string installFolder, Seams seams, QWidget* parent = nullptr);
    CUpdaterDlg(UpdaterSettings settings, std::u16string installFolder);
    ~CUpdaterDlg() override;

    // Starts the check (called when the dialog is shown; tests may call it directly).
    void StartCheck();
    void OnOK();
    void OnRestart();
    bool Checking() const { return checker_.joinable(); }
    bool Installing() const { return installer_.joinable(); }
    // The program's exit code: 1 when the check or the installation failed, else 0.
    int ExitCode() const { return failed_ ? 1 : 0; }

    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* RestartButton() const { return restart_; }
    QLabel* StatusLine() const { return status_; }
    QPlainTextEdit* ChangeLog() const { return changeLog_; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnCheckDone(CheckResult result, const std::string& why);
    void OnInstallDone(bool ok, const std::string& why);
    void ShowFailure(const char16_t* status, const std::string& why);
    // Asks whether to stop the running installation; true when it is being stopped.
    bool AskToStopInstalling();
    void StopWorkers();
    void ShowAbout();

    UpdaterSettings settings_;
    std::u16string installFolder_;
    std::string installerPath_;
    Seams seams_;
    UpdateInfo info_;
    libqz::qzDialogAnchor layout_;
    bool layoutReady_ = false;
    bool checkStarted_ = false;
    bool updateReady_ = false;
    bool failed_ = false;
    bool stopAsked_ = false;          // the user agreed to stop the installation
    bool closeAfterInstall_ = false;  // ... and to close the dialog then
    int updateType_ = 0;
    std::atomic<bool> stop_{false};
    std::thread checker_;
    std::thread installer_;

    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* restart_;
    QLabel* status_;
    QPlainTextEdit* changeLog_;
};

}  // namespace updater
