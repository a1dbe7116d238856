/*
 * Checks the helpers that find dialog controls by number and read or set them, and the popup menu
 * that returns a chosen word. Widgets get their number through SetDlgItemId, and the helpers then
 * look it up from the dialog. The popup is answered by a menu runner, which has to be set before
 * the call and cleared afterwards. Null dialogs, combo boxes and stores are passed as well: the
 * helpers then return an empty result or do nothing.
 */
#include "ui/base/TwkUtil_Dialog.h"

#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/base/TwkUtil_Convert.h"
#include "core/base/TwkUtil_Word.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

using namespace twk::util;

namespace {

// The viewer-position page: the two radio buttons nested in a group box's container, as a
// layout puts them.
class RadioPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The buttons are grandchildren of the dialog, so the lookup has to search below its
        // direct children. They share one parent, which is what makes Qt treat them as exclusive.
        auto* box = new QWidget(&dialog);
        right = new QRadioButton(QStringLiteral(u"右"), box);
        bottom = new QRadioButton(QStringLiteral(u"下"), box);
        SetDlgItemId(right, kRadioViewerRight);
        SetDlgItemId(bottom, kRadioViewerBottom);
    }
    // Owns the container and, through it, both buttons. A test may still delete a button, as Qt
    // then takes it out of its parent.
    QDialog dialog;
    QRadioButton* right = nullptr;
    QRadioButton* bottom = nullptr;
};

TEST_F(RadioPage, IndexSetsExactlyItsButtonAndReadsBack)
{
    EXPECT_EQ(GetRadioIndex(&dialog), -1);  // neither checked
    struct Step {
        int index;
        bool right, bottom;
        int readBack;
    };
    // clang-format off
    // Exclusive radio buttons must still end up both unchecked for an index other than 0 and 1.
    const Step steps[] = {{0, true, false, 0}, {1, false, true, 1}, {-1, false, false, -1},
                          {1, false, true, 1}, {2, false, false, -1}, {0, true, false, 0}};
    // clang-format on
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        // The steps share one pair of buttons, so each starts from the state the one before left.
        // Going from 1 to -1 has to uncheck a button that is checked.
        SetRadioIndex(s.index, &dialog);
        EXPECT_EQ(right->isChecked(), s.right);
        EXPECT_EQ(bottom->isChecked(), s.bottom);
        EXPECT_EQ(GetRadioIndex(&dialog), s.readBack);
    }
    EXPECT_TRUE(right->autoExclusive());  // exclusivity is back after the change
    // Index 0 was set last, so this click must uncheck the right button, which it does only if the
    // two are exclusive again.
    bottom->click();
    EXPECT_FALSE(right->isChecked());
}

TEST_F(RadioPage, ExclusiveGroupAndMissingControls)
{
    // Inside a button group the group's own exclusive flag counts and the buttons' autoExclusive
    // has no effect. Unchecking both therefore has to lift the flag of the group and restore it.
    QButtonGroup group;
    group.addButton(right);
    group.addButton(bottom);
    SetRadioIndex(1, &dialog);
    SetRadioIndex(-1, &dialog);
    EXPECT_EQ(GetRadioIndex(&dialog), -1);
    EXPECT_TRUE(group.exclusive());

    // Deleting the button also removes it from the dialog and the group, so its number finds
    // nothing. The right button must not be checked in its place.
    delete bottom;
    SetRadioIndex(1, &dialog);  // no control 1271: nothing checked, nothing breaks
    EXPECT_EQ(GetRadioIndex(&dialog), -1);
    QDialog empty;
    EXPECT_EQ(GetRadioIndex(&empty), -1);
    EXPECT_EQ(GetRadioIndex(nullptr), -1);
    // There is nothing to compare here: the call just has to return.
    SetRadioIndex(0, nullptr);
}

TEST(TwkUtilDialog, ControlTextByKindOfControl)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // Returns the plain QWidget pointer, so callers that need more cast it back to the type they
    // have just created.
    auto add = [&](QWidget* w, int id) {
        layout->addWidget(w);
        SetDlgItemId(w, id);
        return w;
    };
    add(new QLineEdit(QStringLiteral(u"名前 a&b")), 1001);
    auto* combo = static_cast<QComboBox*>(add(new QComboBox, 1002));
    combo->addItems({QStringLiteral("one"), QStringLiteral(u"二")});
    combo->setCurrentIndex(1);
    auto* editable = static_cast<QComboBox*>(add(new QComboBox, 1003));
    editable->setEditable(true);
    editable->addItem(QStringLiteral("listed"));
    // The typed text differs from the listed item, to show that an editable combo box yields what
    // stands in its edit.
    editable->setEditText(QStringLiteral("typed"));
    add(new QPushButton(QStringLiteral("&OK")), 1004);
    add(new QLabel(QStringLiteral(u"ラベル")), 1005);
    add(new QPlainTextEdit(QStringLiteral("line1\nline2")), 1006);
    auto* spin = static_cast<QSpinBox*>(add(new QSpinBox, 1007));
    spin->setValue(42);
    QWidget* plain = add(new QWidget, 1008);
    plain->setWindowTitle(QStringLiteral("title"));

    EXPECT_EQ(GetDlgItemString(&dialog, 1001), u"名前 a&b");
    EXPECT_EQ(GetDlgItemString(&dialog, 1002), u"二");
    EXPECT_EQ(GetDlgItemString(&dialog, 1003), u"typed");
    // The text comes back raw, with the "&" that marks the shortcut key.
    EXPECT_EQ(GetDlgItemString(&dialog, 1004), u"&OK");
    EXPECT_EQ(GetDlgItemString(&dialog, 1005), u"ラベル");
    // Line breaks stay "\n" here and are not turned into "\r\n".
    EXPECT_EQ(GetDlgItemString(&dialog, 1006), u"line1\nline2");
    EXPECT_EQ(GetDlgItemString(&dialog, 1007), u"42");
    // A widget of no special kind yields its window title.
    EXPECT_EQ(GetDlgItemString(&dialog, 1008), u"title");
    EXPECT_EQ(GetDlgItemString(&dialog, 9999), u"");
    EXPECT_EQ(GetDlgItemString(nullptr, 1001), u"");
    // Item 4 of the layout is the fifth widget added, the label with number 1005.
    EXPECT_EQ(GetDlgItem(&dialog, 1005), layout->itemAt(4)->widget());
}

