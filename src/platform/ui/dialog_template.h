#pragma once
// Dialog templates as tables: the dialog's id, caption, size in dialog units and font, and per
// control its id, kind, text, rectangle in dialog units and style flags. BuildDialogControls turns a
// table into child widgets with absolute geometry, each carrying its id (control_id.h).

#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QWidget;

namespace platform::ui {

enum class ControlKind {
    Static,       // QLabel
    Button,       // QPushButton
    DefButton,    // QPushButton, the default button (Enter)
    CheckBox,     // QCheckBox
    RadioButton,  // QRadioButton
    GroupBox,     // QGroupBox, drawn behind the controls it frames
    Edit,         // QLineEdit, or QPlainTextEdit with kMultiLine
    BrowseEdit,   // QLineEdit with a browse action (folder, or a file with kBrowseFile)
    ComboBox,     // QComboBox: editable unless kDropDownList; the height includes the drop-down list
    ListBox,      // QListWidget
    ReportList,   // ReportList (dialog_controls.h)
    Tree,         // QTreeWidget without a header
    EtchedLine,   // QFrame, a sunken horizontal line
};

// Style flags of a control; each applies to the kinds named.
enum ControlStyle : uint32_t {
    kDigitsOnly = 0x1,      // Edit: only digits can be typed
    kPassword = 0x2,        // Edit: characters hidden
    kMultiLine = 0x4,       // Edit: several lines
    kWantReturn = 0x8,      // Edit with kMultiLine: Return makes a new line instead of pressing OK
    kReadOnly = 0x10,       // Edit, BrowseEdit
    kSorted = 0x20,         // ComboBox, ListBox: added strings go to their sorted place
    kGroupStart = 0x40,     // RadioButton: begins a new radio group (the first radio always does)
    kDropDownList = 0x80,   // ComboBox: no edit field
    kBrowseFile = 0x100,    // BrowseEdit: browse for a file instead of a folder
    kCheckBoxes = 0x200,    // ReportList: rows carry check boxes
    kSingleSelect = 0x400,  // ReportList, ListBox: one row at most
    kDisabled = 0x800,      // any: starts disabled
    kHidden = 0x1000,       // any: starts hidden
};

struct ControlTemplate {
    int id = 0;  // -1 (IDC_STATIC) for controls nobody looks up
    ControlKind kind = ControlKind::Static;
    QString text;
    int x = 0, y = 0, w = 0, h = 0;  // dialog units
    uint32_t style = 0;
};

struct DialogTemplate {
    int id = 0;
    QString caption;
    int w = 0, h = 0;  // client size in dialog units
    QString fontFace = QStringLiteral("MS Shell Dlg");
    int pointSize = 8;
    bool resizable = false;
    std::vector<ControlTemplate> controls;
};

// The font the template names, mapped to the program's user-interface font: the Windows dialog
// faces ("MS Shell Dlg", "MS UI Gothic", ...) have no Linux counterpart, so every face maps to the
// application font's family (whose fallback covers Japanese) at the template's point size.
QFont DialogFont(const DialogTemplate& tpl);

// The client size of the template in pixels of its font.
QSize DialogClientSize(const DialogTemplate& tpl);

// Sets the dialog's font, caption and client size and creates its controls in table order. Radio
// buttons of one group (from a kGroupStart radio, or the first, to the next) exclude each other
// but may all be unticked. Calling it twice adds the controls twice; the dialog base calls it once.
void BuildDialogControls(QWidget* dialog, const DialogTemplate& tpl);

}  // namespace platform::ui
