#pragma once
// The create-item and delete-item dialogs of the item commands: they only collect values into
// their public fields; the caller sets the fields, runs the dialog and reads them after IDOK
// (Cancel leaves them as they were).
//
// Create-item: one name, or several names from a template ("$Name" the running number or random
// text, "$$" a "$"), and for files their content: a copy of another file, or a size (a number of
// units, computed in 64 bits) filled with one byte value or random bytes. The size is read as an
// unsigned 32-bit number of units; a fill value above 255 is refused (the dialog stays open).
//
// Delete-item: how the items are deleted, as the delete job's mode bits.

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

namespace twk {

class TwkCreateItemDlg : public platform::ui::Dialog {
public:
    static constexpr int kTemplateId = 453;
    // clang-format off
    enum : int {
        kStartId = 1007, kIncrementId = 1008, kMultipleId = 1009, kCountId = 1010, kFormatId = 1011,
        kFormatMenuId = 1012, kDigitsId = 1013, kLowerId = 1014, kUpperId = 1015, kCopyId = 1016,
        kCopySourceId = 1017, kSetSizeId = 1018, kSizeId = 1019, kFillByteId = 1021, kUnitId = 1022,
        kNameId = 1023, kLengthId = 1035, kSequentialId = 1036, kRandomId = 1037, kPadId = 1038,
        kFillGivenId = 1043, kFillRandomId = 1044,
    };
    // clang-format on

    // The units of the size, in list order: text and bytes.
    struct Unit {
        const char16_t* text;
        uint64_t bytes;
    };
    static const Unit kUnits[7];

    explicit TwkCreateItemDlg(QWidget* parent = nullptr);

    bool createFolder = false;
    std::u16string name;
    bool multiple = false;
    int32_t count = 0;
    std::u16string format;
    bool sequential = true;
    int32_t start = 0;
    int32_t increment = 1;
    int32_t length = 8;
    std::u16string pad = u"0";
    bool random = false;
    bool useDigits = true;
    bool useLower = true;
    bool useUpper = true;
    bool copy = false;
    std::u16string copySource;
    bool setSize = false;
    uint64_t size = 0;
    uint8_t fillByte = 0;
    bool fillGiven = true;
    bool fillRandom = false;

    bool IsCheckBoxChecked(int id) const { return IsDlgButtonChecked(id); }

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;

    // The check boxes' handlers ("複数", "複製", "サイズ指定").
    void OnMultipleClicked();
    void OnCopyClicked();
    void OnSetSizeClicked();
};

class TwkDeleteItemDlg : public platform::ui::Dialog {
public:
    static constexpr int kTemplateId = 454;
    // The radio buttons and the mode each stands for, in control order (1024-1030).
    struct Row {
        int id;
        const char16_t* text;
        uint32_t mode;
    };
    static const Row kRows[7];

    explicit TwkDeleteItemDlg(QWidget* parent = nullptr);

    uint32_t mode = 0;

    bool IsCheckBoxChecked(int id) const { return IsDlgButtonChecked(id); }

    bool OnInitDialog() override;
    void OnOK() override;
};

}  // namespace twk
