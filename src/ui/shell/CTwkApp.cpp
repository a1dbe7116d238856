#include "libqz/qzRefPtr.h"
#include "ui/shell/CTwkApp.h"
#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkItemIdListFactories.h"
#include "info/provider/TwkInfoProviders.h"

#include "ui/shell/TwkAboutDlg.h"
#include "ui/shell/CMainFrame.h"
#include "ui/job/TwkCheckUpdateJob.h"
#include "platform/text/qstring.h"
#include "platform/text/utf.h"
#include "platform/ui/key_router.h"
#include "platform/ui/translations.h"
#include "platform/ui/warm_up.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkKeyHandler.h"
#include "core/sys/TwkSys.h"
#include "ui/base/TwkSysIcons.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/view/CTwkView.h"
#include "ui/view/TwkDetailView.h"
#include "ui/view/TwkViewFactories.h"
#include "ui/view/TwkViewFilterBar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QTextEdit>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace twk {

namespace {

constexpr const char16_t* kOrganization = u"tarnwick software";
constexpr const char16_t* kApplication = u"Tarnwick2";

// Command ids of the commands the application object handles.
constexpr UINT kCmdAbout = 57664;
constexpr UINT kCmdNewTab = 57600;
constexpr UINT kCmdOpenAddressMenu = 57601;
constexpr UINT kCmdManual = 33594;
constexpr UINT kCmdSite = 33595;
constexpr UINT kCmdSupport = 33596;
constexpr UINT kCmdUpdater = 33597;

std::mutex g_jobFactoryLock;
CTwkApp::JobFactory g_checkUpdateJobFactory;

// The global key map sees the keys of the active main frame's focus widget only: a key that widget
// ignores travels on to its parents, and seeing it there again would count the stroke twice. Text
// fields keep their typed keys.
bool ServesKeysOf(QObject* target, const QWidget* frame)
{
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || !frame || widget->window() != frame || !frame->isActiveWindow()) return false;
    const QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != frame) return false;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        return false;
    const auto* combo = qobject_cast<QComboBox*>(widget);
    return !(combo && combo->isEditable());
}

std::atomic<bool> g_boxesWithoutDisplay{false};

// True when a box can be seen and closed by someone. Without a QApplication (headless tools), or on
// the offscreen platform (no display at all), a modal box would wait for ever; the text goes to
// stderr instead.
bool CanShowBoxes()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    return g_boxesWithoutDisplay.load() || QGuiApplication::platformName() != QLatin1String("offscreen");
}

void ShowMessageBox(const std::u16string& text)
{
    if (!CanShowBoxes()) {
        std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(text).c_str());
        return;
    }
    QMessageBox::warning(nullptr, platform::ToQString(kApplication), platform::ToQString(text));
}

}  // namespace

void SetBoxesWithoutDisplay(bool show)
{
    g_boxesWithoutDisplay = show;
}

void ShowErrorBox(const std::u16string& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!CanShowBoxes()) {
        std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(text).c_str());
        return;
    }
    auto show = [text] { QMessageBox::critical(QApplication::activeWindow(), platform::ToQString(kApplication), platform::ToQString(text)); };
    if (QThread::currentThread() == app->thread()) {
        show();
    } else {
        // A widget may only live on the user-interface thread; the caller still waits for the box.
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
    }
}

void CTwkApp::SetCheckUpdateJobFactory(JobFactory factory)
{
    std::lock_guard lock(g_jobFactoryLock);
    g_checkUpdateJobFactory = std::move(factory);
}

CTwkApp::CTwkApp()
{
    seams_.messageBox = ShowMessageBox;
    app_.SetErrorBox(ShowErrorBox);
}

CTwkApp::~CTwkApp()
{
    ExitInstance();
}

