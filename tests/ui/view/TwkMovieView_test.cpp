// The movie and video-site card views as real widgets over a real view server: the movie card's
// frame strip (pictures given by the test, then frames the frame grabber took from a generated
// video), its missing and pending frames and its frame count; the video-site card's header,
// wrapped description and footer, and a card of an item of another kind.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/base/TwkUtil_Image.h"
#include "info/provider/TwkColumnProviders.h"
#include "picture_fixture.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/media_util.h"
#include "ui/view/TwkMovieView.h"
#include "ui/view/TwkSmileVideoView.h"

namespace {

using namespace twk_picture_test;

void SetFrames(PictureItem* item, const std::vector<QColor>& colors)
{
    for (size_t n = 0; n < colors.size(); ++n) item->SetInfo(libqz::qzFormat(u"File.Thumb.%u", static_cast<uint32_t>(n)), Blob(QSize(160, 120), colors[n]));
    libqz::qzValue count;
    count.SetUInt32(static_cast<uint32_t>(colors.size()));
    item->SetInfo(u"File.Thumb.Count", count);
}

class MovieViewTest : public PictureCore {
protected:
    void SetUp() override
    {
        PictureCore::SetUp();
        tab = std::make_unique<PictureTab<twk::TwkMovieView>>();
    }
    void TearDown() override
    {
        tab.reset();
        PictureCore::TearDown();
    }
    twk::TwkMovieView& View() { return *tab->view; }
    // Frame n's square of the card at the position, in client coordinates.
    QRect Square(int position, int n)
    {
        const twk::TwkMovieCard& card = View().MovieCard();
        return QRect(card.stripRect.topLeft() + View().CellOrigin(position) + QPoint(n * (card.thumbSide + 4), 0),
                     QSize(card.thumbSide, card.thumbSide));
    }

