/*
 * Builds dialogs from templates made in code and drives them without a user, by clicking buttons,
 * typing keys and sending messages. TestDialog records what reaches its handlers, and the tests
 * compare those records, the end code and the control contents. Pickers, menus and message boxes
 * are replaced by scripted functions that stay installed until an empty one is set, so a test that
 * installs one also removes it. The last test runs the real modal loop.
 */
#include "platform/ui/control_id.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/ui_seam.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform::ui;

// The tests look controls up by the ids given here, so a changed id or style must be followed in
// them. Each call returns a fresh template that a test may alter.
DialogTemplate SampleTemplate()
{
    DialogTemplate t;
    t.id = 900;
    t.caption = QStringLiteral("見本");
    t.w = 200;
    t.h = 120;
    t.resizable = true;
    // Positions and sizes are in dialog units, not pixels. Order matters for the radio buttons:
    // kGroupStart on 1012 ends the group of 1010 and 1011 and opens one with 1013. The line has id
    // -1 because nothing looks it up.
    t.controls = {
        {1000, ControlKind::Edit, QStringLiteral("abc"), 7, 7, 120, 14, 0},
        {1001, ControlKind::Edit, {}, 7, 24, 60, 14, kDigitsOnly},
        {1002, ControlKind::Edit, {}, 70, 24, 60, 14, kPassword},
        {1003, ControlKind::Edit, {}, 7, 40, 120, 30, kMultiLine | kWantReturn},
        {1004, ControlKind::BrowseEdit, {}, 7, 72, 120, 14, 0},
        {1005, ControlKind::ComboBox, {}, 130, 7, 60, 60, kSorted},
        {1006, ControlKind::ListBox, {}, 130, 24, 60, 40, kSorted},
        {1010, ControlKind::RadioButton, QStringLiteral("a"), 7, 90, 30, 10, 0},
        {1011, ControlKind::RadioButton, QStringLiteral("b"), 40, 90, 30, 10, 0},
        {1012, ControlKind::RadioButton, QStringLiteral("c"), 7, 102, 30, 10, kGroupStart},
        {1013, ControlKind::RadioButton, QStringLiteral("d"), 40, 102, 30, 10, 0},
        {1020, ControlKind::CheckBox, QStringLiteral("check"), 75, 90, 40, 10, kDisabled},
        {1030, ControlKind::ReportList, {}, 130, 66, 60, 30, kCheckBoxes},
        {-1, ControlKind::EtchedLine, {}, 7, 87, 186, 1, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 89, 100, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 143, 100, 50, 14, 0},
    };
    return t;
}

// Counts the calls of OnInitDialog and OnDestroy and keeps the commands and program messages in
// order of arrival, so that a test can tell a missing call from a repeated one.
class TestDialog : public Dialog {
public:
    TestDialog() : Dialog(SampleTemplate()) {}
    // Called here, while this class is still whole: from the base destructor a virtual call would
    // no longer reach this OnDestroy.
    ~TestDialog() override { DestroyOnce(); }
    bool OnInitDialog() override
    {
        ++inits;
        return true;
    }
    void OnOK() override
    {
        // Returning without calling Dialog::OnOK is how a handler refuses to close, for example
        // after bad input; the dialog then stays open.
        if (refuseOk) return;
        Dialog::OnOK();
    }
    bool OnCommand(int id) override
    {
        commands.push_back(id);
        return true;
    }
    void OnDestroy() override { ++destroys; }
    bool OnMessage(UINT msg, WPARAM w, LPARAM, LRESULT& result) override
    {
        // Lower numbers are declined with false and not recorded, so the list holds only the
        // program messages that a test sends itself.
        if (msg < 32768) return false;
        messages.push_back({msg, w});
        result = 0;
        return true;
    }
    int inits = 0;
    int destroys = 0;
    bool refuseOk = false;
    std::vector<int> commands;
    std::vector<std::pair<UINT, WPARAM>> messages;
};

