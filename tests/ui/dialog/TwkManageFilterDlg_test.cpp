// The filter manager and the filter editor over a real filter store: the working copy, the store's
// numbering after OK, the messages, the menus that fill the query, drops of filters on the query.

#include "ui/dialog/TwkEditFilterDlg.h"
#include "ui/dialog/TwkManageFilterDlg.h"

#include "dialog_test_util.h"
#include "platform/ui/dialog_controls.h"
#include "ui/filter/TwkFilterEdit.h"
#include "ui/filter/TwkSelectFilterWnd.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace twk;
using Dlg = TwkManageFilterDlg;

// Drives the filter manager and the filter editor against one filter store that holds fixed
// entries and three user filters. The manager copies the user filters into a working copy, its
// buttons change that copy, and OK writes it back to the store with new numbers. The editor builds
// a single filter from its edits and adds it to the store only when told to. Tests either create a
// dialog and call its handlers directly, or set a dialog runner first and then call the Run
// function, which hands the dialog to that runner. Message boxes are collected in boxes_, and a
// menu's answer has to be set before the command that opens it.
class ManageFilterTest : public twk_test::ManageDialogTest {
protected:
    void SetUp() override
    {
        ManageDialogTest::SetUp();
        // The four fixed entries hold ids 1 to 4, so these three filters get 5, 6 and 7.
        AddFilter(u"画像", u"$.Type = image", u"種類", u"filter.image");
        AddFilter(u"大きい", u"$.Size > 100", u"大きさ", u"filter.big");
        AddFilter(u"動画", u"$.Type = video", u"種類", u"filter.video");
        // Cleared so that a later IsDirty tells of the dialog's work and not of this setup.
        sys_.filters.SetDirty(false);
    }
    struct Filter {
        int32_t id;
        std::u16string name, category, query, theme;
        int32_t kind;
        // Compares every field, ids and kinds included, so one check of two lists also covers
        // their order and numbering.
        bool operator==(const Filter&) const = default;
    };
    std::vector<Filter> Store() const
    {
        std::vector<Filter> out;
        for (const auto& f : sys_.filters.Items()) out.push_back({f->id, f->name, f->category, f->query, f->theme, f->kind});
        return out;
    }
    // Writes all four edits, so an empty argument clears its edit instead of leaving an older text
    // there.
    static void Type(platform::ui::Dialog& dlg, const std::u16string& name, const std::u16string& category,
                     const std::u16string& query, const std::u16string& theme)
    {
        dlg.SetDlgItemText(Dlg::kNameId, QString::fromStdU16String(name));
        dlg.SetDlgItemText(Dlg::kCategoryId, QString::fromStdU16String(category));
        dlg.SetDlgItemText(Dlg::kQueryId, QString::fromStdU16String(query));
        dlg.SetDlgItemText(Dlg::kThemeId, QString::fromStdU16String(theme));
    }
    // Reads the visible rows as "name|category", not the working copy, so that a test can check
    // the two separately.
    static std::vector<std::u16string> Rows(Dlg& dlg)
    {
        std::vector<std::u16string> rows;
        for (int i = 0; i < dlg.List()->GetItemCount(); ++i)
            rows.push_back(dlg.List()->GetItemText(i, 0).toStdU16String() + u"|" + dlg.List()->GetItemText(i, 1).toStdU16String());
        return rows;
    }
    static std::u16string Text(const platform::ui::Dialog& dlg, int id) { return dlg.GetDlgItemText(id).toStdU16String(); }
};

TEST_F(ManageFilterTest, OpensWithTheUserFiltersOnly)
{
    Dlg dlg;
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("フィルター管理"));
    EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"画像|種類", u"大きい|大きさ", u"動画|種類"}));
    EXPECT_EQ(dlg.List()->headerItem()->text(0), QStringLiteral("名前"));
    EXPECT_EQ(dlg.List()->headerItem()->text(1), QStringLiteral("カテゴリ"));
    // The working copy numbers its own items, from 1.
    ASSERT_EQ(dlg.Working().Items().size(), 3u);
    EXPECT_TRUE(dlg.Working().OwnNumbering());
    // The same filter has id 5 in the store. Ids of the two numberings must not be mixed.
    EXPECT_EQ(dlg.Working().Items()[0]->id, 1);
    EXPECT_EQ(dlg.Working().Items()[2]->id, 3);
    EXPECT_NE(dlg.QueryEdit(), nullptr);
}

