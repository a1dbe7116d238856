/*
 * Drives the thumbnail job from end to end: pictures and videos go in, and the count, headers and
 * JPEG data stored on a test item are checked. Two plain tests cover the box arithmetic and the
 * blob layout first. The fixture then attaches a core, installs the provider in a query-info
 * server and asks for "File.Thumb.Count", which runs the job inside the call. Shell scripts take
 * the grabber's place where a test needs a certain failure or wants to see the arguments. Settings
 * go through the attached core, so a test can change them after the provider is installed.
 */
#include "info/query/TwkQueryInfoThumbJob.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <signal.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "info/provider/TwkItemThumbInfoProvider.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/media_util.h"
#include "support/test_util.h"
#include "support/tool_util.h"
#include "core/base/TwkAppLink.h"
#include "core/settings/TwkCacheServer.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/tasks/job_test_util.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/base/TwkUtil_Image.h"
#include "core/sys/TwkUtil_Item.h"

namespace {

namespace fs = std::filesystem;
using twk::TwkQueryInfo;
using twk_test::InstalledServer;
using twk_test::TestItem;

// Results are cut to whole pixels, not rounded: 1920 x 1080 has the factor 0.0625, so 1080 becomes
// 67.5 and then 67. In the case of 640 x 360 in 200 x 100, the width gives 200 x 112, and 100 /
// 112 then brings that to 178 x 99.
TEST(FitSizeInBox, ShrinksKeepingTheShapeAndNeverEnlarges)
{
    // clang-format off
    const struct {
        int32_t w, h, boxW, boxH, outW, outH;
    } cases[] = {
        {300, 200, 120, 120, 120, 80},   {200, 300, 120, 120, 80, 120},  {80, 60, 120, 120, 80, 60},
        {1000, 333, 120, 120, 119, 39},  // the single-precision factor loses a pixel
        {1920, 1080, 120, 120, 120, 67}, {120, 120, 120, 120, 120, 120}, {1600, 1200, 120, 120, 120, 90},
        // Truncation takes whole pixels: 120 / 4000 in single precision is a little under 0.03.
        {4000, 3000, 120, 120, 119, 89}, {121, 1, 120, 120, 119, 0},     {10, 500, 120, 120, 2, 119},
        {640, 360, 200, 100, 178, 99},   // both sides over: the second factor applies to both
    };
    // clang-format on
    for (const auto& c : cases) {
        int32_t w = c.w, h = c.h;
        // The height comes before the width here, while the box is given width first. Both sizes
        // are changed in place, hence the copies above.
        twk::util::FitSizeInBox(h, w, c.boxW, c.boxH);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

TEST(ThumbBlob, HeaderThenJpegAndReadersCheckTheLength)
{
    // The length is given outright: 2 + 9 + 2 bytes. They need not form a real picture, because
    // the blob functions handle the JPEG data as plain bytes.
    const QByteArray jpeg("\xFF\xD8jpegbytes\xFF\xD9", 13);
    const libqz::qzValue blob = twk::util::MakeThumbBlob(jpeg, 120, 67);
    ASSERT_EQ(blob.GetKind(), libqz::qzValue::kBlob);
    ASSERT_EQ(blob.GetSize(), 16u + 13u);
    const uint8_t* p = blob.GetBlob();
    // Numbers stand lowest byte first: the format 1 at offset 0, the JPEG length 13 at offset 4,
    // then width 120 and height 67 as 16-bit values at offsets 8 and 10. The data starts at offset
    // 16.
    const uint8_t header[16] = {1, 0, 0, 0, 13, 0, 0, 0, 120, 0, 67, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p, header, 16), 0);
    QByteArray back;
    QSize size;
    ASSERT_TRUE(twk::util::ReadThumbBlob(blob, back, &size));
    EXPECT_EQ(back, jpeg);
    EXPECT_EQ(size, QSize(120, 67));

    // A length reaching past the blob, another format, or no blob at all is refused.
    std::string bytes(reinterpret_cast<const char*>(p), blob.GetSize());
    // Only 13 bytes follow the header, so a stated length of 14 reaches one byte past the end.
    bytes[4] = 14;
    libqz::qzValue longer;
    longer.SetBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_FALSE(twk::util::ReadThumbBlob(longer, back));
    // The length is put right again so that the format number alone can be the reason for the
    // refusal.
    bytes[4] = 13;
    bytes[0] = 2;
    libqz::qzValue other;
    other.SetBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_FALSE(twk::util::ReadThumbBlob(other, back));
    EXPECT_FALSE(twk::util::ReadThumbBlob(twk_test::IntValue(1), back));
}

// The job over real files, with a fake grabber script or the real one, through the query road:
// the thumbnail provider, a query-info server and a core whose settings the test chooses.
class ThumbJobTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        temp_ = dir() / "tmp";
        fs::create_directories(temp_);
        // The job's working folders land under this directory, so TempEntries counts what the job
        // left and nothing from other programs.
        env_.Set("TMPDIR", temp_.string());
        twk::AttachCore(&sys_, &state_);
        // Log lines can come from a worker thread when a test uses a task manager, so the list is
        // guarded by a lock here and in Logged.
        twk::SetLogSink([this](const std::u16string& text) {
            std::lock_guard lock(logLock_);
            log_.push_back(text);
        });
        UseGrabber({});
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture and has to go before the fixture does. The
        // server is then dropped before the provider, because it was given a bare pointer to it.
        twk::SetLogSink(nullptr);
        twk::AttachCore(nullptr, nullptr);
        road_.reset();
        provider_.reset();
        TempDirTest::TearDown();
    }

    // Installs a provider whose jobs run `grabber` (empty: the real one beside the tests).
    void UseGrabber(const std::u16string& grabber, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        // The old server goes before the old provider for the same reason as in TearDown. A test
        // may call this several times to change the grabber.
        road_.reset();
        provider_.reset();
        twk::TwkThumbGrabber g;
        g.program = grabber;
        g.timeout = timeout;
        // The provider takes its grabber at construction, so another program or time-out needs a
        // new provider. The outer pointer lets reset() give up the fixture's reference at a chosen
        // moment.
        provider_ = std::make_unique<libqz::qzRefPtr<twk::TwkItemThumbInfoProvider>>(QZ_NEW(twk::TwkItemThumbInfoProvider, g));
        road_ = std::make_unique<InstalledServer>(std::vector<twk::TwkXItemInfoProvider*>{provider_->get()});
    }

