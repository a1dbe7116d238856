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
        // The pool ends first: a job that stored its value still hands it to the cache through the
        // folder, which must still hold the item.
        twk::TwkQueryInfoServer::Install(nullptr);
        sys_.queryInfoServer.SetTaskManager(nullptr);
        tasks_.Term();
        twk::AttachTaskManager(nullptr);
        folder_->Close();
        folder_->Release();
        sys_.cacheServer->Close();  // writes what is still queued
        twk::TwkQueryInfoServer::RegisterReadCacheJobCreator({});
        twk::AttachCore(nullptr, nullptr);
    }
    // Every photo's value, asked as a view asks (jobs allowed) until each has arrived.
    std::vector<libqz::qzValue> Values(const std::u16string& name)
    {
        std::vector<libqz::qzValue> values;
        for (uint32_t i = 0; i < folder_->GetItemCount(); ++i) {
            libqz::qzRefPtr<twk::TwkXItem> item(folder_->GetItemByIndex(i));
            twk::TwkQueryInfo q;
            EXPECT_TRUE(twk_test::PumpUntil(
                [&] {
                    q.Clear();
                    q.QueryInfo(name, item.get());
                    return !q.IsPending();
                },
                60s));
            values.push_back(q.result >= 0 ? q.value : libqz::qzValue());
        }
        return values;
    }
    // Each photo's camera maker and its thumbnail's colour ("red", "blue" or "?").
    std::vector<std::u16string> Seen()
    {
        std::vector<std::u16string> seen;
        const auto makers = Values(u"File.Exif.CameraMake");
        const auto thumbs = Values(u"File.Thumb.0");
        for (size_t i = 0; i < makers.size(); ++i) {
            std::u16string text = makers[i].GetKind() == libqz::qzValue::kWideString ? std::u16string(makers[i].WideStringView())
                                                                                     : u"-";
            const libqz::qzValue& blob = thumbs[i];
            QImage thumb;
            if (blob.GetKind() == libqz::qzValue::kBlob && blob.GetSize() > 16) thumb.loadFromData(blob.GetBlob() + 16, blob.GetSize() - 16);
            const QColor c = thumb.isNull() ? QColor() : thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
            text += thumb.isNull() ? u" ?" : c.red() > 200 && c.blue() < 60 ? u" red"
                                         : c.blue() > 200 && c.red() < 60   ? u" blue"
                                                                            : u" ?";
            seen.push_back(text);
        }
        return seen;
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
    // Writes every photo anew in one colour with one maker; with keepTimes each file keeps the
    // modification time it had.
    bool Photos(const QColor& color, const std::string& maker, bool keepTimes)
    {
        std::vector<struct stat> before(kPhotos);
        for (int i = 0; i < kPhotos; ++i) {
            const fs::path p = Photo(i);
            if (keepTimes && ::stat(p.c_str(), &before[i]) != 0) return false;
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(color);
            if (!image.save(QString::fromStdString(p.string()), "JPG")) return false;
        }
        const auto run = twk_test::RunTool({"exiftool", "-q", "-overwrite_original", "-Make=" + maker, photos.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (int i = 0; keepTimes && i < kPhotos; ++i) {
            const timespec times[2] = {before[i].st_atim, before[i].st_mtim};
            if (::utimensat(AT_FDCWD, Photo(i).c_str(), times, 0) != 0) return false;
        }
        return run.exitCode == 0;
    }
    fs::path Photo(int i) const { return photos / ("p" + std::to_string(i) + ".jpg"); }
    int64_t Rows()
    {
        const auto run = twk_test::RunTool({"sqlite3", (data / "cache.db").string(), "SELECT count(*) FROM twk_cache_table;"});
        return run.exitCode == 0 ? std::stoll(run.out) : -1;
    }
    std::vector<std::u16string> All(const char16_t* seen) { return std::vector<std::u16string>(kPhotos, seen); }

    fs::path data, photos;
};

TEST_F(CachedRunsTest, ALaterRunReadsTheCacheUntilAFileChanges)
{
    if (!twk_test::HaveTool("exiftool") || !twk_test::HaveTool("sqlite3"))
        GTEST_SKIP() << "exiftool or sqlite3 is not installed (scripts/packages.txt)";
    // Photos with an EXIF block and a thumbnail each, written at a time of their own.
    ASSERT_TRUE(Photos(Qt::red, "Canon", false));
    {
        ProgramRun first(data, photos);
        EXPECT_EQ(first.Seen(), All(u"Canon red"));
    }
    const int64_t rows = Rows();
    ASSERT_GT(rows, 0) << "the first run wrote the values";
    const auto size = fs::file_size(data / "cache.db");

    // The files change but keep their times: what the next runs show can only come from the cache.
    ASSERT_TRUE(Photos(Qt::blue, "Nikon", true));
    for (int round = 0; round < 2; ++round) {
        ProgramRun again(data, photos);
        EXPECT_EQ(again.Seen(), All(u"Canon red")) << "round " << round;
    }
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(fs::file_size(data / "cache.db"), size) << "runs that read the cache write nothing";

    // A new time is a new state of the file: its rows are stale, computed again and replaced.
    for (int i = 0; i < kPhotos; ++i) {
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Photo(i).c_str(), times, 0), 0);
    }
    {
        ProgramRun changed(data, photos);
        EXPECT_EQ(changed.Seen(), All(u"Nikon blue"));
    }
    {
        ProgramRun after(data, photos);
        EXPECT_EQ(after.Seen(), All(u"Nikon blue")) << "the replaced rows are read";
    }
    EXPECT_EQ(Rows(), rows) << "replaced, not added";
}

}  // namespace
