// The create-item, delete-item, attribute, permission and pack dialogs as real widgets: fields into
// controls, clicks on the controls, and the fields read back on OK (or kept on a refusal).

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "core/items/TwkXFolder.h"
#include "platform/text/qstring.h"
#include "platform/ui/ui_seam.h"
#include "ui/job/TwkCreateItemDlg.h"
#include "ui/job/TwkModifyAttribDlg.h"

namespace {

using twk::TwkCreateItemDlg;
using twk::TwkDeleteItemDlg;
using twk::TwkModifyAttribDlg;
using twk::TwkModifyPermissionDlg;
using twk::TwkPackDlg;

// Counts the message boxes shown and answers them with OK.
class Boxes {
public:
    // The runner holds this object's address, so the destructor must take it out again. Two of
    // these must not overlap: the one destroyed first would remove the runner of the other.
    Boxes()
    {
        platform::ui::SetMessageBoxRunner([this](QWidget*, const QString& text, const QString&, UINT) {
            texts.push_back(text);
            return IDOK;
        });
    }
    ~Boxes() { platform::ui::SetMessageBoxRunner({}); }
    std::vector<QString> texts;
};

// The assertion leaves only this helper, not the calling test, which goes on with its next line.
// click() runs the connected handlers before it returns and does nothing on a disabled button.
void Click(platform::ui::Dialog& dlg, int id)
{
    auto* button = dlg.GetDlgItemAs<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

void Type(platform::ui::Dialog& dlg, int id, const QString& text)
{
    auto* edit = dlg.GetDlgItemAs<QLineEdit>(id);
    ASSERT_NE(edit, nullptr) << id;
    edit->clear();
    // Sent as key presses, so the edit reacts as it does to a user; setText would not emit
    // textEdited. The clear beforehand removes any text the dialog put there.
    QTest::keyClicks(edit, text);
}

// The id must belong to an existing control, as the pointer is used directly.
bool Enabled(platform::ui::Dialog& dlg, int id) { return dlg.GetDlgItem(id)->isEnabled(); }

// ---- create-item

TEST(CreateItemDlg, SizeTimesUnitInSixtyFourBitsAndTheFillByteRule)
{
    struct Case {
        QString size;
        // Index into the unit list, where 0 multiplies by one. The product has to be formed in 64
        // bits: index 5 with "5" gives 5000000000, above the 32-bit limit of 4294967295.
        int unit;
        QString fill;
        bool accepted;
        uint64_t bytes;
        uint8_t fillByte;
    };
    // clang-format off
    const Case cases[] = {
        {"2", 2, "0", true, 2048, 0},                          // KiByte(2^10)
        {"5", 5, "255", true, 5000000000ull, 255},             // GByte: beyond 32 bits
        {"4294967295", 0, "1", true, 4294967295ull, 1},        // read unsigned, not cut to a sign
        {"3", 6, "7", true, 3ull << 30, 7},                    // GiByte(2^30)
        {"", 3, "", true, 0, 0},                               // empty reads as 0
        {"1", 0, "300", false, 99, 9},                         // 300 is refused, never 44
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.toStdString() + " " + c.fill.toStdString());
        Boxes boxes;
        TwkCreateItemDlg dlg;
        // Start values that no accepted row yields. The refused row expects them back, 99 and 9,
        // which shows that a refusal writes neither field, not even the valid size "1".
        dlg.size = 99;
        dlg.fillByte = 9;
        dlg.Create();
        EXPECT_EQ(dlg.GetDlgItemAs<QComboBox>(TwkCreateItemDlg::kUnitId)->count(), 7);
        EXPECT_EQ(dlg.GetDlgItemAs<QComboBox>(TwkCreateItemDlg::kUnitId)->currentIndex(), 0);
        Type(dlg, TwkCreateItemDlg::kSizeId, c.size);
        dlg.GetDlgItemAs<QComboBox>(TwkCreateItemDlg::kUnitId)->setCurrentIndex(c.unit);
        Type(dlg, TwkCreateItemDlg::kFillByteId, c.fill);
        Click(dlg, IDOK);
        // A refused entry leaves the dialog open after one message box; an accepted one ends it
        // without any.
        EXPECT_EQ(dlg.HasEnded(), c.accepted);
        EXPECT_EQ(boxes.texts.size(), c.accepted ? 0u : 1u);
        EXPECT_EQ(dlg.size, c.bytes);
        EXPECT_EQ(dlg.fillByte, c.fillByte);
    }
}

TEST(CreateItemDlg, CopyAndSizeExcludeEachOtherAndFoldersKeepTheirContentFields)
{
    TwkCreateItemDlg dlg;
    dlg.setSize = true;
    dlg.Create();
    EXPECT_TRUE(dlg.IsCheckBoxChecked(TwkCreateItemDlg::kSetSizeId));
    // Ticking one box has to clear the other. It is tried in both directions, starting from the
    // size box that the field has ticked.
    Click(dlg, TwkCreateItemDlg::kCopyId);
    EXPECT_TRUE(dlg.IsCheckBoxChecked(TwkCreateItemDlg::kCopyId));
    EXPECT_FALSE(dlg.IsCheckBoxChecked(TwkCreateItemDlg::kSetSizeId));
    Click(dlg, TwkCreateItemDlg::kSetSizeId);
    EXPECT_FALSE(dlg.IsCheckBoxChecked(TwkCreateItemDlg::kCopyId));
    EXPECT_TRUE(dlg.IsCheckBoxChecked(TwkCreateItemDlg::kSetSizeId));
    // Several names: the single name's edit is off, its text still read back; "$Name" from the menu.
    Type(dlg, TwkCreateItemDlg::kNameId, "single");
    Click(dlg, TwkCreateItemDlg::kMultipleId);
    EXPECT_FALSE(Enabled(dlg, TwkCreateItemDlg::kNameId));
    Type(dlg, TwkCreateItemDlg::kFormatId, "img_.jpg");
    // Typing leaves the cursor at the end, position 8, where the menu would produce
    // "img_.jpg$Name". Position 4 lies between "img_" and ".jpg".
    dlg.GetDlgItemAs<QLineEdit>(TwkCreateItemDlg::kFormatId)->setCursorPosition(4);
    // Stands in for the user and picks the first entry, so no menu waits for input. It is taken
    // out again right after the click.
    platform::ui::SetMenuRunner([](QMenu& menu, const QPoint&) { return menu.actions().at(0); });
    Click(dlg, TwkCreateItemDlg::kFormatMenuId);
    platform::ui::SetMenuRunner({});
    Type(dlg, TwkCreateItemDlg::kCountId, "12");
    Click(dlg, IDOK);
    // Read back although its edit is disabled: switching to several names does not lose the single
    // one.
    EXPECT_EQ(dlg.name, u"single");
    EXPECT_TRUE(dlg.multiple);
    EXPECT_EQ(dlg.format, u"img_$Name.jpg");
    EXPECT_EQ(dlg.count, 12);
    EXPECT_TRUE(dlg.setSize);
    EXPECT_FALSE(dlg.copy);

    TwkCreateItemDlg folder;
    folder.createFolder = true;
    folder.Create();
    for (int id : {TwkCreateItemDlg::kCopyId, TwkCreateItemDlg::kCopySourceId, TwkCreateItemDlg::kSetSizeId, TwkCreateItemDlg::kSizeId,
                   TwkCreateItemDlg::kUnitId, TwkCreateItemDlg::kFillByteId})
        EXPECT_FALSE(Enabled(folder, id)) << id;
    // The choice of a given fill stays usable for a folder even though the fill byte and all size
    // and copy controls are off.
    EXPECT_TRUE(Enabled(folder, TwkCreateItemDlg::kFillGivenId));
    Click(folder, IDOK);
    // Disabled controls are still read on OK, and an untouched dialog has to return its defaults:
    // no size, no copy, length 8, increment 1.
    EXPECT_EQ(folder.size, 0u);
    EXPECT_FALSE(folder.copy);
    EXPECT_EQ(folder.length, 8);
    EXPECT_EQ(folder.increment, 1);
}

// ---- delete-item

TEST(DeleteItemDlg, TheRadioOfTheModeAndTheModeOfTheRadio)
{
    struct Start {
        uint32_t mode;
        int checked;
    };
    // Five modes and the one radio each must tick. 0x03, 0x06 and 0x30 have two bits set and still
    // select a single radio; 0 and 0x40 both lead to 1025.
    for (const Start& s : {Start{0, 1025}, Start{0x03, 1024}, Start{0x06, 1026}, Start{0x30, 1029}, Start{0x40, 1025}}) {
        TwkDeleteItemDlg dlg;
        dlg.mode = s.mode;
        dlg.Create();
        // Goes through all seven radios, so a second ticked one would fail as well as a missing
        // one.
        for (int id = 1024; id <= 1030; ++id) EXPECT_EQ(dlg.IsCheckBoxChecked(id), id == s.checked) << s.mode << " " << id;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("アイテム削除"));
    }
    for (const TwkDeleteItemDlg::Row& row : TwkDeleteItemDlg::kRows) {
        TwkDeleteItemDlg dlg;
        // The same start for each row, so that the mode read back comes from the clicked radio.
        dlg.mode = 0x20;
        dlg.Create();
        Click(dlg, row.id);
        Click(dlg, IDOK);
        EXPECT_EQ(dlg.mode, row.mode) << row.id;
    }
    TwkDeleteItemDlg cancelled;
    cancelled.mode = 0x08;
    cancelled.Create();
    Click(cancelled, 1024);
    Click(cancelled, IDCANCEL);
    // The click on 1024 moved the radio, but cancel does not carry it into the field.
    EXPECT_EQ(cancelled.mode, 0x08u);
}