    // A fake grabber: a shell script that records its arguments one a line and then runs `body`
    // with $out set to the folder after "-o".
    std::u16string FakeGrabber(const std::string& body)
    {
        // The counter gives each script a name of its own, while args.txt is shared and holds the
        // arguments of the latest run.
        const fs::path script = dir() / ("grabber" + std::to_string(++scripts_) + ".sh");
        // The arguments are written out before the loop, because "shift" uses them up while it
        // looks for "-o". The stream is a temporary, so the file is closed and complete once this
        // statement ends.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir() / "args.txt").string()
                              << "'\n"
                              << "out=\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                              << body << "\n";
        // The script is started as a program, so it needs the execute permission that a newly
        // written file lacks.
        fs::permissions(script, fs::perms::owner_all);
        return platform::Utf8ToUtf16(script.string());
    }

    void Set(const char16_t* key, bool on) { twk::util::SetConfigBool(key, on); }

    // An item over a local file with the given name.
    TestItem* Item(const fs::path& file, const std::u16string& name, uint32_t id = 7)
    {
        TestItem* item = TestItem::Make(id);
        item->Answer(u"Private.LocalName.Temp", S_OK, twk_test::WideValue(platform::Utf8ToUtf16(file.string())));
        item->SetInfo(u"File.Name", twk_test::WideValue(name));
        return item;
    }

    // Asks for the count with the job run here, as a view that needs it at once would.
    uint32_t Count(TestItem* item, HRESULT expected = S_OK)
    {
        TwkQueryInfo q;
        q.QueryInfoImmediate(u"File.Thumb.Count", item);
        EXPECT_EQ(q.result, expected) << std::hex << q.result;
        // Starting from 0 makes a refused query count as no thumbnails; the expected result code
        // tells that case from a job that made none.
        uint32_t n = 0;
        q.GetUInt(n);
        return n;
    }

    // False covers a missing value, a value of another kind and a stored false alike. Tests that
    // need to tell these apart check the property as well.
    static bool ThumbOk(TestItem* item)
    {
        libqz::qzValue v;
        return item->GetInfo(u"File.Thumb", v) && v.GetKind() == libqz::qzValue::kBool && v.ToBool();
    }

    // The decoded picture of thumbnail n, with its header's size.
    static QImage Thumb(TestItem* item, uint32_t n, QSize* header = nullptr)
    {
        // A null image is returned when the value is missing, when the blob is refused or when the
        // JPEG data cannot be decoded. The header size is handed out separately because it can
        // differ from the picture's own size.
        libqz::qzValue blob;
        if (!item->GetInfo(libqz::qzFormat(u"File.Thumb.%u", n), blob)) return {};
        QByteArray jpeg;
        if (!twk::util::ReadThumbBlob(blob, jpeg, header)) return {};
        return QImage::fromData(jpeg, "JPG");
    }

    bool Logged(std::u16string_view part)
    {
        std::lock_guard lock(logLock_);
        for (const auto& line : log_)
            if (line.find(part) != std::u16string::npos) return true;
        return false;
    }

    // What is left in the temporary folder the job works in.
    size_t TempEntries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(temp_), {})); }

    // The format is given apart from the name, so content and extension need not agree. A failed
    // save is reported, but the path is still returned.
    fs::path WriteImage(const std::string& name, QSize size, QColor colour, const char* format)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const fs::path path = dir() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format));
        return path;
    }

    twk::TwkSys sys_;
    // Attached to the core together with sys_, so both have to live until TearDown has detached
    // them.
    twk::TwkPropertyMap state_;
    twk_test::ScopedEnv env_;
    fs::path temp_;
    std::unique_ptr<libqz::qzRefPtr<twk::TwkItemThumbInfoProvider>> provider_;
    std::unique_ptr<InstalledServer> road_;
    std::mutex logLock_;
    std::vector<std::u16string> log_;
    int scripts_ = 0;
};

// The expected sizes follow from the 120 x 120 box used when no size is set. The names cover an
// upper-case extension and "jpeg" beside "jpg".
TEST_F(ThumbJobTest, PicturesGetOneThumbnailOfTheirScaledSizeMarkedForTheCache)
{
    const struct {
        const char* file;
        const char16_t* name;
        QSize size;
        const char* format;
        QSize expected;
    } cases[] = {
        {"a.jpg", u"a.jpg", {300, 200}, "JPG", {120, 80}},
        {"b.png", u"b.PNG", {200, 300}, "PNG", {80, 120}},
        {"c.png", u"c.png", {80, 60}, "PNG", {80, 60}},  // never enlarged
        {"d.jpg", u"d.jpeg", {1000, 333}, "JPG", {119, 39}},
        {"e.bmp", u"e.bmp", {1920, 1080}, "BMP", {120, 67}},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = WriteImage(c.file, c.size, QColor(200, 40, 40), c.format);
        libqz::qzRefPtr<TestItem> item(Item(file, c.name, id++));
        EXPECT_EQ(Count(item.get()), 1u);
        EXPECT_TRUE(ThumbOk(item.get()));
        QSize header;
        const QImage thumb = Thumb(item.get(), 0, &header);
        ASSERT_FALSE(thumb.isNull());
        // For a picture the header carries the real size of the thumbnail; for a video frame it
        // carries the box instead.
        EXPECT_EQ(header, c.expected);
        EXPECT_EQ(thumb.size(), c.expected);
        // JPEG changes colours slightly, so one pixel in the middle is compared with a tolerance
        // of 12.
        const QColor centre = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
        EXPECT_NEAR(centre.red(), 200, 12);
        EXPECT_NEAR(centre.green(), 40, 12);
        // A missing property would read as -1, so 0 proves that the value was offered to the cache
        // and is still waiting.
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Thumb.0.Cacheable"), 0);
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Thumb.Count.Cacheable"), 0);
        // The flag that tells whether the job succeeded is not offered to the cache; the count and
        // the pictures are.
        EXPECT_FALSE(item->HasProperty(u"File.Thumb.Cacheable"));
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Thumb.0"), 1);
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Thumb"), 1);
        EXPECT_FALSE(item->HasInfo(u"File.Thumb.1"));
    }
    EXPECT_EQ(TempEntries(), 0u) << "nothing is left in the temporary folder";

    // With the thumbnail cache off nothing is offered to it.
    sys_.cacheThumb = false;
    // The file of the first case is used again, with a new item so that no earlier result is found
    // on it.
    libqz::qzRefPtr<TestItem> item(Item(dir() / "a.jpg", u"a.jpg", 50));
    EXPECT_EQ(Count(item.get()), 1u);
    EXPECT_FALSE(item->HasProperty(u"File.Thumb.0.Cacheable"));
    EXPECT_FALSE(item->HasProperty(u"File.Thumb.Count.Cacheable"));
}

