// The tab chooser and the session-saving dialog over real documents, with the folder picker and
// the message box answered by scripts; the main frame's go-to-tab, save-session and the views'
// destination choice open them.

#include "ui/shell/TwkSelectTabDlg.h"
#include "ui/shell/TwkSaveSessionDlg.h"
#include "ui/base/TwkSimpleInputDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/settings/TwkSessionServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/tab/CTwkDoc.h"
#include "libqz/qzRefPtr.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/window.h"
#include "support/fake_folder.h"
#include "support/test_util.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/CMainFrame.h"
#include "ui/view/TwkViewHelper.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace twk;
using platform::ui::ReportList;

// Runs the tab chooser and, through the derived fixture, the session-saving dialog over documents
// that docs_ owns. The folder picker, message box and dialog runner are replaced by callbacks, so
// nothing waits for a user. Most tests create a dialog, work its controls or call its handlers,
// then read EndCode and the results; one goes through the main frame and a view helper instead.
// Options such as browseRow are set before Create.
class SelectTabTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AttachCore(&sys_, &state_);
    }
    void TearDown() override
    {
        // The callbacks capture the fixture or a test's locals, so they are taken out before those
        // go away. The documents then go while the core is still attached.
        platform::ui::SetFolderPicker({});
        platform::ui::SetMessageBoxRunner({});
        platform::ui::SetDialogRunner({});
        docs_.clear();
        AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }
    // A document with the title and, when given, a folder whose "NameForParse" is the path.
    CTwkDoc* AddDoc(const std::u16string& title, std::optional<std::u16string> path, const std::u16string& address = u"fake:x")
    {
        auto doc = std::make_unique<CTwkDoc>();
        auto folder = libqz::qzAdopt(twk_test::FakeFolder::Make(address));
        // Without a path the property is never set, which differs from setting it to an empty
        // string.
        if (path) {
            libqz::qzValue value;
            value.SetWideString(*path);
            folder->SetFolderInfo(u"NameForParse", value);
        }
        doc->SetFolder(folder.get());
        doc->SetTitle(title);
        docs_.push_back(std::move(doc));
        // The pointer stays good when docs_ grows, since the vector moves only the unique_ptrs and
        // not the documents. It ends with docs_.clear() in TearDown.
        return docs_.back().get();
    }
    // An empty optional plays a cancelled picker. The run count is not reset here, so a test that
    // installs several answers clears it itself.
    void PickerAnswers(std::optional<std::string> answer)
    {
        platform::ui::SetFolderPicker([this, answer](QWidget*, const QString&, const QString&) {
            ++pickerRuns_;
            return answer;
        });
    }
    // Reads the first column from top to bottom, so the result shows the current sort order.
    static std::vector<std::u16string> Titles(TwkSelectTabDlg& dlg)
    {
        std::vector<std::u16string> titles;
        for (int i = 0; i < dlg.List()->GetItemCount(); ++i) titles.push_back(dlg.List()->GetItemText(i, 0).toStdU16String());
        return titles;
    }

    TwkSys sys_;
    TwkPropertyMap state_;
    std::vector<std::unique_ptr<CTwkDoc>> docs_;
    int pickerRuns_ = 0;
};

TEST_F(SelectTabTest, RowsListEveryDocumentThenTheBrowseRow)
{
    AddDoc(u"写真", u"/home/user/写真");
    AddDoc(u"no path", std::nullopt);
    TwkSelectTabDlg dlg;
    // Two documents take rows 0 and 1, so the browse row is row 2.
    dlg.browseRow = true;
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("タブ選択"));
    ReportList* list = dlg.List();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("名前"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("パス"));
    EXPECT_EQ(list->GetItemText(0, 1), QStringLiteral("/home/user/写真"));
    EXPECT_EQ(list->GetItemText(1, 1), QString());  // no "NameForParse": empty path
    EXPECT_EQ(list->GetItemText(2, 0), QStringLiteral("参照..."));
    EXPECT_EQ(list->GetItemText(2, 1), QStringLiteral("フォルダを参照"));
    EXPECT_EQ(dlg.RowItem(2)->kind, TwkSelectTabDlg::kKindBrowse);
    EXPECT_EQ(dlg.RowItem(0)->document, docs_[0].get());
    // Columns fit their widest text.
    EXPECT_GE(list->columnWidth(1), list->TextWidth(0, 1) + 20);
}

