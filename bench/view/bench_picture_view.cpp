// The thumbnail view over 10,000 items whose 120-pixel thumbnails are stored item values (JPEG
// blobs), at 1920 x 1080, against a plain reference: a widget painting the same grid (the same
// cells, pictures and names) from a QPixmap cache filled beforehand.
//
// Timed: (1) one scroll step (one row down) and the paint that follows it, over the whole list from
// the top to the bottom; (2) the user-interface thread's work for 10,000 thumbnail arrivals (each
// item's update event, then one paint): the reference finds each arrival's cell through a table of
// ids and decodes the picture into its cache. Goal: a scroll step within 16 ms.
//
//   bench_picture_view [items] [rounds]

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkUtil_Image.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/tab/CTwkDoc.h"
#include "libqz/qzFormat.h"
#include "support/fake_folder.h"
#include "support/named_item.h"
#include "ui/view/TwkThumbCache.h"
#include "ui/view/TwkThumbView.h"
#include "ui/view/TwkViewServer.h"

namespace {

// The size of the whole view. The reference is later given the size of the view's viewport, so
// frame and scroll bar do not count as painted area.
constexpr QSize kScreen(1920, 1080);

// Makes a different picture for each item, so neighbouring cells can be told apart. The hue steps
// by 37 degrees and repeats only after 360 items (item 10 gives 370 % 360 = 10), and the white
// square starts between x = 10 and x = 59, which keeps its 40 pixels inside the width of 120.
QByteArray Jpeg(int i)
{
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(i * 37 % 360, 200, 200));
    QPainter p(&picture);
    p.fillRect(10 + i % 50, 10, 40, 40, Qt::white);
    // The painter has to be finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "JPG", 85);
    return bytes;
}

// An item holding its name and its thumbnail as a listed picture whose thumbnail was cached does.
class BenchItem : public libqz::qzObjectRoot<BenchItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x2C71E5A0, 0x8D14, 0x4B63, {0xA0, 0x5E, 0x91, 0x3B, 0x66, 0x0D, 0xC2, 0x47}};
    // Returns an item whose reference belongs to the caller. Without a thumbnail, the item reports
    // its count as still being worked on until GiveThumb is called.
    static BenchItem* Make(int i, bool withThumb)
    {
        BenchItem* item = QZ_NEW(BenchItem);
        item->name_ = libqz::qzFormat(u"picture %06d of the holiday.jpg", i);
        libqz::qzValue v;
        v.SetWideString(item->name_);
        item->SetInfo(u"Name", v);
        // The encoded bytes are kept beside the stored values so that the reference can decode
        // exactly the same picture.
        item->jpeg = Jpeg(i);
        if (withThumb) item->GiveThumb();
        return item;
    }
    void GiveThumb()
    {
        // The dimensions have to match the picture drawn in Jpeg. The picture is stored before the
        // count, so the count never announces a thumbnail that is not there yet.
        SetInfo(u"File.Thumb.0", twk::util::MakeThumbBlob(jpeg, 120, 90));
        libqz::qzValue count;
        count.SetUInt32(1);
        SetInfo(u"File.Thumb.Count", count);
    }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (GetInfo(args.name, args.value)) return S_OK;
        // Only a missing thumbnail count is reported as a running job, which means the answer is
        // still to come. Any other missing key is simply not found.
        return args.name == u"File.Thumb.Count" ? TWK_E_QUERYINFO_JOBRUNNING : TWK_E_QUERYINFO_NOTFOUND;
    }
    QByteArray jpeg;
};