TEST_F(ThumbJobTest, BrokenOrAbsurdPicturesStoreNothingAndStillEndTheJob)
{
    // A PNG whose header declares 50000 x 50000: refused before any pixel is decoded.
    QByteArray png;
    {
        // The inner block closes the buffer before the bytes are patched.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    for (int i = 0; i < 2; ++i) {
        // In a PNG file the width stands at offset 16 and the height at 20, after 8 bytes of
        // signature, 4 of chunk length and 4 of chunk type. Both are written highest byte first:
        // 0xC350 is 50000.
        char* field = png.data() + 16 + 4 * i;
        field[0] = 0, field[1] = 0, field[2] = static_cast<char>(0xC3), field[3] = 0x50;
    }
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and
    // stands right behind them at 29. Left as it was, it would no longer match, and the file could
    // be refused for that instead of its size.
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    const fs::path huge = WriteFile("huge.png", png.toStdString());
    // The reader accepts the header and reports the large size, so the refusal below cannot come
    // from a malformed file.
    ASSERT_EQ(QImageReader(QString::fromStdString(huge.string())).size(), QSize(50000, 50000));

    const fs::path junk = WriteFile("junk.jpg", "not a picture at all");
    const fs::path named = WriteImage("real.png", {50, 50}, Qt::blue, "PNG");
    const struct {
        fs::path file;
        const char16_t* name;
    } cases[] = {
        {huge, u"huge.png"},
        {junk, u"junk.jpg"},
        {named, u"real.xyz"},  // no reader for that extension: the item's name decides
        {named, u"README"},    // no extension at all
        {dir() / "missing.png", u"missing.png"},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        libqz::qzRefPtr<TestItem> item(Item(c.file, c.name, id++));
        EXPECT_EQ(Count(item.get()), 0u);
        // A picture that cannot be read leaves the flag true with a count of 0. False is left to
        // failures of the grabber.
        EXPECT_TRUE(ThumbOk(item.get()));
        EXPECT_FALSE(item->HasInfo(u"File.Thumb.0"));
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Thumb"), 1) << "done: not asked again";
    }
    // No local file: no thumbnail, and no failure either.
    libqz::qzRefPtr<TestItem> nowhere(TestItem::Make(30));
    nowhere->Answer(u"Private.LocalName.Temp", E_FAIL);
    // With no local file, the item-id list has to answer for the provider to make a job at all;
    // the test of the provider's refusals shows the other case.
    nowhere->Answer(u"File.FullItemIdList", S_OK, twk_test::WideValue(u"x"));
    nowhere->SetInfo(u"File.Name", twk_test::WideValue(u"a.png"));
    EXPECT_EQ(Count(nowhere.get()), 0u);
    EXPECT_TRUE(ThumbOk(nowhere.get()));
}

TEST_F(ThumbJobTest, TheCamerasOwnThumbnailServesWhenItIsLargeEnough)
{
    // A red picture whose EXIF block carries a blue thumbnail: the colour tells which one was used.
    const fs::path big = WriteImage("big.jpg", {1600, 1200}, Qt::red, "JPG");
    // The box is 120 x 120: a thumbnail of 80 x 60 falls short of it, one of 160 x 120 fills its
    // width.
    const fs::path small = WriteImage("small.jpg", {80, 60}, Qt::blue, "JPG");
    const fs::path large = WriteImage("large.jpg", {160, 120}, Qt::blue, "JPG");
    const fs::path withSmall = dir() / "with_small.jpg";
    const fs::path withLarge = dir() / "with_large.jpg";
    // exiftool rewrites the file it is given, so each variant gets its own copy and the plain
    // picture stays without a thumbnail.
    fs::copy_file(big, withSmall);
    fs::copy_file(big, withLarge);
    auto embed = [](const fs::path& thumb, const fs::path& into) {
        // The argument form "-ThumbnailImage<=" takes the tag's content from a file. The single
        // quotes keep the shell from reading "<" as a redirection.
        const std::string cmd = "exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb.string() + "' '" +
                                into.string() + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    };
    if (!embed(small, withSmall) || !embed(large, withLarge)) GTEST_SKIP() << "exiftool is not installed";
    // Confirms the preparation: the treated file really holds a thumbnail and the plain one has
    // none.
    ASSERT_FALSE(twk::util::ReadExifThumbnail(platform::Utf8ToUtf16(withLarge.string())).isEmpty());
    EXPECT_TRUE(twk::util::ReadExifThumbnail(platform::Utf8ToUtf16(big.string())).isEmpty());

    libqz::qzRefPtr<TestItem> usesIt(Item(withLarge, u"with_large.jpg", 1));
    libqz::qzRefPtr<TestItem> tooSmall(Item(withSmall, u"with_small.jpg", 2));
    ASSERT_EQ(Count(usesIt.get()), 1u);
    ASSERT_EQ(Count(tooSmall.get()), 1u);
    const QImage fromThumb = Thumb(usesIt.get(), 0);
    const QImage fromPicture = Thumb(tooSmall.get(), 0);
    // All the source pictures here are 4:3, so both results measure 120 x 90 and the size cannot
    // show which one was used.
    EXPECT_EQ(fromThumb.size(), QSize(120, 90));
    EXPECT_EQ(fromPicture.size(), QSize(120, 90));
    EXPECT_GT(fromThumb.pixelColor(60, 45).blue(), 200);
    EXPECT_GT(fromPicture.pixelColor(60, 45).red(), 200);
}

