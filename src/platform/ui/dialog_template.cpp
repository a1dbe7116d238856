/*
 * Turns a dialog template into child widgets. BuildDialogControls sets the font, derives the pixel
 * scale from it, then walks the table once: MakeControl creates each widget, and its id, geometry
 * and state are applied afterwards. Radio buttons are collected on the way and grouped after the
 * walk, when the last group is complete. DialogClientSize uses the same font and scale, so its
 * result matches the size the built dialog gets.
 */
#include "platform/ui/dialog_template.h"

#include "platform/ui/control_id.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/dialog_units.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>

namespace platform::ui {

QFont DialogFont(const DialogTemplate& tpl)
{
    QFont font = QApplication::font();
    // Zero or less keeps the application font's size; setPointSize accepts only positive values.
    if (tpl.pointSize > 0) font.setPointSize(tpl.pointSize);
    return font;
}

QSize DialogClientSize(const DialogTemplate& tpl)
{
    // With base units of 7 by 16 pixels, a 100 by 50 template gives 100 * 7 / 4 = 175 by 50 * 16 /
    // 8 = 100 pixels.
    const DialogUnits units(DialogFont(tpl));
    return {units.X(tpl.w), units.Y(tpl.h)};
}

namespace {

// Creates the widget as a child of the dialog, which then owns it. `radios` is the group still
// being filled and `groups` holds the finished ones; both carry over from call to call, so
// controls must be passed in table order.
QWidget* MakeControl(QWidget* dialog, const ControlTemplate& c, std::vector<QRadioButton*>& radios,
                     std::vector<std::vector<QRadioButton*>>& groups)
{
    switch (c.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(c.text, dialog);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Button:
    case ControlKind::DefButton: {
        auto* button = new QPushButton(c.text, dialog);
        // Qt makes push buttons in a dialog auto-default, so Enter would press the focused one;
        // with that off, the role stays with the DefButton.
        button->setAutoDefault(false);
        button->setDefault(c.kind == ControlKind::DefButton);
        return button;
    }
    case ControlKind::CheckBox: return new QCheckBox(c.text, dialog);
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(c.text, dialog);
        // With radios A, B, C, D and the flag on C, reaching C stores {A, B} and starts a new
        // group with C. A flag on the first radio stores nothing, as no group is open yet.
        if ((c.style & kGroupStart) && !radios.empty()) {
            groups.push_back(radios);
            radios.clear();
        }
        radios.push_back(radio);
        return radio;
    }
    case ControlKind::GroupBox: return new QGroupBox(c.text, dialog);
    case ControlKind::Edit: {
        if (c.style & kMultiLine) {
            auto* edit = new QPlainTextEdit(c.text, dialog);
            edit->setReadOnly(c.style & kReadOnly);
            edit->setTabChangesFocus(true);
            return edit;
        }
        auto* edit = new QLineEdit(c.text, dialog);
        edit->setReadOnly(c.style & kReadOnly);
        if (c.style & kPassword) edit->setEchoMode(QLineEdit::Password);
        if (c.style & kDigitsOnly) SetDigitsOnly(edit);
        return edit;
    }
    case ControlKind::BrowseEdit: {
        auto* edit = new BrowseEdit(c.style & kBrowseFile, dialog);
        edit->setText(c.text);
        edit->setReadOnly(c.style & kReadOnly);
        return edit;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(dialog);
        combo->setEditable(!(c.style & kDropDownList));
        // The box places added strings itself (AddString); Qt's own insertion stays as called.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Carries the sort flag on the widget itself, where it can be read after building without
        // the template.
        combo->setProperty("sortedBox", bool(c.style & kSorted));
        if (combo->isEditable()) combo->setEditText(c.text);
        return combo;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(dialog);
        list->setProperty("sortedBox", bool(c.style & kSorted));
        list->setSelectionMode((c.style & kSingleSelect) ? QAbstractItemView::SingleSelection
                                                         : QAbstractItemView::ExtendedSelection);
        return list;
    }
    case ControlKind::ReportList: {
        auto* list = new ReportList(dialog);
        list->SetCheckBoxes(c.style & kCheckBoxes);
        list->SetSingleSelect(c.style & kSingleSelect);
        return list;
    }
    case ControlKind::Tree: {
        auto* tree = new QTreeWidget(dialog);
        tree->setHeaderHidden(true);
        return tree;
    }
    case ControlKind::EtchedLine: {
        auto* line = new QFrame(dialog);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    }
    return nullptr;
}

}  // namespace

void BuildDialogControls(QWidget* dialog, const DialogTemplate& tpl)
{
    const QFont font = DialogFont(tpl);
    // Set before the children are made so that they inherit it and the combo box's size hint below
    // is measured in it.
    dialog->setFont(font);
    if (!tpl.caption.isEmpty()) dialog->setWindowTitle(tpl.caption);
    const DialogUnits units(font);
    dialog->resize(units.X(tpl.w), units.Y(tpl.h));
    std::vector<QRadioButton*> radios;
    std::vector<std::vector<QRadioButton*>> groups;
    std::vector<QWidget*> frames;
    for (const ControlTemplate& c : tpl.controls) {
        QWidget* control = MakeControl(dialog, c, radios, groups);
        if (!control) continue;
        SetControlId(control, c.id);
        QRect place = units.Map(c.x, c.y, c.w, c.h);
        // A combo box's template height includes its drop-down list; the closed box is one line.
        if (c.kind == ControlKind::ComboBox) place.setHeight(std::min(place.height(), control->sizeHint().height()));
        control->setGeometry(place);
        if (c.style & kDisabled) control->setEnabled(false);
        if (c.style & kHidden) control->setVisible(false);
        if (c.kind == ControlKind::GroupBox) frames.push_back(control);
    }
    // No later kGroupStart closes the last group, so it is stored here.
    if (!radios.empty()) groups.push_back(radios);
    for (const auto& group : groups) MakeRadioGroup(group);
    // A frame lies under the controls it surrounds.
    for (QWidget* frame : frames) frame->lower();
}

}  // namespace platform::ui