// The reference: the same grid painted by a plain widget from a ready QPixmap cache.
class PlainGrid : public QWidget {
public:
    QSize cell;
    // Both rectangles are relative to the top left corner of a cell; paintEvent moves them to each
    // cell's place.
    QRect image, text;
    // Used as a divisor, so it has to stay at 1 or more.
    int columns = 1;
    int top = 0;  // scroll position
    std::vector<QString> names;
    // Runs parallel to names: the index in both is the item's position in the grid.
    std::vector<uint32_t> ids;
    QHash<uint32_t, QPixmap> pixmaps;
    // The reverse of ids, from id to grid position, so an arrival finds its cell without a search
    // through the list.
    QHash<uint32_t, int> positions;

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Skips the rows that lie wholly above the viewport. With 12 columns, cells 150 high and
        // top at 300, painting starts at item 24, whose y is 2 * 150 - 300 = 0.
        const int first = columns * (top / cell.height());
        for (int i = first; i < static_cast<int>(ids.size()); ++i) {
            const QPoint at((i % columns) * cell.width(), (i / columns) * cell.height() - top);
            // Positions run row by row, so once one cell starts below the viewport, all later ones
            // do too. The cost of a paint therefore depends on the screen and not on the length of
            // the list.
            if (at.y() > height()) break;
            p.fillRect(QRect(at + QPoint(2, 2), cell - QSize(3, 3)), Qt::white);
            // The lookup would insert an empty pixmap for an unknown id; main fills the cache for
            // every id beforehand.
            const QPixmap& pm = pixmaps[ids[i]];
            // Centres the picture in the image area: a picture 120 wide in an area of 130 starts 5
            // pixels in.
            const QRect place(image.topLeft() + at + QPoint((image.width() - pm.width()) / 2, (image.height() - pm.height()) / 2), pm.size());
            p.drawPixmap(place.topLeft(), pm);
            p.drawText(text.translated(at), Qt::AlignHCenter | Qt::TextWordWrap, names[i]);
        }
    }
    // One arrival: the picture decoded into the cache and its cell painted when it is on the screen.
    void Arrive(uint32_t id, const QByteArray& jpeg)
    {
        QPixmap pm;
        pm.loadFromData(jpeg, "JPG");
        pixmaps.insert(id, pm);
        // An unknown id gives -1. Its picture is still cached, but the test for i >= 0 below keeps
        // it from asking for a paint.
        const int i = positions.value(id, -1);
        const QPoint at((i % columns) * cell.width(), (i / columns) * cell.height() - top);
        // The cell counts as visible when any part of it overlaps the viewport vertically.
        // update() only queues the area, so many arrivals in a row merge into one paint.
        if (i >= 0 && at.y() < height() && at.y() + cell.height() > 0) update(QRect(at, cell));
    }
};