// ---- attributes, permissions, pack

TEST(ModifyAttribDlg, BoxesAndBits)
{
    TwkModifyAttribDlg dlg;
    dlg.attributes = 35;
    dlg.mask = 35;
    dlg.recurse = true;
    dlg.Create();
    // 35 is 0x23 and has three bits set. Three boxes for the attributes, three for the mask and
    // one for recursion make the seven, all ticked at the start. Clicking each once clears them,
    // so all three fields must come back empty.
    for (int id : {1059, 1060, 1061, 1064, 1065, 1066, 1067}) {
        EXPECT_TRUE(dlg.IsDlgButtonChecked(id)) << id;
        Click(dlg, id);
    }
    Click(dlg, IDOK);
    EXPECT_EQ(dlg.attributes, 0u);
    EXPECT_EQ(dlg.mask, 0u);
    EXPECT_FALSE(dlg.recurse);

    TwkModifyAttribDlg one;
    one.Create();
    Click(one, 1061);  // archive
    Click(one, 1060);  // read-only to be changed (cleared)
    Click(one, IDOK);
    // The two fields are filled independently: archive is set without its mask bit, and read-only
    // is in the mask without a value, which means it is to be cleared.
    EXPECT_EQ(one.attributes, 0x20u);
    EXPECT_EQ(one.mask, 0x01u);
}