bool CTwkApp::InitInstance(const std::vector<std::u16string>& args)
{
    exitCode_ = 1;
    // Before any box: Qt's buttons answer in the program's language.
    if (QCoreApplication* qapp = QCoreApplication::instance()) platform::ui::InstallQtTranslations(*qapp);
    RegisterInfoProviders();  // before the core services fill their provider list
    RegisterFsFolderKind();   // and their folder and item factory lists
    RegisterItemIdListFolderKind();
    RegisterDetailViewFactory(platform::MakeRuntimeClass<TwkDetailView>("TwkDetailView"));  // and views
    RegisterPictureViewFactories();
    // 1. The log; nothing can be reported before it.
    if (!app_.Init()) return false;
    // 2-3. Common controls and the framework's own start: nothing to do.
    // 4-5. Sockets and OLE.
    if (!seams_.initSockets()) {
        seams_.messageBox(kSocketsFailed);
        return false;
    }
    if (!seams_.initOle()) {
        seams_.messageBox(kOleFailed);
        return false;
    }
    // 6. The control container: nothing to do.
    // 7. The names the profile lives under.
    QCoreApplication::setOrganizationName(platform::ToQString(kOrganization));
    QCoreApplication::setApplicationName(platform::ToQString(kApplication));
    // 8-9.
    commandLine_ = platform::process::ParseCommandLine(args);
    if (!CheckSingleInstance(commandLine_.fileName)) return false;
    // 10. The system's start needs neither fonts nor images: the window's are readied beside it,
    // the icons in the theme the window will use (see steps 11-12). It makes no window either, so
    // it runs on a thread of its own while this thread readies its own font engines for the
    // window's first captions (Qt keeps them per thread: no other thread can); nothing goes on
    // before it has ended, so the steps keep their order.
    TwkSysIcons::EnsureIconTheme();
    platform::ui::WarmUp warmUp;
    bool systemStarted = false;
    std::thread systemStart([this, &systemStarted] { systemStarted = app_.InitSystem(); });
    platform::ui::PrepareText({{QApplication::font(), CMainFrame::CaptionText()},
                               {TwkViewFilterBar::ItemFont(), TwkViewFilterBar::FixedItemText()}});
    systemStart.join();
    if (!systemStarted) return StartFailed();
    // 11-12. User-interface managers and the tab template: the main frame brings its own. The icons
    // of the image lists need an icon theme, which a session without a desktop does not name: it
    // was chosen before the warm-up, which reads it.
    warmUp.WaitForIcons();
    // 13.
    mainFrame_ = seams_.makeFrame ? seams_.makeFrame() : std::make_unique<CMainFrame>();
    if (!mainFrame_) return StartFailed();
    SetMainFrameWindow(mainFrame_->Handle());
    // The frame's named commands go into the application's map; the ids the frame and the active
    // tab leave come here.
    if (auto* frame = dynamic_cast<CMainFrame*>(mainFrame_.get()))
        frame->SetAppCommands({&app_.CommandMap(), [this](UINT id) { return OnCommand(id); }, &CTwkApp::HandlesCommand});
    // 14.
    app_.TaskManager().CreateMsgWnd(mainFrame_->Handle());
    InstallKeyHandling();
    // 15. No class objects to register with the desktop.
    // 16. Nothing could ever end a copy started for embedding or automation (there is no component
    // server on this system), so it ends at once instead of running hidden for ever.
    if (commandLine_.runEmbedded || commandLine_.runAutomated) {
        LogMsg(u"error:Started for embedding or automation, which this program does not offer; it ends.");
        exitCode_ = 0;
        return false;
    }
    // 17-18. Nothing to register: the switches only end the program.
    using Cmd = platform::process::CommandLineInfo::ShellCommand;
    if (commandLine_.shellCommand == Cmd::kAppRegister || commandLine_.shellCommand == Cmd::kAppUnregister) {
        LogMsg(u"step:%s: nothing to register on this system; the program ends.",
               commandLine_.shellCommand == Cmd::kAppRegister ? u"Register" : u"Unregister");
        exitCode_ = 0;
        return false;
    }
    // 19.
    if (!mainFrame_->ProcessShellCommand(commandLine_)) return StartFailed();
    // 20.
    mainFrame_->show();
    // 21.
    for (UINT msg : {TwkMsgUpdateOptions, TwkMsgUpdateTheme, TwkMsgUpdateFonts}) mainFrame_->Broadcast(msg);
    // 22.
    if (util::GetConfigBool(u"twk.check_update", true)) {
        JobFactory factory;
        {
            std::lock_guard lock(g_jobFactoryLock);
            factory = g_checkUpdateJobFactory;
        }
        if (!factory) factory = &TwkCheckUpdateJob::Make;
        if (auto job = libqz::qzAdopt(factory ? factory(mainFrame_->Handle()) : nullptr))
            app_.TaskManager().PushJobToQueue(job.get(), TwkTaskManager::kPushOndemand);
    }
    exitCode_ = 0;
    return true;
}