TEST(TwkUtilDialog, EncodingComboListsTheEncodingNumbersInOrder)
{
    QComboBox combo;
    FillEncodingCombo(&combo);
    ASSERT_EQ(combo.count(), 8);
    const char16_t* expected[] = {u"自動認識", u"jis", u"sjis", u"ujis", u"utf-16", u"utf-16be", u"utf-8", u"utf-7"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(combo.itemText(i).toStdU16String(), expected[i]);
        // The position is the encoding number the viewer and the options use.
        if (i > 0) {
            // Entry 0 stands for automatic detection and names no encoding, so it is left out. For
            // the others the name must lead back to the position, as "sjis" does to 2.
            EXPECT_EQ(EncodingCodeFromName(combo.itemText(i).toStdU16String()), i);
        }
    }
    FillEncodingCombo(nullptr);
}

// Answers the tag-word menu through the menu seam, recording what it offered.
class WordMenu : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        // The runner holds this fixture and must not outlive it.
        platform::ui::SetMenuRunner({});
        TempDirTest::TearDown();
    }
    // Chooses the item with the command id (0: cancels).
    void Choose(int id)
    {
        // Reset here and not when the menu runs, so that after a call without a menu they read
        // false and empty.
        shown = false;
        offered.clear();
        platform::ui::SetMenuRunner([this, id](QMenu& menu, const QPoint&) -> QAction* {
            shown = true;
            menuObject = &menu;
            QAction* chosen = nullptr;
            for (QAction* a : menu.actions()) {
                offered.push_back({a->text(), a->data().toInt()});
                // Item numbers start at 1, so 0 matches no item and the null result cancels the
                // menu.
                if (a->data().toInt() == id) chosen = a;
            }
            return chosen;
        });
    }
    bool shown = false;
    // Becomes null by itself when the menu is deleted, which lets a test see that none is left
    // behind.
    QPointer<QMenu> menuObject;
    std::vector<std::pair<QString, int>> offered;
};

TEST_F(WordMenu, OneItemPerWordInListOrderAndTheChosenWordComesBack)
{
    QWidget owner;
    Choose(2);
    // The result is the word itself and not the item's text, in which the "&" is doubled.
    EXPECT_EQ(PopupWordMenu(&owner, std::u16string_view(u"赤 R&B 青")), u"R&B");
    ASSERT_TRUE(shown);
    const std::vector<std::pair<QString, int>> expected = {
        {QStringLiteral(u"赤"), 1}, {QStringLiteral("R&&B"), 2}, {QStringLiteral(u"青"), 3}};
    EXPECT_EQ(offered, expected);      // "&" shown as itself, not as a mnemonic
    EXPECT_TRUE(menuObject.isNull());  // the menu is gone

    Choose(0);
    EXPECT_EQ(PopupWordMenu(&owner, std::u16string_view(u"赤 青")), u"");  // cancelled
    Choose(3);
    // The empty word takes up no number either: if it were counted, "b" would be item 3 and would
    // come back.
    EXPECT_EQ(PopupWordMenu(&owner, std::u16string_view(u"a  b")), u"");  // no third item
    EXPECT_EQ(offered.size(), 2u);                                        // the empty word between the blanks is no item

    Choose(1);
    EXPECT_EQ(PopupWordMenu(&owner, std::u16string_view(u"")), u"");
    EXPECT_FALSE(shown);  // no words: no menu
}

TEST_F(WordMenu, TagWordsOfTheFileInformationStore)
{
    twk::TwkFileInfoServer server(platform::Utf8ToUtf16(dir().string()));
    ASSERT_TRUE(server.Open());
    ASSERT_EQ(server.AddTagWords(u"写真 仕事 travel"), S_OK);
    // The expected words are read back from the store, so the test does not depend on the order in
    // which the store keeps them. Item n must return word n - 1 of that list.
    const std::vector<std::u16string> words = twk::util::SplitWordList(server.GetTagWords());
    ASSERT_EQ(words.size(), 3u);
    for (int id = 1; id <= 3; ++id) {
        Choose(id);
        EXPECT_EQ(PopupWordMenu(nullptr, &server), words[static_cast<size_t>(id) - 1]);
    }
    Choose(1);
    // The cast selects the overload that takes a store. Without a store there are no words, so no
    // menu is shown.
    EXPECT_EQ(PopupWordMenu(nullptr, static_cast<twk::TwkFileInfoServer*>(nullptr)), u"");
    EXPECT_FALSE(shown);
    server.Close();
}

}  // namespace