TEST_F(SelectTabTest, OkReturnsTheCheckedRowsWithCheckBoxesElseTheSelectedOnes)
{
    CTwkDoc* a = AddDoc(u"a", u"/a");
    CTwkDoc* b = AddDoc(u"b", u"/b");
    CTwkDoc* c = AddDoc(u"c", u"/c");
    struct Case {
        bool checkBoxes;
        bool singleSelect;
        std::vector<int> checked, selected;
        std::vector<CTwkDoc*> expected;
    };
    // Results come in row order, not in the order of choosing: checking 2 and then 0 gives a, c.
    // With check boxes on, the selection counts for nothing, so the last case selects row 0 and
    // still returns an empty result.
    const std::vector<Case> cases = {
        {true, false, {2, 0}, {1}, {a, c}},
        {false, false, {}, {2, 0}, {a, c}},
        {false, true, {}, {0, 2}, {c}},  // a second selection replaces the first
        {false, false, {}, {}, {}},      // OK with nothing chosen: an empty result
        {true, false, {}, {0}, {}},
    };
    for (const Case& k : cases) {
        TwkSelectTabDlg dlg;
        dlg.checkBoxes = k.checkBoxes;
        dlg.singleSelect = k.singleSelect;
        dlg.Create();
        for (int row : k.checked) dlg.List()->SetCheck(row, true);
        for (int row : k.selected) dlg.List()->SetSelected(row, true);
        dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
        EXPECT_EQ(dlg.EndCode(), IDOK);
        std::vector<CTwkDoc*> got;
        for (const auto& r : dlg.results) {
            got.push_back(r.document);
            // A tab row answers with its document and leaves the address empty; the browse row
            // does the reverse.
            EXPECT_TRUE(r.address.empty());
        }
        EXPECT_EQ(got, k.expected) << k.checkBoxes << k.singleSelect;
    }
    (void)b;
}

TEST_F(SelectTabTest, DoubleClickOnATabRowEndsWithThatTab)
{
    AddDoc(u"a", u"/a");
    CTwkDoc* b = AddDoc(u"b", u"/b");
    TwkSelectTabDlg dlg;
    dlg.Create();
    // Row 0 is selected so that the test can tell the two apart: the double-clicked row wins and
    // the selected one is not added.
    dlg.List()->SetSelected(0, true);
    dlg.OnRowDoubleClick(1);
    EXPECT_EQ(dlg.EndCode(), IDOK);
    ASSERT_EQ(dlg.results.size(), 1u);
    EXPECT_EQ(dlg.results[0].document, b);
}

TEST_F(SelectTabTest, BrowseRowGoesThroughThePickerByDoubleClickOrOk)
{
    AddDoc(u"a", u"/a");
    const std::string folder = dir().string();
    for (const bool byOk : {false, true}) {
        TwkSelectTabDlg dlg;
        dlg.browseRow = true;
        dlg.Create();
        ASSERT_EQ(dlg.List()->GetItemCount(), 2);
        // Both ways in must act alike. Row 1 is the browse row, as there is only one document.
        const auto choose = [&] {
            if (byOk) {
                dlg.List()->SetSelected(1, true);
                dlg.OnOK();
            } else {
                dlg.OnRowDoubleClick(1);
            }
        };
        pickerRuns_ = 0;
        PickerAnswers(std::nullopt);  // cancelled: the dialog stays open, nothing chosen
        choose();
        EXPECT_EQ(pickerRuns_, 1);
        EXPECT_FALSE(dlg.HasEnded()) << byOk;
        EXPECT_TRUE(dlg.results.empty()) << byOk;
        // The same dialog is tried again after the cancel, which shows that it is still usable and
        // that only a picked folder ends it.
        PickerAnswers(folder);
        choose();
        EXPECT_EQ(dlg.EndCode(), IDOK) << byOk;
        ASSERT_EQ(dlg.results.size(), 1u) << byOk;
        EXPECT_EQ(dlg.results[0].document, nullptr);
        const std::u16string& address = dlg.results[0].address;
        // rfind with position 0 looks only at the start, so this is a prefix test. The next check
        // asks that something follows the prefix.
        EXPECT_EQ(address.rfind(u"itemidlist:", 0), 0u) << byOk;
        EXPECT_GT(address.size(), std::u16string(u"itemidlist:").size());
    }
}

