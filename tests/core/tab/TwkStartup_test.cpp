// Runs the real program: started in a private HOME and TMPDIR without a display, ended by SIGTERM
// like a session logout, it must go through the designed shut-down.

#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/test_util.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// The UTF-16LE log as UTF-8 text.
std::string ReadLog(const fs::path& path)
{
    const std::string bytes = twk_test::ReadFile(path);
    std::u16string wide;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return platform::Utf16ToUtf8(wide);
}

std::vector<fs::path> RunFolders(const fs::path& tmp)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tmp))
        if (entry.path().filename().string().rfind("Tar", 0) == 0) found.push_back(entry.path());
    return found;
}

class StartupTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer tree builds the libraries and their tests, not the program these tests run.
        GTEST_SKIP() << "the program is built in the normal tree only";
#endif
        for (const char* sub : {"home", "tmp", "prog"}) fs::create_directories(dir() / sub);
        // The log goes beside the program: a private copy keeps it out of the shared build folder.
        program_ = dir() / "prog" / "tarnwick2";
        Provide("tarnwick2");
        // What ships beside the program: the command list, the default key maps, the SQLite extension.
        for (const auto& entry : fs::directory_iterator(twk_test::BinFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".xml") || name.ends_with(".so")) Provide(name);
        }
    }

    void Provide(const std::string& name) const
    {
        std::error_code ec;
        fs::create_hard_link(twk_test::BinFolder() / name, dir() / "prog" / name, ec);
        if (ec) fs::copy_file(twk_test::BinFolder() / name, dir() / "prog" / name);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(name));
        if (!runtime_.empty()) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime_.string()));
        env.insert(QStringLiteral("HOME"), QString::fromStdString((dir() / "home").string()));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString((dir() / "tmp").string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Starts the program copy in the private environment, its errors on ours.
    void Start(QProcess& process, const QStringList& args = {}) const
    {
        process.setProcessEnvironment(Environment());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromStdString(program_.string()), args);
    }

    fs::path DataFolder() const
    {
        return dir() / "home/.local/share/tarnwick software/Tarnwick2" / platform::Utf16ToUtf8(platform::UserName());
    }

    fs::path program_;
    fs::path runtime_;
};

