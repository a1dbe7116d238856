/*
 * Two modal dialogs that edit public members: the caller sets them, OnInitDialog copies them into
 * the controls, and OnOK copies the controls back before the base class closes the dialog. The
 * first gathers the names, count, format and content for new items; with createFolder set it
 * leaves the content members out of both copies. The second turns a delete mode into one radio
 * button and back through the kRows table. Both layouts are built by functions here as templates,
 * and control ids tie these to the handlers. Nothing is created or deleted here, only choices are
 * recorded.
 */
#include "ui/job/TwkCreateItemDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>

#include "core/items/TwkXFolder.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"

namespace twk {

namespace {

using platform::ui::ControlKind;
using platform::ui::kBrowseFile;
using platform::ui::kDigitsOnly;
using platform::ui::kDropDownList;
using platform::ui::kGroupStart;

using C = TwkCreateItemDlg;

// Builds the layout of the create dialog. Labels carry the id -1 because no handler looks them up.
// kGroupStart stands on the first radio button of each set, which keeps 連番/ランダム apart from the
// fill choice 指定/ランダム further down. The unit list is empty here and gets its rows in OnInitDialog.
platform::ui::DialogTemplate CreateItemTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = C::kTemplateId;
    t.w = 262;
    t.h = 244;
    // clang-format off
    t.controls = {
        {-1, ControlKind::Static, QStringLiteral("名前 :"), 7, 9, 40, 8, 0},
        {C::kNameId, ControlKind::Edit, {}, 52, 7, 203, 14, 0},
        {C::kMultipleId, ControlKind::CheckBox, QStringLiteral("複数"), 7, 27, 60, 10, 0},
        {-1, ControlKind::Static, QStringLiteral("数 :"), 20, 43, 30, 8, 0},
        {C::kCountId, ControlKind::Edit, {}, 62, 41, 40, 14, kDigitsOnly},
        {-1, ControlKind::Static, QStringLiteral("形式 :"), 20, 61, 40, 8, 0},
        {C::kFormatId, ControlKind::Edit, {}, 62, 59, 149, 14, 0},
        {C::kFormatMenuId, ControlKind::Button, QStringLiteral("参照"), 215, 59, 40, 14, 0},
        {C::kSequentialId, ControlKind::RadioButton, QStringLiteral("連番"), 20, 80, 44, 10, kGroupStart},
        {-1, ControlKind::Static, QStringLiteral("開始値 :"), 70, 81, 38, 8, 0},
        {C::kStartId, ControlKind::Edit, {}, 110, 79, 40, 14, kDigitsOnly},
        {-1, ControlKind::Static, QStringLiteral("加算値 :"), 160, 81, 38, 8, 0},
        {C::kIncrementId, ControlKind::Edit, {}, 200, 79, 40, 14, kDigitsOnly},
        {C::kRandomId, ControlKind::RadioButton, QStringLiteral("ランダム"), 20, 98, 48, 10, 0},
        {C::kDigitsId, ControlKind::CheckBox, QStringLiteral("0-9"), 70, 98, 36, 10, 0},
        {C::kLowerId, ControlKind::CheckBox, QStringLiteral("a-z"), 110, 98, 36, 10, 0},
        {C::kUpperId, ControlKind::CheckBox, QStringLiteral("A-Z"), 150, 98, 36, 10, 0},
        {-1, ControlKind::Static, QStringLiteral("長さ :"), 20, 116, 38, 8, 0},
        {C::kLengthId, ControlKind::Edit, {}, 62, 114, 40, 14, kDigitsOnly},
        {-1, ControlKind::Static, QStringLiteral("詰め文字 :"), 110, 116, 46, 8, 0},
        {C::kPadId, ControlKind::Edit, {}, 160, 114, 30, 14, 0},
        {C::kCopyId, ControlKind::CheckBox, QStringLiteral("複製"), 7, 136, 60, 10, 0},
        {-1, ControlKind::Static, QStringLiteral("複製元 :"), 20, 152, 40, 8, 0},
        {C::kCopySourceId, ControlKind::BrowseEdit, {}, 62, 150, 193, 14, kBrowseFile},
        {C::kSetSizeId, ControlKind::CheckBox, QStringLiteral("サイズ指定"), 7, 170, 70, 10, 0},
        {-1, ControlKind::Static, QStringLiteral("サイズ :"), 20, 186, 40, 8, 0},
        {C::kSizeId, ControlKind::Edit, {}, 62, 184, 70, 14, kDigitsOnly},
        {C::kUnitId, ControlKind::ComboBox, {}, 136, 184, 90, 100, kDropDownList},
        {-1, ControlKind::Static, QStringLiteral("初期値 :"), 20, 204, 40, 8, 0},
        {C::kFillByteId, ControlKind::Edit, {}, 62, 202, 40, 14, kDigitsOnly},
        {-1, ControlKind::Static, QStringLiteral("( 0 .. 255 )"), 106, 204, 50, 8, 0},
        {C::kFillGivenId, ControlKind::RadioButton, QStringLiteral("指定"), 160, 203, 40, 10, kGroupStart},
        {C::kFillRandomId, ControlKind::RadioButton, QStringLiteral("ランダム"), 202, 203, 50, 10, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 151, 224, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 205, 224, 50, 14, 0},
    };
    // clang-format on
    return t;
}

// Builds the delete dialog from kRows, so the buttons shown carry the same ids that OnInitDialog
// checks and OnOK looks up. A change to the rows reaches the layout by itself, but not the id
// range and the order list those two methods spell out.
platform::ui::DialogTemplate DeleteItemTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TwkDeleteItemDlg::kTemplateId;
    t.caption = QStringLiteral("アイテム削除");
    t.w = 160;
    t.h = 132;
    // Rows start at 7 and are 14 apart, so the seventh lies at 7 + 6 * 14 = 91 and ends at 101,
    // above the buttons at 112. An eighth would start at 105 and run into them, so a new row also
    // needs a taller dialog.
    int y = 7;
    for (const TwkDeleteItemDlg::Row& row : TwkDeleteItemDlg::kRows) {
        t.controls.push_back({row.id, ControlKind::RadioButton, platform::ToQString(row.text), 10, y, 140, 10, 0});
        y += 14;
    }
    t.controls.push_back({IDOK, ControlKind::DefButton, QStringLiteral("OK"), 49, 112, 50, 14, 0});
    t.controls.push_back({IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 103, 112, 50, 14, 0});
    return t;
}

