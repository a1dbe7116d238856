#pragma once
// The application core: the log, the core services holder with its property store, the per-run
// temporary folder and the task manager, started and ended in a fixed order.
//
// States: constructed -> Init (log open) -> InitSystem (TwkSys and the worker pool up) -> Term
// (system ended, settings saved, temporary folder removed, then the log closed). A start that fails
// after Init keeps the log open until Term, so every failure up to then is logged. Nothing is
// logged after Term.

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "log/qzLog.h"
#include "core/base/TwkCommandMap.h"
#include "core/base/TwkPropertyMap.h"
#include "core/tasks/TwkTaskManager.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace twk {

class TwkKeyHandler;
class TwkSys;

// The texts waiting for the log pane: filled by the log facade on any thread, drained by the pane on
// the user-interface thread after TwkMsgUpdateLog. Bounded as the pane's history is: the oldest texts
// give way (while no pane drains it, or while the pane lags behind a flood) instead of memory growing
// for the whole run; what gives way here would have left the pane's history anyway.
class TwkLogPaneQueue {
public:
    static constexpr size_t kMaxTexts = 10000;
    // True when the queue was empty: only then does the pane need to be told (one message per batch).
    bool Push(std::u16string text);
    std::deque<std::u16string> TakeAll();
    // The same under a named lock that gives up after one slice (false: nothing taken).
    bool TakeAll(const char16_t* lockName, std::deque<std::u16string>& out);
    size_t Size();

private:
    std::recursive_timed_mutex lock_;
    std::deque<std::u16string> texts_;
};

class TwkApp {
public:
    static constexpr const char16_t* kLogFileName = u"Tarnwick2.log";
    // Longest formatted log text, as the designed 8192-unit buffer holds it with its terminator.
    static constexpr size_t kLogTextMax = 8191;

    TwkApp();
    ~TwkApp();
    TwkApp(const TwkApp&) = delete;
    TwkApp& operator=(const TwkApp&) = delete;

    // Shows an error text to the user and blocks until it is closed; the program's windows install
    // one. By default the text goes to stderr (no display, tests).
    using ErrorBox = std::function<void(const std::u16string& text)>;

    // Program folder, log opened and attached as the log facade's sink. True; also when already done.
    bool Init();
    // Where the log goes instead of beside the program (or the state folder); before Init.
    void SetLogFolder(std::u16string folder) { logFolderOverride_ = std::move(folder); }
    // TwkSys started (TwkSys::Init: folders, properties, servers, image lists, support libraries,
    // key maps), then the task manager's pool. False (reason logged) ends the start.
    bool InitSystem();
    // Task manager ended, then TwkSys::Term (servers ended, settings saved, temporary folder
    // removed), log closed. Only what was started is ended; safe to call twice.
    void Term();

    // The facade's routing of one formatted text, under the named lock "TwkApp.LogMsg": "error" ->
    // file as "error:<rest>"; then "debug" skipped; "step" -> file as "step:<rest>"; "log" -> the
    // log-pane queue, and TwkMsgUpdateLog posted to the main frame. Case-insensitive prefixes, each
    // ended by one separator. Texts longer than kLogTextMax are cut. Nothing before Init or after Term.
    void Route(std::u16string text);

    // Logs "ErrMsg: <text>" and shows the text in the error box; blocks until the box is closed.
    void ErrMsg(const std::u16string& text);
    void SetErrorBox(ErrorBox box) { errorBox_ = std::move(box); }
    TwkLogPaneQueue& LogPaneQueue() { return logPane_; }

    // The integer property of the store, 1000 while the system is not started or the key is missing.
    uint32_t GetPropertyInt(const std::u16string& key) const;

    bool IsInitialized() const { return initialized_; }
    bool IsSystemInitialized() const { return systemInitialized_; }
    const std::u16string& ProgramFolder() const { return programFolder_; }
    const std::u16string& LogPath() const { return logPath_; }
    // The per-run temporary folder of the system, empty before InitSystem.
    const std::u16string& TempFolder() const;
    TwkSys* Sys() { return sys_.get(); }
    TwkTaskManager& TaskManager() { return taskManager_; }
    // The application's commands, run by the global key map's bindings.
    TwkCommandMap& CommandMap() { return commandMap_; }
    // Key handling over the global key map and the application's commands; null before InitSystem
    // and after Term.
    TwkKeyHandler* KeyHandler() { return keyHandler_.get(); }

private:
    std::u16string programFolder_;
    std::u16string logFolderOverride_;
    std::u16string logPath_;
    std::unique_ptr<libqz::qzLog> log_;
    // Guards the facade's routing; lives as long as the object so a late caller never waits on a
    // freed mutex.
    libqz::qzRefPtr<libqz::qzMutex> logMutex_;
    TwkLogPaneQueue logPane_;
    ErrorBox errorBox_;
    std::unique_ptr<TwkSys> sys_;
    TwkPropertyMap stateMap_;  // never saved
    TwkTaskManager taskManager_;
    TwkCommandMap commandMap_;
    std::unique_ptr<TwkKeyHandler> keyHandler_;
    std::atomic<bool> initialized_{false};
    bool systemInitialized_ = false;
};

}  // namespace twk
