/*
 * Takes the updater through its three stages without starting a real process. The first stage
 * fetches and verifies a new updater, the second (/U) waits for running updaters and replaces the
 * installed file, and the third (/R) removes the work copy and opens the dialog. Seams stand in
 * for the process start, the dialog and the waiting times, and the fixture records each start, so
 * a test can compare the arguments one stage hands to the next. The last test covers cleaning up
 * after a killed run.
 */
#include "updater/CUpdaterApp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "platform/process/instance.h"
#include "updater/UpdaterSettings.h"
#include "updater_fixture.h"

namespace {

using namespace updater_test;
using updater::CUpdaterApp;
using updater::UpdaterCommandLineInfo;

TEST(UpdaterCommandLineTest, SwitchesAreUpperCaseLettersWithGluedValues)
{
    // A value follows its letter directly, and one enclosing pair of quotes is removed; a single
    // quote has no partner and stays. Lower-case letters, unknown letters, bare words and a lone
    // slash change nothing.
    const struct {
        std::vector<const char*> args;
        bool u, r;
        const char16_t* d;
        const char16_t* t;
    } cases[] = {
        {{"/U"}, true, false, u"", u""},
        {{"-U"}, true, false, u"", u""},
        {{"/u"}, false, false, u"", u""},
        {{"/R", "/D\"/opt/a b\"", "/T/tmp/UPD1/updater"}, false, true, u"/opt/a b", u"/tmp/UPD1/updater"},
        {{"/D/opt/x"}, false, false, u"/opt/x", u""},
        {{"/D\""}, false, false, u"\"", u""},
        {{"U", "bare", "/X", "/"}, false, false, u"", u""},
    };
    for (const auto& c : cases) {
        // The first element is the program's own name, as in a real argument list.
        QStringList list{QStringLiteral("updater")};
        for (const char* a : c.args) list << QString::fromUtf8(a);
        const UpdaterCommandLineInfo info = UpdaterCommandLineInfo::Parse(list);
        SCOPED_TRACE(list.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(info.secondStage, c.u);
        EXPECT_EQ(info.restartCleanup, c.r);
        EXPECT_EQ(info.folder, c.d);
        EXPECT_EQ(info.tempFile, c.t);
    }
}

TEST(UpdaterSettingsTest, ReadsLikeAPrivateProfile)
{
    // Section and key names are matched without case or surrounding blanks, and the first of two
    // equal keys wins, so "second" is not used. Matching quotes around a value are dropped, and a
    // number ends at the first character that is not a digit: "1x" gives 1. The byte order mark
    // must not hide the first line.
    updater::ProfileFile p;
    p.LoadText(
        "\xEF\xBB\xBF; comment\r\n[other]\r\nURL=wrong\r\n[ setting ]\r\n url =  \"http://h/info.xml\"  \r\n"
        "URL=second\r\nupdatetype=1x\r\nRestart='1'\r\nTitle = Tarnwick2 \r\nnovalue\r\n");
    const updater::UpdaterSettings s = updater::UpdaterSettings::Read(p);
    EXPECT_EQ(s.url, u"http://h/info.xml");
    EXPECT_EQ(s.updateType, 1);
    EXPECT_EQ(s.restart, 1);
    EXPECT_EQ(s.title, u"Tarnwick2");
    // An absent key reads as empty text or 0, not as an error.
    EXPECT_EQ(s.application, u"");
    EXPECT_EQ(s.updateLocalXml, 0);

    // After a failed Load the object can still be asked and answers with the same defaults.
    updater::ProfileFile missing;
    EXPECT_FALSE(missing.Load(u"/nonexistent/Updater.ini"));
    EXPECT_EQ(missing.GetString(u"Setting", u"URL"), u"");
    EXPECT_EQ(missing.GetInt(u"Setting", u"UpdateType"), 0);
}

// Fixture with an installed updater whose content is "old updater", so a test can tell from the
// bytes whether it was replaced.
class UpdaterAppTest : public UpdaterFixture {
protected:
    // The base set-up must come first, since install_ and Put are used right after it.
    void SetUp() override
    {
        UpdaterFixture::SetUp();
        self_ = install_ / "updater";
        Put("updater", "old updater", 0755);
    }
    // The app finds its install folder from selfPath. The short bound keeps waits for another
    // updater brief; the second-stage test raises it.
    CUpdaterApp::Seams Seams()
    {
        CUpdaterApp::Seams s;
        s.selfPath = self_.string();
        s.pollInterval = std::chrono::milliseconds(20);
        s.updaterWaitBound = std::chrono::milliseconds(400);
        // Records the program, its arguments and its working folder, and reports success. The
        // lambda holds this, so an app must not outlive the fixture.
        s.start = [this](const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
            started_.push_back(program);
            for (const std::string& a : args) started_.push_back(a);
            cwd_ = cwd;
            return true;
        };
        return s;
    }
    void WriteIni(const std::string& url)
    {
        std::ofstream(install_ / "Updater.ini") << "[Setting]\r\nURL=" << url << "\r\n";
    }
    // Takes content and digest separately, so that a test can serve bytes that do not match the
    // announced digest. The information lists no files, only the updater.
    void ServeUpdater(const std::string& bytes, const std::string& md5)
    {
        twk_test::HttpAnswer a;
        a.body = bytes;
        server_.Set("/u", a);
        ServeInfo("2.0", {}, "<updater><md5>" + md5 + "</md5><url>" + server_.Url("/u") + "</url></updater>");
    }
    // One flat list: the program, then its arguments. It is not emptied between starts, so a test
    // that expects several has to allow for the earlier ones.
    std::vector<std::string> started_;
    std::string cwd_;
    fs::path self_;
};

TEST_F(UpdaterAppTest, SelfUpdateStartsOnlyAVerifiedNewUpdater)
{
    WriteIni(server_.Url("/info.xml"));
    std::string same = Md5Hex("old updater");
    // toupper is undefined for negative values, hence the detour through unsigned char.
    for (char& c : same) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    {  // the same digest in upper case: current, nothing fetched
        ServeUpdater("new updater", same);
        CUpdaterApp app(Seams());
        app.LoadSettings();
        EXPECT_FALSE(app.SelfUpdate());
        EXPECT_EQ(server_.Requests("/u"), 0);
    }
    {  // a download that does not match its digest is never started
        ServeUpdater("tampered", Md5Hex("new updater"));
        CUpdaterApp app(Seams());
        app.LoadSettings();
        EXPECT_FALSE(app.SelfUpdate());
        // Exactly one request shows that the file was fetched and then turned down; the block
        // before made none.
        EXPECT_EQ(server_.Requests("/u"), 1);
        EXPECT_TRUE(started_.empty());
        EXPECT_TRUE(Leftovers().empty());
    }
    {  // a verified new updater is started as the second stage
        ServeUpdater("new updater", Md5Hex("new updater"));
        CUpdaterApp app(Seams());
        app.LoadSettings();
        ASSERT_TRUE(app.SelfUpdate());
        // One program and three arguments. More entries would mean that one of the earlier blocks
        // had started something too.
        ASSERT_EQ(started_.size(), 4u);
        const fs::path copy = started_[0];
        EXPECT_EQ(copy.filename(), "updater");
        // The copy lies in a work folder of its own, temp_/UPD.../updater, and keeps the updater's
        // name.
        EXPECT_EQ(copy.parent_path().parent_path(), temp_);
        EXPECT_EQ(copy.parent_path().filename().string().substr(0, 3), "UPD");
        EXPECT_EQ(ReadBytes(copy), "new updater");
        EXPECT_EQ(started_[1], "/U");
        EXPECT_EQ(started_[2], "/D" + install_.string());
        // Arguments are passed one by one, so a path needs no quotes even if it holds blanks.
        EXPECT_EQ(started_[3], "/T" + copy.string());
        EXPECT_EQ(cwd_, install_.string());
        EXPECT_EQ(ReadBytes(self_), "old updater") << "the first stage leaves the installed updater alone";
    }
}

TEST_F(UpdaterAppTest, SecondStageWaitsThenReplacesTheUpdaterWholeAndThirdStageCleansUp)
{
    // The name follows the work folder pattern, UPD and six letters or digits, which the clean-up
    // further down looks for.
    const fs::path work = temp_ / "UPDabc123";
    fs::create_directories(work);
    const fs::path copy = work / "updater";
    std::ofstream(copy, std::ios::binary) << "new updater";

    // An old updater still runs: the wait lasts until it ends.
    platform::process::InstanceLock old;
    // A shared lock under the updater's own name is what a running updater looks like to the
    // second stage.
    ASSERT_TRUE(old.AcquireShared(platform::process::InstanceFolder(),
                                  platform::process::InstanceNameFor(updater::kUpdaterMutexName)));
    std::thread ender([&old] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        old.Release();
    });
    CUpdaterApp::Seams seams = Seams();
    // Well above the 200 ms for which the lock is held, so that a slow machine does not run into
    // the bound.
    seams.updaterWaitBound = std::chrono::seconds(60);
    CUpdaterApp second(seams);
    const auto start = std::chrono::steady_clock::now();
    // Here /D comes without quotes and /T with them; both forms have to work. The result is 0
    // because this stage ends after starting the next one.
    EXPECT_EQ(second.InitInstance({"updater", "/U", QString::fromStdString("/D" + install_.string()),
                                   QString::fromStdString("/T\"" + copy.string() + "\"")}),
              0);
    ender.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(ReadBytes(self_), "new updater");
    // The work copy was written without execute rights, yet the installed updater must still have
    // the 0755 it was given in SetUp, or it could not be started.
    EXPECT_EQ(fs::status(self_).permissions() & fs::perms::all, fs::perms(0755));
    // The third stage is the installed updater itself. It gets the path of the work copy, because
    // the second stage does not delete the copy.
    const std::vector<std::string> expected = {self_.string(), "/R", "/D" + install_.string(), "/T" + copy.string()};
    EXPECT_EQ(started_, expected);
    EXPECT_EQ(cwd_, install_.string());
    EXPECT_TRUE(Leftovers().size() == 1) << "the work copy stays for the third stage";

    // Stage 3 removes the work copy and its folder, and only those.
    const fs::path victim = dir() / "victim.txt";
    std::ofstream(victim) << "keep";
    int dialogs = 0;
    CUpdaterApp::Seams third = Seams();
    // Counts the call and returns 5, a value that InitInstance must hand on as its own result.
    third.showDialog = [&dialogs](CUpdaterApp&) { return ++dialogs, 5; };
    // The first two paths, a file outside the temporary folder and the installed updater, must
    // survive being named in /T. The real copy comes last, and its folder goes with it.
    for (const fs::path& t : {victim, install_ / "updater", copy}) {
        CUpdaterApp app(third);
        EXPECT_EQ(app.InitInstance({"updater", "/R", QString::fromStdString("/D" + install_.string()),
                                    QString::fromStdString("/T" + t.string())}),
                  5);
    }
    EXPECT_EQ(dialogs, 3);
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(self_));
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(server_.Requests("/info.xml"), 0) << "a restart clean-up makes no self-update check";
}