// Ties a button's click to a member function of the create dialog. The cast is unchecked, so the
// dialog passed must be a TwkCreateItemDlg. An id without a button is passed over silently. The
// dialog is also the connection's context object, so Qt drops the connection when the dialog is
// destroyed.
void ConnectClick(platform::ui::Dialog* dialog, int id, void (TwkCreateItemDlg::*handler)())
{
    auto* button = dialog->GetDlgItemAs<QAbstractButton>(id);
    auto* self = static_cast<TwkCreateItemDlg*>(dialog);
    if (button) QObject::connect(button, &QAbstractButton::clicked, dialog, [self, handler] { (self->*handler)(); });
}

}  // namespace

// The row order is the order in the unit list: OnInitDialog adds the rows in turn and OnOK uses
// the list's index to find the factor. Byte must stay first, as OnInitDialog selects index 0 for a
// size given in bytes. The bound 7 is repeated in OnOK.
const TwkCreateItemDlg::Unit TwkCreateItemDlg::kUnits[7] = {
    {u"Byte", 1},
    {u"KByte", 1000},
    {u"KiByte(2^10)", 1024},
    {u"MByte", 1000000},
    {u"MiByte(2^20)", 1048576},
    {u"GByte", 1000000000},
    {u"GiByte(2^30)", 1073741824},
};

TwkCreateItemDlg::TwkCreateItemDlg(QWidget* parent) : platform::ui::Dialog(CreateItemTemplate(), parent) {}

