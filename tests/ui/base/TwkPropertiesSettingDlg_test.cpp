// The property-pane setting dialog under the offscreen platform: the text in and out with "\r\n",
// the schema's key menu answered through the menu seam inserting at the caret, Cancel, and the
// controls following the window.

#include "ui/base/TwkPropertiesSettingDlg.h"

#include "core/base/TwkPropertySchema.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkMenuBuilder.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <gtest/gtest.h>

using twk::TwkPropertiesSettingDlg;

namespace {

// The action of the menu (searched through its sub-menus) with the command id.
QAction* FindCommand(QMenu& menu, int id)
{
    for (QAction* action : menu.actions()) {
        if (action->menu())
            if (QAction* found = FindCommand(*action->menu(), id)) return found;
        if (!action->menu() && twk::MenuCommandId(action) == id) return action;
    }
    return nullptr;
}

int RowOf(std::u16string_view key)
{
    const twk::TwkPropertyDefinition* row = twk::TwkPropertySchema::Find(key);
    return row ? row->id : -1;
}

TEST(PropertiesSettingDlg, AChosenKeyGoesInAtTheCaretWithoutALineBreak)
{
    TwkPropertiesSettingDlg dlg;
    dlg.text = u"* 標準\r\nFile.Name";
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("プロパティ設定"));
    auto* edit = dlg.GetDlgItemAs<QPlainTextEdit>(TwkPropertiesSettingDlg::kEditId);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("* 標準\nFile.Name"));

    // The caret after "* 標準\n", with "File" selected: the key replaces the selection.
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    const int size = RowOf(u"File.Size");
    ASSERT_GT(size, 0);
    platform::ui::SetMenuRunner([size](QMenu& menu, const QPoint&) { return FindCommand(menu, size); });
    dlg.GetDlgItemAs<QPushButton>(TwkPropertiesSettingDlg::kBrowseId)->click();
    platform::ui::SetMenuRunner({});
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("* 標準\nFile.Size.Name"));

    // Ids outside the key rows insert nothing.
    for (const int id : {0, 101, -1}) {
        dlg.OnKeyChosen(id);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("* 標準\nFile.Size.Name")) << id;
    }
    EXPECT_EQ(dlg.text, u"* 標準\r\nFile.Name");  // nothing stored before OK
    dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
    EXPECT_EQ(dlg.EndCode(), IDOK);
    EXPECT_EQ(dlg.text, u"* 標準\r\nFile.Size.Name");
}

TEST(PropertiesSettingDlg, CancelKeepsTheTextAndTheEditGrowsWithTheWindow)
{
    TwkPropertiesSettingDlg dlg;
    dlg.text = u"* A\r\nB";
    dlg.Create();
    dlg.SetDlgItemText(TwkPropertiesSettingDlg::kEditId, QStringLiteral("changed"));
    dlg.show();
    const QSize start = dlg.size();
    const QRect edit = dlg.GetDlgItem(TwkPropertiesSettingDlg::kEditId)->geometry();
    const QRect ok = dlg.GetDlgItem(IDOK)->geometry();
    const QRect browse = dlg.GetDlgItem(TwkPropertiesSettingDlg::kBrowseId)->geometry();
    dlg.resize(start + QSize(40, 30));
    EXPECT_EQ(dlg.GetDlgItem(TwkPropertiesSettingDlg::kEditId)->geometry(), edit.adjusted(0, 0, 40, 30));
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->geometry(), ok.translated(0, 30));  // follows the bottom border only
    EXPECT_EQ(dlg.GetDlgItem(TwkPropertiesSettingDlg::kBrowseId)->geometry(), browse);
    dlg.resize(start - QSize(20, 10));
    EXPECT_EQ(dlg.GetDlgItem(TwkPropertiesSettingDlg::kEditId)->geometry(), edit);
    dlg.reject();
    EXPECT_EQ(dlg.EndCode(), IDCANCEL);
    EXPECT_EQ(dlg.text, u"* A\r\nB");
}

}  // namespace