TEST_F(SelectTabTest, HeadingClicksSortAscendingThenDescending)
{
    AddDoc(u"b", u"/3");
    AddDoc(u"c", u"/1");
    AddDoc(u"a", u"/2");
    TwkSelectTabDlg dlg;
    dlg.Create();
    dlg.List()->SetSelected(0, true);  // "b" stays selected through the sorts
    struct Step {
        int column;
        std::vector<std::u16string> titles;
    };
    // One dialog goes through all the steps, each starting from the order the last one left. The
    // paths are /3 for b, /1 for c and /2 for a, so sorting by path gives c, a, b. A click on the
    // same column again turns the direction round, and a new column starts ascending.
    const Step steps[] = {
        {0, {u"a", u"b", u"c"}},
        {0, {u"c", u"b", u"a"}},
        {1, {u"c", u"a", u"b"}},  // by path, ascending again
        {1, {u"b", u"a", u"c"}},
        {5, {u"b", u"a", u"c"}},  // no such column: every row compares equal, order kept
    };
    for (const Step& s : steps) {
        dlg.OnHeaderClick(s.column);
        EXPECT_EQ(Titles(dlg), s.titles) << s.column;
    }
    dlg.OnOK();
    ASSERT_EQ(dlg.results.size(), 1u);
    // The selection belongs to the item and not to the row number: b began in row 0, was moved
    // about by the sorts, and is still the one returned.
    EXPECT_EQ(dlg.results[0].document->GetTitle(), u"b");
}

TEST_F(SelectTabTest, ListAndButtonsFollowTheWindowAndTheRectangleIsKept)
{
    TwkSelectTabDlg dlg;
    dlg.Create();
    dlg.show();
    const QSize start = dlg.size();
    const QRect list = dlg.List()->geometry(), ok = dlg.GetDlgItem(IDOK)->geometry();
    // The list takes up the growth while the OK button keeps its size and moves by the same 40 and
    // 30.
    dlg.resize(start + QSize(40, 30));
    EXPECT_EQ(dlg.List()->geometry(), list.adjusted(0, 0, 40, 30));
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->geometry(), ok.translated(40, 30));
    // Closing by reject also stores the rectangle, and the second dialog takes its size from it in
    // Create, before it is shown.
    dlg.reject();
    EXPECT_FALSE(util::GetConfigString(TwkSelectTabDlg::kRectKey, u"").empty());
    TwkSelectTabDlg again;
    again.Create();
    EXPECT_EQ(again.size(), start + QSize(40, 30));
}

// Adds the session store to the chooser's fixture, keeping its documents and clean-up. Sessions
// are appended straight to the store, so a test can start with names already taken.
class SaveSessionTest : public SelectTabTest {
protected:
    void AddSession(const std::u16string& name, std::vector<std::u16string> addresses)
    {
        auto s = std::make_shared<TwkSession>();
        s->name = name;
        s->addresses = std::move(addresses);
        sys_.sessions.Append(s);
    }
    // Gives the first record whose name matches exactly, or null. The pointer is borrowed from the
    // store.
    const TwkSession* Find(const std::u16string& name)
    {
        for (const auto& s : sys_.sessions.Records())
            if (s->name == name) return s.get();
        return nullptr;
    }
    void Answer(int answer)
    {
        platform::ui::SetMessageBoxRunner([this, answer](QWidget*, const QString& text, const QString&, UINT style) {
            questions_.push_back(text);
            // The mask keeps only the bits that choose the buttons, so an icon or default-button
            // flag in the style does not matter here.
            EXPECT_EQ(style & MB_TYPEMASK, MB_YESNOCANCEL);
            return answer;
        });
    }
    std::vector<QString> questions_;
};

TEST_F(SaveSessionTest, ComboListsTheSessionsSorted)
{
    AddSession(u"work", {});
    AddSession(u"Alpha", {});
    AddSession(u"beta", {});
    TwkSaveSessionDlg dlg;
    dlg.Create();
    EXPECT_EQ(platform::ui::BoxEntries(dlg.GetDlgItem(TwkSaveSessionDlg::kNameId)), (QStringList{"Alpha", "beta", "work"}));
    // The existing names are offered in the list, but none is filled in beforehand.
    EXPECT_EQ(dlg.GetDlgItemText(TwkSaveSessionDlg::kNameId), QString());
}