bool TwkCreateItemDlg::OnInitDialog()
{
    if (auto* browse = GetDlgItemAs<platform::ui::BrowseEdit>(kCopySourceId)) browse->SetBrowseTitle(QStringLiteral("複製元"));
    SetDlgItemText(kNameId, platform::ToQString(name));
    SetDlgItemText(kPadId, platform::ToQString(pad));
    SetDlgItemText(kFormatId, platform::ToQString(format));
    SetDlgItemInt(kCountId, count);
    SetDlgItemInt(kLengthId, length);
    SetDlgItemInt(kStartId, start);
    SetDlgItemInt(kIncrementId, increment);
    CheckDlgButton(kMultipleId, multiple);
    CheckDlgButton(kSequentialId, sequential);
    CheckDlgButton(kRandomId, random);
    CheckDlgButton(kDigitsId, useDigits);
    CheckDlgButton(kLowerId, useLower);
    CheckDlgButton(kUpperId, useUpper);
    // No click has happened yet, so the state OnMultipleClicked would set is applied here for the
    // value the caller passed in.
    if (QWidget* edit = GetDlgItem(kNameId)) edit->setEnabled(!multiple);
    if (createFolder) {
        // A folder has no content: its controls stay as they were made, disabled.
        for (int id : {kCopyId, kCopySourceId, kSetSizeId, kSizeId, kUnitId, kFillByteId})
            if (QWidget* control = GetDlgItem(id)) control->setEnabled(false);
    } else {
        CheckDlgButton(kCopyId, copy);
        SetDlgItemText(kCopySourceId, platform::ToQString(copySource));
        CheckDlgButton(kSetSizeId, setSize);
        SetDlgItemInt(kSizeId, static_cast<int32_t>(static_cast<uint32_t>(size)));
        SetDlgItemInt(kFillByteId, fillByte);
        if (auto* units = GetDlgItemAs<QComboBox>(kUnitId)) {
            for (const Unit& unit : kUnits) units->addItem(platform::ToQString(unit.text));
            // The size member is a count of bytes, so the number just shown belongs with the
            // factor 1; another unit selected here would make OnOK multiply it again.
            units->setCurrentIndex(0);
        }
        CheckDlgButton(kFillGivenId, fillGiven);
        CheckDlgButton(kFillRandomId, fillRandom);
    }
    ConnectClick(this, kMultipleId, &TwkCreateItemDlg::OnMultipleClicked);
    ConnectClick(this, kCopyId, &TwkCreateItemDlg::OnCopyClicked);
    ConnectClick(this, kSetSizeId, &TwkCreateItemDlg::OnSetSizeClicked);
    if (QWidget* edit = GetDlgItem(kNameId)) edit->setFocus();
    // By the Win32 convention, false says that the focus was already placed, here on the name, and
    // should not be moved to the default control.
    return false;
}

// With several items the names come from the format, so the single name field is disabled while
// the box is ticked. The member follows at the click, before OnOK reads the box again.
void TwkCreateItemDlg::OnMultipleClicked()
{
    multiple = IsDlgButtonChecked(kMultipleId);
    if (QWidget* edit = GetDlgItem(kNameId)) edit->setEnabled(!multiple);
}

// Copying a file and setting a size exclude each other: ticking this box clears the other one, in
// the control and in the member alike. Unticking it leaves the other alone, so both may be off.
void TwkCreateItemDlg::OnCopyClicked()
{
    copy = IsDlgButtonChecked(kCopyId);
    if (copy) {
        CheckDlgButton(kSetSizeId, false);
        setSize = false;
    }
}

// The counterpart of OnCopyClicked, with the roles swapped.
void TwkCreateItemDlg::OnSetSizeClicked()
{
    setSize = IsDlgButtonChecked(kSetSizeId);
    if (setSize) {
        CheckDlgButton(kCopyId, false);
        copy = false;
    }
}

// Handles the button beside the format field: it offers the placeholders in a menu and inserts the
// chosen one. Returns true once the id is its own, even if nothing was inserted, and false for
// other ids.
bool TwkCreateItemDlg::OnCommand(int id)
{
    if (id != kFormatMenuId) return false;
    QMenu menu(this);
    // The data values start at 1 because 0 is what the code below takes for a menu closed without
    // a choice.
    menu.addAction(QStringLiteral("$Name\t名前"))->setData(1);
    menu.addAction(QStringLiteral("$$\t$"))->setData(2);
    const int chosen = platform::ui::TrackPopupMenu(menu, QCursor::pos());
    auto* edit = GetDlgItemAs<QLineEdit>(kFormatId);
    if (chosen == 0 || !edit) return true;
    // QLineEdit::insert puts the text at the cursor and replaces a selection, so the rest of the
    // format stays.
    edit->insert(chosen == 1 ? QStringLiteral("$Name") : QStringLiteral("$$"));
    return true;
}

