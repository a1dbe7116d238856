/*
 * Builds three modal forms in code and moves values between their public fields and their
 * controls. A template function describes each form's controls, the constructor hands that
 * template to the base dialog, OnInitDialog copies the fields into the controls, and OnOK copies
 * them back before calling the base OnOK. Control ids tie the steps together, so an id used in a
 * template must be the one the handlers look up. The permission and pack forms also react to
 * clicks while open, but those handlers change only controls, not fields.
 */
#include "ui/job/TwkModifyAttribDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"

namespace twk {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Calls a member function of the dialog on each click of the button with this id; an id without a
// button is skipped. The dialog is also the connection's context object, so Qt drops the
// connection when the dialog is destroyed and the captured pointer is not used afterwards.
template <class Dlg>
void ConnectClick(Dlg* dialog, int id, void (Dlg::*handler)())
{
    if (auto* button = dialog->template GetDlgItemAs<QAbstractButton>(id))
        QObject::connect(button, &QAbstractButton::clicked, dialog, [dialog, handler] { (dialog->*handler)(); });
}

// One row per attribute, 16 units apart: the left box holds the value, the right one whether that
// attribute is changed at all. Labels carry -1 because no code looks them up.
DialogTemplate AttribTemplate()
{
    using A = TwkModifyAttribDlg;
    DialogTemplate t;
    t.id = A::kTemplateId;
    t.caption = QStringLiteral("属性変更");
    t.w = 200;
    t.h = 104;
    // clang-format off
    t.controls = {
        {-1, ControlKind::Static, QStringLiteral("読み取り専用 :"), 7, 9, 70, 8, 0},
        {A::kReadOnlyId, ControlKind::CheckBox, {}, 80, 8, 14, 10, 0},
        {A::kReadOnlyMaskId, ControlKind::CheckBox, QStringLiteral("変更対象"), 110, 8, 70, 10, 0},
        {-1, ControlKind::Static, QStringLiteral("アーカイブ :"), 7, 25, 70, 8, 0},
        {A::kArchiveId, ControlKind::CheckBox, {}, 80, 24, 14, 10, 0},
        {A::kArchiveMaskId, ControlKind::CheckBox, QStringLiteral("変更対象"), 110, 24, 70, 10, 0},
        {-1, ControlKind::Static, QStringLiteral("隠しファイル :"), 7, 41, 70, 8, 0},
        {A::kHiddenId, ControlKind::CheckBox, {}, 80, 40, 14, 10, 0},
        {A::kHiddenMaskId, ControlKind::CheckBox, QStringLiteral("変更対象"), 110, 40, 70, 10, 0},
        {A::kRecurseId, ControlKind::CheckBox, QStringLiteral("サブディレクトリ以下も変更する"), 7, 60, 186, 10, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 89, 84, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 143, 84, 50, 14, 0},
    };
    // clang-format on
    return t;
}

DialogTemplate PermissionTemplate()
{
    using P = TwkModifyPermissionDlg;
    DialogTemplate t;
    t.id = P::kTemplateId;
    t.caption = QStringLiteral("パーミッション変更");
    t.w = 200;
    t.h = 110;
    // Narrow literals, decoded with fromUtf8 below, so they must be compiled as UTF-8 or the
    // labels come out garbled.
    static const char* const kGroups[] = {"オーナー", "グループ", "その他"};
    static const char* const kColumns[] = {"呼出", "書込", "実行"};
    for (int c = 0; c < 3; ++c)
        t.controls.push_back({-1, ControlKind::Static, QString::fromUtf8(kColumns[c]), 60 + c * 40, 7, 36, 8, 0});
    for (int g = 0; g < 3; ++g) {
        t.controls.push_back({-1, ControlKind::Static, QString::fromUtf8(kGroups[g]), 7, 22 + g * 16, 50, 8, 0});
        // Ids run row by row, which OnInitDialog and OnBoxClicked rely on to turn an id offset
        // into a bit. Row 1, column 2 gets kFirstBoxId + 5 at x 146, y 37, and stands for 0400 >>
        // 5 = 010, group execute.
        for (int c = 0; c < 3; ++c) t.controls.push_back({P::kFirstBoxId + g * 3 + c, ControlKind::CheckBox, {}, 66 + c * 40, 21 + g * 16, 14, 10, 0});
    }
    t.controls.push_back({-1, ControlKind::Static, QStringLiteral("現在の属性 :"), 7, 73, 50, 8, 0});
    t.controls.push_back({P::kDigitsId, ControlKind::Edit, {}, 60, 71, 40, 14, platform::ui::kDigitsOnly});
    t.controls.push_back({IDOK, ControlKind::DefButton, QStringLiteral("OK"), 89, 90, 50, 14, 0});
    t.controls.push_back({IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 143, 90, 50, 14, 0});
    return t;
}

DialogTemplate PackTemplate()
{
    using K = TwkPackDlg;
    DialogTemplate t;
    t.id = K::kTemplateId;
    t.caption = QStringLiteral("書庫作成");
    t.w = 230;
    t.h = 100;
    // clang-format off
    t.controls = {
        {-1, ControlKind::Static, QStringLiteral("ファイル名 :"), 7, 9, 55, 8, 0},
        {K::kNameId, ControlKind::Edit, {}, 65, 7, 158, 14, 0},
        {-1, ControlKind::Static, QStringLiteral("形式 :"), 7, 27, 55, 8, 0},
        {K::kFormatId, ControlKind::ComboBox, {}, 65, 25, 60, 100, platform::ui::kDropDownList},
        {-1, ControlKind::Static, QStringLiteral("オプション :"), 7, 45, 55, 8, 0},
        {K::kStoreId, ControlKind::CheckBox, QStringLiteral("無圧縮"), 65, 44, 50, 10, 0},
        {K::kSeparatelyId, ControlKind::CheckBox, QStringLiteral("個別"), 120, 44, 50, 10, 0},
        {-1, ControlKind::Static, QStringLiteral("パスワード :"), 7, 63, 55, 8, 0},
        {K::kUsePasswordId, ControlKind::CheckBox, QStringLiteral("設定する"), 65, 62, 50, 10, 0},
        {K::kPasswordId, ControlKind::Edit, {}, 120, 60, 103, 14, platform::ui::kPassword},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 119, 80, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 173, 80, 50, 14, 0},
    };
    // clang-format on
    return t;
}