TEST_F(ManageFilterTest, OkNumbersTheFixedEntriesOneToFourThenTheUserFiltersInListOrder)
{
    // The dialog runs as the frame's command runs it, driven by a user.
    platform::ui::SetDialogRunner([this](QDialog& d) {
        // A cast to a reference throws if the runner is handed a dialog of another type, so the
        // test can't go on with the wrong one.
        auto& dlg = dynamic_cast<Dlg&>(d);
        // Delete finds its filter by the name edit alone; the other texts may stay empty.
        Type(dlg, u"画像", {}, {}, {});
        dlg.OnDelete();
        Type(dlg, u"新しい", u"種類", u"$.Name = a", u"t");
        dlg.OnNew();
        // After the delete and the new filter the rows are "大きい", "動画" and "新しい", so index 1 is
        // "動画". Selecting it fills the edits, and only the query has to be replaced before the
        // update.
        dlg.List()->setCurrentItem(dlg.List()->topLevelItem(1));  // "動画"
        dlg.SetDlgItemText(Dlg::kQueryId, QStringLiteral("$.Type = movie"));
        dlg.OnUpdate();
        dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
        return QDialog::Accepted;
    });
    ASSERT_EQ(sys_.filters.Items()[6]->id, 7);  // "動画" before
    EXPECT_EQ(RunManageFilterDlg(nullptr), IDOK);
    // Ids follow the position: with "画像" gone, "大きい" moves from 6 to 5 and "動画" from 7 to 6, and
    // the new filter takes the free 7. Fixed entries have kind 0, user filters kind 1.
    const std::vector<Filter> expected = {
        {1, u"新規", u"", u"", u"", 0},
        {2, u"参照", u"", u"", u"", 0},
        {3, u"保存", u"", u"", u"", 0},
        {4, u"クリア", u"", u"", u"", 0},
        {5, u"大きい", u"大きさ", u"$.Size > 100", u"filter.big", 1},
        {6, u"動画", u"種類", u"$.Type = movie", u"filter.video", 1},
        {7, u"新しい", u"種類", u"$.Name = a", u"t", 1},
    };
    EXPECT_EQ(Store(), expected);
    EXPECT_TRUE(sys_.filters.IsDirty());

    // Another OK renumbers again from 5, whatever the ids were.
    platform::ui::SetDialogRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<Dlg&>(d);
        dlg.SetDlgItemText(Dlg::kNameId, QStringLiteral("大きい"));
        dlg.OnDelete();
        dlg.OnOK();
        return QDialog::Accepted;
    });
    EXPECT_EQ(RunManageFilterDlg(nullptr), IDOK);
    const std::vector<Filter> again = Store();
    // Four fixed entries and the two user filters that are left.
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[4].name, u"動画");
    EXPECT_EQ(again[4].id, 5);
    EXPECT_EQ(again[5].id, 6);
}

TEST_F(ManageFilterTest, RefusalsShowTheirMessageAndLeaveTheWorkingCopy)
{
    const struct {
        const char* what;
        std::u16string name;
        // A pointer to the handler, so that one loop can press a different button for each case.
        void (Dlg::*button)();
        std::u16string text, caption;
    } cases[] = {
        {"new with a name of the list", u"大きい", &Dlg::OnNew, u"既に同じ名前のフィルターが存在します。", u"お知らせ"},
        {"delete of an unknown name", u"ない", &Dlg::OnDelete, u"フィルターが見つかりませんでした。", u"報告"},
        {"update of an unknown name", u"ない", &Dlg::OnUpdate, u"フィルターが見つかりませんでした", u"報告"},
        {"names are compared with case", u"ａ", &Dlg::OnDelete, u"フィルターが見つかりませんでした。", u"報告"},
    };
    // Differs from the "ａ" of the last case only in case. A comparison that ignored case would
    // delete this filter and show no message.
    AddFilter(u"Ａ", u"x");
    for (const auto& c : cases) {
        Dlg dlg;
        dlg.Create();
        // Taken anew for each dialog, because every one starts with its own copy of the store's
        // filters.
        const auto before = Rows(dlg);
        boxes_.clear();
        Type(dlg, c.name, u"c", u"q", u"t");
        (dlg.*c.button)();
        ASSERT_EQ(boxes_.size(), 1u) << c.what;
        EXPECT_EQ(boxes_[0].text, c.text) << c.what;
        EXPECT_EQ(boxes_[0].caption, c.caption) << c.what;
        EXPECT_EQ(boxes_[0].style, MB_OK | MB_ICONINFORMATION) << c.what;
        EXPECT_EQ(Rows(dlg), before) << c.what;
        EXPECT_EQ(dlg.Working().Items().size(), before.size()) << c.what;
        // A refusal keeps the dialog open, so the user can correct the text.
        EXPECT_FALSE(dlg.HasEnded()) << c.what;
    }
}