TEST(DialogKit, TemplateBuildsEveryControlWithItsIdAndDialogUnitRectangle)
{
    TestDialog dlg;
    dlg.Create();
    // The expected pixels are computed from the dialog's own font, so the test does not depend on
    // which font the machine has.
    const DialogUnits units(dlg.font());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("見本"));
    EXPECT_EQ(dlg.size(), QSize(units.X(200), units.Y(120)));
    for (const ControlTemplate& c : SampleTemplate().controls) {
        if (c.id < 0) continue;
        QWidget* w = dlg.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        QRect place = units.Map(c.x, c.y, c.w, c.h);
        if (c.kind == ControlKind::ComboBox) {
            // One line high when closed: the template's height is that of the open list.
            EXPECT_LT(w->height(), place.height());
            // Taking over the real height lets the comparison below still check the position and
            // width of the combo box.
            place.setHeight(w->height());
        }
        EXPECT_EQ(w->geometry(), place) << c.id;
    }
    EXPECT_EQ(dlg.GetDlgItemAs<QLineEdit>(1002)->echoMode(), QLineEdit::Password);
    EXPECT_NE(dlg.GetDlgItemAs<QPlainTextEdit>(1003), nullptr);
    EXPECT_NE(dlg.GetDlgItemAs<BrowseEdit>(1004), nullptr);
    EXPECT_FALSE(dlg.GetDlgItem(1020)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItemAs<QPushButton>(IDOK)->isDefault());
    EXPECT_TRUE(dlg.GetDlgItemAs<ReportList>(1030)->HasCheckBoxes());
    EXPECT_EQ(dlg.GetDlgItemText(1000), QStringLiteral("abc"));
    EXPECT_EQ(dlg.inits, 1);
    // A second Create must not run OnInitDialog again, or the values set up by a handler would be
    // overwritten.
    dlg.Create();
    EXPECT_EQ(dlg.inits, 1);  // built once
}

TEST(DialogKit, DigitsOnlyEditRefusesTypedSignButShowsAProgramText)
{
    TestDialog dlg;
    dlg.Create();
    auto* edit = dlg.GetDlgItemAs<QLineEdit>(1001);
    // The digit filter applies to typing only: text set by the program may carry a sign.
    dlg.SetDlgItemInt(1001, -5);
    EXPECT_EQ(edit->text(), QStringLiteral("-5"));
    edit->clear();
    // The minus and the x are dropped key by key and the rest is kept, so "-4x2" leaves "42".
    QTest::keyClicks(edit, QStringLiteral("-4x2"));
    EXPECT_EQ(edit->text(), QStringLiteral("42"));
    EXPECT_EQ(dlg.GetDlgItemInt(1001), 42);
}

// Whether a dialog is ended by a button or through Qt's accept and reject, the same handlers must
// run. Otherwise a refusal in OnOK could be bypassed by one of the routes.
TEST(DialogKit, ButtonsAndQtEndsRunTheHandlersAndAnswerOneOrTwo)
{
    struct Case {
        const char* what;
        std::function<void(TestDialog&)> act;
        bool refuseOk;
        bool ended;
        int code;
    };
    // The last row is the counterpart of the first: the same click, but with the refusal set,
    // leaves the dialog open with end code 0.
    const std::vector<Case> cases = {
        {"OK button", [](TestDialog& d) { d.GetDlgItemAs<QPushButton>(IDOK)->click(); }, false, true, IDOK},
        {"Cancel button", [](TestDialog& d) { d.GetDlgItemAs<QPushButton>(IDCANCEL)->click(); }, false, true, IDCANCEL},
        {"Escape", [](TestDialog& d) { d.reject(); }, false, true, IDCANCEL},
        {"Enter", [](TestDialog& d) { d.accept(); }, false, true, IDOK},
        {"OK refused by the handler", [](TestDialog& d) { d.GetDlgItemAs<QPushButton>(IDOK)->click(); }, true, false, 0},
    };
    for (const Case& c : cases) {
        TestDialog dlg;
        dlg.refuseOk = c.refuseOk;
        dlg.Create();
        c.act(dlg);
        EXPECT_EQ(dlg.HasEnded(), c.ended) << c.what;
        EXPECT_EQ(dlg.EndCode(), c.code) << c.what;
        // Checked while the dialog object still exists, so the one call of OnDestroy comes from
        // the ending and not from the destructor.
        EXPECT_EQ(dlg.destroys, c.ended ? 1 : 0) << c.what;
    }
}