TEST_F(SaveSessionTest, NewNameSavesExistingNameAsksYesNoCancel)
{
    // Path and address differ on purpose: the session is expected to hold the addresses, such as
    // fs:/a, in the order the documents were made.
    AddDoc(u"a", u"/a", u"fs:/a");
    AddDoc(u"b", u"/b", u"fs:/b");
    AddSession(u"old", {u"fs:/x"});
    struct Case {
        std::u16string name;
        int answer;  // 0: no question expected
        bool ends;
        std::vector<std::u16string> oldAddresses;
        size_t sessions;
    };
    // The cases share one store and build on each other. No and Cancel leave the single session
    // alone, "Old" adds a second, Yes overwrites "old" in place so the count stays 2, and the
    // empty name adds a third.
    const Case cases[] = {
        {u"old", IDNO, false, {u"fs:/x"}, 1},
        {u"old", IDCANCEL, false, {u"fs:/x"}, 1},
        {u"Old", 0, true, {u"fs:/x"}, 2},  // names compare exactly
        {u"old", IDYES, true, {u"fs:/a", u"fs:/b"}, 2},
        {u"", 0, true, {u"fs:/a", u"fs:/b"}, 3},  // an empty name is a name like any other
    };
    for (const Case& c : cases) {
        questions_.clear();
        // The flag is cleared for each case, so that IsDirty afterwards tells whether this case
        // alone changed the store.
        sys_.sessions.SetDirty(false);
        Answer(c.answer);
        TwkSaveSessionDlg dlg;
        dlg.Create();
        dlg.SetDlgItemText(TwkSaveSessionDlg::kNameId, QString::fromStdU16String(c.name));
        dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
        const std::string what = QString::fromStdU16String(c.name).toStdString();
        // The runner is installed even where no question is expected, so an unwanted one would be
        // counted here.
        EXPECT_EQ(questions_.size(), c.answer ? 1u : 0u) << what;
        if (c.answer) {
            EXPECT_EQ(questions_[0], QStringLiteral("既にそのセッション名は使われています。上書きしますか？"));
        }
        EXPECT_EQ(dlg.HasEnded(), c.ends) << what;
        EXPECT_EQ(sys_.sessions.IsDirty(), c.ends) << what;
        if (!c.ends) {
            // A dialog that stays open keeps the typed name, ready to be changed.
            EXPECT_EQ(dlg.GetDlgItemText(TwkSaveSessionDlg::kNameId), QString::fromStdU16String(c.name));
        }
        EXPECT_EQ(Find(u"old")->addresses, c.oldAddresses) << what;
        EXPECT_EQ(sys_.sessions.Records().size(), c.sessions) << what;
        if (c.ends) {
            EXPECT_EQ(Find(c.name)->addresses, (std::vector<std::u16string>{u"fs:/a", u"fs:/b"})) << what;
        }
    }
}

