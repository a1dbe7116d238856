#pragma once
// The few services of the application core (TwkApp) that core code reaches without depending on the
// application shell: the log facade, the core services holder and the never-saved state map.
//
// The application core attaches them once at start-up and detaches them at shut-down; tests attach
// their own. Everything here may be called from any thread. While nothing is attached, log texts go
// nowhere and CoreSys()/CoreStateMap() are null (the configuration readers then give their defaults).

#include "libqz/qzFormat.h"
#include "platform/window/window.h"

#include <functional>
#include <string>
#include <string_view>

namespace twk {

class TwkKeyHandler;
class TwkLogPaneQueue;
class TwkSys;
class TwkPropertyMap;
class TwkTaskManager;

// Receives every formatted log text, prefixes ("error:log:", "debug:", ...) included.
using TwkLogSink = std::function<void(const std::u16string& text)>;
void SetLogSink(TwkLogSink sink);
void LogText(const std::u16string& text);

// The log facade: printf-style over the program's formatter. Outside text (a file name) is always
// an argument, never the format.
template <typename... Args>
void LogMsg(std::u16string_view format, const Args&... args)
{
    LogText(libqz::qzFormat(format, args...));
}

void AttachCore(TwkSys* sys, TwkPropertyMap* stateMap);
TwkSys* CoreSys();
TwkPropertyMap* CoreStateMap();

// The running task manager, which folders push their enumerators to and take their queued jobs
// from (null before it started and after it ended).
void AttachTaskManager(TwkTaskManager* manager);
TwkTaskManager* CoreTaskManager();

// The application's key handling (global key map, its commands, the external programs and the
// program's one pending key sequence), which the views' key handling shares (null while none).
// User-interface thread only.
void AttachKeyHandler(TwkKeyHandler* handler);
TwkKeyHandler* CoreKeyHandler();

// The application's log-pane queue, which the log pane drains (null while none). Any thread.
void AttachLogPaneQueue(TwkLogPaneQueue* queue);
TwkLogPaneQueue* CoreLogPaneQueue();

// The main frame's window, which core code posts commands to (0 while there is none).
void SetMainFrameWindow(platform::WindowHandle window);
platform::WindowHandle MainFrameWindow();

}  // namespace twk
