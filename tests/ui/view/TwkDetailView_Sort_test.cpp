// Header clicks in a large real folder, through the details view: the view server reads and orders
// every row as one batch; the rows come in the column's order (equal sizes by name, regardless of
// case first), the selected items stay selected and the focused item focused at their new rows, and
// each click reaches the view as one whole-folder update.

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "info/provider/TwkStandardColumnProvider.h"
#include "platform/text/utf.h"
#include "platform/text/wildcard.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkColumnSetServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkThemeServer.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/view/TwkDetailView.h"
#include "ui/view/fs_tab_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using twk::TwkDetailView;

// Sorts a folder of 9000 real files by clicking header sections and compares the complete row
// order with one computed independently. SetUp creates the files, remembers name and size of each,
// maps item ids to names and starts counting whole-folder updates. For each click the test marks
// some rows by item id, waits until the server has nothing pending, and then checks the order, the
// number of updates, the selection and the focus. Ids are what it compares, because row numbers
// change with every sort.
void Click(QWidget* widget, const QPoint& at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, {});
        QApplication::sendEvent(widget, &event);
    }
}

class DetailViewSortTest : public twk_test::FsTabTest {
protected:
    // Enough rows for the server to read and order them on several threads.
    static constexpr int kFiles = 9000;

    // What the expected order is computed from: folded is the name with its case removed and is
    // compared first, name is the spelling on disk.
    struct File {
        std::u16string name, folded;
        uint64_t size;
    };

    void SetUp() override
    {
        FsTabTest::SetUp();
        twk::TwkStandardColumnProvider* provider = twk::TwkStandardColumnProvider::Make();
        sys.columnProviders.AddProvider(provider);
        provider->Release();
        sys.themes = std::make_unique<twk::TwkThemeServer>(sys.Folders());
        auto set = std::make_shared<twk::TwkColumnSet>();
        // The order of the columns matters: the test clicks section 0 for the name and section 1
        // for the size.
        set->name = u"sizes";
        set->columns = u"File.Name File.Size";
        sys.columnSets.Append(set);
        twk::util::SetConfigInt(u"twk.detail.view.columnset.map.count", 1);
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.scheme", u"fs");
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.columnset", u"sizes");

        const fs::path dir = root / "big";
        fs::create_directories(dir);
        for (int i = 0; i < kFiles; ++i) {
            // Scrambled names in mixed case; few sizes, so most rows share theirs with many others.
            const uint64_t k = static_cast<uint64_t>(i) * 2654435761u % 1000003;
            // For i = 1, k is 427799, which gives "file_427799.JPG". The modulus is a prime above
            // kFiles, so no k repeats and no file overwrites another.
            const std::string name = (i % 3 ? "file_" : "IMG_") + std::to_string(k) + (i % 2 ? ".JPG" : ".txt");
            // Eleven sizes from 0 to 20 bytes, so each is shared by roughly 800 files and the
            // order by name decides among them. k = 427799 leaves 9 and gives 18 bytes.
            const uint64_t size = (k % 11) * 2;
            std::ofstream(dir / name) << std::string(size, 'x');
            const std::u16string wide = platform::Utf8ToUtf16(name);
            files.push_back({wide, platform::FoldTextNoCase(wide), size});
        }
        Open(dir, kFiles);
        // The program's column provider orders the values, as in the shipped program.
        server->SetCompare(nullptr);
        // The view reports ids alone, so the names are collected here once to turn its rows back
        // into something comparable.
        for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
            twk::TwkXItem* item = folder->GetItemByIndex(i);
            twk::TwkQueryInfo name;
            ASSERT_TRUE(name.QueryInfo(u"Name", item));
            names[item->GetItemId()] = std::u16string(name.value.WideStringView());
            // Returns the reference obtained from GetItemByIndex in each round.
            item->Release();
        }
        // Counts just the whole-folder update; other event codes pass by unnoticed.
        server->Connect([this](uint32_t code, void*) {
            if (code == twk::cEventViewUpdateFolder) ++updates;
        });
        view = std::make_unique<TwkDetailView>();
        view->SetDocument(&document);
        view->resize(500, 300);
        view->show();
        view->OnInitialUpdate();
        ASSERT_TRUE(twk_test::PumpUntil([&] { return view->ItemIds().size() == size_t(kFiles); }, 60s));
        // The listing's own announcements delivered.
        twk_test::PumpUntil([] { return false; }, 300ms);
    }
    void TearDown() override
    {
        // The view goes before the base fixture takes away the document it was given.
        view.reset();
        FsTabTest::TearDown();
    }
    std::vector<std::u16string> Rows()
    {
        std::vector<std::u16string> rows;
        // An id that was not listed in SetUp yields an empty name, which then fails the comparison
        // of the rows.
        for (uint32_t id : view->ItemIds()) rows.push_back(names[id]);
        return rows;
    }

    std::vector<File> files;
    std::map<uint32_t, std::u16string> names;
    int updates = 0;  // user-interface thread
    std::unique_ptr<TwkDetailView> view;
};

