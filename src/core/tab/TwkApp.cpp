/*
 * Starts and ends the application's services and routes formatted log texts to the log file and
 * the log pane. Init opens the log and installs Route as the sink, InitSystem then brings up
 * TwkSys, the task manager and the key handler, and Term undoes this in an order where users go
 * before what they use. Log texts can arrive from several threads, so Route works under a named
 * lock and passes pane texts through a bounded queue that the pane empties by itself.
 */
#include "core/tab/TwkApp.h"

#include "libqz/qzSyncGuard.h"
#include "log/qzFileLogWriter.h"
#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"
#include "platform/window/window.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkKeyHandler.h"
#include "core/base/TwkSyncLock.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace twk {

namespace {

// True when text begins with the ASCII word in any letter case.
bool HasPrefix(std::u16string_view text, std::u16string_view word)
{
    // Only text is lowered, so word must be given in lower case: "ERROR:x" matches u"error", but
    // no text containing letters matches u"Error".
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != word[i]) return false;
    }
    return true;
}

// The text behind the prefix and its one separator.
std::u16string_view Behind(std::u16string_view text, size_t prefixLength)
{
    // Skips the separator without looking at it: "error:log:x" with length 5 gives "log:x", and a
    // bare "error" gives an empty view.
    return text.size() > prefixLength ? text.substr(prefixLength + 1) : std::u16string_view();
}

namespace fs = std::filesystem;

}  // namespace

bool TwkLogPaneQueue::Push(std::u16string text)
{
    std::lock_guard lock(lock_);
    // Sampled before the push. After a first text the result is true, and it stays false for later
    // ones until the queue has been taken, so one update message covers them all.
    const bool wasEmpty = texts_.empty();
    if (texts_.size() >= kMaxTexts) texts_.pop_front();
    texts_.push_back(std::move(text));
    return wasEmpty;
}

std::deque<std::u16string> TwkLogPaneQueue::TakeAll()
{
    std::deque<std::u16string> out;
    std::lock_guard lock(lock_);
    // The swap empties the queue in constant time, and the next Push reports true again.
    out.swap(texts_);
    return out;
}

bool TwkLogPaneQueue::TakeAll(const char16_t* lockName, std::deque<std::u16string>& out)
{
    TwkSyncLock lock(lockName, true, true);
    lock.Lock(lock_, TwkSyncLock::kSlice);
    // On a timeout out keeps its old content, so a caller must check the result before using it.
    if (!lock.IsHeld()) return false;
    // A swap: the loggers wait for no copy.
    out.clear();
    out.swap(texts_);
    return true;
}

size_t TwkLogPaneQueue::Size()
{
    std::lock_guard lock(lock_);
    return texts_.size();
}

TwkApp::TwkApp() : logMutex_(libqz::qzCreateMutex(__LINE__, __FILE__))
{
    if (logMutex_) logMutex_->Create();
}

TwkApp::~TwkApp()
{
    // Covers an owner that never called Term; after an earlier Term it finds nothing left to end.
    Term();
    logMutex_.Reset();
}

bool TwkApp::Init()
{
    if (initialized_) return true;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    programFolder_ = platform::ProgramFolder();
    // An installed program's folder is not writable: the log then goes to the state folder instead
    // of being lost.
    const std::u16string logFolder = logFolderOverride_.empty() ? platform::LogFolder(programFolder_) : logFolderOverride_;
    logPath_ = logFolder.empty() ? std::u16string() : platform::JoinPath(logFolder, kLogFileName);
    log_ = std::make_unique<libqz::qzLog>();
    auto writer = std::make_shared<libqz::qzFileLogWriter>();
    writer->SetFileNameW(logPath_);
    log_->SetHandler(writer);
    initialized_ = true;
    // Installed after initialized_ is set, because Route drops texts while that flag is false.
    SetLogSink([this](const std::u16string& text) { Route(text); });
    AttachLogPaneQueue(&logPane_);
    return true;
}

