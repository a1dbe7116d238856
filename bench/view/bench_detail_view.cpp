// The details view over 100,000 items: painting one full viewport (50 rows of 8 columns) and
// scrolling from the top to the bottom page by page, against a plain reference: a tree view with
// Qt's own row painting over a table model that answers the same texts from a ready list.
// The goal: one paint within 16 ms.
//
//   bench_detail_view [items]

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "libqz/qzFormat.h"
#include "core/tab/CTwkDoc.h"
#include "support/fake_folder.h"
#include "support/named_item.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkColumnSetServer.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/view/TwkDetailView.h"
#include "ui/view/TwkViewServer.h"

namespace {

// The order here is the column order on the screen: main joins these keys with spaces into the
// column set, and TopRow and the reference count columns by index. Each key is also one that
// BenchItem::Make stores, so every cell has a value to show.
const char16_t* const kKeys[] = {u"File.Name", u"File.Size", u"File.LastWriteTime", u"File.NameExt",
                                 u"File.CreationTime", u"File.Attribute", u"File.LastAccessTime", u"File.ParseName"};
// Has to equal the number of entries in kKeys, because the reference model folds its flat list
// into rows by this number.
constexpr int kColumns = 8;
constexpr int kRows = 50;

// An item holding its values as a listed file-system item does.
class BenchItem : public libqz::qzObjectRoot<BenchItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x71C2A0E4, 0x1B6F, 0x4A8D, {0x93, 0x0E, 0x5D, 0x27, 0xB1, 0x64, 0xC8, 0x0A}};
    static BenchItem* Make(int i)
    {
        // The caller owns the returned reference and has to release it; main does so right after
        // AddItem.
        BenchItem* item = QZ_NEW(BenchItem);
        item->name_ = libqz::qzFormat(u"file%06d.txt", i);
        libqz::qzValue v;
        v.SetWideString(item->name_);
        item->SetInfo(u"File.Name", v);
        v.SetWideString(u"txt");
        item->SetInfo(u"File.NameExt", v);
        v.SetWideString(u"/data/bench/" + item->name_);
        item->SetInfo(u"File.ParseName", v);
        // The cast comes before the multiplication, so the product is formed in 64 bits. The sizes
        // jump about instead of rising with the name: item 3000 gives 111000 % 100000 = 11000.
        // Because 37 shares no factor with 100000, the first 100,000 items all get different
        // sizes.
        v.SetUInt64(static_cast<uint64_t>(i) * 37 % 100000);
        item->SetInfo(u"File.Size", v);
        v.SetUInt32(0x20);
        item->SetInfo(u"File.Attribute", v);
        // Neighbouring items lie 10,000,000 units apart, so item 3 holds 133000000030000000. The
        // three time columns of one item share the same value.
        const uint64_t time = 133000000000000000ULL + static_cast<uint64_t>(i) * 10000000ULL;
        for (const char16_t* key : {u"File.LastWriteTime", u"File.CreationTime", u"File.LastAccessTime"}) {
            // The value is stored as the eight raw bytes of the integer, in the byte order of the
            // machine.
            v.SetBlob(reinterpret_cast<const uint8_t*>(&time), sizeof time);
            item->SetInfo(key, v);
        }
        return item;
    }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        // Answers at once from what Make stored. A key that was not stored gets the not-found
        // code, never a promise of a later answer, so this item leaves no work open behind a
        // query.
        return GetInfo(args.name, args.value) ? S_OK : TWK_E_QUERYINFO_NOTFOUND;
    }
};

// The reference: the same texts, ready in a list, painted by Qt's own rows and delegate.
class PlainModel : public QAbstractTableModel {
public:
    // Cell (row, column) lies at row * 8 + column, so row 2, column 3 is element 19. The list has
    // to be complete before setModel, since the model sends no change signals and an attached view
    // would not notice later additions.
    std::vector<QString> texts;  // row-major, kColumns a row
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a cell, and cells have no children; without the zero the tree view
        // would find the whole table again below each row. The division gives 100,000 rows for
        // 800,000 texts.
        return parent.isValid() ? 0 : static_cast<int>(texts.size() / kColumns);
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Roles such as font, colour and alignment get an empty variant, which leaves the delegate
        // at its defaults, so the reference does no more than draw text.
        if (role != Qt::DisplayRole) return {};
        return texts[static_cast<size_t>(index.row()) * kColumns + index.column()];
    }
};