// Handles events on this thread until the condition holds or the limit passes, with the condition
// tested first. Each batch of events is given about 50 ms at most, so the condition is looked at
// again regularly.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    twk::TwkSys sys;
    twk::AttachCore(&sys, nullptr);
    sys.themes = std::make_unique<twk::TwkThemeServer>(sys.Folders());

    twk_test::FakeFolder* folder = twk_test::FakeFolder::Make(u"fake:pictures");
    auto server = std::make_unique<twk::TwkViewServer>();
    server->Attach();
    server->SetSortMix(false);
    // Ignores the first argument and orders items purely by comparing their two values.
    server->SetCompare([](const std::u16string&, const libqz::qzValue& a, const libqz::qzValue& b) { return libqz::qzValue::Compare(a, b); });
    server->SetFolder(folder);
    const auto connection = folder->GetConnectable()->Connect([&](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
    twk::CTwkDoc doc;
    doc.SetFolder(folder);
    doc.SetViewServer(server.get());

    std::vector<BenchItem*> items;
    server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
    for (int i = 0; i < count; ++i) {
        // Main keeps its reference to each item until the teardown, because the arrival runs read
        // ids and pictures through these pointers.
        items.push_back(BenchItem::Make(i, true));
        folder->AddItem(items.back());
    }
    server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
    // No view exists yet, so the wait asks the server alone. The view is then created over a
    // complete list, and its geometry can be read right after its first events.
    if (!PumpUntil([&] { return server->GetItemCount() == uint32_t(count) && !server->HasPendingItem(); }, std::chrono::seconds(300))) {
        std::fprintf(stderr, "the view server did not show all %d items\n", count);
        return 1;
    }
    auto view = std::make_unique<twk::TwkThumbView>();
    view->SetDocument(&doc);
    view->resize(kScreen);
    view->show();
    view->OnInitialUpdate();
    QApplication::processEvents();

    PlainGrid plain;
    // All measures come from the laid-out view, so the reference paints the same cells at the same
    // places. They can be read only after the view has been resized, shown and given its events.
    plain.cell = view->CellSize();
    plain.image = view->Cell().imageRect;
    plain.text = view->Cell().textRect;
    plain.columns = view->Columns();
    plain.resize(view->viewport()->size());
    server->GetItemIds(plain.ids);
    for (size_t i = 0; i < plain.ids.size(); ++i) {
        plain.positions.insert(plain.ids[i], static_cast<int>(i));
        // The smart pointer takes over the reference returned by GetItemById and drops it at the
        // end of each turn.
        auto item = libqz::qzAdopt(folder->GetItemById(plain.ids[i]));
        libqz::qzValue name;
        item->GetInfo(u"Name", name);
        plain.names.push_back(QString::fromStdU16String(std::u16string(name.WideStringView())));
        // The cast holds because this folder was filled with BenchItem objects only. Decoding
        // here, outside any timing, is what makes the reference's cache ready for the scroll runs.
        plain.pixmaps.insert(plain.ids[i], QPixmap::fromImage(QImage::fromData(static_cast<BenchItem*>(item.get())->jpeg, "JPG")));
    }
    plain.show();
    QApplication::processEvents();

    // Rounds up so that a partly filled last row counts: 10,000 items in 12 columns give 10,011 /
    // 12 = 834 rows.
    const int rows = (count + view->Columns() - 1) / view->Columns();
    std::printf("thumbnail view over %d items at %dx%d: %d columns, cells of %d pixels, %d rows\n", count, view->viewport()->width(),
                view->viewport()->height(), view->Columns(), view->CellSize().height(), rows);

    // (1) Every scroll step from the top to the bottom, one row at a time.
    const int step = view->CellSize().height();
    const int bottom = view->verticalScrollBar()->maximum();
    // Counts the starting position as well: a bottom of 1000 with steps of 150 gives 7, the top
    // and six moves.
    const int steps = bottom / step + 1;
    // Collects single steps across all rounds, so the median and the percentile below rest on
    // every timed step and not on pass totals.
    std::vector<double> oursSteps, plainSteps;
    auto scrollOurs = [&] {
        // Going back to the top and painting there is left out of the step times, so the long jump
        // from the end of the previous pass does not count as a step.
        view->ScrollToPosition(QPoint(0, 0));
        view->viewport()->repaint();
        for (int y = step; y <= bottom; y += step) {
            const auto start = bench::Clock::now();
            view->ScrollToPosition(QPoint(0, y));
            // Painting at once keeps the whole cost of the step between the two clock readings.
            view->viewport()->repaint();
            oursSteps.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
        }
    };
    auto scrollPlain = [&] {
        plain.top = 0;
        plain.repaint();
        // Visits the same scroll positions as the other side, so the steps can be compared pair by
        // pair.
        for (int y = step; y <= bottom; y += step) {
            const auto start = bench::Clock::now();
            plain.top = y;
            plain.repaint();
            plainSteps.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
        }
    };
    bool oursLast = true;
    bench::CompareRuns<int>(
        "top to bottom, one row a step", "a widget painting from a ready QPixmap cache", rounds,
        [&] {
            scrollOurs();
            oursLast = true;
        },
        [&] {
            scrollPlain();
            oursLast = false;
        },
        [&] { return oursLast ? view->FirstVisiblePosition() : plain.columns * (plain.top / step); });
    const double oursStep = bench::Median(oursSteps), plainStep = bench::Median(plainSteps);
    std::sort(oursSteps.begin(), oursSteps.end());
    // The list has to be sorted for this. With 200 steps the index is 198, and it always stays
    // below the size. A list too short to scroll leaves no samples, and the result is then 0.
    const double worst = oursSteps.empty() ? 0 : oursSteps[oursSteps.size() * 99 / 100];
    // The ratio is reference time over our time, so a value above 1 means the view under test is
    // faster.
    std::printf("%-46s ours %10.3f ms   reference %10.3f ms   speed ours/reference %6.2fx   (median of %zu steps; 99th percentile ours %.3f ms)\n",
                "one scroll step and its paint", oursStep, plainStep, oursStep > 0 ? plainStep / oursStep : 0, oursSteps.size(),
                worst);
    std::printf("goal: a scroll step within 16 ms: %s (%.3f ms, %d steps a pass)\n", oursStep <= 16.0 ? "met" : "NOT met", oursStep, steps);

    // (2) 10,000 arrivals on the user-interface thread, then one paint.
    view->ScrollToPosition(QPoint(0, 0));
    // Both sides start at the top, so the same cells are on the screen during the arrivals.
    plain.top = 0;
    auto arriveOurs = [&] {
        // The event carries the id itself in the pointer argument, not the address of one. The id
        // is first widened to the size of a pointer.
        for (BenchItem* item : items) view->OnViewEvent(twk::cEventViewUpdateItem, reinterpret_cast<void*>(uintptr_t{item->GetItemId()}));
        view->viewport()->repaint();
        oursLast = true;
    };
    auto arrivePlain = [&] {
        // Every call decodes again and replaces the cached pixmap, so the reference needs no
        // clearing between rounds.
        for (BenchItem* item : items) plain.Arrive(item->GetItemId(), item->jpeg);
        plain.repaint();
        oursLast = false;
    };
    bench::CompareRuns<int>(
        "10,000 thumbnail arrivals and one paint", "the widget decoding each into its QPixmap cache", rounds, arriveOurs, arrivePlain,
        [&] { return 0; },
        [&] {
            // Each round starts as a listing's thumbnails come: none decoded yet.
            view->Helper().ThumbCache().Clear();
        });

    // The view goes before the server and the document it works on, and the connection is cut
    // before the server its callback refers to is destroyed.
    view.reset();
    folder->GetConnectable()->Disconnect(connection);
    server.reset();
    doc.SetFolder(nullptr);
    // Gives back the references held since Make, now that neither the view nor the server is left
    // to use the items.
    for (BenchItem* item : items) item->Release();
    folder->Release();
    // Comes last, while sys is still alive; sys itself is destroyed when main returns.
    twk::AttachCore(nullptr, nullptr);
    return 0;
}