void TwkApp::Route(std::u16string text)
{
    if (!initialized_ || !logMutex_) return;
    if (text.size() > kLogTextMax) text.resize(kLogTextMax);
    TwkSyncLock lock(u"TwkApp.LogMsg");
    // Waits for one slice at most and then drops the text, so a thread that logs is never held up
    // indefinitely.
    lock.Lock(logMutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return;
    // Checked again under the lock: a worker may still be routing a text while Term closes the log.
    if (!initialized_ || !log_ || text.empty()) return;
    libqz::qzLogObject* file = log_->Channel(1);
    std::u16string_view rest = text;
    // The prefixes are peeled off in sequence, so one text can reach both targets: "error:log:Disk
    // full" is written to the file as "error:log:Disk full", then "log:Disk full" is left and the
    // pane gets "Disk full". Channel 3 decides whether the file is written, channel 1 does the
    // writing. A text with none of the prefixes goes nowhere.
    if (HasPrefix(rest, u"error")) {
        rest = Behind(rest, 5);
        if (log_->Channel(3)->IsEnabled()) {
            libqz::qzSyncGuard fileLock(libqz::g_csLog);
            file->WriteWide(u"error:%s", std::u16string(rest));
        }
    }
    if (HasPrefix(rest, u"debug")) rest = Behind(rest, 5);
    if (HasPrefix(rest, u"step")) {
        rest = Behind(rest, 4);
        if (log_->Channel(3)->IsEnabled()) {
            libqz::qzSyncGuard fileLock(libqz::g_csLog);
            file->WriteWide(u"step:%s", std::u16string(rest));
        }
    }
    if (HasPrefix(rest, u"log")) {
        // One message per batch: while texts wait, the pane has been told already.
        if (logPane_.Push(std::u16string(Behind(rest, 3))))
            if (const platform::WindowHandle frame = MainFrameWindow()) platform::PostMessage(frame, TwkMsgUpdateLog, 0, 0);
    }
}

void TwkApp::ErrMsg(const std::u16string& text)
{
    {
        // The inner block releases the file lock before the box opens; otherwise other threads
        // could not write to the log until the user closes it.
        libqz::qzSyncGuard fileLock(libqz::g_csLog);
        if (log_ && log_->Channel(3)->IsEnabled()) log_->Channel(1)->WriteWide(u"ErrMsg: %s", text);
    }
    if (errorBox_) {
        errorBox_(text);
    } else {
        std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(text).c_str());
    }
}

bool TwkApp::InitSystem()
{
    if (!initialized_) return false;
    sys_ = std::make_unique<TwkSys>();
    // Attached before Init and left attached when Init fails; Term detaches it because it tests
    // sys_ there, not systemInitialized_.
    AttachCore(sys_.get(), &stateMap_);
    if (!sys_->Init()) return false;  // the reason is in the log
    if (!taskManager_.Start(util::GetConfigInt(u"twk.worker_task_count", TwkTaskManager::kDefaultWorkerTaskCount))) {
        LogMsg(u"error:log:The task manager could not be started");
        return false;
    }
    sys_->queryInfoServer.SetTaskManager(&taskManager_);
    AttachTaskManager(&taskManager_);
    // The handler works on the key map inside sys_, so it is made after sys_ and must be destroyed
    // before it.
    keyHandler_ = std::make_unique<TwkKeyHandler>(sys_->keyMap, commandMap_);
    keyHandler_->SetInitialised(true);
    AttachKeyHandler(keyHandler_.get());
    systemInitialized_ = true;
    return true;
}

const std::u16string& TwkApp::TempFolder() const
{
    // Gives the returned reference something to refer to while there is no TwkSys.
    static const std::u16string none;
    return sys_ ? sys_->TempFolder() : none;
}

uint32_t TwkApp::GetPropertyInt(const std::u16string& key) const
{
    if (!systemInitialized_ || !sys_) return 1000;
    return util::GetPropertyUInt(sys_->Properties(), key, 1000);
}

void TwkApp::Term()
{
    AttachKeyHandler(nullptr);
    keyHandler_.reset();  // it reads the key map that TwkSys::Term saves and frees
    if (systemInitialized_) {
        stateMap_.Clear();
        // The workers end while TwkSys is still up; only then are the links to the task manager
        // cut and the services ended.
        taskManager_.Term();
        sys_->queryInfoServer.SetTaskManager(nullptr);
        AttachTaskManager(nullptr);
        sys_->Term();  // servers ended, settings saved, temporary folder removed
        systemInitialized_ = false;
    } else if (taskManager_.IsStarted()) {
        // Reached when the pool runs although InitSystem did not complete, for instance after a
        // start through TaskManager().
        taskManager_.Term();
        AttachTaskManager(nullptr);
    }
    if (sys_) {
        AttachCore(nullptr, nullptr);
        sys_.reset();  // a start that failed saves nothing; its temporary folder still goes
    }
    TwkSyncServer::Instance().Term();
    if (initialized_) {
        SetLogSink(nullptr);
        // Detaches only this object's own queue; another one attached since then stays.
        if (CoreLogPaneQueue() == &logPane_) AttachLogPaneQueue(nullptr);
        TwkSyncLock lock(u"TwkApp.LogMsg");
        if (logMutex_) lock.Lock(logMutex_.get(), TwkSyncLock::kSlice);
        // Cleared before the log is destroyed, so a Route that was waiting for the mutex sees it
        // in its second check and returns.
        initialized_ = false;
        libqz::qzSyncGuard fileLock(libqz::g_csLog);
        log_.reset();
    }
}

}  // namespace twk
