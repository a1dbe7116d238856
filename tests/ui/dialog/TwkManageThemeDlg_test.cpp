// The theme manager over a real theme store: the transparency limit, the mode buttons and the
// transparency edit, changes in place, the store sorted by name after OK, the swatches the list
// draws and the colour buttons' palette and colour dialog.

#include "ui/dialog/TwkManageThemeDlg.h"

#include "dialog_test_util.h"
#include "platform/ui/dialog_controls.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/controls/TwkColorButton.h"
#include "ui/dialog/TwkThemeListCtrl.h"

#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace twk;
using Dlg = TwkManageThemeDlg;

// Each test starts from a core whose theme store holds four entries, one for each mode. In name
// order they are base, focus.item, item.view and select.item, so the row numbers 0 to 3 in the
// tests below mean these entries. The helpers drive the dialog through its controls and its
// handlers, so the tests cover the path from the controls to the working entries.
class ManageThemeTest : public twk_test::ManageDialogTest {
protected:
    void SetUp() override
    {
        // The base SetUp must come first: it creates the theme store that the next lines fill.
        ManageDialogTest::SetUp();
        // The entries are set out of name order, so the sorted rows in the first test cannot come
        // from the order of these calls.
        sys_.themes->SetEntry({u"item.view", util::MakeColor(255, 0, 0), util::MakeColor(0, 0, 255), 0, TwkThemeEntry::Replace});
        sys_.themes->SetEntry({u"base", util::MakeColor(0, 0, 0), util::MakeColor(255, 255, 255), 40, TwkThemeEntry::Blend});
        sys_.themes->SetEntry({u"select.item", util::MakeColor(1, 2, 3), util::MakeColor(4, 5, 6), 0, TwkThemeEntry::Add});
        sys_.themes->SetEntry({u"focus.item", util::MakeColor(7, 8, 9), util::MakeColor(10, 11, 12), 0, TwkThemeEntry::Subtract});
        // Clears the mark before the dialog runs, so that the IsDirty check after OK shows a
        // change made through the dialog and not the four entries above.
        sys_.themes->SetDirty(false);
    }
    // Joins a row's four texts with "|", so a whole row compares as one string, such as
    // "base|(dummy)|(dummy)|40". Each of the four cells must exist, as its item is used without a
    // null check.
    static std::vector<std::u16string> Rows(Dlg& dlg)
    {
        std::vector<std::u16string> rows;
        QStandardItemModel* model = dlg.List()->Model();
        for (int r = 0; r < model->rowCount(); ++r) {
            std::u16string row;
            for (int c = 0; c < 4; ++c) row += (c ? u"|" : u"") + model->item(r, c)->text().toStdU16String();
            rows.push_back(row);
        }
        return rows;
    }
    static void Select(Dlg& dlg, int row) { dlg.List()->setCurrentIndex(dlg.List()->Model()->index(row, 0)); }
    // Fills the controls and then calls the handler for new and update, which takes its values
    // from them. The name decides between the two: a known name changes that entry, an unknown one
    // appends. The transparency text is set directly, so it also reaches the handler when the edit
    // is disabled.
    static void Store(Dlg& dlg, const std::u16string& name, int transparency, int modeId, COLORREF fore, COLORREF back)
    {
        dlg.SetDlgItemText(Dlg::kNameId, QString::fromStdU16String(name));
        dlg.SetDlgItemText(Dlg::kTransparencyId, QString::number(transparency));
        platform::ui::CheckRadioButton(&dlg, Dlg::kModeReplaceId, Dlg::kModeSubtractId, modeId);
        dlg.ForeButton()->SetColor(fore);
        dlg.BackButton()->SetColor(back);
        dlg.OnNewOrUpdate();
    }
    // Reads a copy from the store itself, not from the dialog, so it shows what OK has written
    // back.
    std::vector<std::u16string> StoreNames() const
    {
        std::vector<TwkThemeEntry> entries;
        sys_.themes->CopyTo(entries);
        std::vector<std::u16string> names;
        for (const auto& e : entries) names.push_back(e.name);
        return names;
    }
};

