/*
 * Checks the jobs that fetch a picture or file into a target chosen beforehand and make that
 * target the item's Private.LocalName: from an archive, over FTP and from a thumbnail URL. Each
 * case gives an item the source address, gives a job its target, runs it on the calling thread
 * through RunJob and compares the outcome with the bytes on disk. Success means the target's own
 * path as local name; the failure cases expect E_FAIL and no local name, and the tables of them
 * also expect the state to be done. Archives come from command-line tools, FTP answers from a
 * registered callable and HTTP answers from a local server.
 */
#include "info/query/TwkQueryInfoLocalNameJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "libqz/qzArcMgr.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "support/http_server.h"
#include "support/test_util.h"
#include "support/tool_util.h"
#include "core/base/TwkCodes.h"
#include "core/items/test_item.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Item.h"

namespace {

namespace fs = std::filesystem;
using twk_test::TestItem;
using twk_test::WideValue;

// The generator's output is fixed by the standard, so a seed gives the same bytes in each run and
// different seeds tell files apart. Zero bytes and non-text bytes occur, which catches copies that
// treat data as text.
std::string Bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

std::u16string U16(const fs::path& p) { return platform::Utf8ToUtf16(p.string()); }

// What a job left on its item: the local name (empty when none) and whether its state is done.
struct Outcome {
    HRESULT result = 0;
    std::u16string localName;
    // Kept apart from the text, so that a stored empty name would not pass for a missing one.
    bool hasLocalName = false;
    bool markedDone = false;
};

template <class Job>
Outcome RunJob(Job* job, TestItem* item)
{
    // The item has to be set before DoJob. The target is not set here, so callers do that before
    // they hand the job over. Everything but the result code is read back from the item, as a
    // later query would find it.
    job->SetItem(item);
    job->DoJob();
    Outcome o;
    o.result = job->GetResult();
    libqz::qzValue v;
    o.hasLocalName = item->GetInfo(u"Private.LocalName", v);
    if (o.hasLocalName) o.localName = std::u16string(v.WideStringView());
    // A missing property does not read as 1, so a job that forgot to mark its name shows up as not
    // done.
    o.markedDone = twk::util::GetPropertyInt(item, u"Private.LocalName") == 1;
    return o;
}

class ArchiveJobTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        // The base comes first because dir() is used right after it.
        TempDirTest::SetUp();
        archivers.RegisterDefaults();
        // Targets get a folder of their own, away from sources and archives, so that tests can
        // count what a copy left behind.
        tmp = dir() / "tmp";
        fs::create_directories(tmp);
    }
    // Zips the tree below `root` into `zip` with Debian's zip.
    void Zip(const fs::path& root, const fs::path& zip)
    {
        // The tool runs inside `root` on ".", so entry names are relative to it:
        // src/photos/2010/cover.jpg is stored as photos/2010/cover.jpg.
        const auto run = twk_test::RunTool({"zip", "-q", "-r", zip.string(), "."}, root);
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    void Put(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next step. An existing file is truncated.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Each call makes its own item and job and shares only the archiver list, which is why the
    // threaded test can call it from several threads.
    Outcome Copy(const std::u16string& address, const fs::path& target)
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->Answer(u"Private.Address", S_OK, WideValue(address));
        libqz::qzRefPtr<twk::TwkQueryInfoLocalNameArchiveJob> job(QZ_NEW(twk::TwkQueryInfoLocalNameArchiveJob, &archivers));
        job->SetTarget(U16(target));
        return RunJob(job.get(), item.get());
    }

    libqz::qzArcMgr archivers;
    fs::path tmp;  // where the items' targets lie
};