TEST(DialogKit, OtherButtonsGoToOnCommandAndProgramMessagesToTheMessageMap)
{
    TestDialog dlg;
    dlg.Create();
    auto* extra = new QPushButton(&dlg);  // not in the template: no id, no command
    extra->click();
    EXPECT_TRUE(dlg.commands.empty());
    // Send delivers before it returns and passes back the result that OnMessage stored, here 0.
    EXPECT_EQ(dlg.Send(32790, 7, 0), 0);
    ASSERT_TRUE(dlg.Post(32791, 8, 0));
    // A posted message waits in Qt's event queue. No event loop runs in this test, so the queue is
    // emptied by hand before the records are read.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(dlg.messages.size(), 2u);
    EXPECT_EQ(dlg.messages[0], (std::pair<UINT, WPARAM>{32790, 7}));
    EXPECT_EQ(dlg.messages[1], (std::pair<UINT, WPARAM>{32791, 8}));
    EXPECT_FALSE(dlg.HasEnded());
}

TEST(DialogKit, ButtonOfTheTemplateReachesOnCommand)
{
    DialogTemplate t = SampleTemplate();
    // Only this copy of the template gets the extra button; other tests build their own.
    t.controls.push_back({1100, ControlKind::Button, QStringLiteral("x"), 0, 0, 20, 10, 0});
    // OnCommand is the only handler overridden, so the recorded id must have come from the click
    // by way of the base class.
    struct D : Dialog {
        explicit D(DialogTemplate t) : Dialog(std::move(t)) {}
        bool OnCommand(int id) override
        {
            ids.push_back(id);
            return true;
        }
        std::vector<int> ids;
    } dlg(t);
    dlg.Create();
    dlg.GetDlgItemAs<QPushButton>(1100)->click();
    EXPECT_EQ(dlg.ids, std::vector<int>{1100});
    EXPECT_FALSE(dlg.HasEnded());
}

TEST(DialogKit, CreatedAsChildPageStaysHiddenInsideItsParent)
{
    // Must be declared before the dialog. Locals are destroyed in reverse order, so the dialog
    // detaches itself first; the other way round the parent would delete a child that lives on the
    // stack.
    QWidget parent;
    TestDialog dlg;
    dlg.CreateAsChild(&parent);
    EXPECT_EQ(dlg.parentWidget(), &parent);
    EXPECT_FALSE(dlg.isWindow());
    EXPECT_FALSE(dlg.isVisible());
    // The page is initialised when it is created, although it has not been shown yet.
    EXPECT_EQ(dlg.inits, 1);
}