TEST_F(ManageThemeTest, OpensWithTheStoresEntriesInNameOrder)
{
    Dlg dlg;
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("テーマ管理"));
    // The swatch columns carry a placeholder text in the model; the colours themselves are checked
    // through the pixels in a later test.
    EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"base|(dummy)|(dummy)|40", u"focus.item|(dummy)|(dummy)|0",
                                                      u"item.view|(dummy)|(dummy)|0", u"select.item|(dummy)|(dummy)|0"}));
    const QStandardItemModel* model = dlg.List()->Model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("アイテム名"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("透明度"));
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(dlg.List()->columnWidth(c), 60) << c;
    // "標準" is set and the transparency edit is off until a row says otherwise.
    EXPECT_TRUE(dlg.IsDlgButtonChecked(Dlg::kModeReplaceId));
    EXPECT_FALSE(dlg.GetDlgItem(Dlg::kTransparencyId)->isEnabled());
}

TEST_F(ManageThemeTest, ARowSetsItsModeAndTheTransparencyEditFollows)
{
    Dlg dlg;
    dlg.Create();
    // The rows are taken so that the transparency edit goes from off to on and back: row 3 leaves
    // it off, row 0 (Blend) switches it on, row 1 switches it off again. A handler that could only
    // enable the edit would fail at row 1.
    const struct {
        int row;
        int modeId;
        bool transparencyOn;
        std::u16string name;
        QString transparency;
    } cases[] = {
        {3, Dlg::kModeAddId, false, u"select.item", "0"},
        {0, Dlg::kModeBlendId, true, u"base", "40"},
        {1, Dlg::kModeSubtractId, false, u"focus.item", "0"},
        {2, Dlg::kModeReplaceId, false, u"item.view", "0"},
    };
    for (const auto& c : cases) {
        Select(dlg, c.row);
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::kNameId).toStdU16String(), c.name);
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::kTransparencyId), c.transparency);
        EXPECT_EQ(platform::ui::GetCheckedRadioButton(&dlg, Dlg::kModeReplaceId, Dlg::kModeSubtractId), c.modeId);
        EXPECT_EQ(dlg.GetDlgItem(Dlg::kTransparencyId)->isEnabled(), c.transparencyOn) << c.row;
        // Working entries and list rows share one order, so the row number also serves as the
        // index here.
        const TwkThemeEntry& entry = dlg.Working()[static_cast<size_t>(c.row)];
        EXPECT_EQ(dlg.ForeButton()->GetColor(), entry.fore);
        EXPECT_EQ(dlg.BackButton()->GetColor(), entry.back);
    }
    // A click on a mode button switches the edit too.
    dlg.GetDlgItemAs<QAbstractButton>(Dlg::kModeBlendId)->click();
    EXPECT_TRUE(dlg.GetDlgItem(Dlg::kTransparencyId)->isEnabled());
    // The edit is on from the click before, so this click has something to switch off.
    dlg.GetDlgItemAs<QAbstractButton>(Dlg::kModeAddId)->click();
    EXPECT_FALSE(dlg.GetDlgItem(Dlg::kTransparencyId)->isEnabled());
}