TEST_F(ManageFilterTest, ANameOfAFixedEntryIsTakenByTheManagerAndRefusedByTheEditor)
{
    Dlg manager;
    manager.Create();
    Type(manager, u"保存", {}, u"$.a = 1", {});
    // The working copy holds user filters only, so the fixed entry "保存" is no duplicate here. The
    // editor below compares with the whole store and refuses the same name.
    manager.OnNew();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(manager.Working().Items().back()->name, u"保存");

    for (const std::u16string name : {u"保存", u"動画"}) {
        boxes_.clear();
        TwkEditFilterDlg editor;
        // Set before Create, like any setting the dialog needs while it builds its controls.
        editor.addToStore = true;
        editor.Create();
        editor.SetDlgItemText(TwkEditFilterDlg::kNameId, QString::fromStdU16String(name));
        editor.OnOK();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, u"既に同じ名前のフィルターが存在します。");
        EXPECT_EQ(boxes_[0].caption, u"お知らせ");
        EXPECT_FALSE(editor.HasEnded());
        // Four fixed entries and three user filters: the refused one was not added.
        EXPECT_EQ(sys_.filters.Items().size(), 7u);
    }
}

TEST_F(ManageFilterTest, ARowShowsAllFourTextsAndUpdateChangesOnlyItsRow)
{
    Dlg dlg;
    dlg.Create();
    // A leftover text that the selection has to overwrite. If it stayed, the update below would
    // write it into the row's theme.
    dlg.SetDlgItemText(Dlg::kThemeId, QStringLiteral("typed before"));
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(2));
    EXPECT_EQ(Text(dlg, Dlg::kNameId), u"動画");
    EXPECT_EQ(Text(dlg, Dlg::kCategoryId), u"種類");
    EXPECT_EQ(Text(dlg, Dlg::kQueryId), u"$.Type = video");
    // The row's own theme, so that "更新" keeps it rather than write another one into it.
    EXPECT_EQ(Text(dlg, Dlg::kThemeId), u"filter.video");

    dlg.SetDlgItemText(Dlg::kCategoryId, QStringLiteral("映像"));
    // The name edit still says "動画", and this is how the update finds the third row.
    dlg.OnUpdate();
    EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"画像|種類", u"大きい|大きさ", u"動画|映像"}));
    const TwkViewFilterItem& third = *dlg.Working().Items()[2];
    EXPECT_EQ(third.theme, u"filter.video");
    EXPECT_EQ(third.category, u"映像");
    EXPECT_EQ(dlg.Working().Items()[0]->category, u"種類");
    // "種類" stays although "動画" has left it, because "画像" still uses it.
    EXPECT_EQ(dlg.Working().Categories(), (std::set<std::u16string>{u"種類", u"大きさ", u"映像"}));

    // Delete takes the row out and empties the edits.
    dlg.SetDlgItemText(Dlg::kNameId, QStringLiteral("画像"));
    // The row selected above was "動画", yet "画像" is the one that goes: the name edit decides, not
    // the selection.
    dlg.OnDelete();
    EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"大きい|大きさ", u"動画|映像"}));
    for (int id : {Dlg::kNameId, Dlg::kCategoryId, Dlg::kQueryId, Dlg::kThemeId}) EXPECT_EQ(Text(dlg, id), u"") << id;
}

TEST_F(ManageFilterTest, DroppedFiltersGoInAtTheCaretFoundInTheWorkingCopy)
{
    Dlg dlg;
    dlg.Create();
    // A filter made here and not stored yet can be dropped too.
    Type(dlg, u"新しい", {}, u"$.Name = n", {});
    dlg.OnNew();
    // The id comes from the working copy; the store doesn't know this filter, so a lookup there
    // could not find it.
    const int32_t made = dlg.Working().Items().back()->id;
    TwkFilterEdit* query = dlg.QueryEdit();
    query->setText(QStringLiteral("A  B"));
    // Between the two spaces of "A  B". The dropped queries are joined by one space and keep the
    // order of the ids, which gives "A " + "$.Name = n $.Size > 100" + " B".
    query->setCursorPosition(2);
    ASSERT_TRUE(Drop(*query, *FilterIds({made, dlg.Working().Items()[1]->id})));
    EXPECT_EQ(query->text(), QStringLiteral("A $.Name = n $.Size > 100 B"));

    // An id the working copy does not hold inserts nothing.
    query->clear();
    Drop(*query, *FilterIds({99}));
    EXPECT_EQ(query->text(), QString());
}

