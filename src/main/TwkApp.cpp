/*
 * Starts and ends the application core and sorts its log texts. Init opens the log and attaches
 * Route as the log sink; InitSystem then builds the services, the temporary folder and the worker
 * pool; Term takes down whatever of these exists. Route can run on worker threads, so it holds
 * logMutex_ while it writes to the file or queues a text for the log pane. The log object itself
 * is used and closed under g_csLog, taken after logMutex_ where both are needed.
 */
#include "main/TwkApp.h"

#include "libqz/qzSyncGuard.h"
#include "log/qzFileLogWriter.h"
#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"
#include "platform/window/window.h"
#include "tool/TwkAppLink.h"
#include "tool/TwkCodes.h"
#include "tool/TwkSyncLock.h"
#include "tool/TwkSys.h"
#include "util/TwkUtil_Config.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace twk {

namespace {

// True when text begins with the ASCII word in any letter case.
bool HasPrefix(std::u16string_view text, std::u16string_view word)
{
    // Only text is folded to lower case, so word must be given in lower case. "Error:x" matches
    // u"error"; a text shorter than the word never matches.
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
    // The separator is dropped without looking at it. For a prefix of 5, "error:x" gives "x", and
    // both "error:" and "error" give an empty view.
    return text.size() > prefixLength ? text.substr(prefixLength + 1) : std::u16string_view();
}

namespace fs = std::filesystem;

// A new folder <$TMPDIR or /tmp>/TarXXXXXX, made in one step so no other process can take the name
// between choosing and creating it. Empty when it could not be made.
std::u16string MakeRunFolder()
{
    std::string parent = "/tmp";
    // A relative or empty TMPDIR is ignored, so the folder never depends on the current directory.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') parent = tmp;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    std::string name = parent + "/TarXXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable, terminated buffer.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return {};
    return platform::Utf8ToUtf16(buf.data());
}

}  // namespace

// Once kMaxTexts texts wait, the oldest makes room, so a pane that never collects them cannot make
// the queue grow without end.
void TwkLogPaneQueue::Push(std::u16string text)
{
    std::lock_guard lock(lock_);
    if (texts_.size() >= kMaxTexts) texts_.pop_front();
    texts_.push_back(std::move(text));
}

// Moving the texts out and clearing happen under one lock, so a text pushed meanwhile is neither
// lost nor handed out twice.
std::vector<std::u16string> TwkLogPaneQueue::TakeAll()
{
    std::lock_guard lock(lock_);
    std::vector<std::u16string> out(std::make_move_iterator(texts_.begin()), std::make_move_iterator(texts_.end()));
    texts_.clear();
    return out;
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
    // Term locks logMutex_ to close the log, so the mutex is released only afterwards.
    Term();
    libqz::qzSafeRelease(logMutex_);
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
    // Set before the sink is attached, because Route drops every text while this is false.
    initialized_ = true;
    SetLogSink([this](const std::u16string& text) { Route(text); });
    return true;
}

// Each prefix is tested on what the one before left over. "error:log:Disk full" writes
// "error:log:Disk full" to the file and queues "Disk full" for the pane; "debug:step:x" writes
// "step:x"; "debug:x" goes nowhere.
void TwkApp::Route(std::u16string text)
{
    if (!initialized_ || !logMutex_) return;
    if (text.size() > kLogTextMax) text.resize(kLogTextMax);
    TwkSyncLock lock(u"TwkApp.LogMsg");
    lock.Lock(logMutex_, TwkSyncLock::kSlice);
    // When the lock is not obtained the text is dropped, so logging does not hold up its caller
    // further.
    if (!lock.IsHeld()) return;
    // Checked again under the lock: a worker may still be routing a text while Term closes the log.
    if (!initialized_ || !log_ || text.empty()) return;
    libqz::qzLogObject* file = log_->Channel(1);
    std::u16string_view rest = text;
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
        // Queued before the message is posted, so the frame finds the text when it handles the
        // message. Without a main frame the text just stays in the queue.
        logPane_.Push(std::u16string(Behind(rest, 3)));
        if (const platform::WindowHandle frame = MainFrameWindow()) platform::PostMessage(frame, TwkMsgUpdateLog, 0, 0);
    }
}

