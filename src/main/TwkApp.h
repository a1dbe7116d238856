#pragma once
// The application core: the log, the core services holder with its property store, the per-run
// temporary folder and the task manager, started and ended in a fixed order.
//
// States: constructed -> Init (log open) -> InitSystem (TwkSys and the worker pool up) -> Term
// (system ended, settings saved, temporary folder removed, then the log closed). A start that fails
// after Init keeps the log open until Term, so every failure up to then is logged. Nothing is
// logged after Term.

#include "log/qzLog.h"
#include "tool/TwkPropertyMap.h"
#include "tool/TwkTaskManager.h"

#include <cstdint>
#include <memory>
#include <string>

namespace twk {

class TwkSys;

class TwkApp {
public:
    static constexpr const char16_t* kLogFileName = u"Tarnwick2.log";
    // Longest formatted log text, as the designed 8192-unit buffer holds it with its terminator.
    static constexpr size_t kLogTextMax = 8191;

    TwkApp();
    ~TwkApp();
    TwkApp(const TwkApp&) = delete;
    TwkApp& operator=(const TwkApp&) = delete;

    // Program folder, log opened and attached as the log facade's sink. True.
    bool Init();
    // TwkSys with its folders and properties, the temporary folder, the sync server and the task
    // manager's pool. False (reason logged) ends the start.
    bool InitSystem();
    // Task manager ended, properties saved, temporary folder removed, log closed. Only what was
    // started is ended; safe to call twice.
    void Term();

    // The facade's routing of one formatted text: "error" -> file as "error:<rest>"; then "debug"
    // skipped; "step" -> file as "step:<rest>"; "log" -> the log pane (none yet). Case-insensitive
    // prefixes, each ended by one separator. Texts longer than kLogTextMax are cut.
    void Route(std::u16string text);

    // The integer property of the store, 1000 while the system is not started or the key is missing.
    uint32_t GetPropertyInt(const std::u16string& key) const;

    bool IsInitialized() const { return initialized_; }
    bool IsSystemInitialized() const { return systemInitialized_; }
    const std::u16string& ProgramFolder() const { return programFolder_; }
    const std::u16string& LogPath() const { return logPath_; }
    const std::u16string& TempFolder() const { return tempFolder_; }
    TwkSys* Sys() { return sys_.get(); }
    TwkTaskManager& TaskManager() { return taskManager_; }

private:
    bool MakeTempFolder();

    std::u16string programFolder_;
    std::u16string logPath_;
    std::unique_ptr<libqz::qzLog> log_;
    std::unique_ptr<TwkSys> sys_;
    TwkPropertyMap stateMap_;  // never saved
    TwkTaskManager taskManager_;
    std::u16string tempFolder_;
    bool initialized_ = false;
    bool systemInitialized_ = false;
};

}  // namespace twk
