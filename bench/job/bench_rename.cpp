// The batch rename dialog over 10,000 real files: the time from the last page edit to the complete
// preview of every row, the user-interface thread's longest block while a user types into the page
// (one character every 30 ms; a 1 ms timer on that thread records the longest gap between its
// ticks), and the execution (numbering every file anew) against a shell loop of `mv -n` doing the
// same renames. Both renames run in turns, round after round, each on fresh files, and must leave
// the same names.
//
// Usage: bench_rename [work folder] [--files N] [--rounds N]   (default 10,000 files, 3 rounds)
// The work folder defaults to $TMPDIR (or /tmp).

#include "bench_compare.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Item.h"
#include "core/tasks/TwkTaskManager.h"
#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "platform/text/utf.h"
#include "ui/job/TwkRenameItemsDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTextNumberNode = 2;
constexpr int kInsertPage = twk::TwkRenameInsertPage::kTemplateId;

void MakeFiles(const fs::path& folder, int count)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "file%05d.dat", i);
        std::ofstream(folder / name, std::ios::binary) << name;
    }
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void PumpUntil(const std::function<bool()>& done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The folder listed, and a dialog over all of its items in name order.
struct Session {
    libqz::qzRefPtr<twk::TwkFsFolder> folder;
    std::unique_ptr<twk::TwkRenameItemsDlg> dialog;

    explicit Session(const fs::path& path)
    {
        folder.Reset(twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(path.string())));
        const size_t entries = Names(path).size();
        folder->BeginEnumerate();
        PumpUntil([&] { return !folder->IsFirstEnumeration() && folder->GetItemCount() == entries; });
        std::vector<std::pair<std::u16string, uint32_t>> items;
        for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
            auto item = libqz::qzAdopt(folder->GetItemByIndex(i));
            items.emplace_back(twk::util::QueryInfoString(item.get(), u"File.Name"), item->GetItemId());
        }
        std::sort(items.begin(), items.end());
        std::vector<uint32_t> ids;
        for (const auto& [name, id] : items) ids.push_back(id);
        dialog = std::make_unique<twk::TwkRenameItemsDlg>();
        dialog->SetItems(folder.get(), ids);
        dialog->Create();
        dialog->show();
    }
    ~Session()
    {
        dialog.reset();
        folder->Close();
    }
    twk::TwkRenamePage& Page() { return *dialog->Page(kInsertPage); }
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    fs::path work = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    int files = 10000, rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc) files = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else work = a;
    }
    const fs::path folder = work / "bench_rename";

    twk::RegisterFsFolderKind();
    twk::TwkSys sys;
    sys.itemFactories.Init();
    sys.queryInfoServer.Init();
    twk::TwkQueryInfoServer::Install(&sys.queryInfoServer);
    twk::AttachCore(&sys, nullptr);
    twk::TwkTaskManager manager;
    manager.Start(0);
    twk::AttachTaskManager(&manager);

    // ---- preview and typing
    {
        MakeFiles(folder, files);
        Session s(folder);
        s.dialog->Tree()->setCurrentItem(s.dialog->NodeItem(kTextNumberNode));
        s.Page().SetDlgItemText(1050, QStringLiteral("1"));
        s.Page().SetDlgItemText(1053, QStringLiteral("1"));
        PumpUntil([&] { return s.dialog->IsPreviewSettled(); });
        std::vector<double> previews;
        for (int round = 0; round < std::max(rounds, 5); ++round) {
            QElapsedTimer t;
            t.start();
            s.Page().SetDlgItemText(1051, QString::number(3 + round % 3));
            PumpUntil([&] { return s.dialog->IsPreviewSettled(); });
            previews.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%-46s %10.3f ms   (median of %zu, %d rows, load average %s)\n", "complete preview after an edit",
                    bench::Median(previews), previews.size(), files, bench::LoadAverage().c_str());

        auto* edit = s.Page().GetDlgItemAs<QLineEdit>(1052);
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed(), longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        int typed = 0;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            if (typed++ < 40) edit->insert(QStringLiteral("x"));
        });
        tick.start(1);
        typist.start(30);
        PumpUntil([&] { return typed >= 40; });
        PumpUntil([&] { return s.dialog->IsPreviewSettled(); });
        tick.stop();
        typist.stop();
        std::printf("%-46s %10.3f ms   (goal under 50 ms; 40 characters, one every 30 ms)\n",
                    "user-interface thread's longest block typing", longest / 1e6);
        std::fflush(stdout);
    }

    // ---- execution against a shell loop of mv -n
    const std::string script =
        "i=0; for f in file*.dat; do n=$(printf 'img%05d.dat' \"$i\"); mv -n -- \"$f\" \"$n\"; i=$((i+1)); done";
    bench::CompareRuns<std::set<std::string>>(
        "execute: number " + std::to_string(files) + " files", "sh loop of mv -n", rounds,
        [&] {
            std::unique_ptr<Session> s;
            {
                bench::Pause pause;  // listing the folder and opening the dialog are not the rename
                s = std::make_unique<Session>(folder);
                s->dialog->Tree()->setCurrentItem(s->dialog->NodeItem(kTextNumberNode));
                s->Page().SetDlgItemText(1050, QStringLiteral("0"));
                s->Page().SetDlgItemText(1051, QStringLiteral("5"));
                s->Page().SetDlgItemText(1053, QStringLiteral("1"));
                s->Page().SetDlgItemText(1052, QStringLiteral("img"));
                PumpUntil([&] { return s->dialog->IsPreviewSettled(); });
            }
            s->dialog->GetDlgItemAs<QPushButton>(IDOK)->click();
            bench::Pause pause;
            s.reset();
        },
        [&] {
            QProcess sh;
            sh.setWorkingDirectory(QString::fromStdString(folder.string()));
            sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(script)});
            sh.waitForFinished(-1);
        },
        [&] { return Names(folder); }, [&] { MakeFiles(folder, files); });

    fs::remove_all(folder);
    manager.Term();
    twk::AttachTaskManager(nullptr);
    twk::TwkQueryInfoServer::Install(nullptr);
    twk::AttachCore(nullptr, nullptr);
    sys.itemFactories.Term();
    return 0;
}