bool CTwkApp::StartFailed()
{
    // The designed start ends here without a word; the user at least learns where the reason is.
    const std::u16string log = app_.LogPath().empty() ? std::u16string(u"(なし)") : app_.LogPath();
    app_.ErrMsg(u"Tarnwick2 を起動できませんでした。理由はログファイルに記録されています: " + log);
    exitCode_ = 1;
    return false;
}

void CTwkApp::InstallKeyHandling()
{
    TwkKeyHandler* handler = app_.KeyHandler();
    if (!handler) return;
    const platform::WindowHandle frameWindow = mainFrame_->Handle();
    // An external program bound to a key is started by the frame's command of its position.
    handler->SetUserTools(&app_.Sys()->userTools,
                          [frameWindow](uint32_t id) { platform::PostMessage(frameWindow, WM_COMMAND, id, 0); });
    const QWidget* frame = mainFrame_.get();
    keyFilter_ = std::make_unique<TwkKeyEventFilter>(*handler, [frame](QObject* target) { return ServesKeysOf(target, frame); });
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(keyFilter_.get());
    // View windows still see their keys before this filter; the plain view hands them back here.
    platform::ui::KeyRouter::Install();
    CTwkView::SetKeyboardHook(
        [handler](uint32_t message, uint32_t vk, uint32_t held) { return handler->HandleKeyboardMsg(vk, message, held); });
}

int CTwkApp::ExitInstance()
{
    keyFilter_.reset();  // before the frame and the key handler it reads go
    CTwkView::SetKeyboardHook({});
    if (mainFrame_) {
        SetMainFrameWindow(0);
        mainFrame_.reset();
    }
    instanceServer_.reset();
    app_.Term();
    instanceLock_.Release();
    return exitCode_;
}

bool CTwkApp::BecomeFirstInstance(const std::string& folder)
{
    instanceServer_ = std::make_unique<platform::process::InstanceServer>();
    if (!instanceServer_->Listen(folder, platform::process::InstanceName())) {
        // Still the only copy; later starts will not reach it and say so.
        LogMsg(u"error:log:The hand-over socket could not be opened in %s", platform::Utf8ToUtf16(folder));
        return true;
    }
    QObject::connect(instanceServer_.get(), &platform::process::InstanceServer::MessageReceived, instanceServer_.get(),
                     [this](uint32_t message, const std::u16string& text) { OnInstanceMessage(message, text); });
    instanceServer_->SetAnswerer([this](uint32_t message, const std::u16string& text) { return AnswerInstance(message, text); });
    return true;
}

uint8_t CTwkApp::AnswerInstance(uint32_t message, const std::u16string& text)
{
    if (message != platform::process::kInstanceCloseRequest) return 1;
    // The updater asks before it installs: the main window closes when its title holds the text,
    // through the window's own close handling (which may ask about running jobs, and may stay).
    if (!mainFrame_ || text.empty() || !mainFrame_->windowTitle().contains(platform::ToQString(text))) return platform::process::kAnswerNoWindow;
    QMetaObject::invokeMethod(
        mainFrame_.get(), [frame = mainFrame_.get()] { frame->close(); }, Qt::QueuedConnection);
    return platform::process::kAnswerClosing;
}

void CTwkApp::OnInstanceMessage(uint32_t message, const std::u16string& text)
{
    if (!mainFrame_) return;
    if (message == TwkMsgOpenFile && !text.empty()) {
        mainFrame_->QueueOpenPath(text);
        platform::PostMessage(mainFrame_->Handle(), TwkMsgOpenFile, 0, 0);
    } else if (message == kInstanceActivate) {
        mainFrame_->ShowAndActivate();
    }
}