// Where the red quarter of a thumbnail lies: 0 top left, 1 top right, 2 bottom left, 3 bottom right;
// -1 when no quarter is clearly red.
int RedQuarter(const QImage& thumb)
{
    int found = -1;
    for (int q = 0; q < 4; ++q) {
        // Looks at the middle of each quarter: q % 2 picks the column and q / 2 the row. In a 120
        // x 80 thumbnail quarter 0 is read at (30, 20) and quarter 3 at (90, 60), well away from
        // the blurred edges.
        const QColor c = thumb.pixelColor((q % 2 ? 3 : 1) * thumb.width() / 4, (q / 2 ? 3 : 1) * thumb.height() / 4);
        if (c.red() > 180 && c.blue() < 80) found = found < 0 ? q : -1;
    }
    return found;
}

TEST_F(ThumbJobTest, PhotosAreShownAsTheCameraHeldThem)
{
    if (!twk_test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    // Stored 300 x 200, red in the top left quarter: each EXIF orientation says how it is shown.
    QImage stored(300, 200, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) stored.setPixelColor(x, y, Qt::red);
    // At 180 x 120 it has the same 3:2 shape as the picture and is large enough for the box, so
    // the job can use it in the last two cases.
    QImage small = stored.scaled(180, 120);  // the camera's own thumbnail, stored the same way
    const fs::path thumbFile = dir() / "camera-thumb.jpg";
    ASSERT_TRUE(small.save(QString::fromStdString(thumbFile.string()), "JPG", 95));
    // Orientations 5 to 8 swap the sides, so 120 x 80 becomes 80 x 120. With 6 the stored picture
    // is turned a quarter clockwise, which moves its top left corner to the top right, quarter 1.
    // With 5 it is mirrored along the diagonal and the corner stays where it is.
    const struct {
        int orientation;
        bool cameraThumb;
        QSize size;
        int red;
    } cases[] = {
        {1, false, {120, 80}, 0},
        {2, false, {120, 80}, 1},
        {3, false, {120, 80}, 3},
        {4, false, {120, 80}, 2},
        {5, false, {80, 120}, 0},
        {6, false, {80, 120}, 1},
        {7, false, {80, 120}, 3},
        {8, false, {80, 120}, 2},
        {6, true, {80, 120}, 1},
        {8, true, {80, 120}, 2},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + (c.cameraThumb ? " with the camera's thumbnail" : ""));
        const fs::path file = dir() / ("o" + std::to_string(id) + ".jpg");
        // A fresh file is written for each case, since the tags of the one before would otherwise
        // carry over.
        ASSERT_TRUE(stored.save(QString::fromStdString(file.string()), "JPG", 95));
        // The "#" makes exiftool take the value as a bare number instead of one of its descriptive
        // texts.
        std::vector<std::string> args = {"exiftool", "-q", "-overwrite_original", "-Orientation#=" + std::to_string(c.orientation)};
        if (c.cameraThumb) args.push_back("-ThumbnailImage<=" + thumbFile.string());
        args.push_back(file.string());
        ASSERT_EQ(twk_test::RunTool(args).exitCode, 0);
        // Makes sure each case tests the path it claims to: a thumbnail is present exactly when
        // the case asked for one.
        ASSERT_EQ(c.cameraThumb, !twk::util::ReadExifThumbnail(platform::Utf8ToUtf16(file.string())).isEmpty());
        libqz::qzRefPtr<TestItem> item(Item(file, u"photo.jpg", id++));
        ASSERT_EQ(Count(item.get()), 1u);
        QSize header;
        const QImage thumb = Thumb(item.get(), 0, &header);
        ASSERT_FALSE(thumb.isNull());
        EXPECT_EQ(header, c.size);
        EXPECT_EQ(thumb.size(), c.size);
        EXPECT_EQ(RedQuarter(thumb), c.red);
    }
}

TEST_F(ThumbJobTest, AFakeGrabbersFramesAreNumberedWithoutGapsAndItsArgumentsStayWhole)
{
    const fs::path frame = WriteImage("frame.bmp", {320, 180}, Qt::green, "BMP");
    // The script leaves out snap1.bmp, yet the two frames have to be stored as numbers 0 and 1.
    UseGrabber(FakeGrabber("cp '" + frame.string() + "' \"$out/snap0.bmp\"\ncp '" + frame.string() +
                           "' \"$out/snap2.bmp\"\nexit 0"));
    // Asks for more frames than the script delivers. The count has to follow the files found, not
    // this setting.
    twk::util::SetConfigInt(u"twk.thumb.count", 4);
    // A name with a double quote, a blank and a leading dash reaches the grabber as one argument.
    const fs::path video = WriteFile("-a \"clip\".avi", "not really a video");
    libqz::qzRefPtr<TestItem> item(Item(video, u"-a \"clip\".avi"));
    EXPECT_EQ(Count(item.get()), 2u);
    EXPECT_TRUE(ThumbOk(item.get()));
    for (uint32_t n = 0; n < 2; ++n) {
        QSize header;
        const QImage thumb = Thumb(item.get(), n, &header);
        ASSERT_FALSE(thumb.isNull()) << n;
        EXPECT_EQ(header, QSize(120, 120)) << "a frame's header carries the box";
        // 320 x 180 has the factor 0.375, which gives a height of 67.5 and so 67. The frame is
        // smaller than the box named in its header.
        EXPECT_EQ(thumb.size(), QSize(120, 67));
        EXPECT_GT(thumb.pixelColor(60, 33).green(), 200);
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), libqz::qzFormat(u"File.Thumb.%u.Cacheable", n)), 0);
    }
    EXPECT_FALSE(item->HasInfo(u"File.Thumb.2"));

    std::vector<std::string> args;
    std::ifstream in(dir() / "args.txt");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    // The video, "-o" and its folder make 3, and five options with a value each make 10. A name
    // split at its blank would raise the number.
    ASSERT_EQ(args.size(), 13u);
    EXPECT_EQ(args[0], video.string());
    EXPECT_EQ(args[1], "-o");
    EXPECT_EQ(fs::path(args[2]).parent_path(), temp_);
    EXPECT_EQ(fs::path(args[2]).filename().string().substr(0, 4), "Twk2");
    // Only the frame count was set in this test; the other values are what the job passes when its
    // settings are left alone.
    EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.end()),
              (std::vector<std::string>{"-n", "4", "-t", "50000", "--width", "120", "--height", "120", "--interval", "0"}));
    EXPECT_EQ(TempEntries(), 0u) << "the job's folder is removed";
}

