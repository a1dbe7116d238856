#pragma once
// The application object: start-up in its fixed order with every failure exit, the hand-over to a
// copy that already runs, the commands the application itself handles, and the shut-down.
//
// main() constructs the QApplication, calls InitInstance; on false it calls ExitInstance and ends
// with its code; else it runs the event loop and then calls ExitInstance. The system (TwkSys and
// the worker pool) is ended only when it was started; the log stays open until ExitInstance, so
// every failure of the start is logged.
//
// Windows-only steps (common controls, sockets, OLE, the control container, class-object
// registration, the user-interface managers) have nothing to do here; the two that can fail keep
// their message boxes through the seams, so the failure exits stay.

#include "core/tab/TwkApp.h"
#include "platform/process/command_line.h"
#include "platform/process/instance.h"
#include "platform/window/window.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace twk {

class TwkKeyEventFilter;
class TwkPlainFrame;
class TwkXJob;

// The module of the program's component objects. Nothing is registered with the desktop; the lock
// count stays for the objects that keep the program alive.
class CTwkModule {
public:
    static constexpr const char16_t* kAppId = u"{3E8D161C-8050-4EC3-97F0-0F65F729C38C}";
    int32_t Lock() { return ++locks_; }
    int32_t Unlock() { return --locks_; }
    int32_t GetLockCount() const { return locks_; }

private:
    int32_t locks_ = 0;
};

class CTwkApp {
public:
    // Message texts of the two early failures (string resources 104 and 100).
    static constexpr const char16_t* kSocketsFailed = u"Windows ソケットの初期化に失敗しました。";
    static constexpr const char16_t* kOleFailed =
        u"OLE の初期化に失敗しました。OLE ライブラリのバージョンが正しいことを確認してください。";
    // Message number of a hand-over that only brings the running copy to the front.
    static constexpr uint32_t kInstanceActivate = 0;

    struct Seams {
        std::function<bool()> initSockets = [] { return true; };
        std::function<bool()> initOle = [] { return true; };
        // The message box of the two early failures.
        std::function<void(const std::u16string& text)> messageBox;
        std::function<std::unique_ptr<TwkPlainFrame>()> makeFrame;
        // The designed pause before the lock is tried the second time.
        std::chrono::milliseconds lockRetry{1000};
        // How long a later start keeps trying to reach the copy that holds the lock.
        std::chrono::milliseconds answerWait{5000};
    };

    // Makes the update-check job (owner: the main frame's window); without one registered, the
    // update check of the job library.
    using JobFactory = std::function<TwkXJob*(platform::WindowHandle owner)>;
    static void SetCheckUpdateJobFactory(JobFactory factory);

    CTwkApp();
    ~CTwkApp();
    CTwkApp(const CTwkApp&) = delete;
    CTwkApp& operator=(const CTwkApp&) = delete;

    // args: the arguments behind the program name. False ends the program (call ExitInstance).
    bool InitInstance(const std::vector<std::u16string>& args);
    // Main frame destroyed, system ended, log closed; the program's exit code.
    int ExitInstance();
    // True: this copy goes on starting. False: it hands over to the running copy, or cannot.
    bool CheckSingleInstance(const std::u16string& path);
    // Commands 57664, 57600, 57601, 33594-33597; false for any other id.
    bool OnCommand(UINT id);
    static bool HandlesCommand(UINT id);

    TwkApp& App() { return app_; }
    TwkPlainFrame* MainFrame() { return mainFrame_.get(); }
    Seams& GetSeams() { return seams_; }
    const platform::process::CommandLineInfo& CommandLine() const { return commandLine_; }
    bool HiColorIcons() const { return hiColorIcons_; }
    void SetExitCode(int code) { exitCode_ = code; }

private:
    bool StartFailed();
    // The start ends naming the folder where the single-instance lock cannot be made (err: the
    // errno of making the lock file, 0 when the folder itself could not be made or used).
    bool FolderNotWritable(const std::string& folder, int err);
    void OnInstanceMessage(uint32_t message, const std::u16string& text);
    // The answer byte of a message from another program of the user (a close request of the updater).
    uint8_t AnswerInstance(uint32_t message, const std::u16string& text);
    bool BecomeFirstInstance(const std::string& folder);
    void OpenWebPage(const char16_t* key);
    // The global key map on the main frame's keys, external programs included.
    void InstallKeyHandling();

    bool hiColorIcons_ = true;
    std::unique_ptr<TwkPlainFrame> mainFrame_;
    std::unique_ptr<TwkKeyEventFilter> keyFilter_;
    TwkApp app_;
    Seams seams_;
    platform::process::CommandLineInfo commandLine_;
    platform::process::InstanceLock instanceLock_;
    std::unique_ptr<platform::process::InstanceServer> instanceServer_;
    int exitCode_ = 0;
};

// The error box of the program: QMessageBox::critical on the user-interface thread (from another
// thread the caller blocks until the box is closed); stderr when there is no QApplication or no
// display (the offscreen platform), where nobody could close a box.
void ShowErrorBox(const std::u16string& text);
// Shows boxes on the offscreen platform too (tests that close them).
void SetBoxesWithoutDisplay(bool show);

}  // namespace twk