// Greys a control in or out; an id the dialog lacks is passed over.
void Enable(platform::ui::Dialog* dialog, int id, bool on)
{
    if (QWidget* control = dialog->GetDlgItem(id)) control->setEnabled(on);
}

}  // namespace

// ---- attributes

TwkModifyAttribDlg::TwkModifyAttribDlg(QWidget* parent) : platform::ui::Dialog(AttribTemplate(), parent) {}

bool TwkModifyAttribDlg::OnInitDialog()
{
    CheckDlgButton(kReadOnlyId, attributes & 0x01);
    CheckDlgButton(kArchiveId, attributes & 0x20);
    CheckDlgButton(kHiddenId, attributes & 0x02);
    CheckDlgButton(kReadOnlyMaskId, mask & 0x01);
    CheckDlgButton(kArchiveMaskId, mask & 0x20);
    CheckDlgButton(kHiddenMaskId, mask & 0x02);
    CheckDlgButton(kRecurseId, recurse);
    return true;
}

void TwkModifyAttribDlg::OnOK()
{
    // Rebuilt from zero, so bits other than these three that the caller passed in are gone after
    // OK. Read-only and archive ticked give 0x21. A value bit may be set while its mask bit is
    // clear; the two are read independently.
    attributes = (IsDlgButtonChecked(kReadOnlyId) ? 0x01u : 0u) | (IsDlgButtonChecked(kArchiveId) ? 0x20u : 0u) |
                 (IsDlgButtonChecked(kHiddenId) ? 0x02u : 0u);
    mask = (IsDlgButtonChecked(kReadOnlyMaskId) ? 0x01u : 0u) | (IsDlgButtonChecked(kArchiveMaskId) ? 0x20u : 0u) |
           (IsDlgButtonChecked(kHiddenMaskId) ? 0x02u : 0u);
    recurse = IsDlgButtonChecked(kRecurseId);
    platform::ui::Dialog::OnOK();
}

// ---- permissions

TwkModifyPermissionDlg::TwkModifyPermissionDlg(QWidget* parent) : platform::ui::Dialog(PermissionTemplate(), parent) {}

// Takes three bits at a time from the top: 0754 gives 7, 5, 4. Bits above 0777 are masked away, so
// 04755 reads "755".
std::u16string TwkModifyPermissionDlg::Digits(uint32_t mode)
{
    std::u16string text;
    for (int shift : {6, 3, 0}) text += static_cast<char16_t>(u'0' + ((mode >> shift) & 7));
    return text;
}

// Shifts in three bits per digit: "644" goes 6, 064, 0644. The length check keeps the result
// within 0777, and the range check refuses 8, 9 and full-width digits.
std::optional<uint32_t> TwkModifyPermissionDlg::ParseDigits(const std::u16string& text)
{
    if (text.size() != 3) return std::nullopt;
    uint32_t mode = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'7') return std::nullopt;
        mode = (mode << 3) | static_cast<uint32_t>(c - u'0');
    }
    return mode;
}

bool TwkModifyPermissionDlg::OnInitDialog()
{
    for (int i = 0; i < 9; ++i) {
        // Box 0 is the highest bit, 0400, and box 8 the lowest, 0001.
        CheckDlgButton(kFirstBoxId + i, mode & (0400u >> i));
        ConnectClick(this, kFirstBoxId + i, &TwkModifyPermissionDlg::OnBoxClicked);
    }
    SetDlgItemText(kDigitsId, platform::ToQString(Digits(mode)));
    if (auto* edit = GetDlgItemAs<QLineEdit>(kDigitsId)) {
        edit->selectAll();
        edit->setFocus();
    }
    return false;
}