TEST(DialogKit, NumberReadingTable)
{
    struct Case {
        const char* text;
        std::optional<int32_t> value;
        std::optional<uint32_t> unsignedValue;
    };
    // Leading blanks and tabs are skipped and reading stops at the first character that is not a
    // digit, so "12 34" gives 12. A minus must stand directly before a digit, and a plus is
    // refused. Numbers out of range give no value instead of wrapping: 2147483648 is read only as
    // unsigned. Leading zeros do not count towards the size.
    const Case cases[] = {
        {"42", 42, 42u},
        {"  42", 42, 42u},
        {"\t7", 7, 7u},
        {"-5", -5, std::nullopt},
        {"  -5", -5, std::nullopt},
        {"12abc", 12, 12u},
        {"12 34", 12, 12u},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"+5", std::nullopt, std::nullopt},
        {"- 5", std::nullopt, std::nullopt},
        {"2147483647", 2147483647, 2147483647u},
        {"2147483648", std::nullopt, 2147483648u},
        {"-2147483648", INT32_MIN, std::nullopt},
        {"-2147483649", std::nullopt, std::nullopt},
        {"4294967295", std::nullopt, 4294967295u},
        {"4294967296", std::nullopt, std::nullopt},
        {"000000000000000000012", 12, 12u},
        {"99999999999999999999999", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(ReadDlgInt(text), c.value) << c.text;
        EXPECT_EQ(ReadDlgUInt(text), c.unsignedValue) << c.text;
    }
    TestDialog dlg;
    dlg.Create();
    // Starts as true so that the failed reading has to change it. The number returned is 0 then,
    // which only this flag tells from a real zero.
    bool ok = true;
    dlg.SetDlgItemText(1000, QStringLiteral("x"));
    EXPECT_EQ(dlg.GetDlgItemInt(1000, &ok), 0);
    EXPECT_FALSE(ok);
}

TEST(DialogKit, SortedBoxesInsertAndSearchAsDesigned)
{
    TestDialog dlg;
    dlg.Create();
    // The combo box and the list box go through the same calls and must give the same answers.
    for (int id : {1005, 1006}) {
        QWidget* box = dlg.GetDlgItem(id);
        for (const char* s : {"banana", "Apple", "cherry", "apple", "Banana2", "apricot"}) AddString(box, QString::fromLatin1(s));
        // Sorting ignores case, and an entry equal to an earlier one goes after it: "Apple" was
        // added before "apple" and stays in front.
        EXPECT_EQ(BoxEntries(box), (QStringList{"Apple", "apple", "apricot", "banana", "Banana2", "cherry"})) << id;
        struct Search {
            bool exact;
            int start;
            const char* text;
            int found;
        };
        // The start is the entry after which the search begins, with -1 for the top. From 2, "ap"
        // is looked for in 3, 4 and 5, then again from 0, where "Apple" matches.
        const Search searches[] = {
            {false, -1, "AP", 0},  // prefix, case ignored, from the top
            {false, 0, "ap", 1},   // after the start
            {false, 2, "ap", 0},   // wraps around
            {false, -1, "ban", 3},
            {false, -1, "", 0},  // empty text: the first entry searched
            {false, 3, "", 4},
            {false, -1, "x", kNotFound},
            {true, -1, "BANANA", 3},  // whole text, case ignored
            {true, -1, "ban", kNotFound},
            {true, 0, "APPLE", 1},
            {true, 1, "apple", 0},
            {false, 99, "c", 5},  // a start beyond the end searches from the top
        };
        for (const Search& s : searches) {
            const QString text = QString::fromLatin1(s.text);
            EXPECT_EQ(s.exact ? FindStringExact(box, s.start, text) : FindString(box, s.start, text), s.found)
                << id << " " << s.exact << " " << s.start << " " << s.text;
        }
        // Selecting goes by prefix, so "CH" finds "cherry" at 5. The failed search that follows
        // must leave that selection in place, as the checks after the loop show.
        EXPECT_EQ(SelectString(box, -1, QStringLiteral("CH")), 5);
        EXPECT_EQ(SelectString(box, -1, QStringLiteral("zz")), kNotFound);
    }
    EXPECT_EQ(dlg.GetDlgItemAs<QComboBox>(1005)->currentText(), QStringLiteral("cherry"));
    EXPECT_EQ(dlg.GetDlgItemAs<QListWidget>(1006)->currentRow(), 5);
    // An unsorted box appends.
    QComboBox plain;
    // Typed text that matches no entry would be lost if adding an item also selected it.
    plain.setEditable(true);
    plain.setEditText(QStringLiteral("typed"));
    AddString(&plain, QStringLiteral("b"));
    AddString(&plain, QStringLiteral("a"));
    EXPECT_EQ(BoxEntries(&plain), (QStringList{"b", "a"}));
    EXPECT_EQ(plain.currentText(), QStringLiteral("typed"));  // adding keeps the edit text
}