void TwkApp::ErrMsg(const std::u16string& text)
{
    {
        // Term resets log_ under the same lock, so the test and the write see one state. The block
        // ends before the error box runs, so an open box does not block other writers.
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
    TwkSyncServer::Instance().Init();
    TwkAppFolders folders = TwkAppFolders::Resolve();
    if (folders.data.empty()) {
        LogMsg(u"error:log:The data folder could not be made (%s)", platform::DataFolder(false));
        return false;
    }
    sys_ = std::make_unique<TwkSys>(std::move(folders));
    AttachCore(sys_.get(), &stateMap_);
    // A failed load does not end the start, unlike the other failures here.
    if (!sys_->LoadProperties()) LogMsg(u"error:log:The property store could not be read; defaults are used");
    sys_->UpdatePropertiesOneTime();
    sys_->UpdateProperties();
    if (!MakeTempFolder()) return false;
    if (!taskManager_.Start(util::GetConfigInt(u"twk.worker_task_count", TwkTaskManager::kDefaultWorkerTaskCount))) {
        LogMsg(u"error:log:The task manager could not be started");
        return false;
    }
    // Set only after every step has succeeded. After a failed start Term therefore skips saving
    // the properties, yet still removes the temporary folder and releases sys_.
    systemInitialized_ = true;
    return true;
}

bool TwkApp::MakeTempFolder()
{
    // Our own unique folder under the system's, so only what this run made is ever deleted.
    tempFolder_ = MakeRunFolder();
    if (tempFolder_.empty()) {
        LogMsg(u"error:log:The temporary folder could not be made");
        return false;
    }
    for (const char16_t* sub : {u"thumb", u"icon"}) {
        const std::string path = platform::Utf16ToUtf8(platform::JoinPath(tempFolder_, sub));
        // On failure tempFolder_ stays set, so Term still removes what was made.
        if (::mkdir(path.c_str(), 0700) != 0) {
            LogMsg(u"error:log:The temporary folder could not be made: %s", platform::Utf8ToUtf16(path));
            return false;
        }
    }
    return true;
}

uint32_t TwkApp::GetPropertyInt(const std::u16string& key) const
{
    // The flag is set at the very end of InitSystem, so calls made during the start also get 1000.
    if (!systemInitialized_ || !sys_) return 1000;
    return util::GetPropertyUInt(sys_->Properties(), key, 1000);
}

// The order matters: tasks end before the properties are saved and before sys_ goes, and the log
// closes last so that the earlier steps can still report failures.
void TwkApp::Term()
{
    if (systemInitialized_) {
        stateMap_.Clear();
        taskManager_.Term();
        if (!sys_->SaveProperties()) LogMsg(u"error:log:The property store could not be saved");
        systemInitialized_ = false;
    } else if (taskManager_.IsStarted()) {
        taskManager_.Term();
    }
    if (!tempFolder_.empty()) {
        // remove_all removes links inside, never what they point to.
        std::error_code ec;
        // The error_code form reports a failure instead of throwing, which matters because the
        // destructor also runs Term.
        fs::remove_all(fs::path(platform::Utf16ToUtf8(tempFolder_)), ec);
        if (ec) LogMsg(u"error:The temporary folder could not be removed: %s", tempFolder_);
        tempFolder_.clear();
    }
    if (sys_) {
        // Detached first, so the pointers handed over in InitSystem are withdrawn before their
        // object is destroyed.
        AttachCore(nullptr, nullptr);
        sys_.reset();
    }
    TwkSyncServer::Instance().Term();
    if (initialized_) {
        // New texts stop here; a Route call already under way sees initialized_ false once it gets
        // the lock.
        SetLogSink(nullptr);
        TwkSyncLock lock(u"TwkApp.LogMsg");
        if (logMutex_) lock.Lock(logMutex_, TwkSyncLock::kSlice);
        initialized_ = false;
        libqz::qzSyncGuard fileLock(libqz::g_csLog);
        log_.reset();
    }
}

}  // namespace twk
