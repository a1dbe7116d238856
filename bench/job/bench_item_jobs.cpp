// The delete, erase, pack and unpack jobs against the tools a user would use on the same data, in
// turns, round after round:
//   delete a tree of small files for good            vs  rm -rf
//   move the same tree to the Trash                  vs  gio trash
//   erase one big file with the three-pass wipe      vs  shred -n 3 -u
//   pack small files into a zip                      vs  bsdtar -a -cf
//   unpack a big tgz                                 vs  tar xzf
// Every run's result is checked against the reference's (gone, or the same files with the same
// bytes). Goal: each within 1.5x of its reference (speed ours/reference at least 0.67).
//
// Usage: bench_item_jobs [work folder] [--files N] [--pack-files N] [--mb N] [--rounds N]
//        (defaults: 100000 files, 10000 files to pack, 1024 MiB, 3 rounds; the work folder defaults
//        to $TMPDIR or /tmp and needs room for three times the big data)

#include <QCoreApplication>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_compare.h"
#include "bench_files.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Address.h"
#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "platform/text/utf.h"
#include "platform/window/window.h"
#include "ui/job/TwkArchiveJobs.h"
#include "ui/job/TwkDeleteFileJob.h"

namespace {

namespace fs = std::filesystem;

// Removed on every way out, a failed run's too: the data sets are large.
fs::path g_work;

std::u16string Address(const fs::path& p) { return twk::util::MakeAddress(u"fs", platform::Utf8ToUtf16(p.string())); }

// A tool by argument vector, output to /dev/null; true when it exited with 0.
bool RunTool(std::vector<std::string> args, const fs::path& workDir = {})
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MakeSmallFiles(const fs::path& root, int count, size_t bytes)
{
    const std::string data(bytes, 's');
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / ("d" + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(folder);
        std::ofstream(folder / ("f" + std::to_string(i)), std::ios::binary) << data;
    }
}

// Runs the job on a thread of its own while this thread serves the events; ends the program when
// the job left anything undone.
void RunJob(twk::TwkFileOperationJob* job, const char* what)
{
    std::thread thread([job] { job->Run(); });
    while (job->GetState() != twk::kJobStateDone) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread.join();
    const auto failures = job->GetFailures();
    job->Release();
    if (!failures.empty()) {
        std::fprintf(stderr, "the %s job failed: %s: %s\n", what, platform::Utf16ToUtf8(failures[0].localName).c_str(),
                     platform::Utf16ToUtf8(failures[0].reason).c_str());
        fs::remove_all(g_work);
        std::exit(1);
    }
}

void DeleteJob(const fs::path& tree, uint32_t mode)
{
    twk::TwkDeleteFileJob* job = twk::TwkDeleteFileJob::Create(mode);
    job->SetSourceAddresses({Address(tree)});
    RunJob(job, "delete");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int files = 100000, packFiles = 10000, rounds = 3;
    uint64_t mb = 1024;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc) files = std::atoi(argv[++i]);
        else if (a == "--pack-files" && i + 1 < argc) packFiles = std::atoi(argv[++i]);
        else if (a == "--mb" && i + 1 < argc) mb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else base = a;
    }
    const fs::path work = bench::MakeWorkFolder(base, "twk-item-jobs-bench-");
    if (work.empty()) return 1;
    g_work = work;
    // The Trash on the work folder's own file system, as the home trash is for files at home.
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    twk::RegisterFsFolderKind();
    twk::TwkSys sys;
    sys.itemFactories.Init();
    twk::AttachCore(&sys, nullptr);
    std::vector<bench::Outcome> outcomes;
    const fs::path tree = work / "tree";
    const std::function<bool()> gone = [&] { return !fs::exists(tree); };

    // Delete for good, and to the Trash (the Trash emptied before every run, untimed).
    outcomes.push_back(bench::CompareRuns<bool>(
        "delete a tree for good", "rm -rf", rounds, [&] { DeleteJob(tree, 0); }, [&] { RunTool({"rm", "-rf", tree.string()}); }, gone,
        [&] {
            fs::remove_all(tree);
            MakeSmallFiles(tree, files, 1024);
            bench::FlushPageCache();
        }));
    if (RunTool({"gio", "version"})) {
        outcomes.push_back(bench::CompareRuns<bool>(
            "move a tree to the Trash", "gio trash", rounds, [&] { DeleteJob(tree, twk::TWK_DELETE_RECYCLE); },
            [&] { RunTool({"gio", "trash", tree.string()}); }, gone,
            [&] {
                fs::remove_all(work / "data");
                fs::remove_all(tree);
                MakeSmallFiles(tree, files, 1024);
                bench::FlushPageCache();
            }));
    } else {
        std::printf("gio is missing: the Trash is not compared\n");
    }

    // Erase one big file.
    const fs::path big = work / "big" / "big.bin";
    const std::function<bool()> bigGone = [&] { return !fs::exists(big); };
    outcomes.push_back(bench::CompareRuns<bool>(
        "erase a big file (three passes)", "shred -n 3 -u", rounds, [&] { DeleteJob(big, twk::TWK_DELETE_ERASE_3PASS); },
        [&] { RunTool({"shred", "-n", "3", "-u", big.string()}); }, bigGone,
        [&] {
            bench::MakeBigFile(work / "big", mb);
            bench::FlushPageCache();
        }));

    // Pack small files into a zip.
    MakeSmallFiles(work / "pack" / "small", packFiles, 4096);
    fs::create_directories(work / "packed");
    twk::TwkFsFolder* packedFolder = twk::TwkFsFolder::Make(Address(work / "packed"));
    const fs::path zip = work / "packed" / "small.zip";
    outcomes.push_back(bench::CompareRuns<std::vector<std::tuple<std::string, uint64_t, uint64_t>>>(
        "pack small files into a zip", "bsdtar -a -cf", rounds,
        [&] {
            twk::TwkPackJob::Options options;
            options.archiveName = u"small.zip";
            twk::TwkPackJob* job = twk::TwkPackJob::Create(options);
            job->SetTargetFolder(packedFolder);
            job->SetSourceAddresses({Address(work / "pack" / "small")});
            RunJob(job, "pack");
        },
        [&] { RunTool({"bsdtar", "-a", "-cf", zip.string(), "small"}, work / "pack"); },
        [&] {
            bench::Pause pause;
            fs::remove_all(work / "check");
            fs::create_directories(work / "check");
            RunTool({"bsdtar", "-xf", zip.string(), "-C", (work / "check").string()});
            return bench::TreeDigest(work / "check");
        },
        [&] {
            fs::remove(zip);
            bench::FlushPageCache();
        }));

    // Unpack a big tgz (its one folder "data" goes in place).
    fs::remove_all(work / "big");
    bench::MakeBigFile(work / "src" / "data", mb);
    MakeSmallFiles(work / "src" / "data" / "small", 1000, 4096);
    RunTool({"tar", "czf", (work / "data.tgz").string(), "data"}, work / "src");
    fs::remove_all(work / "src");
    fs::create_directories(work / "out");
    twk::TwkFsFolder* outFolder = twk::TwkFsFolder::Make(Address(work / "out"));
    outcomes.push_back(bench::CompareRuns<std::vector<std::tuple<std::string, uint64_t, uint64_t>>>(
        "unpack a big tgz", "tar xzf", rounds,
        [&] {
            twk::TwkUnpackJob* job = twk::TwkUnpackJob::Create();
            job->SetTargetFolder(outFolder);
            job->SetSourceAddresses({Address(work / "data.tgz")});
            RunJob(job, "unpack");
        },
        [&] { RunTool({"tar", "xzf", (work / "data.tgz").string(), "-C", (work / "out").string()}); },
        [&] {
            bench::Pause pause;
            return bench::TreeDigest(work / "out" / "data");
        },
        [&] {
            fs::remove_all(work / "out" / "data");
            bench::FlushPageCache();
        }));

    bool met = true;
    for (const bench::Outcome& o : outcomes) met = met && o.Speed() >= 1 / 1.5;
    std::printf("goal (every job within 1.5x of its reference): %s\n", met ? "met" : "NOT met");
    std::printf("(%d files of 1 KiB to delete; %d files of 4 KiB to pack; %llu MiB to erase and to unpack)\n", files, packFiles,
                static_cast<unsigned long long>(mb));
    outFolder->Release();
    packedFolder->Release();
    twk::AttachCore(nullptr, nullptr);
    sys.itemFactories.Term();
    fs::remove_all(work);
    return 0;
}