// Rows of the details view's height.
class RowHeight : public QStyledItemDelegate {
public:
    explicit RowHeight(int height) : height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the height is replaced; the width still comes from the text. With equal row heights
        // on both sides, a viewport of the same size shows the same number of rows.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

private:
    int height_;
};

// Runs the event loop on this thread until the condition holds, and returns false when the limit
// passes first. The condition is tested before the clock, so one that already holds succeeds
// without handling any event. The limit is looked at only between batches of events, so a long
// handler can overrun it.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The cell texts of the top visible row.
std::vector<QString> TopRow(QTreeView& view)
{
    std::vector<QString> row;
    // The point is in viewport coordinates, one pixel inside the corner, so it hits whichever row
    // is scrolled to the top. The texts are then read through the view's own model, which lets one
    // function serve both views.
    const QModelIndex top = view.indexAt(QPoint(1, 1));
    for (int c = 0; c < kColumns; ++c) row.push_back(view.model()->index(top.row(), c).data().toString());
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    // The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    twk::TwkSys sys;
    // The core keeps using sys from here on, so sys is declared ahead of the objects that work
    // with it and is detached at the end of main, before it goes out of scope.
    twk::AttachCore(&sys, nullptr);
    twk::TwkStandardColumnProvider* provider = twk::TwkStandardColumnProvider::Make();
    sys.columnProviders.AddProvider(provider);
    // Drops main's own reference once the provider list has been given the provider.
    provider->Release();
    sys.themes = std::make_unique<twk::TwkThemeServer>(sys.Folders());
    twk::TwkThemeEntry white;
    white.name = u"item.view";
    white.back = 0xFFFFFF;
    sys.themes->SetEntry(white);
    auto set = std::make_shared<twk::TwkColumnSet>();
    set->name = u"bench";
    // The first key goes in without a separator and each later one with a space before it:
    // "File.Name File.Size File.LastWriteTime" and so on.
    for (const char16_t* key : kKeys) set->columns += (set->columns.empty() ? u"" : u" ") + std::u16string(key);
    sys.columnSets.Append(set);
    // One mapping entry, number 0, ties the scheme "fake" to the set "bench". The folder made
    // below has an address starting with that scheme, which is how the view comes to show the
    // eight columns.
    twk::util::SetConfigInt(u"twk.detail.view.columnset.map.count", 1);
    twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.scheme", u"fake");
    twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.columnset", u"bench");

    twk_test::FakeFolder* folder = twk_test::FakeFolder::Make(u"fake:bench");
    auto server = std::make_unique<twk::TwkViewServer>();
    server->Attach();
    server->SetSortMix(false);
    server->SetFolder(folder);
    // The callback captures the server pointer by reference, so the connection has to be cut
    // before the server is destroyed. The returned value is kept for that Disconnect.
    const auto connection =
        folder->GetConnectable()->Connect([&](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
    twk::CTwkDoc doc;
    doc.SetFolder(folder);
    doc.SetViewServer(server.get());

    auto view = std::make_unique<twk::TwkDetailView>();
    view->SetDocument(&doc);
    view->OnInitialUpdate();
    server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
    for (int i = 0; i < count; ++i) {
        BenchItem* item = BenchItem::Make(i);
        folder->AddItem(item);
        item->Release();
    }
    server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
    // Two conditions have to hold together: the view lists as many ids as there are items, and the
    // server has nothing left to work off. Measuring earlier would mix listing work into the paint
    // times.
    if (!PumpUntil([&] { return view->ItemIds().size() == size_t(count) && !server->HasPendingItem(); },
                   std::chrono::seconds(300))) {
        std::fprintf(stderr, "the view did not show all %d items\n", count);
        return 1;
    }
    // Header, 50 rows and both frame edges. With a header of 24, rows of 20 and a frame of 1, that
    // is 24 + 1000 + 2 = 1026 pixels. The columns take 8 * 118 = 944 of the 960 pixels of width.
    const int height = view->header()->height() + kRows * view->RowHeight() + 2 * view->frameWidth();
    view->resize(8 * 120, height);
    for (int c = 0; c < kColumns; ++c) view->header()->resizeSection(c, 118);
    view->show();

    PlainModel model;
    model.texts.reserve(static_cast<size_t>(count) * kColumns);
    // Reads the finished texts out of the view under test, row by row in its current order, so
    // both sides show the same strings in the same places. This has to wait until the listing is
    // complete.
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < kColumns; ++c) model.texts.push_back(QString::fromStdU16String(view->GetDispText(r, c)));
    QTreeView plain;
    // Lets the tree view measure one row and reuse its height, instead of asking for the size of
    // every row when it works out scroll positions.
    plain.setUniformRowHeights(true);
    plain.setRootIsDecorated(false);
    plain.setModel(&model);
    RowHeight rows(view->RowHeight());
    plain.setItemDelegate(&rows);
    plain.resize(view->size());
    for (int c = 0; c < kColumns; ++c) plain.header()->resizeSection(c, 118);
    plain.show();
    QApplication::processEvents();
    // Both viewports exactly 50 rows high.
    for (QTreeView* v : {static_cast<QTreeView*>(view.get()), &plain}) {
        // Corrects the widget by the amount its viewport misses the wanted height: with rows of 20
        // pixels and a viewport of 988, the widget grows by 12. The events handled beforehand let
        // the layout settle, so the viewport height read here is the real one.
        v->resize(v->width(), v->height() + kRows * view->RowHeight() - v->viewport()->height());
        QApplication::processEvents();
    }

    std::printf("details view over %d items, %d rows x %d columns on the screen (reference: %d rows)\n", count,
                view->viewport()->height() / view->RowHeight(), kColumns, plain.viewport()->height() / view->RowHeight());
    // Puts both scroll bars at half their range, so the paint comparison covers rows from the
    // middle of the list on both sides.
    auto toMiddle = [&] {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum() / 2);
    };
    // Each timed function notes which side ran last, and the result function uses this to read the
    // top row from the matching view.
    bool oursLast = true;
    // repaint() paints before it returns. With update() the paint would only be queued and would
    // fall outside the timed call.
    const bench::Outcome paint = bench::CompareRuns<std::vector<QString>>(
        "one full viewport painted", "Qt tree view over ready texts", 30,
        [&] { view->viewport()->repaint(); oursLast = true; },
        [&] { plain.viewport()->repaint(); oursLast = false; },
        [&] { return TopRow(oursLast ? static_cast<QTreeView&>(*view) : plain); }, toMiddle);

    auto scrollAll = [](QTreeView& v) {
        QScrollBar* bar = v.verticalScrollBar();
        // The loop has no end condition of its own because the last page is usually a partial one.
        // With a maximum of 250 and a page of 100, the values run 0, 100, 200, 300; the scroll bar
        // clamps 300 to 250, that page is painted, and only then does the loop stop. A list that
        // fits on one page is painted once.
        for (int value = 0;; value += bar->pageStep()) {
            bar->setValue(value);
            v.viewport()->repaint();
            if (value >= bar->maximum()) break;
        }
    };
    bench::CompareRuns<std::vector<QString>>(
        "top to bottom page by page", "Qt tree view over ready texts", 1,
        [&] { scrollAll(*view); oursLast = true; },
        [&] { scrollAll(plain); oursLast = false; },
        [&] { return TopRow(oursLast ? static_cast<QTreeView&>(*view) : plain); });
    // The verdict is only printed; a missed goal does not change the exit code.
    std::printf("goal: one paint within 16 ms: %s (%.3f ms)\n", paint.oursMs <= 16.0 ? "met" : "NOT met", paint.oursMs);

    // The order matters: the view goes first because it works on the document and the server, then
    // the connection is cut before the server its callback uses is destroyed. The document lets go
    // of the folder before main gives up its own reference, and the core is detached while sys
    // still exists.
    view.reset();
    folder->GetConnectable()->Disconnect(connection);
    server.reset();
    doc.SetFolder(nullptr);
    folder->Release();
    twk::AttachCore(nullptr, nullptr);
    return 0;
}