TEST_F(ThumbJobTest, GrabberFailuresAreLoggedAndLeaveNothingBehind)
{
    // Exit code 9: its designed line, nothing stored, "File.Thumb" false.
    UseGrabber(FakeGrabber("exit 9"));
    libqz::qzRefPtr<TestItem> failed(Item(WriteFile("a.avi", "x"), u"a.avi", 1));
    // The query itself still succeeds when the grabber fails. The failure shows in the flag and in
    // the log.
    EXPECT_EQ(Count(failed.get()), 0u);
    EXPECT_FALSE(ThumbOk(failed.get()));
    // The log is not cleared between the parts of this test, so each part looks for a line of its
    // own.
    EXPECT_TRUE(Logged(u"Stillcap > ERROR_RENDER_FILE"));
    EXPECT_EQ(TempEntries(), 0u);

    // A code outside the table: the general line with the code and the video.
    UseGrabber(FakeGrabber("exit 42"));
    libqz::qzRefPtr<TestItem> odd(Item(WriteFile("b.mp4", "x"), u"b.mp4", 2));
    EXPECT_EQ(Count(odd.get()), 0u);
    EXPECT_FALSE(ThumbOk(odd.get()));
    EXPECT_TRUE(Logged(u"error: Stillcap exit code = 42 (" + platform::Utf8ToUtf16((dir() / "b.mp4").string()) + u")"));

    // A grabber that cannot be started.
    UseGrabber(platform::Utf8ToUtf16((dir() / "no-such-grabber").string()));
    libqz::qzRefPtr<TestItem> unstarted(Item(WriteFile("c.avi", "x"), u"c.avi", 3));
    EXPECT_EQ(Count(unstarted.get()), 0u);
    EXPECT_FALSE(ThumbOk(unstarted.get()));
    // The line names the program by a fixed text and not by the path that was tried.
    EXPECT_TRUE(Logged(u"Create Video Thumb: Create process failed. (Stillcap.exe)"));
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(ThumbJobTest, AHangingGrabberIsKilledWithItsChildrenAtTheTimeOut)
{
    // The script writes its own process id and that of its background child here, then waits. This
    // lets the test follow both after the kill.
    const fs::path pids = dir() / "pids";
    // Time enough for the script to start on a busy machine.
    UseGrabber(FakeGrabber("sleep 300 &\necho $$ $! > '" + pids.string() + "'\nwait"), std::chrono::seconds(8));
    libqz::qzRefPtr<TestItem> item(Item(WriteFile("slow.avi", "x"), u"slow.avi"));
    EXPECT_EQ(Count(item.get()), 0u);
    EXPECT_FALSE(ThumbOk(item.get()));
    // A grabber stopped at the time-out is reported through the general exit-code line, with 259
    // standing where its own code would be.
    EXPECT_TRUE(Logged(u"error: Stillcap exit code = 259"));
    EXPECT_EQ(TempEntries(), 0u) << "its folder is removed";

    // Starting from 0 makes an unwritten file fail the checks below. That matters because kill
    // with process id 0 would address the test's own process group.
    pid_t script = 0, sleeper = 0;
    std::ifstream(pids) >> script >> sleeper;
    ASSERT_GT(script, 0);
    ASSERT_GT(sleeper, 0);
    // The script was reaped by the job; its child, killed with the group, is reaped by whoever
    // adopted it. A zombie still answers, so wait until it is gone or at least dead.
    auto gone = [](pid_t pid) {
        // Signal 0 delivers nothing and just asks whether the process exists.
        if (::kill(pid, 0) != 0) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, comm, state;
        // The file begins with the id, the name in brackets and the state letter. Splitting at
        // blanks works because neither process name contains one.
        stat >> pidText >> comm >> state;
        // An empty state means that the process vanished between the two questions, which also
        // counts as gone.
        return state == "Z" || state.empty();
    };
    EXPECT_TRUE(gone(script)) << "reaped, no zombie";
    // The child is not reaped by the job, so its end may take a moment and has to be waited for.
    EXPECT_TRUE(twk_test::WaitFor([&] { return gone(sleeper); }, std::chrono::seconds(30)));
    // If the wait failed, the sleeper is ended here so that it does not outlast the test.
    if (!gone(sleeper)) ::kill(sleeper, SIGKILL);
}

TEST_F(ThumbJobTest, TheSwitchesChooseWhatRuns)
{
    // Each script creates this file first of all, so its presence tells whether the grabber was
    // started, whatever exit code follows.
    const fs::path marker = dir() / "grabber-ran";
    const std::string touch = "touch '" + marker.string() + "'\n";
    const fs::path png = WriteImage("p.png", {300, 200}, Qt::yellow, "PNG");

    struct Case {
        const char* what;
        std::function<void()> set;
        std::string grabber;
        const char16_t* name;
        bool grabberRuns;
        uint32_t count;
        bool ok;
        // Only the case refused without a job names another code, so the others can leave this
        // field out.
        HRESULT code = S_OK;
    };
    // clang-format off
    const Case cases[] = {
        {"unknown extension", [] {}, touch + "exit 0", u"p.xyz", false, 0, true},
        {"no extension", [] {}, touch + "exit 0", u"p", false, 0, true},
        {"a picture is no movie", [] {}, touch + "exit 0", u"p.png", false, 1, true},
        // Without the movie filter a picture goes to the grabber first; its failure still lets the
        // picture be made, and is still reported.
        {"movie filter off", [this] { Set(u"twk.thumb.movie.ext.enable", false); }, touch + "exit 9", u"p.png", true, 1,
         false},
        {"movie thumbnails off", [this] {
             // The filter is off here too. With it on, "p.png" would be kept from the grabber by
             // its extension, and the switch under test would prove nothing.
             Set(u"twk.thumb.movie.ext.enable", false);
             Set(u"twk.thumb.movie.enable", false);
         },
         touch + "exit 9", u"p.png", false, 1, true},
        // A picture is then in neither list: refused without a job.
        {"image filter on, empty list", [this] { Set(u"twk.thumb.image.ext.enable", true); }, touch + "exit 0", u"p.png",
         false, 0, false, TWK_E_NO_SUCH_INFO},
        {"image filter on, listed", [this] {
             Set(u"twk.thumb.image.ext.enable", true);
             // Entries are separated by semicolons and compared without regard to case, so "PNG"
             // admits "p.png".
             twk::util::SetConfigString(u"twk.thumb.image.ext", u"gif;PNG");
         },
         touch + "exit 0", u"p.png", false, 1, true},
        {"image thumbnails off", [this] { Set(u"twk.thumb.image.enable", false); }, touch + "exit 0", u"p.png", false, 0,
         true},
        {"movie list edited", [] { twk::util::SetConfigString(u"twk.thumb.movie.ext", u"png"); }, touch + "exit 9",
         u"p.png", true, 0, false},
    };
    // clang-format on
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings live in the shared core, so what the case before has set is removed and
        // each case starts from the defaults.
        for (const char16_t* key : {u"twk.thumb.movie.enable", u"twk.thumb.image.enable", u"twk.thumb.movie.ext.enable",
                                    u"twk.thumb.image.ext.enable", u"twk.thumb.movie.ext", u"twk.thumb.image.ext"})
            sys_.Properties().Remove(key);
        c.set();
        // A marker left by an earlier case would look like a run of this one.
        fs::remove(marker);
        UseGrabber(FakeGrabber(c.grabber));
        // The file is the same PNG in each case; the name alone decides which list its extension
        // is looked up in.
        libqz::qzRefPtr<TestItem> item(Item(png, c.name, id++));
        EXPECT_EQ(Count(item.get(), c.code), c.count);
        EXPECT_EQ(ThumbOk(item.get()), c.ok);
        EXPECT_EQ(fs::exists(marker), c.grabberRuns);
        // The property exists once a job has been made, even one that produced nothing. After a
        // refusal it is missing, so the item stays unmarked.
        EXPECT_EQ(item->HasProperty(u"File.Thumb"), c.code == S_OK);
    }
}