TEST(DialogKit, RadioGroupsFollowTemplateOrderAndMayHaveNoneTicked)
{
    TestDialog dlg;
    dlg.Create();
    // The arguments are the first and last id of the range and the button to tick. Ticking in the
    // second group must leave the first as it was.
    CheckRadioButton(&dlg, 1010, 1011, 1010);
    CheckRadioButton(&dlg, 1012, 1013, 1013);
    EXPECT_EQ(GetCheckedRadioButton(&dlg, 1010, 1011), 1010);
    EXPECT_EQ(GetCheckedRadioButton(&dlg, 1012, 1013), 1013);
    // A click goes through Qt's own exclusive grouping, not through CheckRadioButton, so this also
    // checks that the template's groups reached Qt.
    dlg.GetDlgItemAs<QRadioButton>(1011)->click();
    EXPECT_EQ(GetCheckedRadioButton(&dlg, 1010, 1011), 1011);  // the other of its group goes off
    EXPECT_EQ(GetCheckedRadioButton(&dlg, 1012, 1013), 1013);  // the other group keeps its own
    // 0 names no button of the range, so both go off. An exclusive Qt group does not normally let
    // its ticked button be unticked, so this state needs its own check.
    CheckRadioButton(&dlg, 1010, 1011, 0);
    EXPECT_EQ(GetCheckedRadioButton(&dlg, 1010, 1011), 0);
}

TEST(DialogKit, BrowseEditTakesThePickersAnswerAndKeepsTheTextOnCancel)
{
    TestDialog dlg;
    dlg.Create();
    auto* edit = dlg.GetDlgItemAs<BrowseEdit>(1004);
    edit->setText(QStringLiteral("/start"));
    std::vector<QString> starts;
    // The picker below reads this through a reference, so changing it here changes the next
    // answer; an empty value stands for a cancelled picker.
    std::optional<std::string> answer = "/chosen/folder";
    SetFolderPicker([&](QWidget*, const QString&, const QString& start) {
        starts.push_back(start);
        return answer;
    });
    const auto actions = edit->actions();
    ASSERT_EQ(actions.size(), 1);
    // The button inside the edit is its only action and must lead to the same picker as a direct
    // call of Browse.
    actions[0]->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("/chosen/folder"));
    answer.reset();
    edit->Browse();
    EXPECT_EQ(edit->text(), QStringLiteral("/chosen/folder"));
    // Each picker opens at the text the edit held at that moment, so the second starts from the
    // first one's answer.
    EXPECT_EQ(starts, (std::vector<QString>{"/start", "/chosen/folder"}));
    // The picker refers to locals of this test and must be removed before they go out of scope.
    SetFolderPicker({});

    // With true the edit asks the file picker; the folder picker has already been removed, so it
    // cannot supply the answer.
    BrowseEdit file(true, nullptr);
    SetFilePicker([](QWidget*, const QString&, const QString&) { return std::optional<std::string>("/a/file.txt"); });
    file.Browse();
    EXPECT_EQ(file.text(), QStringLiteral("/a/file.txt"));
    SetFilePicker({});
}