TEST_F(UpdaterAppTest, WithoutSettingsTheDialogOpensWithoutNetworkAccess)
{
    // No Updater.ini is written here, and the lower-case /u is not a switch, so this is an
    // ordinary start without settings.
    int dialogs = 0;
    CUpdaterApp::Seams seams = Seams();
    seams.showDialog = [&dialogs](CUpdaterApp& app) {
        ++dialogs;
        EXPECT_TRUE(app.Settings().url.empty());
        EXPECT_TRUE(app.GetMainProgramPath().empty());
        return 0;
    };
    CUpdaterApp app(seams);
    EXPECT_EQ(app.InitInstance({"updater", "/u"}), 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(started_.empty());
    // Without /D the install folder is the one that holds the updater.
    EXPECT_EQ(app.GetInstallFolder(), install_.u16string());
    EXPECT_EQ(server_.Requests("/info.xml"), 0);
}

}  // namespace

namespace {

using namespace updater_test;
using updater::CUpdaterApp;

class UpdaterLeftoverTest : public UpdaterFixture {};

// A killed run leaves its temporaries beside installed files and its work folders in the temporary
// folder; the next run removes exactly those, and only while no other updater runs.
TEST_F(UpdaterLeftoverTest, TheNextRunRemovesWhatAKilledRunLeftAndNothingElse)
{
    // Temporaries beside installed files are a name, a dot, six letters or digits and ".part", at
    // any depth. Work folders are UPD and six letters or digits, and go with their content or
    // empty.
    const std::vector<std::string> ours = {"install/prog.Ab12Cd.part", "install/sub/x.txt.zz99ZZ.part",
                                           "tmp/UPDabc123/UPDq1w2e3", "tmp/UPDAAAAAA"};
    // Near misses: "a.b.part" has one character instead of six, ".Ab12Cd.part" has no name in
    // front, "Ab1-Cd" holds a hyphen, and UPDATE and UPDabc1234 have three and seven characters
    // after UPD. The name under tmp would match, but only in the install folder.
    const std::vector<std::string> others = {"install/notes.part", "install/a.b.part", "install/.Ab12Cd.part",
                                             "install/prog.Ab1-Cd.part", "tmp/UPDATE/x", "tmp/UPDabc1234/x",
                                             "tmp/other.Ab12Cd.part", "install/prog"};
    auto plant = [this](const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            fs::create_directories((dir() / n).parent_path());
            // This entry is planted as an empty folder; the others are files in folders made for
            // them.
            if (n == "tmp/UPDAAAAAA") fs::create_directories(dir() / n);
            else std::ofstream(dir() / n) << "x";
        }
    };
    plant(ours);
    plant(others);
    fs::create_directories(dir() / "elsewhere");
    std::ofstream(dir() / "elsewhere" / "keep") << "keep";
    // The link's name fits the work folder pattern exactly, so only its being a link protects it
    // and its target. The second link leads from the install folder to a file whose name fits too.
    fs::create_directory_symlink(dir() / "elsewhere", temp_ / "UPDlnk123");
    fs::create_directory_symlink(dir() / "elsewhere", install_ / "linked");
    std::ofstream(dir() / "elsewhere" / "f.Ab12Cd.part") << "keep";

