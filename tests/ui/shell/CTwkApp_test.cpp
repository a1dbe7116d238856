// The application object's start-up paths, the hand-over between copies and its own commands, in
// one process with a private HOME, TMPDIR and runtime folder per test.

#include "ui/shell/CTwkApp.h"

#include "ui/shell/TwkAboutDlg.h"
#include "ui/shell/TwkPlainFrame.h"
#include "platform/fs/app_folders.h"
#include "platform/process/instance.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkKeyHandler.h"
#include "core/tasks/job_test_util.h"
#include "core/sys/TwkSys.h"
#include "ui/view/CTwkView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Put in front of the settings files that the tests write, which use CR LF line ends throughout
// their layout.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Records the broadcasts and whether the frame was already shown when each arrived.
class RecordingFrame : public twk::TwkPlainFrame {
public:
    // Does not call the base class, so a broadcast is noted here and goes no further.
    void Broadcast(UINT msg) override { broadcasts.emplace_back(msg, isVisible()); }
    // Each entry pairs the message with isVisible() at that moment, which lets a test prove that
    // the window was shown before the first broadcast.
    std::vector<std::pair<UINT, bool>> broadcasts;
    std::vector<WPARAM> commands;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Notes the command and still passes it on below, so the frame behaves as it would without
        // the recording.
        if (msg == WM_COMMAND) commands.push_back(wParam);
        return TwkPlainFrame::OnMessage(msg, wParam, lParam);
    }
};

// QDesktopServices calls its handler by slot name through Qt's meta-object system. Hence the
// Q_OBJECT macro, the slot section and the moc file included at the end.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public Q_SLOTS:
    void Open(const QUrl& url) { urls.push_back(url); }
};

class CTwkAppTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // With these unset, the data folder is derived from HOME. DataFolder() depends on that,
        // and a value from the developer's own session would lead the tests out of their temporary
        // folder.
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) env_.Unset(name);
        // Replaces the update check by a job that does nothing of the kind, and counts how often
        // one is asked for.
        twk::CTwkApp::SetCheckUpdateJobFactory([this](platform::WindowHandle owner) -> twk::TwkXJob* {
            ++jobsMade_;
            return twk_test::FnJob::New();
        });
        NewApp("first");
    }
    void TearDown() override
    {
        // The application goes while its job factory and its folders still exist; both are taken
        // away after it.
        app_.reset();
        twk::CTwkApp::SetCheckUpdateJobFactory(nullptr);
        TempDirTest::TearDown();
    }

    // A fresh application object in its own HOME, TMPDIR and runtime folder below dir()/tag.
    void NewApp(const std::string& tag)
    {
        // The previous application must end before its environment is exchanged, and before the
        // new one starts. Two must not overlap, since the start is guarded by a lock between
        // copies.
        app_.reset();
        base_ = dir() / tag;
        for (const char* sub : {"home", "tmp", "log", "run"}) fs::create_directories(base_ / sub);
        // A runtime folder has to belong to its user alone, as the XDG base directory rules
        // demand.
        fs::permissions(base_ / "run", fs::perms::owner_all);
        // The environment is complete before the application object is built below, so nothing can
        // pick up the folders of an earlier round.
        env_.Set("HOME", (base_ / "home").string());
        env_.Set("TMPDIR", (base_ / "tmp").string());
        env_.Set("XDG_RUNTIME_DIR", (base_ / "run").string());
        // Several tests call this in a loop and compare with fixed counts, such as exactly one
        // error, so each round has to begin at zero. `frame_` pointed into the application just
        // destroyed.
        jobsMade_ = 0;
        frame_ = nullptr;
        systemReadyAtFrame_ = false;
        boxes_.clear();
        errors_.clear();
        app_ = std::make_unique<twk::CTwkApp>();
        app_->App().SetLogFolder(platform::Utf8ToUtf16((base_ / "log").string() + "/"));
        // Two separate records: `errors_` holds what the inner application reports, `boxes_` what
        // goes through the message box seam set below. Tests check which of the two was used.
        app_->App().SetErrorBox([this](const std::u16string& text) { errors_.push_back(text); });
        auto& seams = app_->GetSeams();
        seams.messageBox = [this](const std::u16string& text) { boxes_.push_back(text); };
        seams.makeFrame = [this] {
            // The system's start runs beside this thread's preparation of the window's text; the
            // frame is made only once it has ended.
            systemReadyAtFrame_ = app_->App().IsSystemInitialized() && twk::CoreSys() != nullptr;
            auto frame = std::make_unique<RecordingFrame>();
            // A borrowed pointer: the application owns the frame, so it is valid only until the
            // application is reset. It stays null when no frame was asked for, which tests read as
            // "no window was made".
            frame_ = frame.get();
            return frame;
        };
        // Waits of 20 and 300 milliseconds keep the tests in which another copy holds the lock
        // from dragging on.
        seams.lockRetry = std::chrono::milliseconds(20);
        seams.answerWait = std::chrono::milliseconds(300);
    }

    fs::path DataFolder() const
    {
        // Repeats the path that the program derives from HOME, with the user's name as its last
        // part. The two must agree, or the stored settings are not found. A test that sets
        // XDG_DATA_HOME moves the program away from here, but not this function.
        return base_ / "home/.local/share/tarnwick software/Tarnwick2" / platform::Utf16ToUtf8(platform::UserName());
    }
    void StoreProperties(const std::string& items)
    {
        // Call this after NewApp, which decides `base_`, and before InitInstance, so that the
        // start finds the settings.
        fs::create_directories(DataFolder());
        // WriteFile takes its path relative to the test's folder, so the absolute path is turned
        // back into a relative one.
        WriteFile(fs::relative(DataFolder() / "tarnwick.properties.xml", dir()).string(),
                  std::string(kDecl) + "<tarnwick>\r\n" + items + "</tarnwick>\r\n");
    }
    static std::string Item(const std::string& key, const std::string& type, const std::string& value)
    {
        // The three texts go into the XML as they are, without escaping, so callers must not pass
        // characters such as & or <.
        return "  <item>\r\n    <key>" + key + "</key>\r\n    <valuetype>" + type + "</valuetype>\r\n    <value>" + value +
               "</value>\r\n  </item>\r\n";
    }

    // Declared before the application and so destroyed after it: the environment stays in place as
    // long as the application could read it.
    twk_test::ScopedEnv env_;
    fs::path base_;
    std::unique_ptr<twk::CTwkApp> app_;
    RecordingFrame* frame_ = nullptr;
    std::vector<std::u16string> boxes_, errors_;
    int jobsMade_ = 0;
    bool systemReadyAtFrame_ = false;
};

TEST_F(CTwkAppTest, EarlyPlatformFailuresShowTheirTextAndEnd)
{
    for (bool socketsFail : {true, false}) {
        SCOPED_TRACE(socketsFail ? "sockets" : "ole");
        NewApp(socketsFail ? "sockets" : "ole");
        // The OLE step fails in both rounds. In the first, the box must still name the sockets,
        // which shows that they come first and that the start stops at the first failure.
        app_->GetSeams().initSockets = [&] { return !socketsFail; };
        app_->GetSeams().initOle = [] { return false; };
        EXPECT_FALSE(app_->InitInstance({}));
        ASSERT_EQ(boxes_.size(), 1u);
        // These failures come through the message box seam and not the error box, as the system
        // with its log has not been started yet.
        EXPECT_EQ(boxes_[0], socketsFail ? twk::CTwkApp::kSocketsFailed : twk::CTwkApp::kOleFailed);
        EXPECT_EQ(app_->MainFrame(), nullptr);
        EXPECT_FALSE(app_->App().IsSystemInitialized());
        EXPECT_NE(app_->ExitInstance(), 0);
    }
}

