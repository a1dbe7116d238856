#pragma once
// The attribute, permission and pack dialogs of the item commands. Each only collects values into
// its public fields: the caller sets them, runs the dialog and reads them after IDOK (Cancel leaves
// them as they were).
//
// - Attributes: which of read-only, archive and hidden to set (value) and which to change at all
//   (mask), and whether to go into sub-folders.
// - Permissions: the nine permission bits, shown as three octal digits that follow every click on a
//   box. OK takes exactly three octal digits from the edit; anything else is refused with a message
//   and the dialog stays open.
// - Pack: archive name, format, password, store without compression, one archive per item. The
//   password goes out only for a format that can keep one (zip, 7z) and only while "設定する" is
//   ticked; otherwise it is empty.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/dialog.h"

namespace twk {

class TwkModifyAttribDlg : public platform::ui::Dialog {
public:
    static constexpr int kTemplateId = 465;
    // clang-format off
    enum : int { kReadOnlyId = 1059, kReadOnlyMaskId = 1060, kArchiveId = 1061, kArchiveMaskId = 1064,
                 kHiddenId = 1065, kHiddenMaskId = 1066, kRecurseId = 1067 };
    // clang-format on

    explicit TwkModifyAttribDlg(QWidget* parent = nullptr);

    uint32_t attributes = 0;
    uint32_t mask = 0;
    bool recurse = false;

    bool OnInitDialog() override;
    void OnOK() override;
};

class TwkModifyPermissionDlg : public platform::ui::Dialog {
public:
    static constexpr int kTemplateId = 547;
    static constexpr int kFirstBoxId = 1188;  // owner read; the nine boxes follow in bit order
    static constexpr int kDigitsId = 1197;

    explicit TwkModifyPermissionDlg(QWidget* parent = nullptr);

    uint32_t mode = 0777;

    // The three octal digits of the nine bits.
    static std::u16string Digits(uint32_t mode);
    // Exactly three octal digits as the nine bits; nothing otherwise.
    static std::optional<uint32_t> ParseDigits(const std::u16string& text);

    bool OnInitDialog() override;
    void OnOK() override;
    // Rewrites the digits from the boxes (after every click on one).
    void OnBoxClicked();
};

class TwkPackDlg : public platform::ui::Dialog {
public:
    static constexpr int kTemplateId = 466;
    // clang-format off
    enum : int { kFormatId = 1068, kStoreId = 1069, kSeparatelyId = 1070, kNameId = 1071,
                 kUsePasswordId = 1072, kPasswordId = 1073 };
    // clang-format on
    static constexpr int kFormatCount = 7;
    // The format texts in index order, and whether each can keep a password.
    static const char16_t* const kFormats[kFormatCount];
    static bool TakesPassword(int32_t format) { return format == 0 || format == 3; }

    explicit TwkPackDlg(QWidget* parent = nullptr);

    std::u16string archiveName;
    std::u16string password;
    int32_t format = 0;
    int32_t level = -1;
    bool separately = false;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnFormatChanged();
    void OnUsePasswordClicked();
    void OnSeparatelyClicked();
};

}  // namespace twk
