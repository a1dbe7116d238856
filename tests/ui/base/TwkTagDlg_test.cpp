// The tag dialog under the offscreen platform: the word rule of "参照", the menu of the tag words of
// the file-information store answered through the menu seam, "クリア", OK and Cancel, and the
// controls following the window.

#include "ui/base/TwkTagDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/sys/TwkSys.h"
#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using twk::TwkTagDlg;

namespace {

// AddWord looks for the word among tokens split at blanks, and returns the text unchanged when it
// finds it, double blanks included. Otherwise it trims the text and appends a blank and the word,
// even to an empty text, which is why "red" becomes " red". In "red\r\nblue" the whole text is one
// token, so "blue" is added again.
TEST(TagDlgWords, AWordIsAddedOnlyWhenNoBlankSeparatedTokenIsIt)
{
    struct Case {
        std::u16string text, word, result;
    };
    const Case cases[] = {
        {u"red blue", u"blue", u"red blue"},
        {u"red blue", u"green", u"red blue green"},
        {u"", u"red", u" red"},
        {u"red\r\nblue", u"blue", u"red\r\nblue blue"},  // a line break separates nothing
        {u"  red \r\n", u"blue", u"red blue"},           // white space trimmed before adding
        {u"red  blue", u"blue", u"red  blue"},
        {u"Blue", u"blue", u"Blue blue"},  // exact comparison
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwkTagDlg::AddWord(c.text, c.word), c.result) << platform::Utf16ToUtf8(c.text);
}

// Opens a file-information store with three tag words in the test's own folder and attaches it to
// the core, where the dialog finds it. The tests then click the dialog's buttons while Choose
// answers the menu.
class TagDlgTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        sys_.fileInfoServer = std::make_unique<twk::TwkFileInfoServer>(platform::Utf8ToUtf16(dir().string()));
        ASSERT_TRUE(sys_.fileInfoServer->Open());
        ASSERT_EQ(sys_.fileInfoServer->AddTagWords(u"写真 仕事 travel"), S_OK);
        // The dialog is not handed the store, so the core has to be attached before a test creates
        // one.
        twk::AttachCore(&sys_, nullptr);
    }
    void TearDown() override
    {
        // Undone in reverse: the menu answer goes first because it holds this fixture, the core is
        // detached before its store closes, and the folder is given up last.
        platform::ui::SetMenuRunner({});
        twk::AttachCore(nullptr, nullptr);
        sys_.fileInfoServer->Close();
        TempDirTest::TearDown();
    }
    // The next menu chooses the entry with that text (none: cancels) and records what it offered.
    void Choose(const QString& text)
    {
        // The text is captured by value because the menu runs after Choose has returned. The list
        // is cleared when a menu runs and not here, so a click that shows no menu would leave the
        // previous list in place.
        platform::ui::SetMenuRunner([this, text](QMenu& menu, const QPoint&) -> QAction* {
            offered.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                offered.push_back(action->text());
                if (action->text() == text) chosen = action;
            }
            return chosen;
        });
    }
    QString EditText(TwkTagDlg& dlg) { return dlg.GetDlgItemAs<QPlainTextEdit>(TwkTagDlg::kEditId)->toPlainText(); }

    // The core keeps the address of this object from SetUp until TearDown detaches it.
    twk::TwkSys sys_;
    QStringList offered;
};

TEST_F(TagDlgTest, BrowseOffersTheStoredWordsAndAddsTheChosenOne)
{
    TwkTagDlg dlg;
    dlg.tags = u"仕事";
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("タグ編集"));
    // The stored word list is split at its blanks when the dialog is created.
    EXPECT_EQ(dlg.tagWords.size(), 3u);
    EXPECT_EQ(EditText(dlg), QStringLiteral("仕事"));

    Choose(QStringLiteral("仕事"));
    dlg.GetDlgItemAs<QPushButton>(TwkTagDlg::kBrowseId)->click();
    EXPECT_EQ(offered.size(), 3);
    EXPECT_EQ(EditText(dlg), QStringLiteral("仕事"));  // already there
    Choose(QStringLiteral("travel"));
    dlg.GetDlgItemAs<QPushButton>(TwkTagDlg::kBrowseId)->click();
    EXPECT_EQ(EditText(dlg), QStringLiteral("仕事 travel"));
    // No entry has an empty text, so the runner returns null, which counts as a cancelled menu.
    Choose(QString());
    dlg.GetDlgItemAs<QPushButton>(TwkTagDlg::kBrowseId)->click();
    EXPECT_EQ(EditText(dlg), QStringLiteral("仕事 travel"));  // cancelled menu

    EXPECT_EQ(dlg.tags, u"仕事");  // nothing stored before OK
    dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
    EXPECT_EQ(dlg.EndCode(), IDOK);
    EXPECT_EQ(dlg.tags, u"仕事 travel");
}

TEST_F(TagDlgTest, ClearThenOkGivesEmptyTagsAndCancelKeepsThem)
{
    for (const bool ok : {true, false}) {
        TwkTagDlg dlg;
        dlg.tags = u"red\r\nblue";
        dlg.Create();
        // The edit shows a plain "\n" for each "\r\n" of the field. After Cancel the field must
        // still hold "\r\n", so the edit's form may not leak into it.
        EXPECT_EQ(EditText(dlg), QStringLiteral("red\nblue"));
        dlg.GetDlgItemAs<QPushButton>(TwkTagDlg::kClearId)->click();
        EXPECT_TRUE(EditText(dlg).isEmpty());
        if (ok) dlg.OnOK();
        else dlg.reject();
        EXPECT_EQ(dlg.EndCode(), ok ? IDOK : IDCANCEL);
        EXPECT_EQ(dlg.tags, ok ? u"" : u"red\r\nblue");
    }
}

TEST_F(TagDlgTest, TheEditGrowsWithTheWindowAndTheButtonsFollowTheCorner)
{
    TwkTagDlg dlg;
    dlg.Create();
    // Shown before measuring, because a hidden widget gets no resize event until it appears.
    dlg.show();
    const QSize start = dlg.size();
    const QRect edit = dlg.GetDlgItem(TwkTagDlg::kEditId)->geometry();
    const QRect browse = dlg.GetDlgItem(TwkTagDlg::kBrowseId)->geometry();
    const QRect ok = dlg.GetDlgItem(IDOK)->geometry();
    dlg.resize(start + QSize(40, 30));
    // The edit takes up the whole growth of 40 by 30, while the buttons keep their size and move
    // by the same amount, so they never overlap it.
    EXPECT_EQ(dlg.GetDlgItem(TwkTagDlg::kEditId)->geometry(), edit.adjusted(0, 0, 40, 30));
    EXPECT_EQ(dlg.GetDlgItem(TwkTagDlg::kBrowseId)->geometry(), browse.translated(40, 30));
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->geometry(), ok.translated(40, 30));
    // Ends 20 by 10 below the start size, where the controls stay at their starting places instead
    // of moving further in.
    dlg.resize(start - QSize(20, 10));
    EXPECT_EQ(dlg.GetDlgItem(TwkTagDlg::kEditId)->geometry(), edit);
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->geometry(), ok);
}

}  // namespace