    CUpdaterApp::Seams seams;
    seams.selfPath = (install_ / "updater").string();
    seams.start = [](const std::string&, const std::vector<std::string>&, const std::string&) { return false; };
    seams.showDialog = [](CUpdaterApp&) { return 0; };
    {  // another updater runs: its files may be in use, nothing goes
        // Lives until the end of the block, as does the first app; the second run needs both gone
        // to be the only updater.
        platform::process::InstanceLock running;
        ASSERT_TRUE(running.AcquireShared(platform::process::InstanceFolder(),
                                          platform::process::InstanceNameFor(updater::kUpdaterMutexName)));
        CUpdaterApp app(seams);
        app.InitInstance({"updater"});
        for (const std::string& n : ours) EXPECT_TRUE(fs::exists(dir() / n)) << n;
    }
    CUpdaterApp app(seams);
    app.InitInstance({"updater"});
    for (const std::string& n : ours) EXPECT_FALSE(fs::exists(dir() / n)) << n;
    // Checked by itself, because the list names only the file inside this folder.
    EXPECT_FALSE(fs::exists(temp_ / "UPDabc123"));
    for (const std::string& n : others) EXPECT_TRUE(fs::exists(dir() / n)) << n;
    EXPECT_TRUE(fs::is_symlink(temp_ / "UPDlnk123"));
    EXPECT_TRUE(fs::exists(dir() / "elsewhere" / "keep"));
    EXPECT_TRUE(fs::exists(dir() / "elsewhere" / "f.Ab12Cd.part")) << "a link in the install folder is not followed";
}

}  // namespace