TEST_F(ManageThemeTest, NewOrUpdateLimitsTheTransparencyAndChangesAnEntryInPlace)
{
    Dlg dlg;
    dlg.Create();
    // 250 lies above the limit and is cut to 100; 100 and 99 stand on and just below the limit and
    // must pass unchanged; 0 is kept as a value of its own.
    const struct {
        int typed;
        int stored;
    } limits[] = {{250, 100}, {100, 100}, {99, 99}, {0, 0}};
    for (const auto& l : limits) {
        // The name stays the same through the loop, so the first pass appends and the other three
        // find the entry by its name.
        Store(dlg, u"a.new", l.typed, Dlg::kModeBlendId, util::MakeColor(9, 9, 9), util::MakeColor(8, 8, 8));
        // The name would sort before all the others, yet the entry stays at the back: the working
        // entries are not sorted while the dialog is open.
        ASSERT_EQ(dlg.Working().back().name, u"a.new");
        EXPECT_EQ(dlg.Working().back().transparent, l.stored) << l.typed;
        EXPECT_EQ(Rows(dlg).back(), u"a.new|(dummy)|(dummy)|" + QString::number(l.stored).toStdU16String());
    }
    // The first call appended the entry at the end; the others changed it in place.
    EXPECT_EQ(dlg.Working().size(), 5u);
    EXPECT_EQ(dlg.List()->Model()->rowCount(), 5);

    // An existing entry: colours and mode change, its row stays where it is.
    Store(dlg, u"item.view", 30, Dlg::kModeSubtractId, util::MakeColor(1, 1, 1), util::MakeColor(2, 2, 2));
    // Index 2 is the place item.view had when the dialog opened. The reference is last used before
    // the next append, which could move the entries in memory.
    const TwkThemeEntry& changed = dlg.Working()[2];
    EXPECT_EQ(changed.name, u"item.view");
    EXPECT_EQ(changed.mode, TwkThemeEntry::Subtract);
    EXPECT_EQ(changed.fore, util::MakeColor(1, 1, 1));
    EXPECT_EQ(changed.back, util::MakeColor(2, 2, 2));
    // The transparency of 30 is kept although the mode is Subtract, for which the edit is
    // disabled. The mode does not reset the value.
    EXPECT_EQ(Rows(dlg)[2], u"item.view|(dummy)|(dummy)|30");
    EXPECT_EQ(dlg.Working().size(), 5u);

    // No mode button set: the last mode.
    dlg.SetDlgItemText(Dlg::kNameId, QStringLiteral("none"));
    for (int id : {Dlg::kModeReplaceId, Dlg::kModeBlendId, Dlg::kModeAddId, Dlg::kModeSubtractId}) dlg.CheckDlgButton(id, false);
    dlg.OnNewOrUpdate();
    // The name "none" was unknown, so its entry was appended and is the last one.
    EXPECT_EQ(dlg.Working().back().mode, TwkThemeEntry::Subtract);

    // An empty name does nothing, for either button; an unknown name deletes nothing.
    const auto before = Rows(dlg);
    dlg.SetDlgItemText(Dlg::kNameId, QString());
    dlg.OnNewOrUpdate();
    dlg.OnDelete();
    dlg.SetDlgItemText(Dlg::kNameId, QStringLiteral("not.there"));
    dlg.OnDelete();
    // Comparing the complete rows catches a changed text as well as an added or lost row.
    EXPECT_EQ(Rows(dlg), before);
    // The fixture records message boxes from SetUp on, so nothing in this test has raised one so
    // far.
    EXPECT_TRUE(boxes_.empty());
    dlg.SetDlgItemText(Dlg::kNameId, QStringLiteral("base"));
    dlg.OnDelete();
    EXPECT_EQ(Rows(dlg).size(), before.size() - 1);
    // base was the first entry, so the one behind it must have moved up to the front.
    EXPECT_EQ(dlg.Working().front().name, u"focus.item");
}

TEST_F(ManageThemeTest, OkLeavesTheStoreHoldingExactlyTheDialogsEntriesSortedByName)
{
    // The runner takes the place of the modal loop: RunManageThemeDlg hands it the dialog, and all
    // editing happens before it returns.
    platform::ui::SetDialogRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<Dlg&>(d);
        Store(dlg, u"Zeta", 10, Dlg::kModeBlendId, 0x010203, 0x040506);
        Store(dlg, u"alpha", 20, Dlg::kModeReplaceId, 0, 0);
        Store(dlg, u"a", 0, Dlg::kModeAddId, 0, 0);
        // Deleting goes by the name in the edit, so no row has to be selected.
        dlg.SetDlgItemText(Dlg::kNameId, QStringLiteral("focus.item"));
        dlg.OnDelete();
        // Clicks the real button, so that its handler writes the entries to the store before the
        // runner returns.
        dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
        return QDialog::Accepted;
    });
    EXPECT_EQ(RunManageThemeDlg(nullptr), IDOK);
    // Code-unit order: capitals before small letters.
    EXPECT_EQ(StoreNames(), (std::vector<std::u16string>{u"Zeta", u"a", u"alpha", u"base", u"item.view", u"select.item"}));
    const TwkThemeEntry* zeta = sys_.themes->Find(u"Zeta");
    ASSERT_NE(zeta, nullptr);
    EXPECT_EQ(zeta->fore, 0x010203u);
    EXPECT_EQ(zeta->back, 0x040506u);
    EXPECT_EQ(zeta->transparent, 10);
    EXPECT_EQ(zeta->mode, TwkThemeEntry::Blend);
    EXPECT_TRUE(sys_.themes->IsDirty());
}