bool CTwkApp::CheckSingleInstance(const std::u16string& path)
{
    using namespace platform::process;
    std::string unwritable;
    const std::string folder = InstanceFolder(&unwritable);
    if (folder.empty()) return FolderNotWritable(unwritable, 0);
    const std::string name = InstanceName();
    if (instanceLock_.Acquire(folder, name, 2, seams_.lockRetry)) return BecomeFirstInstance(folder);
    // Not held by another copy: the lock file itself could not be made.
    if (instanceLock_.Error() != 0) return FolderNotWritable(folder, instanceLock_.Error());
    LogMsg(u"debug:Instance exists.");

    // The running copy has another working folder: hand over an absolute path.
    std::u16string handed;
    if (!path.empty()) {
        const QFileInfo info(platform::ToQString(path));
        if (info.exists()) handed = info.absoluteFilePath().toStdU16String();
    }
    if (!handed.empty()) {
        QSettings profile(platform::ToQString(kOrganization), platform::ToQString(kApplication));
        profile.setValue(QStringLiteral("Sys/Work/OpenFileName"), platform::ToQString(handed));
        profile.sync();
    }
    const uint32_t message = handed.empty() ? kInstanceActivate : TwkMsgOpenFile;
    // The copy may still be starting (its lock taken, its socket not yet open): keep trying for a
    // while. Starting a second full copy instead would let two copies save over each other's settings.
    const auto deadline = std::chrono::steady_clock::now() + seams_.answerWait;
    const std::string socket = InstanceSocketPath(folder, name);
    for (;;) {
        if (SendToInstance(socket, message, handed, std::chrono::milliseconds(1000))) {
            exitCode_ = 0;
            return false;
        }
        // It may have ended in the meantime: then this copy is the first.
        if (instanceLock_.Acquire(folder, name, 1)) return BecomeFirstInstance(folder);
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    LogMsg(u"error:log:Another copy holds the instance lock in %s but does not answer", platform::Utf8ToUtf16(folder));
    app_.ErrMsg(u"Tarnwick2 は既に起動していますが、応答がありません。しばらく待ってからもう一度起動してください。");
    exitCode_ = 1;
    return false;
}

bool CTwkApp::FolderNotWritable(const std::string& folder, int err)
{
    LogMsg(u"error:log:ミューテックスの作成に失敗しました");
    const std::u16string name = platform::Utf8ToUtf16(folder);
    if (err != 0) LogMsg(u"error:log:The instance lock cannot be made in %s (errno %d)", name, err);
    else LogMsg(u"error:log:No private folder for the instance lock can be made in %s", name);
    app_.ErrMsg(u"Tarnwick2 を起動できませんでした。次のフォルダーに書き込めません: " + (name.empty() ? u"(なし)" : name));
    exitCode_ = 1;
    return false;
}

void CTwkApp::OpenWebPage(const char16_t* key)
{
    // No address is built in; only web addresses are opened, so a setting cannot start a program.
    const QUrl url(platform::ToQString(util::GetConfigString(key, u"")), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        LogMsg(u"error:log:No web address is set in %s", std::u16string(key));
        return;
    }
    QDesktopServices::openUrl(url);
}

bool CTwkApp::HandlesCommand(UINT id)
{
    switch (id) {
    case kCmdAbout:
    case kCmdNewTab:
    case kCmdOpenAddressMenu:
    case kCmdManual:
    case kCmdSite:
    case kCmdSupport:
    case kCmdUpdater: return true;
    default: return false;
    }
}

bool CTwkApp::OnCommand(UINT id)
{
    switch (id) {
    case kCmdAbout: {
        TwkAboutDlg dialog(mainFrame_.get());
        dialog.exec();
        return true;
    }
    case kCmdNewTab:
        if (mainFrame_) mainFrame_->NewTab();
        return true;
    case kCmdOpenAddressMenu:
        if (mainFrame_) mainFrame_->ShowOpenAddressMenu(QCursor::pos());
        return true;
    case kCmdManual:
        OpenWebPage(u"twk.url.manual");
        return true;
    case kCmdSite:
        OpenWebPage(u"twk.url.site");
        return true;
    case kCmdSupport:
        OpenWebPage(u"twk.url.support");
        return true;
    case kCmdUpdater: {
        if (mainFrame_) mainFrame_->HideUpdateNotice();
        const QString folder = platform::ToQString(app_.ProgramFolder());
        // The result is ignored: the file manager keeps running whatever the updater does.
        QProcess::startDetached(folder + QStringLiteral("Updater"), {}, folder);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace twk