TEST_F(CTwkAppTest, FailingSystemStartShowsNoWindowAndNamesTheLog)
{
    // A plain file where a folder is needed makes creating anything below it fail, even for an
    // administrator, whom missing permissions would not stop.
    WriteFile("blocked", "a file where the data folder's base should be");
    // Set after the application was built but before InitInstance, which is early enough for the
    // data folder.
    env_.Set("XDG_DATA_HOME", (dir() / "blocked").string());
    EXPECT_FALSE(app_->InitInstance({}));
    // The window is made only after a successful system start, so the factory must not have been
    // called at all.
    EXPECT_EQ(frame_, nullptr);
    EXPECT_EQ(jobsMade_, 0);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(platform::Utf8ToUtf16((base_ / "log" / "Tarnwick2.log").string())), std::u16string::npos);
    EXPECT_EQ(app_->ExitInstance(), 1);
    EXPECT_NE(twk_test::ReadFile(base_ / "log" / "Tarnwick2.log").size(), 0u);
    // A failed start may leave nothing behind in the temporary folder.
    EXPECT_TRUE(fs::is_empty(base_ / "tmp"));
}

TEST_F(CTwkAppTest, RegistrationAndEmbeddingSwitchesEndWithoutWindowOrUpdateCheck)
{
    // Both leading signs and differing letter case are covered.
    for (const char16_t* sw : {u"/RegServer", u"-unregister", u"/Embedding", u"-AUTOMATION"}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(sw));
        // The leading sign is cut off because the tag becomes a folder name. Joined to a path,
        // "/RegServer" would count as absolute and replace the test's folder; "RegServer" stays
        // below it.
        NewApp(platform::Utf16ToUtf8(sw).substr(1));
        EXPECT_FALSE(app_->InitInstance({sw}));
        // Unlike after a failure, the frame is made here but neither shown nor sent a broadcast.
        ASSERT_NE(frame_, nullptr);
        EXPECT_FALSE(frame_->isVisible());
        EXPECT_TRUE(frame_->broadcasts.empty());
        EXPECT_EQ(jobsMade_, 0);
        EXPECT_TRUE(errors_.empty());
        // InitInstance returned false as it does for an error; the exit code of 0 tells the two
        // apart.
        EXPECT_EQ(app_->ExitInstance(), 0);
    }
}

TEST_F(CTwkAppTest, StartShowsTheFrameBroadcastsInOrderAndChecksForUpdatesWhenAsked)
{
    // The empty string means that nothing is stored, which tests the default. "1" and "0" are
    // stored values.
    for (const char* stored : {"", "1", "0"}) {
        SCOPED_TRACE(stored);
        NewApp(std::string("update") + stored);
        if (*stored) StoreProperties(Item("twk.check_update", "sint", stored));
        // The space in the name checks that the argument is taken as one path.
        const fs::path folder = base_ / "open me";
        fs::create_directories(folder);
        ASSERT_TRUE(app_->InitInstance({platform::Utf8ToUtf16(folder.string())}));
        ASSERT_NE(frame_, nullptr);
        EXPECT_TRUE(systemReadyAtFrame_);
        EXPECT_EQ(app_->MainFrame(), frame_);
        EXPECT_TRUE(frame_->isVisible());
        EXPECT_EQ(frame_->OpenRequests(), std::vector<std::u16string>{platform::Utf8ToUtf16(folder.string())});
        // True in each pair means that the frame was already visible when the message came, so
        // showing it precedes the options, theme and fonts.
        const std::vector<std::pair<UINT, bool>> expected = {
            {twk::TwkMsgUpdateOptions, true}, {twk::TwkMsgUpdateTheme, true}, {twk::TwkMsgUpdateFonts, true}};
        EXPECT_EQ(frame_->broadcasts, expected);
        // One job for the default and for "1", none for "0": the check is on unless it was turned
        // off.
        EXPECT_EQ(jobsMade_, std::string(stored) == "0" ? 0 : 1);
        EXPECT_EQ(app_->ExitInstance(), 0);
        // After the exit no job object may be left, so the start has to give up its references to
        // the update job.
        EXPECT_EQ(twk_test::g_liveJobs.load(), 0);
    }
}