TEST_F(ThumbJobTest, TheRealGrabberGivesThreeFramesOfAGeneratedVideo)
{
    // Without the built grabber the test is skipped, whereas a video that cannot be made counts as
    // a failure.
    const fs::path grabber = twk_test::BinFolder() / "stillcap";
    if (!fs::exists(grabber)) GTEST_SKIP() << "the frame grabber is not built in this tree";
    const fs::path video = twk_test::MakeMedia(
        "thumb-sample.avi", {"-f", "lavfi", "-i", "testsrc=duration=6:size=640x360:rate=25", "-c:v", "mpeg4"});
    ASSERT_FALSE(video.empty()) << "ffmpeg could not make the video";
    UseGrabber(platform::Utf8ToUtf16(grabber.string()));
    libqz::qzRefPtr<TestItem> item(Item(video, u"sample.avi"));
    // No count is set, so this also pins the default of three frames.
    ASSERT_EQ(Count(item.get()), 3u);
    EXPECT_TRUE(ThumbOk(item.get()));
    for (uint32_t n = 0; n < 3; ++n) {
        QSize header;
        const QImage thumb = Thumb(item.get(), n, &header);
        ASSERT_FALSE(thumb.isNull()) << n;
        EXPECT_EQ(header, QSize(120, 120));
        // 640 x 360 shrinks by 0.1875 to 120 x 67.5, cut to 67, while the header again carries the
        // box.
        EXPECT_EQ(thumb.size(), QSize(120, 67));
    }
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(ThumbJobTest, VideoFramesAreShownTurnedAndAtTheirDisplayAspect)
{
    const fs::path grabber = twk_test::BinFolder() / "stillcap";
    if (!fs::exists(grabber)) GTEST_SKIP() << "the frame grabber is not built in this tree";
    // White above black, and the same file with the display matrix of a phone held upright.
    const std::string halves = "nullsrc=s=160x90:r=10:d=1,format=yuv420p,geq=lum='if(lt(Y,H/2),235,16)':cb=128:cr=128";
    // Its brightness depends on the height alone, so the place of the white half shows how a frame
    // has been turned.
    const fs::path upright = twk_test::MakeMedia("halves-160x90.mp4", {"-f", "lavfi", "-i", halves, "-c:v", "mpeg4", "-q:v", "2"});
    ASSERT_FALSE(upright.empty());
    const fs::path turned =
        twk_test::MakeMedia("halves-turned.mp4", {"-i", upright.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    // ffmpeg's own rendering of the turned file: the reference for how players show it.
    const fs::path shown = twk_test::MakeMedia("halves-turned-shown.bmp", {"-i", turned.string(), "-frames:v", "1"});
    // 160 x 120 samples twice as wide as high: ffprobe gives the display aspect 8:3.
    const fs::path wide = twk_test::MakeMedia(
        "halves-sar2.mp4", {"-f", "lavfi", "-i",
                            "nullsrc=s=160x120:r=10:d=1,format=yuv420p,"
                            "geq=lum='if(lt(Y,H/2),235,16)':cb=128:cr=128,setsar=2/1",
                            "-c:v", "mpeg4", "-q:v", "2"});
    ASSERT_FALSE(turned.empty() || shown.empty() || wide.empty());
    const QImage reference(QString::fromStdString(shown.string()));
    // Guards the reference itself: had ffmpeg ignored the rotation, the picture would still be 160
    // x 90 and the comparison below would prove nothing.
    ASSERT_EQ(reference.size(), QSize(90, 160));
    twk::util::SetConfigInt(u"twk.thumb.count", 1);
    UseGrabber(platform::Utf8ToUtf16(grabber.string()));

    // Positions are fractions of the size, so the small thumbnail and the larger reference can be
    // compared at the same spot.
    const auto luma = [](const QImage& image, double fx, double fy) {
        return qGray(image.pixel(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height())));
    };
    // The turned video shows as 90 x 160 and fits the box as 67 x 120. The wide one shows as 320 x
    // 120, and 120 * 120 / 320 gives the height 45.
    const struct {
        fs::path file;
        QSize size;
    } cases[] = {{upright, {120, 67}}, {turned, {67, 120}}, {wide, {120, 45}}};
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        libqz::qzRefPtr<TestItem> item(Item(c.file, u"clip.mp4", id++));
        ASSERT_EQ(Count(item.get()), 1u);
        const QImage thumb = Thumb(item.get(), 0);
        ASSERT_FALSE(thumb.isNull());
        // One pixel of leeway is left for rounding on the way through the grabber and the job.
        EXPECT_NEAR(thumb.width(), c.size.width(), 1);
        EXPECT_NEAR(thumb.height(), c.size.height(), 1);
        if (c.file == turned) {
            // Four points, one in each quarter, show the direction of the turn as well as the fact
            // of it. The tolerance of 40 leaves room for compression but is far below the step
            // from white to black.
            for (const auto& [fx, fy] : {std::pair{0.2, 0.2}, std::pair{0.8, 0.2}, std::pair{0.2, 0.8}, std::pair{0.8, 0.8}})
                EXPECT_NEAR(luma(thumb, fx, fy), luma(reference, fx, fy), 40) << fx << " " << fy;
        } else {
            // The samples at 0.2 and 0.8 of the height stay clear of the blurred line in the
            // middle.
            EXPECT_GT(luma(thumb, 0.5, 0.2), 200);
            EXPECT_LT(luma(thumb, 0.5, 0.8), 50);
        }
    }
}

// The provider's own answers, before any job.
TEST_F(ThumbJobTest, TheProviderRefusesWhatNoJobWouldMake)
{
    const fs::path png = WriteImage("p.png", {30, 20}, Qt::yellow, "PNG");
    twk::TwkTaskManager tasks;
    ASSERT_TRUE(tasks.Start(1));
    // With a task manager set, an ordinary query hands its job to the pool and returns at once,
    // instead of running it in the call as Count does.
    road_->server.SetTaskManager(&tasks);

    // Both switches off: "no such information" at once, and no job.
    Set(u"twk.thumb.movie.enable", false);
    Set(u"twk.thumb.image.enable", false);
    libqz::qzRefPtr<TestItem> off(Item(png, u"p.png", 1));
    TwkQueryInfo q(TwkQueryInfo::ConstructAndQuery, off.get(), u"File.Thumb.0");
    EXPECT_EQ(q.result, TWK_E_NO_SUCH_INFO);
    // No property means that no job was made, so the item can be asked again once the settings
    // change.
    EXPECT_FALSE(off->HasProperty(u"File.Thumb"));
    // Both switches are turned on again, or the checks that follow would be refused for this
    // reason and not for their own.
    Set(u"twk.thumb.movie.enable", true);
    Set(u"twk.thumb.image.enable", true);

    // Both filters on, the extension in neither list.
    Set(u"twk.thumb.image.ext.enable", true);
    twk::util::SetConfigString(u"twk.thumb.image.ext", u"jpg");
    libqz::qzRefPtr<TestItem> neither(Item(png, u"p.png", 2));
    TwkQueryInfo refused(TwkQueryInfo::ConstructAndQuery, neither.get(), u"File.Thumb.Count");
    EXPECT_EQ(refused.result, TWK_E_NO_SUCH_INFO);
    EXPECT_FALSE(neither->HasProperty(u"File.Thumb"));
    Set(u"twk.thumb.image.ext.enable", false);

    // Neither a local file nor an item-id list: the list's failure, no job.
    libqz::qzRefPtr<TestItem> nothing(TestItem::Make(3));
    nothing->SetInfo(u"File.Name", twk_test::WideValue(u"p.png"));
    nothing->Answer(u"Private.LocalName.Temp", E_FAIL);
    nothing->Answer(u"File.FullItemIdList", TWK_E_QUERYINFO_NOTFOUND);
    TwkQueryInfo bad(TwkQueryInfo::ConstructAndQuery, nothing.get(), u"File.Thumb");
    // The code of the item-id list comes through unchanged, which tells this case from the "no
    // such information" of a switched-off kind.
    EXPECT_EQ(bad.result, TWK_E_QUERYINFO_NOTFOUND);
    EXPECT_FALSE(nothing->HasProperty(u"File.Thumb"));

    // A peek asks for a job but makes none; a query queues it, and the pool's job stores the value.
    libqz::qzRefPtr<TestItem> fine(Item(png, u"p.png", 5));
    TwkQueryInfo peek;
    peek.QueryInfoWithFlags(u"File.Thumb.0", 0, fine.get());
    EXPECT_EQ(peek.result, TWK_E_QUERYINFO_JOB);
    EXPECT_FALSE(fine->HasProperty(u"File.Thumb"));
    // The answer is the same code as for the peek. What differs is that a job is now queued, so
    // the test waits for the property to become 1.
    TwkQueryInfo ask(TwkQueryInfo::ConstructAndQuery, fine.get(), u"File.Thumb.0");
    EXPECT_EQ(ask.result, TWK_E_QUERYINFO_JOB);
    ASSERT_TRUE(twk_test::WaitFor([&] { return twk::util::GetPropertyInt(fine.get(), u"File.Thumb") == 1; },
                                  std::chrono::seconds(60)));
    TwkQueryInfo done(TwkQueryInfo::ConstructAndQuery, fine.get(), u"File.Thumb.0");
    EXPECT_EQ(done.result, S_OK);
    // After the job has ended, a number beyond the count gets a final answer instead of another
    // job.
    TwkQueryInfo beyond(TwkQueryInfo::ConstructAndQuery, fine.get(), u"File.Thumb.1");
    EXPECT_EQ(beyond.result, TWK_E_NO_SUCH_INFO);
    road_->server.SetTaskManager(nullptr);

    // A local copy still to be made: pending, its job queued first, then the thumbnail's.
    libqz::qzRefPtr<twk_test::FakeProvider> copier(twk_test::FakeProvider::Make(u"Private.LocalName.Temp"));
    copier->jobValue = twk_test::WideValue(platform::Utf8ToUtf16(png.string()));
    // The new server knows nothing of the task manager set on the old one, so it has to be set
    // again below.
    road_.reset();
    road_ = std::make_unique<InstalledServer>(std::vector<twk::TwkXItemInfoProvider*>{provider_->get(), copier.get()});
    road_->server.SetTaskManager(&tasks);
    libqz::qzRefPtr<TestItem> remote(TestItem::Make(6));
    remote->SetInfo(u"File.Name", twk_test::WideValue(u"p.png"));
    TwkQueryInfo first(TwkQueryInfo::ConstructAndQuery, remote.get(), u"File.Thumb.0");
    EXPECT_EQ(first.result, TWK_E_QUERYINFO_INCOMPLETE);
    // The query for the thumbnail has made the copying job by itself, and just one.
    EXPECT_EQ(copier->created.load(), 1);
    EXPECT_FALSE(remote->HasProperty(u"File.Thumb")) << "no thumbnail job before the copy";
    TwkQueryInfo later;
    EXPECT_TRUE(twk_test::WaitFor(
        [&] {
            // The question is repeated because the thumbnail's job can be queued only after the
            // copy is there. Clearing removes the earlier answer before each new try.
            later.Clear();
            later.QueryInfo(u"File.Thumb.0", remote.get());
            return later.result == S_OK;
        },
        std::chrono::seconds(60)));
    // The picture is smaller than the box, so it keeps its 30 x 20 pixels.
    EXPECT_EQ(Thumb(remote.get(), 0).size(), QSize(30, 20));
    // The server lets go of the task manager before that is ended, so no query can hand it another
    // job.
    road_->server.SetTaskManager(nullptr);
    tasks.Term();
}

// A reader of the real cache database standing in for the cache-read job: it sets what it finds
// and marks the read done.
class CacheReadJob : public libqz::qzObjectRootHelper<twk::TwkJobBase> {
public:
    CacheReadJob(twk::TwkCacheServer* cache, twk::TwkXItem* item, std::u16string address, std::u16string name,
                 std::u16string key)
        : cache_(cache), item_(item), address_(std::move(address)), name_(std::move(name)), key_(std::move(key))
    {
        item_->AddRef();
    }
    int DoJob() override
    {
        std::vector<std::pair<std::u16string, libqz::qzValue>> rows;
        // The percent sign matches any ending, so one query brings the value of that name and
        // those of the names below it.
        cache_->Query(address_, name_ + u"%", key_, rows);
        for (const auto& [qname, value] : rows) {
            // A row without a value records a known absence. It is passed over here, leaving
            // neither a value nor a property on the item.
            if (value.IsEmpty()) continue;
            item_->SetInfo(qname, value);
            item_->SetProperty(qname, 1);
        }
        // Set after the rows, because it announces the end of the read: whoever sees it may look
        // for the values at once.
        item_->SetProperty(name_ + u".ReadCache", 1);
        return 0;
    }

protected:
    ~CacheReadJob() override { item_->Release(); }

private:
    twk::TwkCacheServer* cache_;
    twk::TwkXItem* item_;
    std::u16string address_, name_, key_;
};

TEST_F(ThumbJobTest, ASecondVisitRestoresTheThumbnailFromTheCacheWithoutAJob)
{
    twk::TwkCacheServer cache(platform::Utf8ToUtf16(dir().string()));
    // The short interval lets the cache write its waiting rows by itself while it stays open,
    // unlike a test that closes it to force the writing.
    cache.SetWakeInterval(20);
    ASSERT_TRUE(cache.Open());
    std::atomic<int> reads{0};
    // The creator is registered for the whole process and captures local variables by reference,
    // so it has to be taken back before this test returns.
    twk::TwkQueryInfoServer::RegisterReadCacheJobCreator(
        [&](twk::TwkXItem* item, const std::u16string& address, const std::u16string& name, const std::u16string& key)
            -> twk::TwkXJob* {
            ++reads;
            return QZ_NEW(CacheReadJob, &cache, item, address, name, key);
        });
    const fs::path jpg = WriteImage("photo.jpg", {300, 200}, Qt::red, "JPG");
    // Both visits give the same address and date, so the second looks for the rows that the first
    // one stored. The items are separate, so nothing but the cache can carry the thumbnail over.
    auto visit = [&](uint32_t id) {
        TestItem* item = Item(jpg, u"photo.jpg", id);
        item->Answer(u"Private.Address", S_OK, twk_test::WideValue(u"fs:/photos/photo.jpg"));
        item->SetInfo(u"Date.string", twk_test::WideValue(u"2024/01/02 03:04:05"));
        return item;
    };

    libqz::qzRefPtr<TestItem> first(visit(1));
    EXPECT_EQ(Count(first.get()), 1u);
    EXPECT_EQ(reads.load(), 1) << "the first visit looked in the cache and missed";
    // Hands over the values marked as cacheable. They are queued rather than written at once,
    // hence the wait for the pending count to reach 0.
    twk::util::UpdateCache(first.get(), &cache);
    ASSERT_TRUE(twk_test::WaitFor([&] { return cache.PendingCount() == 0; }, std::chrono::seconds(30)));

    libqz::qzRefPtr<TestItem> second(visit(2));
    TwkQueryInfo q;
    ASSERT_TRUE(q.QueryInfoImmediate(u"File.Thumb.0", second.get())) << std::hex << q.result;
    EXPECT_EQ(reads.load(), 2);
    EXPECT_FALSE(second->HasProperty(u"File.Thumb")) << "no thumbnail job was made";
    QSize header;
    const QImage restored = Thumb(second.get(), 0, &header);
    // The size comes out of the stored blob, so the header has survived the way through the
    // database as well as the picture.
    EXPECT_EQ(header, QSize(120, 80));
    EXPECT_EQ(restored.size(), QSize(120, 80));
    uint32_t count = 0;
    TwkQueryInfo n;
    // The count is answered from the cache too. If it were missing there, this query would start
    // the job and the last check would fail.
    ASSERT_TRUE(n.QueryInfoImmediate(u"File.Thumb.Count", second.get()));
    ASSERT_TRUE(n.GetUInt(count));
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(second->HasProperty(u"File.Thumb"));

    // An empty function removes the creator, so later tests do not reach the cache and the counter
    // of this one.
    twk::TwkQueryInfoServer::RegisterReadCacheJobCreator({});
    cache.Close();
}

}  // namespace