TEST_F(ArchiveJobTest, AnEntryInASubFolderBecomesTheTargetsExactBytes)
{
    if (!twk_test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed (scripts/packages.txt)";
    const std::string data = Bytes(300000, 1);
    // 300000 bytes go over a stale target of 400000, so a copy that did not shorten the file would
    // leave 100000 bytes of 'S' at its end.
    Put(dir() / "src/photos/2010/cover.jpg", data);
    Put(dir() / "src/readme.txt", "top level");
    Zip(dir() / "src", dir() / "a.zip");
    const fs::path target = tmp / "Twk1234.tmp";
    Put(target, std::string(400000, 'S'));  // a stale, longer copy is replaced, not appended to

    const Outcome o = Copy(twk::util::MakeArchiveAddress(U16(dir() / "a.zip"), u"photos/2010/cover.jpg"), target);
    EXPECT_EQ(o.result, S_OK);
    EXPECT_EQ(o.localName, U16(target)) << "the target's name, not the entry's";
    EXPECT_TRUE(o.markedDone);
    EXPECT_EQ(twk_test::ReadFile(target), data);
    // The archive and its sources lie outside `tmp`, so the count is 1 only if the job made no
    // helper file there.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()), 1) << "no file named after the entry";
}

TEST_F(ArchiveJobTest, WhatCannotBeCopiedLeavesNoLocalNameAndIsMarkedDone)
{
    if (!twk_test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed (scripts/packages.txt)";
    Put(dir() / "src/sub/a.txt", "a");
    Zip(dir() / "src", dir() / "a.zip");
    Put(dir() / "plain.xyz", "no archive");
    const std::u16string zip = U16(dir() / "a.zip");
    struct Case {
        const char* what;
        std::u16string address;
    };
    // Each address breaks one step. "plain.xyz" exists but has no archiver, while "gone.zip" has
    // one but does not exist. "a.txt" is the last part of the stored "sub/a.txt" and must not
    // match, because an entry is found by its whole path.
    const Case cases[] = {
        {"not an archive address", u"fs:" + zip},
        {"no archiver for the name", twk::util::MakeArchiveAddress(U16(dir() / "plain.xyz"), u"a.txt")},
        {"no path inside", twk::util::MakeArchiveAddress(zip)},
        {"only separators inside", twk::util::MakeArchiveAddress(zip, u"//")},
        {"no such entry", twk::util::MakeArchiveAddress(zip, u"sub/b.txt")},
        {"a folder entry", twk::util::MakeArchiveAddress(zip, u"sub/")},
        {"the last name alone", twk::util::MakeArchiveAddress(zip, u"a.txt")},
        {"a missing archive", twk::util::MakeArchiveAddress(U16(dir() / "gone.zip"), u"sub/a.txt")},
    };
    for (const Case& c : cases) {
        const fs::path target = tmp / "Twk.tmp";
        // The target starts out as an empty file, so finding it empty at the end shows that the
        // failed job wrote nothing into it.
        Put(target, "");
        const Outcome o = Copy(c.address, target);
        EXPECT_EQ(o.result, E_FAIL) << c.what;
        EXPECT_FALSE(o.hasLocalName) << c.what;
        EXPECT_TRUE(o.markedDone) << c.what;
        EXPECT_EQ(twk_test::ReadFile(target), "") << c.what;
    }
    libqz::qzRefPtr<TestItem> noAddress(TestItem::Make());
    // Here the address query itself fails, so the job has no source at all.
    noAddress->Answer(u"Private.Address", E_FAIL);
    libqz::qzRefPtr<twk::TwkQueryInfoLocalNameArchiveJob> job(QZ_NEW(twk::TwkQueryInfoLocalNameArchiveJob, &archivers));
    job->SetTarget(U16(tmp / "Twk.tmp"));
    const Outcome o = RunJob(job.get(), noAddress.get());
    EXPECT_EQ(o.result, E_FAIL);
    EXPECT_FALSE(o.hasLocalName);
}

TEST_F(ArchiveJobTest, SameNamedEntriesOfTwoArchivesCopiedAtOnceKeepTheirOwnData)
{
    if (!twk_test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed (scripts/packages.txt)";
    // Same length and same entry name, so only the content can tell the two pictures apart.
    const std::string first = Bytes(200000, 2), second = Bytes(200000, 3);
    Put(dir() / "one/cover.jpg", first);
    Put(dir() / "two/cover.jpg", second);
    Zip(dir() / "one", dir() / "one.zip");
    Zip(dir() / "two", dir() / "two.zip");
    const std::u16string addresses[] = {twk::util::MakeArchiveAddress(U16(dir() / "one.zip"), u"cover.jpg"),
                                        twk::util::MakeArchiveAddress(U16(dir() / "two.zip"), u"cover.jpg")};
    constexpr int kRounds = 20;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop goes on changing `t` while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // No two copies share a target: thread 3 in round 7 writes Twk3-7.tmp.
                const fs::path target = tmp / ("Twk" + std::to_string(t) + "-" + std::to_string(round) + ".tmp");
                // Threads 0 and 2 read one.zip, 1 and 3 read two.zip, so each archive is also open
                // in two threads at once. In all, 4 * 20 = 80 copies are made.
                const Outcome o = Copy(addresses[t % 2], target);
                if (o.result != S_OK || twk_test::ReadFile(target) != (t % 2 ? second : first)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ArchiveJobTest, AHostileEntryNameWritesNothingButTheTarget)
{
    // Names no archiver would store for a plain tree, written with Debian's Python.
    const fs::path zip = dir() / "evil.zip";
    // Python's zipfile stores the names as given, including the leading "../" and "/".
    const auto run = twk_test::RunTool(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
         "    z.writestr('../../escaped.txt', 'climbing')\n"
         "    z.writestr('/tmp/absolute-escaped.txt', 'absolute')\n",
         zip.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two levels down on purpose: "../../escaped.txt" taken from here would land in `tmp`, inside
    // the test's own folder, where the checks below can find it.
    const fs::path deep = tmp / "a" / "b";
    fs::create_directories(deep);
    for (const char16_t* entry : {u"../../escaped.txt", u"/tmp/absolute-escaped.txt"}) {
        const fs::path target = deep / "Twk.tmp";
        const Outcome o = Copy(twk::util::MakeArchiveAddress(U16(zip), entry), target);
        // The name only finds the entry: its data goes into the target.
        EXPECT_EQ(o.result, S_OK) << platform::Utf16ToUtf8(entry);
        EXPECT_EQ(o.localName, U16(target));
        EXPECT_EQ(twk_test::ReadFile(target), entry[0] == u'/' ? "absolute" : "climbing");
    }
    EXPECT_FALSE(fs::exists(tmp / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(deep / "escaped.txt"));
    size_t files = 0;
    // Adds 1 for each regular file and 0 for the folders "a" and "b". Both rounds use the same
    // target, hence one file.
    for (const auto& e : fs::recursive_directory_iterator(tmp)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "the target alone";

    // A target swapped for a link is not written through.
    const fs::path outside = dir() / "outside.txt";
    Put(outside, "keep");
    const fs::path link = tmp / "Twk-link.tmp";
    fs::create_symlink(outside, link);
    // The same entry was copied with success above, so the refusal comes from the target being a
    // link. Writing by name would have followed it and replaced "keep".
    const Outcome o = Copy(twk::util::MakeArchiveAddress(U16(zip), u"../../escaped.txt"), link);
    EXPECT_EQ(o.result, E_FAIL);
    EXPECT_EQ(twk_test::ReadFile(outside), "keep");
}

// ---- FTP: the fetcher is the FTP client's seam

class FtpJobTest : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        // The fetcher is registered for the whole class, not for one job, and the test's callables
        // refer to its local variables. An empty one is put back so that no later job calls into a
        // finished test.
        twk::TwkQueryInfoLocalNameFtpJob::RegisterFetcher({});
        TempDirTest::TearDown();
    }
};

TEST_F(FtpJobTest, EachAnswerOfTheFetcherAndNoFetcherAtAll)
{
    const std::u16string address = u"ftp:host:user:*pw:21::sjis:/pub/:a.jpg";
    struct Case {
        const char* what;
        bool registered;
        twk::TwkFtpFetchResult answer;
        HRESULT result;
    };
    // In the last row the answer is not used, because no fetcher is there to give it.
    const Case cases[] = {
        {"done", true, twk::TwkFtpFetchResult::Done, S_OK},
        {"bad address", true, twk::TwkFtpFetchResult::BadAddress, E_FAIL},
        {"no entry", true, twk::TwkFtpFetchResult::NoEntry, E_FAIL},
        {"no connection", true, twk::TwkFtpFetchResult::NoConnection, E_FAIL},
        {"download failed", true, twk::TwkFtpFetchResult::Failed, E_FAIL},
        {"no FTP client", false, twk::TwkFtpFetchResult::Done, E_FAIL},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a count of 1 also shows that a failed fetch is not tried again
        // within the job.
        int calls = 0;
        std::u16string askedAddress, askedTarget;
        twk::TwkQueryInfoLocalNameFtpJob::RegisterFetcher(
            c.registered ? twk::TwkFtpFetcher([&](const std::u16string& a, const std::u16string& t,
                                                  const std::atomic<bool>*) {
                ++calls;
                askedAddress = a;
                askedTarget = t;
                return c.answer;
            })
                         : twk::TwkFtpFetcher());
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->Answer(u"Private.Address", S_OK, WideValue(address));
        libqz::qzRefPtr<twk::TwkQueryInfoLocalNameFtpJob> job(QZ_NEW(twk::TwkQueryInfoLocalNameFtpJob));
        job->SetTarget(U16(dir() / "Twk.tmp"));
        const Outcome o = RunJob(job.get(), item.get());
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_EQ(o.hasLocalName, c.result == S_OK) << c.what;
        if (o.hasLocalName) {
            EXPECT_EQ(o.localName, U16(dir() / "Twk.tmp"));
        }
        EXPECT_TRUE(o.markedDone) << c.what << ": a failed copy is not asked for again";
        EXPECT_EQ(calls, c.registered ? 1 : 0) << c.what << ": fetched once";
        if (c.registered) {
            EXPECT_EQ(askedAddress, address) << "the client logs in with the address's password";
            EXPECT_EQ(askedTarget, U16(dir() / "Twk.tmp"));
        }
    }
}

// ---- the video site's thumbnail picture, over a server on this machine

twk_test::HttpAnswer Body(std::string body, bool chunked = false)
{
    twk_test::HttpAnswer a;
    a.body = std::move(body);
    // A chunked answer carries no length up front, so a client learns the size only while reading.
    a.chunked = chunked;
    return a;
}

twk_test::HttpAnswer Status(int status, const std::string& location = {})
{
    twk_test::HttpAnswer a;
    a.status = status;
    // The header is sent only when a location is given; the plain 404 goes without it.
    if (!location.empty()) a.headers.push_back("Location: " + location);
    return a;
}

class SmileVideoCopyTest : public twk_test::TempDirTest {
protected:
    // This job takes its source from the thumbnail URL value, not from Private.Address. `fileName`
    // may be null, and it is left untouched when the job stored no File.Name.
    Outcome Copy(const std::string& url, std::u16string* fileName = nullptr)
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->Answer(u"SmileVideo.Thumb.thumbnail_url", S_OK, WideValue(platform::Utf8ToUtf16(url)));
        libqz::qzRefPtr<twk::TwkQueryInfoLocalNameSmileVideoJob> job(QZ_NEW(twk::TwkQueryInfoLocalNameSmileVideoJob));
        job->SetTarget(U16(target()));
        const Outcome o = RunJob(job.get(), item.get());
        if (fileName) {
            libqz::qzValue v;
            if (item->GetInfo(u"File.Name", v)) *fileName = std::u16string(v.WideStringView());
        }
        return o;
    }
    fs::path target() const { return dir() / "Twk.tmp"; }
    twk_test::HttpTestServer server;
};

TEST_F(SmileVideoCopyTest, ThePictureIsDownloadedIntoTheTargetWhichBecomesTheName)
{
    ASSERT_TRUE(server.Started());
    const std::string picture = Bytes(50000, 4);
    server.Set("/smile?i=1", Body(picture));
    // The redirect stays on HTTP and is followed, in contrast to the one to a file URL in the next
    // test.
    server.Set("/moved", Status(302, "/smile?i=1"));
    for (const char* path : {"/smile?i=1", "/moved"}) {
        std::u16string name;
        const Outcome o = Copy(server.Url(path), &name);
        EXPECT_EQ(o.result, S_OK) << path;
        EXPECT_EQ(o.localName, U16(target())) << path;
        // Besides the local name, this job also sets File.Name to the target's path.
        EXPECT_EQ(name, U16(target())) << path;
        EXPECT_EQ(twk_test::ReadFile(target()), picture) << path;
    }
}

TEST_F(SmileVideoCopyTest, AnswersOtherThanAPictureOverHttpAreRefused)
{
    ASSERT_TRUE(server.Started());
    const fs::path secret = dir() / "secret.txt";
    std::ofstream(secret) << "local file";
    const std::string fileUrl = "file://" + secret.string();
    // One byte over the limit, the smallest body that has to be refused.
    constexpr size_t kOver = twk::TwkQueryInfoLocalNameSmileVideoJob::kMaxBytes + 1;
    server.Set("/big", Body(std::string(kOver, 'x')));
    // Without an announced length the limit can only be applied while the body arrives.
    server.Set("/big-unannounced", Body(std::string(kOver, 'y'), true));
    // The first address is plain HTTP, so the scheme has to be checked again for the place it
    // leads to.
    server.Set("/to-file", Status(302, fileUrl));
    server.Set("/missing", Status(404));
    for (const std::string& url : {fileUrl, server.Url("/big"), server.Url("/big-unannounced"), server.Url("/to-file"),
                                   server.Url("/missing"), std::string("ftp://127.0.0.1/x.jpg")}) {
        const Outcome o = Copy(url);
        EXPECT_EQ(o.result, E_FAIL) << url;
        EXPECT_FALSE(o.hasLocalName) << url;
        EXPECT_TRUE(o.markedDone) << url;
        // This asks only that the local file's text did not reach the target; it does not require
        // the target to be empty.
        EXPECT_NE(twk_test::ReadFile(target()), "local file") << url;
    }
}

}  // namespace
