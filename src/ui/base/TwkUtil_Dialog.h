#pragma once
// Small helpers of the dialogs and option pages: controls by id, the viewer-position radio pair,
// the encoding combo box and the tag-word menu.
//
// Controls are found by their id as the dialog layer gives it (platform/ui/control_id.h).

#include <string>
#include <string_view>

class QComboBox;
class QWidget;

namespace twk {
class TwkFileInfoServer;
}

namespace twk::util {

// The viewer-position radio buttons of the options page: 0 "右", 1 "下".
inline constexpr int kRadioViewerRight = 1270;
inline constexpr int kRadioViewerBottom = 1271;

// Gives a control its id.
void SetDlgItemId(QWidget* control, int id);
// The dialog's control with that id, or null (also for a null dialog).
QWidget* GetDlgItem(QWidget* dialog, int id);

// The control's text: a line edit's or an editable combo box's edit text, a combo box's current
// item, a button's or a label's text, a text edit's plain text, a spin box's text, else the
// window title. Empty when there is no such control.
std::u16string GetDlgItemString(QWidget* dialog, int id);

// Checks control 1270 exactly when the index is 0 and control 1271 exactly when it is 1, so any
// other index leaves both unchecked (also when they are exclusive radio buttons).
void SetRadioIndex(int index, QWidget* dialog);
// 0 when 1270 is checked, else 1 when 1271 is checked, else -1.
int GetRadioIndex(QWidget* dialog);

// Appends the eight encoding names, in the order of the encoding numbers: "自動認識", "jis",
// "sjis", "ujis", "utf-16", "utf-16be", "utf-8", "utf-7".
void FillEncodingCombo(QComboBox* combo);

// Pops up one menu item per word of the list (in list order, command ids 1, 2, ...) at the mouse
// position and returns the chosen word; empty when cancelled or when the list has no word.
// Empty words (two blanks in a row) get no item. The menu is gone when this returns.
std::u16string PopupWordMenu(QWidget* owner, std::u16string_view words);
// The same over the tag words of the file-information server (empty with no server).
std::u16string PopupWordMenu(QWidget* owner, TwkFileInfoServer* server);

}  // namespace twk::util