TEST_F(StartupTest, SigtermEndsInTheDesignedShutDown)
{
    // A stored value must come back from the property store the program read at start.
    fs::create_directories(DataFolder());
    const std::string item = "  <item>\r\n    <key>twk.test.kept</key>\r\n    <valuetype>sint</valuetype>\r\n    <value>7</value>\r\n  </item>\r\n";
    {
        std::FILE* f = std::fopen((DataFolder() / "tarnwick.properties.xml").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string text = std::string(kDecl) + "<tarnwick>\r\n" + item + "</tarnwick>\r\n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    QProcess process;
    Start(process);
    ASSERT_TRUE(process.waitForStarted(5000));

    const fs::path log = dir() / "prog" / "Tarnwick2.log";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadLog(log).find("step:Tarnwick2 started") == std::string::npos && !process.waitForFinished(20) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_NE(ReadLog(log).find("step:Tarnwick2 started"), std::string::npos) << ReadLog(log);

    // While running: one per-run folder of our own with its two sub-folders.
    const auto running = RunFolders(dir() / "tmp");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(fs::is_directory(running[0] / "thumb"));
    EXPECT_TRUE(fs::is_directory(running[0] / "icon"));
    // The media libraries (and the hundred shared objects behind them) wait for the first video:
    // loading them would cost every start before its window.
    const std::string maps = twk_test::ReadFile("/proc/" + std::to_string(process.processId()) + "/maps");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps.find("libavformat"), std::string::npos);
    EXPECT_EQ(maps.find("libavcodec"), std::string::npos);
    // Nor does the hand-over socket bring in the network module and its Kerberos and proxy libraries.
    EXPECT_EQ(maps.find("libQt6Network"), std::string::npos);
    // Nor do the digests, archives and audio tags bring in their libraries before they are used.
    for (const char* library : {"libcrypto", "libarchive", "libtag", "tag_reader_taglib"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // Every line carries the designed header; start, end and the ended worker pool are recorded.
    const std::string text = ReadLog(log);
    const std::regex header(R"(\[[A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d tid:[0-9A-F]{8}\] .*)");
    std::vector<std::string> lines;
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    ASSERT_GE(lines.size(), 2u) << text;
    EXPECT_EQ(text.size() - text.rfind("\r\n"), 2u) << "every line ends with CR LF";
    for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, header)) << l;
    EXPECT_NE(lines.front().find("] step:Tarnwick2 started"), std::string::npos) << text;
    EXPECT_NE(text.find("] step:Tarnwick2 ends\r\n"), std::string::npos) << text;
    EXPECT_NE(lines.back().find("TwkTaskManager.Term: complete."), std::string::npos) << text;

    const std::string saved = twk_test::ReadFile(DataFolder() / "tarnwick.properties.xml");
    EXPECT_EQ(saved.rfind(kDecl, 0), 0u) << saved;
    EXPECT_NE(saved.find(item), std::string::npos) << saved;
    EXPECT_TRUE(RunFolders(dir() / "tmp").empty());
}

// A later start hands its path to the copy that runs (here the stand-in that serves the lock and
// socket) and ends at once without starting the system or showing a window.
TEST_F(StartupTest, SecondStartHandsOverAnExistingPathAndEnds)
{
    runtime_ = dir() / "run";
    fs::create_directories(runtime_ / "tarnwick2");
    fs::permissions(runtime_, fs::perms::owner_all);
    fs::permissions(runtime_ / "tarnwick2", fs::perms::owner_all);
    const fs::path existing = dir() / "photos";
    fs::create_directories(existing);
    const fs::path config = dir() / "home/.config/tarnwick software/Tarnwick2.conf";

    struct Case {
        std::string arg;
        std::string received;  // what the running copy got
        bool profileWritten;
    };
    const Case cases[] = {
        {"does-not-exist", "got 0 ", false},
        {existing.string(), "got 32803 " + existing.string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        QProcess first;
        ASSERT_TRUE(twk_test::StartUntilReady(first, twk_test::BinFolder() / "twk_instance_helper",
                                              {QStringLiteral("serve"), QString::fromStdString((runtime_ / "tarnwick2").string())}));
        QProcess second;
        Start(second, {QString::fromStdString(c.arg)});
        ASSERT_TRUE(second.waitForFinished(15000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        ASSERT_TRUE(first.waitForFinished(5000));
        EXPECT_EQ(first.readAllStandardOutput().trimmed().toStdString(), std::string(c.received).erase(c.received.find_last_not_of(' ') + 1));

        const std::string profile = twk_test::ReadFile(config);
        EXPECT_EQ(profile.find("OpenFileName=" + existing.string()) != std::string::npos, c.profileWritten) << profile;
        // Neither the system nor the window came up.
        EXPECT_TRUE(RunFolders(dir() / "tmp").empty());
        EXPECT_EQ(ReadLog(dir() / "prog" / "Tarnwick2.log").find("started"), std::string::npos);
    }
}

TEST_F(StartupTest, MissingCommandListEndsTheStartWithTheReasonLogged)
{
    fs::remove(dir() / "prog" / "tarnwick.command.xml");
    QProcess process;
    Start(process);
    ASSERT_TRUE(process.waitForStarted(5000));

    // The failed start ends after its error text naming the log (on stderr: there is no display).
    const fs::path log = dir() / "prog" / "Tarnwick2.log";
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(RunFolders(dir() / "tmp").empty()) << "a failed start leaves no run folder";

    const std::string text = ReadLog(log);
    EXPECT_NE(text.find("error:log:TwkSys.InitServers: The command list could not be read. file[" +
                        (dir() / "prog" / "tarnwick.command.xml").string() + "]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("error:log:TwkSys.InitServers: commands could not be started"), std::string::npos) << text;
    EXPECT_NE(text.find("ErrMsg:"), std::string::npos) << text;
    EXPECT_EQ(text.find("step:Tarnwick2 started"), std::string::npos) << text;
}

// A start that fails after the log is open ends with exit code 1, the reason in the log, and one
// error text naming the log (on stderr here: without a display nobody could close a box).
TEST_F(StartupTest, FailedStartEndsWithTheReasonInTheLog)
{
    runtime_ = dir() / "run";  // the instance lock is taken; the system's start is what fails
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    WriteFile("blocked", "a file where the data folder's base should be");
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((dir() / "blocked").string()));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(program_.string()), {});
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const std::string log = (dir() / "prog" / "Tarnwick2.log").string();
    EXPECT_NE(process.readAllStandardError().toStdString().find(log), std::string::npos);
    const std::string text = ReadLog(log);
    EXPECT_NE(text.find("] error:"), std::string::npos) << text;
    EXPECT_NE(text.find("] ErrMsg: "), std::string::npos) << text;
    EXPECT_EQ(text.find("started"), std::string::npos) << text;
    EXPECT_TRUE(RunFolders(dir() / "tmp").empty());
}

}  // namespace
