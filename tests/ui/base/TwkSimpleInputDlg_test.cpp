/*
 * Drives the text and the folder input dialog through their controls. A test sets the public
 * fields, calls Create to fill the controls, types or clicks, and then checks which fields
 * changed. Until OK the edited value lives in control 1000 alone, so Cancel has nothing to undo.
 * Both dialogs go through the same anchor check for resizing. The last test runs the real modal
 * loop, while the others end the dialog without one.
 */
#include "ui/base/TwkSimpleInputDlg.h"

#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace twk;

namespace {

QRect Geometry(platform::ui::Dialog& dlg, int id) { return dlg.GetDlgItem(id)->geometry(); }

// Growing moves OK/Cancel with the corner and widens the edit; shrinking below the start puts
// every control back where it started.
void CheckAnchors(platform::ui::Dialog& dlg)
{
    dlg.show();  // a hidden widget hears of its size only when shown
    const QSize start = dlg.size();
    // Measured after show and before the first resize, so that both resizes are compared with the
    // same starting layout.
    const QRect edit = Geometry(dlg, 1000), ok = Geometry(dlg, IDOK), cancel = Geometry(dlg, IDCANCEL);
    dlg.resize(start + QSize(40, 30));
    EXPECT_EQ(Geometry(dlg, IDOK), ok.translated(40, 30));
    EXPECT_EQ(Geometry(dlg, IDCANCEL), cancel.translated(40, 30));
    // Just the right edge moves: the edit takes the 40 pixels of width and none of the 30 pixels
    // of height.
    EXPECT_EQ(Geometry(dlg, 1000), edit.adjusted(0, 0, 40, 0));
    dlg.resize(start - QSize(20, 10));
    EXPECT_EQ(Geometry(dlg, IDOK), ok);
    EXPECT_EQ(Geometry(dlg, IDCANCEL), cancel);
    EXPECT_EQ(Geometry(dlg, 1000), edit);
}

TEST(SimpleInputText, NumericShowsTheSignedNumberAndReadsTypedDigitsBack)
{
    TwkSimpleInputTextDlg dlg;
    dlg.caption = u"行番号";
    dlg.numeric = true;
    dlg.number = -5;
    // In numeric mode the number is shown and stored. This marker text must neither appear in the
    // edit nor be overwritten by OK.
    dlg.text = u"untouched";
    dlg.Create();
    auto* edit = dlg.GetDlgItemAs<QLineEdit>(1000);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("行番号"));
    EXPECT_EQ(edit->text(), QStringLiteral("-5"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("-5"));  // the whole text is selected
    // The first key replaces the selected "-5" and the letter is refused, so "4a2" leaves "42".
    QTest::keyClicks(edit, QStringLiteral("4a2"));
    EXPECT_EQ(edit->text(), QStringLiteral("42"));
    dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
    EXPECT_EQ(dlg.EndCode(), IDOK);
    EXPECT_EQ(dlg.number, 42);
    EXPECT_EQ(dlg.text, u"untouched");
}

TEST(SimpleInputText, OkStoresTheFieldItEditsAndCancelLeavesEveryField)
{
    struct Case {
        bool numeric;
        QString typed;
        bool ok;
        std::u16string text;
        int32_t number;
    };
    // The fields start as "before" and 7, so each row shows which of the two OK replaces, and that
    // the other one stays. In the third row the number goes from 7 to 0 while the text is kept.
    const Case cases[] = {
        {false, QStringLiteral("新しい名前"), true, u"新しい名前", 7},
        {false, QString(), true, u"", 7},
        {true, QString(), true, u"before", 0},  // empty text reads as 0
        {true, QStringLiteral("123"), true, u"before", 123},
        {false, QStringLiteral("x"), false, u"before", 7},
        {true, QStringLiteral("9"), false, u"before", 7},
    };
    for (const Case& c : cases) {
        TwkSimpleInputTextDlg dlg;
        dlg.numeric = c.numeric;
        dlg.text = u"before";
        dlg.number = 7;
        dlg.caption = u"入力";
        dlg.Create();
        dlg.SetDlgItemText(1000, c.typed);
        if (c.ok) dlg.OnOK();
        else dlg.reject();
        EXPECT_EQ(dlg.EndCode(), c.ok ? IDOK : IDCANCEL);
        EXPECT_EQ(dlg.text, c.text) << c.typed.toStdString();
        EXPECT_EQ(dlg.number, c.number) << c.typed.toStdString();
        EXPECT_EQ(dlg.caption, u"入力");
    }
}

TEST(SimpleInputText, ControlsFollowTheWindowOnlyBeyondItsStartSize)
{
    TwkSimpleInputTextDlg dlg;
    dlg.Create();
    CheckAnchors(dlg);
}

TEST(SimpleInputFolder, BrowseReplacesTheTextAndOkStoresIt)
{
    TwkSimpleInputFolderDlg dlg;
    dlg.caption = u"フォルダ";
    dlg.folder = u"/tmp";
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("フォルダ"));
    auto* edit = dlg.GetDlgItemAs<platform::ui::BrowseEdit>(1000);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("/tmp"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("/tmp"));
    QString start;
    // The picker gets the current text of the edit as its start folder and answers in UTF-8, which
    // ends up as UTF-16 in the dialog's field.
    platform::ui::SetFolderPicker([&](QWidget*, const QString&, const QString& s) {
        start = s;
        return std::optional<std::string>("/home/user/写真");
    });
    edit->Browse();
    // The picker is set outside the dialog and refers to the local variable start, so it has to be
    // removed before this test returns.
    platform::ui::SetFolderPicker({});
    EXPECT_EQ(start, QStringLiteral("/tmp"));
    EXPECT_EQ(dlg.folder, u"/tmp");  // nothing stored before OK
    dlg.OnOK();
    EXPECT_EQ(dlg.folder, u"/home/user/写真");

    // Cancel needs a dialog of its own, because OK has already ended the first one.
    TwkSimpleInputFolderDlg cancelled;
    cancelled.folder = u"/keep";
    cancelled.Create();
    cancelled.SetDlgItemText(1000, QStringLiteral("/other"));
    cancelled.GetDlgItemAs<QPushButton>(IDCANCEL)->click();
    EXPECT_EQ(cancelled.folder, u"/keep");
    EXPECT_EQ(cancelled.EndCode(), IDCANCEL);
}

TEST(SimpleInputFolder, ControlsFollowTheWindowOnlyBeyondItsStartSize)
{
    TwkSimpleInputFolderDlg dlg;
    dlg.Create();
    CheckAnchors(dlg);
}

// The real modal loop once: Enter in the edit presses OK.
TEST(SimpleInputText, DoModalEndsWithEnter)
{
    TwkSimpleInputTextDlg dlg;
    dlg.text = u"a";
    // Queued before DoModal because that call blocks. The timer fires once the modal loop runs,
    // when the edit exists and can take keys.
    QTimer::singleShot(0, &dlg, [&] {
        auto* edit = dlg.GetDlgItemAs<QLineEdit>(1000);
        QTest::keyClicks(edit, QStringLiteral("bc"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The starting "a" was selected, so the typed keys replaced it; otherwise the result would be
    // "abc".
    EXPECT_EQ(dlg.text, u"bc");
}

}  // namespace
