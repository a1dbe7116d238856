// The cache over the whole road: a file-system folder's photos asked for their EXIF values in one
// run of the program, and again in later runs over the same data folder.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "folder/fs/TwkFsFolder.h"
#include "info/provider/TwkInfoProviders.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "support/tool_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/settings/TwkCacheServer.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkJobBase.h"
#include "core/tasks/TwkTaskManager.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPhotos = 5;

// One run of the program as far as item information goes: the core services with their cache in
// the data folder, the registered providers and read-cache job, the worker pool, and one folder.
class ProgramRun {
public:
    ProgramRun(const fs::path& data, const fs::path& photos)
    {
        twk::AttachCore(&sys_, nullptr);
        sys_.cacheServer = std::make_unique<twk::TwkCacheServer>(platform::Utf8ToUtf16(data.string()));
        sys_.cacheServer->SetWakeInterval(50);
        EXPECT_TRUE(sys_.cacheServer->Open());
        twk::RegisterInfoProviders();
        EXPECT_TRUE(sys_.InitItemInfoProviders());
        sys_.queryInfoServer.Init();
        tasks_.Start(4);
        twk::AttachTaskManager(&tasks_);
        sys_.queryInfoServer.SetTaskManager(&tasks_);
        twk::TwkQueryInfoServer::Install(&sys_.queryInfoServer);
        folder_ = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(photos.string()));
        twk::TwkXJob* lister = folder_->CreateItemEnumerator();
        lister->Run();
        lister->Release();
    }
    ~ProgramRun()
    {
        folder_->Close();
        folder_->Release();
        twk::TwkQueryInfoServer::Install(nullptr);
        sys_.queryInfoServer.SetTaskManager(nullptr);
        tasks_.Term();
        twk::AttachTaskManager(nullptr);
        sys_.cacheServer->Close();  // writes what is still queued
        twk::TwkQueryInfoServer::RegisterReadCacheJobCreator({});
        twk::AttachCore(nullptr, nullptr);
    }
    // Every photo's camera maker, asked as a view asks (jobs allowed) until each has arrived.
    std::vector<std::u16string> CameraMakers()
    {
        std::vector<std::u16string> makers;
        for (uint32_t i = 0; i < folder_->GetItemCount(); ++i) {
            libqz::qzRefPtr<twk::TwkXItem> item(folder_->GetItemByIndex(i));
            twk::TwkQueryInfo q;
            EXPECT_TRUE(twk_test::PumpUntil(
                [&] {
                    q.Clear();
                    q.QueryInfo(u"File.Exif.CameraMake", item.get());
                    return !q.IsPending();
                },
                60s));
            std::u16string maker;
            q.GetString(maker);
            makers.push_back(maker);
        }
        return makers;
    }

private:
    twk::TwkSys sys_;
    twk::TwkTaskManager tasks_;
    twk::TwkFsFolder* folder_ = nullptr;
};

class CachedRunsTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        data = dir() / "data";
        photos = dir() / "photos";
        fs::create_directories(data);
        fs::create_directories(photos);
    }
    // Sets the maker of every photo, keeping each file's times as they were.
    bool SetMaker(const std::string& maker)
    {
        const auto run = twk_test::RunTool({"exiftool", "-q", "-P", "-overwrite_original", "-Make=" + maker, photos.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.exitCode == 0;
    }
    int64_t Rows()
    {
        const auto run = twk_test::RunTool({"sqlite3", (data / "cache.db").string(), "SELECT count(*) FROM twk_cache_table;"});
        return run.exitCode == 0 ? std::stoll(run.out) : -1;
    }
    std::vector<std::u16string> All(const char16_t* maker) { return std::vector<std::u16string>(kPhotos, maker); }

    fs::path data, photos;
};

TEST_F(CachedRunsTest, ALaterRunReadsTheCacheUntilAFileChanges)
{
    if (!twk_test::HaveTool("exiftool") || !twk_test::HaveTool("sqlite3"))
        GTEST_SKIP() << "exiftool or sqlite3 is not installed (scripts/packages.txt)";
    // Photos with an EXIF block, each its own file with a time of its own.
    for (int i = 0; i < kPhotos; ++i) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(QColor(10, 20 * i, 200));
        ASSERT_TRUE(image.save(QString::fromStdString((photos / ("p" + std::to_string(i) + ".jpg")).string()), "JPG"));
    }
    ASSERT_TRUE(SetMaker("Canon"));

    {
        ProgramRun first(data, photos);
        EXPECT_EQ(first.CameraMakers(), All(u"Canon"));
    }
    const int64_t rows = Rows();
    ASSERT_GT(rows, 0) << "the first run wrote the values";
    const auto size = fs::file_size(data / "cache.db");

    // The files change but keep their times: what the next runs show can only come from the cache.
    ASSERT_TRUE(SetMaker("Nikon"));
    for (int round = 0; round < 2; ++round) {
        ProgramRun again(data, photos);
        EXPECT_EQ(again.CameraMakers(), All(u"Canon")) << "round " << round;
    }
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(fs::file_size(data / "cache.db"), size) << "runs that read the cache write nothing";

    // A new time is a new state of the file: its rows are stale, computed again and replaced.
    for (const auto& e : fs::directory_iterator(photos)) {
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), times, 0), 0);
    }
    {
        ProgramRun changed(data, photos);
        EXPECT_EQ(changed.CameraMakers(), All(u"Nikon"));
    }
    {
        ProgramRun after(data, photos);
        EXPECT_EQ(after.CameraMakers(), All(u"Nikon")) << "the replaced rows are read";
    }
    EXPECT_EQ(Rows(), rows) << "replaced, not added";
}

}  // namespace
