#pragma once
// The updater's only window: it checks for an update when it opens, shows the result and the change
// log, installs when the user confirms and offers to start the updated program again.
//
// States: checking -> current / update available / check failed; update available -> installing ->
// installed / failed. The check and the installation run on a worker thread each, so the window
// never freezes; their results come back as queued calls. Closing the window during the check
// cancels its transfer and waits for the thread; during the installation the window cannot be
// closed (Cancel is disabled), so no installation is left half done by a closed window.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/ui/qzDialogAnchor.h"
#include "updater/MainProgram.h"
#include "updater/UpdateInfo.h"
#include "updater/UpdaterSettings.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace updater {

// What the check found.
enum class CheckResult { Current, UpdateAvailable, Failed };

// The check's work, on its own thread: fills info and answers.
CheckResult RunUpdateCheck(UpdateInfo& info, const UpdaterSettings& settings, const std::u16string& installFolder);

class CUpdaterDlg : public QDialog {
    Q_OBJECT
public:
    struct Seams {
        // Closes the running file manager before an installation.
        std::function<CloseResult(const UpdaterSettings&)> closeMainProgram;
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
    void OnCheckDone(CheckResult result);
    void OnInstallDone(bool ok);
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