TEST(DialogKit, ReportListRowsChecksSelectionAndSort)
{
    ReportList list(nullptr);
    list.InsertColumn(0, QStringLiteral("名前"), 100);
    list.InsertColumn(1, QStringLiteral("パス"), 100);
    const char* names[] = {"b", "c", "a"};
    for (int i = 0; i < 3; ++i) {
        const int row = list.InsertItem(list.GetItemCount(), QString::fromLatin1(names[i]));
        list.SetItemText(row, 1, QStringLiteral("/p") + QString::number(i));
        // The first letter is stored as the row's data because SortItems compares data values, not
        // the visible text.
        list.SetItemData(row, static_cast<uintptr_t>(names[i][0]));
    }
    // There are only two columns, so column 5 is refused.
    EXPECT_FALSE(list.SetItemText(0, 5, QStringLiteral("x")));
    list.SetCheckBoxes(true);
    list.SetCheck(2, true);
    list.SetSelected(1, true);
    list.SetSelected(0, true);
    EXPECT_EQ(list.CheckedRows(), std::vector<int>{2});
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 1}));
    // The rows b, c, a become a, b, c: old row 2 moves to 0, row 0 to 1 and row 1 to 2. The
    // checked row is therefore 0 and the selected ones are 1 and 2.
    list.SortItems([](uintptr_t a, uintptr_t b) { return a < b; });
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("a"));
    EXPECT_EQ(list.GetItemText(0, 1), QStringLiteral("/p2"));
    EXPECT_EQ(list.CheckedRows(), std::vector<int>{0});  // checks and selection travel with the rows
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 2}));
    list.SetSingleSelect(true);
    // In single selection, choosing a row drops the two selected before.
    list.SetSelected(0, true);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});
    std::vector<int> clicks;
    list.onHeaderClick = [&](int c) { clicks.push_back(c); };
    list.show();
    // Both columns are 100 wide, so x = 150 falls in the second one, index 1.
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemCount(), 2);
}

TEST(DialogKit, FacadesGiveTheScriptedAnswers)
{
    QMenu menu;
    QAction* a = menu.addAction(QStringLiteral("one"));
    // The number stored in the action is what TrackPopupMenu returns when that action is chosen.
    a->setData(17);
    SetMenuRunner([&](QMenu&, const QPoint&) { return a; });
    EXPECT_EQ(TrackPopupMenu(menu, QPoint()), 17);
    // No action stands for a menu closed without a choice, which is answered with 0.
    SetMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
    EXPECT_EQ(TrackPopupMenu(menu, QPoint()), 0);
    SetMenuRunner({});

    FontChoice seen;
    // The start values are noted and different ones returned, so a mix-up of the two would show:
    // 90 must be seen and 105 chosen.
    SetFontPicker([&](QWidget*, const FontChoice& start) {
        seen = start;
        return std::optional<FontChoice>(FontChoice{QStringLiteral("Noto Sans CJK JP"), 105, 700, true, false});
    });
    const std::optional<FontChoice> chosen = PickFont(nullptr, FontChoice{QStringLiteral("x"), 90, 400, false, true});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->sizeTenths, 105);
    EXPECT_EQ(seen.sizeTenths, 90);
    EXPECT_TRUE(seen.underline);
    SetFontPicker({});

    // The style also carries icon and default-button bits, so the mask is needed before comparing
    // the button set. Other sets get IDOK, so the IDNO expected below shows that the style came
    // through.
    SetMessageBoxRunner([](QWidget*, const QString&, const QString&, UINT style) { return (style & MB_TYPEMASK) == MB_YESNOCANCEL ? IDNO : IDOK; });
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("q"), QStringLiteral("c"), MB_YESNOCANCEL), IDNO);
    SetMessageBoxRunner({});
}

// One smoke test runs the real modal loop: a timer presses OK.
TEST(DialogKit, DoModalRunsTheLoopAndAnswersIdOk)
{
    TestDialog dlg;
    // DoModal returns only after the dialog has ended, so the click has to be queued beforehand;
    // it fires once the loop runs. The button is looked up inside the function because the
    // controls do not exist yet at this point.
    QTimer::singleShot(0, &dlg, [&] { dlg.GetDlgItemAs<QPushButton>(IDOK)->click(); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.destroys, 1);
    TestDialog cancelled;
    // Closing the window counts as a cancel, so the loop ends with IDCANCEL.
    QTimer::singleShot(0, &cancelled, [&] { cancelled.close(); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

}  // namespace