TEST(ModifyPermissionDlg, OctalDigitsFollowTheBoxesAndOnlyThreeOctalDigitsAreTaken)
{
    {
        TwkModifyPermissionDlg dlg;
        dlg.Create();
        auto* edit = dlg.GetDlgItemAs<QLineEdit>(TwkModifyPermissionDlg::kDigitsId);
        EXPECT_EQ(edit->text(), QStringLiteral("777"));
        // The whole text is selected at the start, so the first key typed replaces it.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("777"));
        Click(dlg, 1189);  // owner write off
        // Write counts 2 within a digit, so the owner's 7 becomes 5. Octal 577 is 5 * 64 + 7 * 8 +
        // 7 = 383, or 0x17F.
        EXPECT_EQ(edit->text(), QStringLiteral("577"));
        Click(dlg, IDOK);
        EXPECT_EQ(dlg.mode, 0x17Fu);
    }
    struct Case {
        QString typed;
        bool accepted;
        uint32_t mode;
    };
    // "750" is 7 * 64 + 5 * 8 = 488, or 0x1E8. The refused entries have four digits, two digits,
    // an 8 or nothing at all, and each leaves the mode at its initial 0777.
    for (const Case& c : {Case{"750", true, 0x1E8}, Case{"000", true, 0}, Case{"7501", false, 0777}, Case{"64", false, 0777},
                          Case{"800", false, 0777}, Case{"", false, 0777}}) {
        SCOPED_TRACE(c.typed.toStdString());
        Boxes boxes;
        TwkModifyPermissionDlg dlg;
        dlg.Create();
        Type(dlg, TwkModifyPermissionDlg::kDigitsId, c.typed);
        // Typing does not move the boxes.
        EXPECT_TRUE(dlg.IsDlgButtonChecked(1188));
        Click(dlg, IDOK);
        EXPECT_EQ(dlg.HasEnded(), c.accepted);
        EXPECT_EQ(boxes.texts.size(), c.accepted ? 0u : 1u);
        EXPECT_EQ(dlg.mode, c.mode);
    }
}