TEST_F(ManageFilterTest, MenusPutTheirWordsAtTheCaret)
{
    Dlg dlg;
    dlg.Create();
    TwkFilterEdit* query = dlg.QueryEdit();
    // The variable menu answers with the property's id, looked up here so that the case does not
    // depend on where Name stands in the schema.
    const int nameRow = TwkPropertySchema::Find(u"Name")->id;
    const struct {
        const char* what;
        int button;
        int chosen;
        QString expected;
    } cases[] = {
        {"operator 15", Dlg::kOperatorMenuId, 15, "[REGEXP]"},
        {"operator 1", Dlg::kOperatorMenuId, 1, "[=]"},
        {"operator 19", Dlg::kOperatorMenuId, 19, "[OR]"},
        {"no operator", Dlg::kOperatorMenuId, 0, "[xx]"},
        {"variable Name", Dlg::kVariableMenuId, nameRow, "[$.Name]"},
        {"no variable", Dlg::kVariableMenuId, 0, "[xx]"},
    };
    for (const auto& c : cases) {
        query->setText(QStringLiteral("[xx]"));
        // Start 1 and length 2 select "xx" and leave the brackets. Answer 0 means nothing was
        // chosen, and then the selection must survive.
        query->setSelection(1, 2);  // the selection is replaced
        // Has to come before OnCommand, which opens the menu and acts on the answer within the
        // call.
        AnswerMenusWith(c.chosen);
        dlg.OnCommand(c.button);
        EXPECT_EQ(query->text(), c.expected) << c.what;
    }
    // Out of range: nothing.
    query->setText(QString());
    // 20 is one above the highest operator used in the cases. For variables, 101 is too high and 0
    // is the answer of a menu closed without a choice.
    dlg.InsertOperator(20);
    dlg.InsertVariable(101);
    dlg.InsertVariable(0);
    EXPECT_EQ(query->text(), QString());
}

TEST_F(ManageFilterTest, CategoryMenuListsTheCategoriesInFirstAppearanceAndReplacesTheText)
{
    Dlg dlg;
    dlg.Create();
    dlg.SetDlgItemText(Dlg::kCategoryId, QStringLiteral("old"));
    // Answers count from 1, so 2 picks the second category, "大きさ".
    AnswerMenusWith(2);
    dlg.OnCommand(Dlg::kCategoryMenuId);
    // "種類" belongs to both "画像" and "動画" but is listed once.
    EXPECT_EQ(menuTexts_, (std::vector<QString>{"種類", "大きさ"}));
    EXPECT_EQ(Text(dlg, Dlg::kCategoryId), u"大きさ");
    AnswerMenusWith(0);
    dlg.OnCommand(Dlg::kCategoryMenuId);
    // With no choice made, the text of the first pick stays.
    EXPECT_EQ(Text(dlg, Dlg::kCategoryId), u"大きさ");
}

TEST_F(ManageFilterTest, PaletteShowsTheWorkingCopyInAToolWindow)
{
    Dlg dlg;
    dlg.Create();
    // The tool window does not exist until the palette command is first used, so callers have to
    // expect null.
    EXPECT_EQ(dlg.PaletteWindow(), nullptr);
    Type(dlg, u"新しい", u"新", u"$.Name = n", {});
    dlg.OnNew();
    dlg.OnCommand(Dlg::kPaletteId);
    QWidget* tool = dlg.PaletteWindow();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isVisible());
    EXPECT_TRUE(tool->windowFlags() & Qt::Tool);
    EXPECT_EQ(tool->windowTitle(), QStringLiteral("Filter"));
    EXPECT_EQ(tool->size(), QSize(320, 240));
    // Sections of the working copy, the new filter's among them.
    std::vector<std::u16string> sections;
    for (const auto& s : dlg.Palette()->Sections()) sections.push_back(s.name);
    EXPECT_EQ(sections, (std::vector<std::u16string>{u"種類", u"大きさ", u"新"}));
    // Closing it hides it; the dialog's end closes it for good.
    tool->close();
    // The pointer is used again after the close, which works only because closing hides the window
    // and does not delete it.
    EXPECT_FALSE(tool->isVisible());
    dlg.OnCommand(Dlg::kPaletteId);
    EXPECT_TRUE(tool->isVisible());
    dlg.OnCancel();
    EXPECT_FALSE(tool->isVisible());
}