// The frame's commands and the views' destination choice run the dialogs; the dialog runner acts
// on them as a user would.
TEST_F(SelectTabTest, FrameCommandsAndTheViewsDestinationOpenTheDialogs)
{
    auto frame = std::make_unique<CMainFrame>();
    frame->NewTab();
    frame->NewTab();
    ASSERT_EQ(frame->ChildFrames().size(), 2u);
    QTabWidget* tabs = frame->TabContainer();
    // The second new tab is the current one, so going to the first tab is a visible change.
    ASSERT_EQ(tabs->currentIndex(), 1);
    CTwkDoc* first = frame->ChildFrames()[0]->GetDocument();

    std::vector<bool> singleSelect;
    platform::ui::SetDialogRunner([&](QDialog& d) {
        auto* dlg = dynamic_cast<TwkSelectTabDlg*>(&d);
        // The runner gets every dialog that is run, so one of another kind is answered with 0 and
        // left untouched.
        if (!dlg) return 0;
        singleSelect.push_back(dlg->singleSelect);
        for (int row = 0; row < dlg->List()->GetItemCount(); ++row)
            if (dlg->RowItem(row)->document == first) dlg->OnRowDoubleClick(row);
        return dlg->EndCode();
    });
    // SendMessage returns only after the command is handled, dialog included, so the results can
    // be checked on the next line.
    platform::SendMessage(frame->Handle(), WM_COMMAND, CMainFrame::kCmdGotoTab, 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(singleSelect, std::vector<bool>{true});

    // Copy-to and friends: the browse row is offered and the chosen folder comes back as an address.
    const std::string folder = dir().string();
    PickerAnswers(folder);
    bool sawBrowseRow = false;
    // Replaces the go-to-tab runner. The browse row stands last, after all the tabs, so the last
    // index finds it however many tabs are open.
    platform::ui::SetDialogRunner([&](QDialog& d) {
        auto* dlg = dynamic_cast<TwkSelectTabDlg*>(&d);
        if (!dlg) return 0;
        const int last = dlg->List()->GetItemCount() - 1;
        sawBrowseRow = dlg->RowItem(last)->kind == TwkSelectTabDlg::kKindBrowse;
        dlg->OnRowDoubleClick(last);
        return dlg->EndCode();
    });
    TwkViewHelper helper;
    // The caller owns the reference it gets back, and adopting it sees to its release.
    auto chosen = libqz::qzAdopt(helper.ChooseTargetFolder());
    EXPECT_TRUE(sawBrowseRow);
    EXPECT_EQ(pickerRuns_, 1);

    bool sawSession = false;
    platform::ui::SetDialogRunner([&](QDialog& d) {
        auto* dlg = dynamic_cast<TwkSaveSessionDlg*>(&d);
        if (!dlg) return 0;
        sawSession = true;
        dlg->SetDlgItemText(TwkSaveSessionDlg::kNameId, QStringLiteral("s"));
        dlg->OnOK();
        return dlg->EndCode();
    });
    platform::SendMessage(frame->Handle(), WM_COMMAND, CMainFrame::kCmdSaveSession, 0);
    EXPECT_TRUE(sawSession);
    ASSERT_EQ(sys_.sessions.Records().size(), 1u);
    EXPECT_EQ(sys_.sessions.Records()[0]->name, u"s");
    // The frame goes here, ahead of TearDown, which removes the runners and detaches the core.
    frame.reset();
}

}  // namespace

namespace {

// Every dialog here: controls inside the client area, none over another, and each caption fits its
// control in the dialog's font.
TEST_F(SelectTabTest, TemplatesLayTheirControlsOutWithoutOverlap)
{
    AddDoc(u"a", u"/a");
    std::vector<std::unique_ptr<platform::ui::Dialog>> dialogs;
    dialogs.push_back(std::make_unique<TwkSelectTabDlg>());
    dialogs.push_back(std::make_unique<TwkSaveSessionDlg>());
    dialogs.push_back(std::make_unique<TwkSimpleInputTextDlg>());
    dialogs.push_back(std::make_unique<TwkSimpleInputFolderDlg>());
    for (auto& dlg : dialogs) {
        dlg->Create();
        const QRect client = dlg->rect();
        std::vector<QWidget*> controls;
        // Widgets are matched to the template by their controlId. One already taken is passed
        // over, so where several controls share an id each template entry gets a widget of its
        // own.
        for (const platform::ui::ControlTemplate& c : dlg->Template().controls) {
            const QList<QWidget*> all = dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (QWidget* w : all)
                if (w->property("controlId").toInt() == c.id && std::find(controls.begin(), controls.end(), w) == controls.end()) {
                    controls.push_back(w);
                    break;
                }
        }
        // Stops the test if a template entry found no widget, since the checks below would then
        // skip that control unnoticed.
        ASSERT_EQ(controls.size(), dlg->Template().controls.size()) << dlg->Template().id;
        for (size_t i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(client.contains(controls[i]->geometry())) << dlg->Template().id << " " << i;
            // Starting at i + 1 compares each pair once and never a control with itself.
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << dlg->Template().id << " " << i << " " << j;
            const QString text = platform::ui::ControlText(controls[i]);
            // Only buttons and labels are measured, as their whole caption has to show at once.
            if (qobject_cast<QPushButton*>(controls[i]) || qobject_cast<QLabel*>(controls[i])) {
                EXPECT_LE(controls[i]->fontMetrics().horizontalAdvance(text), controls[i]->width()) << text.toStdString();
            }
        }
    }
}

}  // namespace