TEST_F(CTwkAppTest, LockHeldWithoutAnAnsweringCopyTellsTheUserAndEnds)
{
    platform::process::InstanceLock other;
    // The folder is derived from the environment, so it is asked for after SetUp has set that up;
    // the lock then lands where the application will look.
    const std::string folder = platform::process::InstanceFolder();
    ASSERT_FALSE(folder.empty());
    // The lock is held from within this process, but nothing listens for requests. To the
    // application this looks like another copy that has stopped responding.
    ASSERT_TRUE(other.Acquire(folder, platform::process::InstanceName(), 1));
    EXPECT_FALSE(app_->InitInstance({}));
    EXPECT_EQ(frame_, nullptr);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(u"応答がありません"), std::u16string::npos);
    // The lock is settled before the system starts, so a second copy never opens the data.
    EXPECT_FALSE(app_->App().IsSystemInitialized());
    EXPECT_EQ(app_->ExitInstance(), 1);

    // Once that copy has ended, the next start is the first.
    other.Release();
    // The same tag gives the same runtime folder and so the same lock; under another tag the start
    // would succeed without proving that the release helped.
    NewApp("first");
    EXPECT_TRUE(app_->InitInstance({}));
    EXPECT_TRUE(frame_->isVisible());
}

TEST_F(CTwkAppTest, AFolderWhereTheLockCannotBeMadeIsNamed)
{
    struct Case {
        const char* what;
        // Called after NewApp, because it works on `base_` and on the environment that NewApp has
        // just set.
        std::function<fs::path()> spoil;  // returns the folder the user must be told of
    };
    const Case cases[] = {
        {"no runtime folder, a file where the data folder should be",
         [this] {
             // Without a runtime folder the lock moves to the data folder, and the file placed
             // below keeps that folder from being made.
             env_.Unset("XDG_RUNTIME_DIR");
             WriteFile(fs::relative(base_ / "blocked", dir()).string(), "not a folder");
             env_.Set("XDG_DATA_HOME", (base_ / "blocked").string());
             return base_ / "blocked" / "tarnwick software" / "Tarnwick2" / platform::Utf16ToUtf8(platform::UserName());
         }},
        {"a folder where the lock file should be",
         [this] {
             const fs::path folder = base_ / "run" / "tarnwick2";
             // A folder that bears the lock file's name cannot be opened as a file for writing.
             fs::create_directories(folder / (platform::process::InstanceName() + ".lock"));
             // Permissions are put right, which leaves the misplaced folder as the reason for the
             // failure.
             fs::permissions(folder, fs::perms::owner_all);
             return folder;
         }},
        {"a data folder open to others that cannot be written",
         [this] {
             env_.Unset("XDG_RUNTIME_DIR");
             fs::create_directories(DataFolder());
             // Read and enter for everyone but write for nobody, mode 0555: the folder exists, yet
             // no lock file can be created in it.
             fs::permissions(DataFolder(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
             return DataFolder();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewApp(c.what);
        const fs::path folder = c.spoil();
        // Permissions do not hold back user id 0, so the lock would be made and the case would
        // prove nothing. The write bit is given back so that the folder can be cleared away.
        if (::geteuid() == 0 && std::string(c.what).find("cannot be written") != std::string::npos) {
            fs::permissions(DataFolder(), fs::perms::owner_all);
            continue;  // the administrator writes anywhere
        }
        EXPECT_FALSE(app_->InitInstance({}));
        EXPECT_EQ(frame_, nullptr);
        ASSERT_EQ(errors_.size(), 1u);
        // The message must contain the folder that spoil() returned, so the user learns where to
        // look.
        EXPECT_NE(errors_[0].find(platform::Utf8ToUtf16(folder.string())), std::u16string::npos)
            << platform::Utf16ToUtf8(errors_[0]);
        // A lock that cannot be made must not be reported as another copy that fails to answer.
        EXPECT_EQ(errors_[0].find(u"応答がありません"), std::u16string::npos);
        EXPECT_EQ(app_->ExitInstance(), 1);
        // Without the write permission the files inside could not be removed when the test's
        // folder is deleted.
        if (fs::exists(DataFolder())) fs::permissions(DataFolder(), fs::perms::owner_all);
    }
}

TEST_F(CTwkAppTest, FirstCopyOpensWhatALaterStartHandsOver)
{
    // In the runtime folder, and without one in the data folder of a home too deep for a socket
    // address there.
    for (const bool deepHome : {false, true}) {
        SCOPED_TRACE(deepHome ? "deep home, no runtime folder" : "runtime folder");
        NewApp(deepHome ? "deep" : "first");
        if (deepHome) {
            env_.Unset("XDG_RUNTIME_DIR");
            // Two names of 50 characters each stay within the limit for a single name, yet make
            // the whole path too long for a socket address.
            const fs::path home = base_ / std::string(50, 'h') / std::string(50, 'o') / "me";
            fs::create_directories(home);
            env_.Set("HOME", home.string());
            // On Linux a socket path has 108 bytes including the closing zero, so 107 is the
            // longest usable. The check makes sure that the round really goes beyond that, however
            // short the temporary folder's path is.
            ASSERT_GT(platform::process::InstanceFolder().size() + platform::process::InstanceName().size(), 107u);
        }
        ASSERT_TRUE(app_->InitInstance({}));
        // Hidden first, so its being visible later can only come from the hand-over.
        frame_->hide();
        const fs::path folder = base_ / "handed";
        fs::create_directories(folder);

        QProcess later;
        // A separate process plays the later start. It gets the lock folder and the path to hand
        // over as arguments, so it does not depend on its environment for them.
        later.start(QString::fromStdString((twk_test::BinFolder() / "twk_instance_helper").string()),
                    {QStringLiteral("send"), QString::fromStdString(platform::process::InstanceFolder()),
                     QString::fromStdString(folder.string())});
        // Events are pumped while waiting, because the application under test lives on this same
        // thread and could not react if it were blocked.
        ASSERT_TRUE(twk_test::PumpUntil([&] { return later.state() == QProcess::NotRunning; }, std::chrono::seconds(10)));
        EXPECT_EQ(later.readAllStandardOutput().trimmed(), QByteArray("sent"));
        ASSERT_TRUE(twk_test::PumpUntil([&] { return !frame_->OpenRequests().empty(); }));
        EXPECT_EQ(frame_->OpenRequests(), std::vector<std::u16string>{platform::Utf8ToUtf16(folder.string())});
        EXPECT_TRUE(frame_->isVisible());
        EXPECT_EQ(app_->ExitInstance(), 0);
    }
}

TEST_F(CTwkAppTest, ACloseRequestClosesTheMainWindowOnlyWhenItsTitleMatches)
{
    ASSERT_TRUE(app_->InitInstance({}));
    ASSERT_TRUE(frame_->isVisible());
    // Sends a close request with a window title from another process and returns the answer that
    // the helper prints.
    auto ask = [](const char* text) {
        QProcess other;
        other.start(QString::fromStdString((twk_test::BinFolder() / "twk_instance_helper").string()),
                    {QStringLiteral("ask"), QString::fromStdString(platform::process::InstanceFolder()),
                     QString::number(platform::process::kInstanceCloseRequest), QString::fromUtf8(text)});
        // The result of the wait is not checked here: if the helper does not finish in time, the
        // expected answer is missing and the caller's comparison fails.
        twk_test::PumpUntil([&] { return other.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
        return other.readAllStandardOutput().trimmed().toStdString();
    };
    // 2 is the answer for a title that does not match, 1 for one that does.
    EXPECT_EQ(ask("Another program"), "answer 2");
    // Gives a wrongly queued close the chance to happen before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_EQ(ask("Tarnwick2"), "answer 1");
    // The answer is returned before the window has necessarily gone, so the closing is waited for.
    EXPECT_TRUE(twk_test::PumpUntil([this] { return !frame_->isVisible(); }));
    EXPECT_EQ(app_->ExitInstance(), 0);
}

TEST_F(CTwkAppTest, HelpPagesOpenOnlyConfiguredWebAddresses)
{
    // The file address has to be refused on the strength of its scheme, although it comes from the
    // user's own settings.
    StoreProperties(Item("twk.url.manual", "string", "https://example.org/manual") +
                    Item("twk.url.site", "string", "file:///bin/sh"));
    ASSERT_TRUE(app_->InitInstance({}));
    UrlRecorder recorder;
    // "file" is caught too: if the refusal failed, the address would end up in the recorder and
    // nothing would be opened on the machine running the test.
    for (const char* scheme : {"https", "http", "file"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
    EXPECT_TRUE(app_->OnCommand(33594));
    // True says that the command was recognised, not that a page opened; the recorder shows the
    // difference. An unknown id such as 1 gives false.
    EXPECT_TRUE(app_->OnCommand(33595));  // not a web address: refused
    EXPECT_TRUE(app_->OnCommand(33596));  // nothing set, nothing built in
    EXPECT_FALSE(app_->OnCommand(1));
    // The recorder is a local object, so the handlers are removed before it goes out of scope.
    for (const char* scheme : {"https", "http", "file"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    ASSERT_EQ(recorder.urls.size(), 1u);
    EXPECT_EQ(recorder.urls[0], QUrl(QStringLiteral("https://example.org/manual")));
}

// A worker thread's error box opens on the user-interface thread and the worker waits until the
// user closes it.
TEST(TwkErrorBox, FromAWorkerThreadTheBoxRunsOnTheUiThreadAndTheCallerWaits)
{
    twk::SetBoxesWithoutDisplay(true);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        twk::ShowErrorBox(u"worker failure");
        // Reached only when ShowErrorBox has returned, so a false value means that the worker is
        // still waiting.
        returned = true;
    });
    // The box's own event loop runs inside the pumping below, so a timer inspects and closes it.
    bool seen = false, onUiThread = false, waited = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Other top-level windows may exist, and a box may be found before it is shown; both
            // are passed over until the next tick.
            if (!box || !box->isVisible()) continue;
            seen = true;
            onUiThread = box->thread() == QApplication::instance()->thread();
            text = box->text();
            icon = box->icon();
            // Must be read before accept(), which lets the worker go on and set the flag.
            waited = !returned.load();
            box->accept();
        }
    });
    poll.start(50);
    const bool ended = twk_test::PumpUntil([&] { return returned.load(); });
    poll.stop();
    // Switched back before the branch below, so it also happens when the test ends early.
    twk::SetBoxesWithoutDisplay(false);
    if (!ended) {
        // FAIL() leaves the function, and destroying a std::thread that is still joinable would
        // end the whole program.
        worker.detach();  // still blocked; report instead of hanging the run
        FAIL() << "the error box never appeared or never let its caller go";
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(onUiThread);
    EXPECT_TRUE(waited);
    EXPECT_EQ(text, QStringLiteral("worker failure"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    // The worker has set its flag but may not have ended yet; it is joined before the thread
    // object is destroyed.
    worker.join();
}

TEST_F(CTwkAppTest, GlobalKeyMapRunsCommandsAndExternalProgramsOnTheFramesKeysButNotInTextFields)
{
    // Writes a settings file of the given name, which has to happen before InitInstance for the
    // start to read it.
    const auto store = [&](const char* name, const std::string& rows) {
        fs::create_directories(DataFolder());
        WriteFile(fs::relative(DataFolder() / name, dir()).string(),
                  std::string(kDecl) + "<tarnwick>\r\n" + rows + "</tarnwick>\r\n");
    };
    // "greet" needs two strokes in a row, "tool" a single one, so both kinds of binding are
    // covered.
    store("tarnwick.keymap.xml",
          "<item><command>greet</command><key>C-x C-g</key></item>\r\n"
          "<item><command>tool</command><key>C-t</key></item>\r\n");
    // The programs' paths do not exist, as the test watches only for the command that would start
    // one. "tool" is second in the list on purpose, to tell its position from the first.
    store("tarnwick.external_program.xml",
          "<item><name>a</name><path>/nonexistent/a</path><command>other</command></item>"
          "<item><name>b</name><path>/nonexistent/b</path><command>tool</command></item>");
    int greeted = 0;
    ASSERT_TRUE(app_->App().CommandMap().Register(u"greet", [&] { ++greeted; }));
    ASSERT_TRUE(app_->InitInstance({}));
    ASSERT_NE(frame_, nullptr);
    frame_->activateWindow();
    // Without an active window Qt reports no focus widget, and the waits for focus further down
    // could not succeed.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return frame_->isActiveWindow(); }));

    // Keys go to the focus widget, or to the frame itself when nothing inside has the focus.
    const auto press = [&](QWidget* target, Qt::Key key) {
        // Control is held for each key. Events are delivered directly and sendEvent returns after
        // they are handled, so a command run at once shows up straight away.
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
    };
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame_;
    press(target, Qt::Key_X);
    EXPECT_EQ(greeted, 0);  // half a sequence runs nothing
    press(target, Qt::Key_G);
    EXPECT_EQ(greeted, 1);
    press(target, Qt::Key_T);
    // Unlike "greet", this command is waited for, since it reaches the frame as a WM_COMMAND.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return !frame_->commands.empty(); }));
    // Programs are numbered by their place in the file: the first would give kUserToolCommandFirst
    // + 0, "tool" as the second gives + 1.
    EXPECT_EQ(frame_->commands, std::vector<WPARAM>{twk::kUserToolCommandFirst + 1});  // the second program

    // Typed into a text field, the same keys stay the field's.
    auto* edit = new QLineEdit(frame_);
    frame_->setCentralWidget(edit);
    edit->setFocus();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return QApplication::focusWidget() == edit; }));
    press(edit, Qt::Key_X);
    press(edit, Qt::Key_G);
    press(edit, Qt::Key_T);
    // A command that had been posted by mistake would arrive here, ahead of the two checks that
    // nothing changed.
    QCoreApplication::processEvents();
    EXPECT_EQ(greeted, 1);
    EXPECT_EQ(frame_->commands.size(), 1u);

    // The plain view hands its keys to the same key handling, each stroke once (a stroke counted
    // twice would make "C-x C-x" of the sequence).
    auto* plain = new twk::CTwkView(frame_);
    // QMainWindow deletes the central widget that it had before, so `edit` must not be used from
    // here on.
    frame_->setCentralWidget(plain);
    plain->setFocus();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return QApplication::focusWidget() == plain; }));
    press(plain, Qt::Key_X);
    press(plain, Qt::Key_G);
    // One more than before: the sequence ran exactly once through the view.
    EXPECT_EQ(greeted, 2);
    EXPECT_EQ(app_->ExitInstance(), 0);
}

TEST_F(CTwkAppTest, TheDetailsViewFactoryIsRegisteredWithTheDetailsView)
{
    ASSERT_TRUE(app_->InitInstance({}));
    // The factory comes with a reference that the caller has to give back, hence the Release
    // below, before the application ends.
    twk::TwkXViewFactory* details = app_->App().Sys()->viewFactories.FindFactoryByName(u"Details");
    ASSERT_NE(details, nullptr);
    EXPECT_STREQ(details->GetViewClass().className, "TwkDetailView");
    details->Release();
    EXPECT_EQ(app_->ExitInstance(), 0);
}

// The program's boxes are Japanese, so Qt's own buttons in them must be too.
TEST_F(CTwkAppTest, QtsOwnButtonsSpeakJapaneseOnceStarted)
{
    ASSERT_TRUE(app_->InitInstance({}));
    // Built after the start, so that its standard buttons take their texts from the translation
    // loaded there.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral(u"キャンセル"));
    // Yes is checked only for not being Qt's English text, whereas Cancel above must match
    // exactly.
    EXPECT_NE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(app_->ExitInstance(), 0);
}

TEST(TwkAboutDlg, HoldsTheAcknowledgementsLineByLine)
{
    twk::TwkAboutDlg dialog;
    const QString text = dialog.Text()->toPlainText();
    EXPECT_TRUE(dialog.Text()->isReadOnly());
    // Asked of the source text and not of the widget, because toPlainText() returns lines parted
    // by a plain line feed.
    EXPECT_TRUE(twk::TwkAboutDlg::Acknowledgements().endsWith(QStringLiteral("\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("SQLite")));
}

}  // namespace

#include "CTwkApp_test.moc"