// Rebuilds all three digits from the nine boxes, replacing whatever was typed in the edit.
void TwkModifyPermissionDlg::OnBoxClicked()
{
    uint32_t bits = 0;
    for (int i = 0; i < 9; ++i)
        if (IsDlgButtonChecked(kFirstBoxId + i)) bits |= 0400u >> i;
    SetDlgItemText(kDigitsId, platform::ToQString(Digits(bits)));
}

void TwkModifyPermissionDlg::OnOK()
{
    // The edit decides the result, not the boxes, so typed digits win over the ticks.
    const std::optional<uint32_t> parsed = ParseDigits(platform::FromQString(GetDlgItemText(kDigitsId)));
    if (!parsed) {
        platform::ui::ShowMessageBox(this, QStringLiteral("パーミッションは 0 から 7 の数字 3 桁で入力してください。"), QStringLiteral("エラー"),
                                     MB_OK | MB_ICONERROR);
        if (auto* edit = GetDlgItemAs<QLineEdit>(kDigitsId)) {
            edit->selectAll();
            edit->setFocus();
        }
        // Leaves before the base OnOK, with `mode` still as the caller set it.
        return;
    }
    mode = *parsed;
    platform::ui::Dialog::OnOK();
}

// ---- pack

const char16_t* const TwkPackDlg::kFormats[kFormatCount] = {u"zip", u"lzh", u"cab", u"7z", u"tar", u"bz2", u"tgz"};

TwkPackDlg::TwkPackDlg(QWidget* parent) : platform::ui::Dialog(PackTemplate(), parent) {}

bool TwkPackDlg::OnInitDialog()
{
    SetDlgItemText(kNameId, platform::ToQString(archiveName));
    if (auto* formats = GetDlgItemAs<QComboBox>(kFormatId)) {
        for (const char16_t* text : kFormats) formats->addItem(platform::ToQString(text));
        // An index outside the list falls back to 0, zip.
        formats->setCurrentIndex(format >= 0 && format < kFormatCount ? format : 0);
        // Connected after the list is filled and the index set, as both can change the current
        // index and would call the handler during setup.
        QObject::connect(formats, &QComboBox::currentIndexChanged, this, [this] { OnFormatChanged(); });
    }
    CheckDlgButton(kStoreId, level == 0);
    CheckDlgButton(kSeparatelyId, separately);
    // Starts unticked whatever `password` holds; that field is only written, on OK.
    CheckDlgButton(kUsePasswordId, false);
    Enable(this, kUsePasswordId, true);
    Enable(this, kPasswordId, true);
    ConnectClick(this, kUsePasswordId, &TwkPackDlg::OnUsePasswordClicked);
    ConnectClick(this, kSeparatelyId, &TwkPackDlg::OnSeparatelyClicked);
    if (auto* edit = GetDlgItemAs<QLineEdit>(kNameId)) {
        edit->selectAll();
        edit->setFocus();
    }
    return false;
}

// Only greys the controls and leaves the tick alone: going from zip to lzh and on to 7z with the
// box ticked makes the password edit usable again.
void TwkPackDlg::OnFormatChanged()
{
    const auto* formats = GetDlgItemAs<QComboBox>(kFormatId);
    const bool takes = formats && TakesPassword(formats->currentIndex());
    Enable(this, kUsePasswordId, takes);
    Enable(this, kPasswordId, takes && IsDlgButtonChecked(kUsePasswordId));
}

void TwkPackDlg::OnUsePasswordClicked() { Enable(this, kPasswordId, IsDlgButtonChecked(kUsePasswordId)); }

// Greying the name keeps its text, and OnOK still copies it out.
void TwkPackDlg::OnSeparatelyClicked() { Enable(this, kNameId, !IsDlgButtonChecked(kSeparatelyId)); }

void TwkPackDlg::OnOK()
{
    archiveName = platform::FromQString(GetDlgItemText(kNameId));
    const auto* formats = GetDlgItemAs<QComboBox>(kFormatId);
    // Must be stored before the password is chosen below, since that test reads this field.
    format = formats ? formats->currentIndex() : 0;
    // Only 0 and -1 come out: any other level the caller set shows as unticked and returns as -1.
    level = IsDlgButtonChecked(kStoreId) ? 0 : -1;
    separately = IsDlgButtonChecked(kSeparatelyId);
    // A password goes out only where the format can keep it, never to be dropped on the way.
    password = IsDlgButtonChecked(kUsePasswordId) && TakesPassword(format) ? platform::FromQString(GetDlgItemText(kPasswordId)) : std::u16string();
    platform::ui::Dialog::OnOK();
}

}  // namespace twk