// Checks the fill value before it writes a member, so a refused entry leaves the dialog open with
// the members as they were.
void TwkCreateItemDlg::OnOK()
{
    bool fillRead = true;
    // Held in 32 bits until the range check: 300 cut to a byte at once would become 44 and pass. A
    // folder keeps its stored value, as its field was never filled.
    const uint32_t fill = createFolder ? fillByte : GetDlgItemUInt(kFillByteId, &fillRead);
    // The label promises 0 .. 255: a larger value is not cut down to its low byte.
    if (!createFolder && fill > 255) {
        platform::ui::ShowMessageBox(this, QStringLiteral("初期値には 0 から 255 までの数を入力してください。"), QStringLiteral("エラー"),
                                     MB_OK | MB_ICONERROR);
        if (QWidget* edit = GetDlgItem(kFillByteId)) edit->setFocus();
        return;
    }
    name = platform::FromQString(GetDlgItemText(kNameId));
    pad = platform::FromQString(GetDlgItemText(kPadId));
    format = platform::FromQString(GetDlgItemText(kFormatId));
    count = GetDlgItemInt(kCountId);
    length = GetDlgItemInt(kLengthId);
    start = GetDlgItemInt(kStartId);
    increment = GetDlgItemInt(kIncrementId);
    multiple = IsDlgButtonChecked(kMultipleId);
    sequential = IsDlgButtonChecked(kSequentialId);
    random = IsDlgButtonChecked(kRandomId);
    useDigits = IsDlgButtonChecked(kDigitsId);
    useLower = IsDlgButtonChecked(kLowerId);
    useUpper = IsDlgButtonChecked(kUpperId);
    if (!createFolder) {
        copy = IsDlgButtonChecked(kCopyId);
        copySource = platform::FromQString(GetDlgItemText(kCopySourceId));
        setSize = IsDlgButtonChecked(kSetSizeId);
        const auto* units = GetDlgItemAs<QComboBox>(kUnitId);
        const int unit = units ? units->currentIndex() : 0;
        // A missing list counts as index 0, and an index outside the table (Qt gives -1 for no
        // selection) falls back to plain bytes.
        const uint64_t bytes = unit >= 0 && unit < 7 ? kUnits[unit].bytes : 1;
        // Worked out in 64 bits: 3 with MiByte gives 3 * 1048576 = 3145728, and 5 with GByte gives
        // 5000000000, which 32 bits could not hold.
        size = static_cast<uint64_t>(GetDlgItemUInt(kSizeId)) * bytes;
        fillByte = static_cast<uint8_t>(fill);
        fillGiven = IsDlgButtonChecked(kFillGivenId);
        fillRandom = IsDlgButtonChecked(kFillRandomId);
    }
    platform::ui::Dialog::OnOK();
}

// ---- delete-item

const TwkDeleteItemDlg::Row TwkDeleteItemDlg::kRows[7] = {
    {1024, u"ゴミ箱へ", TWK_DELETE_RECYCLE},
    {1025, u"削除", 0},
    {1026, u"0x00 で上書き削除", TWK_DELETE_ERASE_ZERO},
    {1027, u"0xFF で上書き削除", TWK_DELETE_ERASE_FF},
    {1028, u"乱数 で上書き削除", TWK_DELETE_ERASE_RANDOM},
    {1029, u"DoD 5220-20.M Short", TWK_DELETE_ERASE_3PASS},
    {1030, u"DoD 5220-20.M", TWK_DELETE_ERASE_7PASS},
};

TwkDeleteItemDlg::TwkDeleteItemDlg(QWidget* parent) : platform::ui::Dialog(DeleteItemTemplate(), parent) {}

bool TwkDeleteItemDlg::OnInitDialog()
{
    // The first bit set, in the order of the rows, chooses; with none, "削除".
    int checked = 1025;
    // The row for "削除" has mode 0 and can match no bit, so it is passed over and serves as the
    // starting value instead. The break lets the upper row win when several bits are set.
    for (const Row& row : kRows)
        if (row.mode != 0 && (mode & row.mode)) {
            checked = row.id;
            break;
        }
    // Takes a range of ids, so the rows must keep consecutive ids from 1024 to 1030.
    platform::ui::CheckRadioButton(this, 1024, 1030, checked);
    return true;
}

void TwkDeleteItemDlg::OnOK()
{
    // "削除" is looked at first, then the others in order.
    static constexpr int kOrder[] = {1025, 1024, 1026, 1027, 1028, 1029, 1030};
    for (int id : kOrder) {
        if (!IsDlgButtonChecked(id)) continue;
        // The row's mode replaces the whole member, so bits the caller passed in beyond the chosen
        // row are gone afterwards. With no button checked, mode stays unchanged.
        for (const Row& row : kRows)
            if (row.id == id) mode = row.mode;
        break;
    }
    platform::ui::Dialog::OnOK();
}

}  // namespace twk