TEST_F(ManageThemeTest, TheListDrawsEachRowsColoursAsSwatches)
{
    Dlg dlg;
    dlg.Create();
    dlg.resize(700, 500);
    dlg.show();
    TwkThemeListCtrl* list = dlg.List();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return list->isVisible(); }));
    // The viewport is grabbed without the header, so visualRect and the section positions can be
    // used as image coordinates. This takes one image pixel for one logical pixel.
    const QImage shot = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(list->Model()->index(2, 0));  // item.view: red on blue
    ASSERT_TRUE(row.isValid());
    const int y = row.center().y();
    const QHeaderView* head = list->header();
    const auto centre = [&](int column) { return head->sectionViewportPosition(column) + head->sectionSize(column) / 2; };
    EXPECT_EQ(QColor(shot.pixel(centre(1), y)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(centre(2), y)), QColor(0, 0, 255));
    // The swatch's frame is black, inside the cell.
    const int frameX = head->sectionViewportPosition(1) + 6 + 2;
    // Column 1 is filled with red in this row, so black here cannot be the fill.
    EXPECT_EQ(QColor(shot.pixel(frameX, y)), QColor(Qt::black));
    // The other columns show their text, not a swatch.
    EXPECT_NE(QColor(shot.pixel(centre(3), y)), QColor(255, 0, 0));

    // The name column takes what the three others leave, also after the dialog grew.
    const int name = list->columnWidth(0);
    EXPECT_GT(name, 100);
    // The three fixed columns take 180 pixels. With the name column they must fit the viewport, so
    // nothing has to scroll sideways.
    EXPECT_LE(name + 3 * 60, list->viewport()->width());
    dlg.resize(dlg.width() + 100, dlg.height());
    // The column follows the resize through events, so the test waits for a change first and then
    // checks that all 100 pixels went to the name column.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return list->columnWidth(0) != name; }));
    EXPECT_EQ(list->columnWidth(0), name + 100);
}

TEST_F(ManageThemeTest, ColourButtonsTakeAPaletteColourOrTheColourDialogsAnswer)
{
    Dlg dlg;
    dlg.Create();
    TwkColorButton* fore = dlg.ForeButton();
    EXPECT_EQ(fore->Columns(), 10);
    const std::vector<COLORREF>& colors = TwkColorButton::PaletteColors();
    std::optional<COLORREF> dialogAnswer;
    int dialogRuns = 0;
    // Stands in for the colour dialog and counts its calls. An empty answer means it was
    // cancelled. It refers to locals of this test, which is why TearDown must remove it.
    platform::ui::SetColorPicker([&](QWidget*, uint32_t start) {
        ++dialogRuns;
        EXPECT_EQ(start, fore->GetColor());
        return dialogAnswer;
    });
    const struct {
        const char* what;
        int swatch;  // clicked in the palette, -1: none
        bool other;  // "Other" chosen
        std::optional<COLORREF> answer;
        COLORREF expected;  // from a start of 0x123456
    } cases[] = {
        {"a swatch", 5, false, std::nullopt, colors[5]},
        {"the last swatch", 39, false, std::nullopt, colors[39]},
        {"the colour dialog", -1, true, util::MakeColor(1, 2, 3), util::MakeColor(1, 2, 3)},
        {"the colour dialog cancelled", -1, true, std::nullopt, 0x123456},
        {"nothing chosen", -1, false, std::nullopt, 0x123456},
    };
    for (const auto& c : cases) {
        // The same start colour in each pass makes an unchanged colour show up as 0x123456,
        // whatever the pass before chose.
        fore->SetColor(0x123456);
        dialogAnswer = c.answer;
        dialogRuns = 0;
        std::vector<QString> texts;
        int swatches = 0;
        // Installed anew in each pass because it refers to the current case. It runs while the
        // click on the colour button is handled, in place of showing the menu.
        platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            const QList<QToolButton*> buttons = menu.findChildren<QToolButton*>();
            swatches = static_cast<int>(buttons.size());
            // A swatch reports its choice through its own click, so the runner then returns no
            // action. The index is used as the palette index, so the buttons must come in palette
            // order.
            if (c.swatch >= 0) buttons[c.swatch]->click();
            QAction* other = nullptr;
            for (QAction* action : menu.actions())
                if (action->text() == QStringLiteral("Other")) other = action;
            return c.other ? other : nullptr;
        });
        dlg.ForeButton()->click();
        EXPECT_EQ(swatches, 40) << c.what;
        EXPECT_EQ(fore->GetColor(), c.expected) << c.what;
        EXPECT_EQ(dialogRuns, c.other ? 1 : 0) << c.what;
    }
}

}  // namespace