TEST_F(DetailViewSortTest, HeaderClicksReorderEveryRowOnceAndKeepTheSelectionAndTheFocus)
{
    // Without the configured set the section numbers used below would mean other columns.
    ASSERT_EQ(view->ColumnSetName(), u"sizes");
    // Ignores case first and falls back to the exact spelling, so the order is total and the
    // instability of std::sort cannot show.
    const auto byName = [](const File& a, const File& b) { return std::tie(a.folded, a.name) < std::tie(b.folded, b.name); };
    const auto bySize = [&](const File& a, const File& b) { return a.size != b.size ? a.size < b.size : byName(a, b); };
    struct Step {
        int section;
        bool bySize, ascending;
    };
    // Size (from the name order), size again (the other way), then the name.
    const Step steps[] = {{1, true, true}, {1, true, false}, {0, false, true}};
    QHeaderView* head = view->header();
    auto* selection = view->selectionModel();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.bySize ? "size" : "name") + (s.ascending ? " ascending" : " descending"));
        std::vector<File> sorted = files;
        if (s.bySize)
            std::sort(sorted.begin(), sorted.end(), bySize);
        else
            std::sort(sorted.begin(), sorted.end(), byName);
        std::vector<std::u16string> expected;
        for (const File& f : sorted) expected.push_back(f.name);
        // Descending is the exact reverse of ascending, so files of equal size also come in
        // reversed name order.
        if (!s.ascending) std::reverse(expected.begin(), expected.end());

        // Rows far apart selected, another focused.
        selection->clearSelection();
        std::set<uint32_t> selected;
        // Covers rows near the top, in the middle and the very last one, so the selection has to
        // survive moves across the whole list.
        for (int row : {2, 40, 777, 5000, kFiles - 1}) {
            selection->select(view->ListModel().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selected.insert(view->ItemIds()[static_cast<size_t>(row)]);
        }
        const uint32_t focused = view->ItemIds()[4321];
        // NoUpdate moves the focus without touching the selection, which keeps row 4321 out of the
        // selected set.
        selection->setCurrentIndex(view->ListModel().index(4321, 0), QItemSelectionModel::NoUpdate);

        // Reset right before the click, so that the count belongs to this step alone.
        updates = 0;
        // Twenty pixels into the section keeps the click away from its border, where a header
        // starts a resize instead of a sort.
        Click(head->viewport(), QPoint(head->sectionViewportPosition(s.section) + 20, head->height() / 2));
        ASSERT_TRUE(twk_test::PumpUntil(
            [&] { return updates > 0 && !server->HasPendingItem() && server->GetPendingSortItemCount() == 0; }, 300s));
        // Gives a surplus update time to arrive; without this pause the check for exactly one
        // could pass too early.
        twk_test::PumpUntil([] { return false; }, 300ms);
        EXPECT_EQ(updates, 1);
        ASSERT_EQ(Rows(), expected);

        std::set<uint32_t> selectedAfter;
        for (const QModelIndex& index : selection->selectedRows())
            selectedAfter.insert(view->ItemIds()[static_cast<size_t>(index.row())]);
        EXPECT_EQ(selectedAfter, selected);
        // An invalid index has row -1, which as an unsigned subscript would reach far outside
        // ItemIds, so the test must stop here.
        ASSERT_TRUE(selection->currentIndex().isValid());
        EXPECT_EQ(view->ItemIds()[static_cast<size_t>(selection->currentIndex().row())], focused);
    }
}

}  // namespace