// ---- The filter editor

TEST_F(ManageFilterTest, EditorFillsItsFilterAndStoresItOnlyWhenAsked)
{
    for (const bool store : {false, true}) {
        // Counted in each pass, since the second pass adds a filter.
        const size_t before = sys_.filters.Items().size();
        sys_.filters.SetDirty(false);
        platform::ui::SetDialogRunner([store](QDialog& d) {
            auto& dlg = dynamic_cast<TwkEditFilterDlg&>(d);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("フィルター編集"));
            // The query handed to RunEditFilterDlg is in its edit when the dialog opens, and comes
            // back unchanged in the result.
            EXPECT_EQ(dlg.GetDlgItemText(TwkEditFilterDlg::kQueryId), QStringLiteral("$.Size > 5"));
            // Without storing, the category has no use: its edit and button are off.
            EXPECT_EQ(dlg.GetDlgItem(TwkEditFilterDlg::kCategoryId)->isEnabled(), store);
            EXPECT_EQ(dlg.GetDlgItem(TwkEditFilterDlg::kCategoryMenuId)->isEnabled(), store);
            dlg.SetDlgItemText(TwkEditFilterDlg::kNameId, QStringLiteral("小さくない"));
            dlg.SetDlgItemText(TwkEditFilterDlg::kCategoryId, QStringLiteral("大きさ"));
            dlg.SetDlgItemText(TwkEditFilterDlg::kThemeId, QStringLiteral("t"));
            dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
            return QDialog::Accepted;
        });
        const std::optional<TwkFilterItem> made = RunEditFilterDlg(nullptr, u"$.Size > 5", store);
        // The filter is returned in both passes; storing it is an extra step and not a condition
        // for the result.
        ASSERT_TRUE(made.has_value()) << store;
        EXPECT_EQ(made->name, u"小さくない");
        EXPECT_EQ(made->query, u"$.Size > 5");
        EXPECT_EQ(made->theme, u"t");
        EXPECT_EQ(made->kind, TwkFilterItem::kSaved);
        EXPECT_EQ(sys_.filters.Items().size(), before + (store ? 1 : 0)) << store;
        EXPECT_EQ(sys_.filters.IsDirty(), store);
        if (store) {
            const TwkFilterItem& stored = *sys_.filters.Items().back();
            EXPECT_EQ(stored.name, u"小さくない");
            EXPECT_EQ(stored.category, u"大きさ");
            // Seven items were there, so the added one gets id 8.
            EXPECT_EQ(stored.id, 8);
            // Stored once: the same name is refused the next time.
            sys_.filters.Items().back()->name = u"renamed";
        }
    }
    // Cancel: nothing made, nothing stored.
    platform::ui::SetDialogRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<TwkEditFilterDlg&>(d);
        dlg.SetDlgItemText(TwkEditFilterDlg::kNameId, QStringLiteral("x"));
        dlg.GetDlgItemAs<QPushButton>(IDCANCEL)->click();
        return QDialog::Rejected;
    });
    const size_t before = sys_.filters.Items().size();
    // Asked to store, so that the unchanged count is due to Cancel and not to a dialog that would
    // not have stored anyway.
    EXPECT_FALSE(RunEditFilterDlg(nullptr, {}, true).has_value());
    EXPECT_EQ(sys_.filters.Items().size(), before);
}

TEST_F(ManageFilterTest, EditorDropsFindTheStoresFiltersInItsOwnNumbering)
{
    TwkEditFilterDlg dlg;
    dlg.Create();
    // Its palette numbers the user filters 1, 2, 3 in store order.
    ASSERT_TRUE(Drop(*dlg.QueryEdit(), *FilterIds({3, 1})));
    // Id 3 is "動画" and id 1 is "画像", inserted in the order dropped. In the store's own numbering 3
    // and 1 are the fixed entries "保存" and "新規", whose queries are empty.
    EXPECT_EQ(dlg.QueryEdit()->text(), QStringLiteral("$.Type = video $.Type = image"));
}

}  // namespace