TEST(PackDlg, PasswordOnlyForFormatsThatKeepItAndTheNameEditFollowsSeparately)
{
    TwkPackDlg dlg;
    dlg.archiveName = u"photos";
    dlg.level = 0;
    dlg.Create();
    auto* formats = dlg.GetDlgItemAs<QComboBox>(TwkPackDlg::kFormatId);
    ASSERT_EQ(formats->count(), 7);
    EXPECT_EQ(formats->itemText(3), QStringLiteral("7z"));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(TwkPackDlg::kStoreId));
    EXPECT_EQ(dlg.GetDlgItemAs<QLineEdit>(TwkPackDlg::kNameId)->selectedText(), QStringLiteral("photos"));
    EXPECT_EQ(dlg.GetDlgItemAs<QLineEdit>(TwkPackDlg::kPasswordId)->echoMode(), QLineEdit::Password);

    struct Step {
        int format;
        bool usable;
    };
    // Usable and unusable formats alternate, so each step has to switch the control. Each step
    // also picks a new index, since a combo box signals only a change.
    for (const Step& s : {Step{1, false}, Step{0, true}, Step{6, false}, Step{3, true}, Step{4, false}}) {
        formats->setCurrentIndex(s.format);
        EXPECT_EQ(Enabled(dlg, TwkPackDlg::kUsePasswordId), s.usable) << s.format;
        EXPECT_FALSE(Enabled(dlg, TwkPackDlg::kPasswordId)) << s.format;  // not ticked
    }
    formats->setCurrentIndex(0);
    Click(dlg, TwkPackDlg::kUsePasswordId);
    // The edit needs both a format that takes a password and the tick. The format changes below
    // take away the first condition and give it back while the second stays.
    EXPECT_TRUE(Enabled(dlg, TwkPackDlg::kPasswordId));
    Type(dlg, TwkPackDlg::kPasswordId, "pw");
    formats->setCurrentIndex(1);
    EXPECT_FALSE(Enabled(dlg, TwkPackDlg::kPasswordId));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(TwkPackDlg::kUsePasswordId));  // keeps its tick
    formats->setCurrentIndex(0);
    EXPECT_TRUE(Enabled(dlg, TwkPackDlg::kPasswordId));
    Click(dlg, TwkPackDlg::kSeparatelyId);
    EXPECT_FALSE(Enabled(dlg, TwkPackDlg::kNameId));
    Click(dlg, TwkPackDlg::kStoreId);
    formats->setCurrentIndex(4);  // tar: the ticked password is not handed over
    // Three controls are in an unusual state at this point: the name edit is disabled but keeps
    // "photos", store has been unticked, which turns level 0 into -1, and the password is ticked
    // but its format takes none, so it comes back empty.
    Click(dlg, IDOK);
    EXPECT_EQ(dlg.archiveName, u"photos");
    EXPECT_EQ(dlg.format, 4);
    EXPECT_EQ(dlg.level, -1);
    EXPECT_TRUE(dlg.separately);
    EXPECT_EQ(dlg.password, u"");

    TwkPackDlg zip;
    zip.Create();
    Click(zip, TwkPackDlg::kUsePasswordId);
    Type(zip, TwkPackDlg::kPasswordId, "secret");
    Click(zip, IDOK);
    // The counterpart to the case above: with the initial format and the tick set, the typed
    // password is handed over.
    EXPECT_EQ(zip.password, u"secret");
    EXPECT_EQ(zip.level, -1);

    TwkPackDlg unticked;
    unticked.Create();
    Type(unticked, TwkPackDlg::kPasswordId, "typed but not ticked");
    Click(unticked, IDOK);
    // The same format once more without the tick, which alone is enough to keep the password out
    // of the result.
    EXPECT_EQ(unticked.password, u"");
}

}  // namespace