    std::unique_ptr<PictureTab<twk::TwkMovieView>> tab;
};

TEST_F(MovieViewTest, EachCardShowsItsFramesAndLeavesMissingOnesEmpty)
{
    PictureItem* full = Item(u"a-full.avi");
    SetFrames(full, {Qt::darkRed, Qt::darkGreen, Qt::darkBlue});
    PictureItem* two = Item(u"b-two.avi");
    SetFrames(two, {Qt::darkCyan, Qt::darkMagenta});
    PictureItem* pending = Item(u"c-pending.avi");
    PictureItem* none = Item(u"d-none.avi");
    none->SetNoThumb();
    ASSERT_TRUE(tab->Enumerate({full, two, pending, none}));
    tab->Show(QSize(700, 500));
    twk::TwkMovieView& view = View();
    EXPECT_EQ(view.FrameCount(), 3);
    EXPECT_EQ(view.TitleTemplate(), u"File.DisplayName");
    EXPECT_EQ(view.CellSize().height(), 4 + view.TitleLineHeight() + std::max(2 * view.ItemLineHeight(), 80) + 8);
    EXPECT_EQ(view.MovieCard().stripRect, QRect(4, 4 + view.TitleLineHeight(), 248, 80));
    const QImage image = tab->Paint();

    const int a = tab->Position(full), b = tab->Position(two), c = tab->Position(pending), d = tab->Position(none);
    const QColor colors[] = {Qt::darkRed, Qt::darkGreen, Qt::darkBlue};
    for (int n = 0; n < 3; ++n) {
        // 160 x 120 scaled into the 80-pixel square: 80 x 60, centred.
        const QRect square = Square(a, n);
        EXPECT_EQ(Extent(image, colors[n], square), QRect(square.x(), square.y() + 10, 80, 60)) << n;
    }
    EXPECT_FALSE(Extent(image, Qt::darkMagenta, Square(b, 1)).isNull());
    // The third frame is missing: its square shows the card's background alone.
    EXPECT_EQ(CountColor(image, Square(b, 2), Rgb(255, 255, 255)), 80 * 80);
    for (int n = 0; n < 3; ++n) {
        // While the frames are made every square shows the waiting sign.
        EXPECT_GT(CountColor(image, QRect(Square(c, n).topLeft() + QPoint(8, 8), QSize(16, 16)), twk::kWaitingSignColor), 30) << n;
        // An item without frames: the empty framed box, no icon.
        EXPECT_EQ(CountColor(image, Square(d, n).adjusted(1, 1, -1, -1), Rgb(255, 255, 255)), 78 * 78) << n;
        EXPECT_EQ(CountColor(image, Square(d, n), twk::kWaitingSignColor), 0);
    }
    // The title is drawn across the top, the values right of the strip.
    EXPECT_FALSE(Extent(image, Qt::black, QRect(4, 4, 200, view.TitleLineHeight())).isNull());
    EXPECT_FALSE(Extent(image, Qt::black, QRect(256, 4 + view.TitleLineHeight(), 300, 2 * view.ItemLineHeight())).isNull());
}

TEST_F(MovieViewTest, TheFrameCountSettingIsKeptWithinItsBounds)
{
    PictureItem* item = Item(u"a.avi");
    SetFrames(item, {Qt::darkRed, Qt::darkGreen, Qt::darkBlue});
    ASSERT_TRUE(tab->Enumerate({item}));
    tab->Show(QSize(700, 400));
    struct Case {
        int setting, frames, strip;
    };
    const Case cases[] = {{1, 1, 80}, {0, 1, 80}, {-5, 1, 80}, {2, 2, 164}, {100000, twk::TwkMovieView::kMaxFrames, 16 * 80 + 15 * 4}};
    for (const Case& c : cases) {
        twk::util::SetConfigInt(u"twk.movie.view.disp.thumbnail.count", c.setting);
        View().Send(twk::TwkMsgUpdateOptions, 0, 0);
        EXPECT_EQ(View().FrameCount(), c.frames) << c.setting;
        EXPECT_EQ(View().MovieCard().stripRect.width(), c.strip) << c.setting;
    }
    // One frame: the first picture alone and the values right after it.
    twk::util::SetConfigInt(u"twk.movie.view.disp.thumbnail.count", 1);
    View().Send(twk::TwkMsgUpdateOptions, 0, 0);
    const QImage image = tab->Paint();
    EXPECT_FALSE(Extent(image, Qt::darkRed, Square(0, 0)).isNull());
    EXPECT_TRUE(Extent(image, Qt::darkGreen).isNull());
    EXPECT_EQ(View().MovieCard().textRect.x(), 4 + 80 + 4);
}

// The frames the frame grabber takes from a generated video, made into thumbnails as the thumbnail
// job makes them, fill the strip in order: the video's brightness ramps up, so each frame is
// lighter than the one before.
TEST_F(MovieViewTest, FramesGrabbedFromAGeneratedVideoFillTheStripInOrder)
{
    const std::filesystem::path grabber = twk_test::BinFolder() / "stillcap";
    if (!std::filesystem::exists(grabber)) GTEST_SKIP() << "the frame grabber is not built in this tree";
    const std::filesystem::path video = twk_test::RampVideo();
    ASSERT_FALSE(video.empty()) << "ffmpeg could not make the video";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess run;
    run.start(QString::fromStdString(grabber.string()),
              {QString::fromStdString(video.string()), QStringLiteral("-o"), out.path(), QStringLiteral("-n"), QStringLiteral("3"),
               QStringLiteral("-t"), QStringLiteral("30000"), QStringLiteral("--width"), QStringLiteral("120"),
               QStringLiteral("--height"), QStringLiteral("120"), QStringLiteral("--interval"), QStringLiteral("0")});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    PictureItem* item = Item(u"ramp.avi");
    for (uint32_t n = 0; n < 3; ++n) {
        const QString bitmap = QDir(out.path()).filePath(QStringLiteral("snap%1.bmp").arg(n));
        const QString jpeg = QDir(out.path()).filePath(QStringLiteral("snap%1.jpg").arg(n));
        ASSERT_TRUE(twk::util::ResampleToJpeg(jpeg.toStdU16String(), bitmap.toStdU16String(), 120, 120)) << n;
        QFile file(jpeg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        item->SetInfo(libqz::qzFormat(u"File.Thumb.%u", n), twk::util::MakeThumbBlob(file.readAll(), 120, 120));
    }
    libqz::qzValue count;
    count.SetUInt32(3);
    item->SetInfo(u"File.Thumb.Count", count);
    ASSERT_TRUE(tab->Enumerate({item}));
    tab->Show(QSize(700, 400));
    const QImage image = tab->Paint();
    int previous = -1;
    for (int n = 0; n < 3; ++n) {
        // The left half of each frame: its grey tells the frame's time.
        const QRect square = Square(0, n);
        const QColor grey = image.pixelColor(square.x() + 20, square.y() + 40);
        EXPECT_NE(grey, QColor(Qt::white)) << "frame " << n << " is drawn";
        EXPECT_GT(qGray(grey.rgb()), previous + 8) << "frame " << n << " is later than the one before";
        previous = qGray(grey.rgb());
    }
}

// ---- The video-site cards

class SmileVideoViewTest : public PictureCore {
protected:
    void SetUp() override
    {
        PictureCore::SetUp();
        auto* columns = QZ_NEW(twk::TwkSmileVideoColumnProvider);
        sys.columnProviders.AddProvider(columns);
        columns->Release();
        tab = std::make_unique<PictureTab<twk::TwkSmileVideoView>>();
    }
    void TearDown() override
    {
        tab.reset();
        PictureCore::TearDown();
    }
    // An item of the video-site kind with the values the cards show.
    PictureItem* Video(std::u16string name, const std::u16string& description)
    {
        PictureItem* item = Item(std::move(name));
        const auto text = [item](const char16_t* key, const std::u16string& value) {
            libqz::qzValue v;
            v.SetWideString(value);
            item->SetInfo(key, v);
        };
        text(u"SmileVideo.Title", u"TitleOfTheVideo");
        text(u"SmileVideo.Thumb.description", description);
        text(u"SmileVideo.Thumb.first_retrieve", u"2008-01-01");
        text(u"SmileVideo.Thumb.view_counter", u"1234");
        text(u"SmileVideo.Thumb.comment_num", u"56");
        text(u"SmileVideo.Thumb.mylist_counter", u"7");
        item->SetThumb(Blob(QSize(120, 90), Qt::darkRed));
        return item;
    }
    // The rows of the area that hold pixels of the colour.
    static std::vector<int> InkRows(const QImage& image, const QRect& area, QColor color)
    {
        std::vector<int> rows;
        for (int y = area.y(); y < area.y() + area.height(); ++y)
            if (!Extent(image, color, QRect(area.x(), y, area.width(), 1)).isNull()) rows.push_back(y);
        return rows;
    }

    std::unique_ptr<PictureTab<twk::TwkSmileVideoView>> tab;
};

TEST_F(SmileVideoViewTest, HeaderWrappedDescriptionAndFooterInTheirPlaces)
{
    std::u16string longText;
    for (int i = 0; i < 200; ++i) longText += u"word" + libqz::qzFormat(u"%d", i) + u" ";
    PictureItem* video = Video(u"a.flv", longText);
    // An item of another kind answers none of the video-site keys.
    PictureItem* other = Item(u"b.jpg");
    other->SetThumb(Blob(QSize(120, 90), Qt::darkBlue));
    Theme(u"head.item.view.smilevideo", Rgb(0, 0, 200), Rgb(255, 255, 255));
    ASSERT_TRUE(tab->Enumerate({video, other}));
    tab->Show(QSize(600, 400));
    twk::TwkSmileVideoView& view = *tab->view;
    EXPECT_EQ(view.HeaderTemplate(), u"SmileVideo.Thumb.first_retrieve");
    EXPECT_EQ(view.InfoTemplate(), u"SmileVideo.Thumb.description");
    const int item = view.ItemLineHeight(), title = view.TitleLineHeight();
    const twk::TwkSmileVideoCard& card = view.VideoCard();
    EXPECT_EQ(card.body, 4 + title + std::max(6 * (4 + item), 80));
    EXPECT_EQ(view.CellSize().height(), card.body + 8);
    EXPECT_EQ(card.descriptionRect.height(), card.body - title - 2 * (item + 4));
    const QImage image = tab->Paint();

    const QPoint origin = view.CellOrigin(tab->Position(video));
    const QRect block = card.textRect.translated(origin);
    // The labels (header and footer) in the head colour: on the block's first and last line only.
    const std::vector<int> labels = InkRows(image, block, QColor(0, 0, 200));
    ASSERT_FALSE(labels.empty());
    EXPECT_LT(labels.front(), block.y() + item);
    EXPECT_GE(labels.back(), block.y() + block.height() - item);
    for (int y : labels) EXPECT_TRUE(y < block.y() + item || y >= block.y() + block.height() - item) << y;
    // The description fills its lines and ends in an ellipsis within its room.
    const QRect room = card.descriptionRect.translated(origin);
    const std::vector<int> text = InkRows(image, room, Qt::black);
    ASSERT_FALSE(text.empty());
    EXPECT_GT(text.back() - text.front(), room.height() / 2) << "wrapped over several lines";
    EXPECT_TRUE(InkRows(image, QRect(room.x(), room.y() + room.height(), room.width(), 4), Qt::black).empty())
        << "nothing between the description and the footer";
    // The thumbnail under the title.
    EXPECT_FALSE(Extent(image, Qt::darkRed, card.thumbRect.translated(origin)).isNull());

    // The other item's card: the frame and its thumbnail, no text.
    const QPoint second = view.CellOrigin(tab->Position(other));
    EXPECT_FALSE(Extent(image, Qt::darkBlue, card.thumbRect.translated(second)).isNull());
    EXPECT_TRUE(Extent(image, Qt::black, card.textRect.translated(second)).isNull());
    EXPECT_TRUE(Extent(image, Qt::black, card.titleRect.translated(second).adjusted(0, 0, -20, 0)).isNull());
}

TEST_F(SmileVideoViewTest, AShortDescriptionIsDrawnWhole)
{
    PictureItem* video = Video(u"a.flv", u"short");
    ASSERT_TRUE(tab->Enumerate({video}));
    tab->Show(QSize(600, 400));
    twk::TwkSmileVideoView& view = *tab->view;
    const QImage image = tab->Paint();
    const QRect room = view.VideoCard().descriptionRect.translated(view.CellOrigin(0));
    const std::vector<int> rows = InkRows(image, room, Qt::black);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.back() - rows.front(), view.ItemLineHeight()) << "one line";
}

}  // namespace
