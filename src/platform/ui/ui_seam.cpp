/*
 * Puts one replaceable function in front of each modal interaction: menus, dialogs, message boxes,
 * pickers, text input and drags. A caller's request goes to the installed runner if there is one,
 * and otherwise to the Qt dialog, whose result is converted to the program's own form. The runners
 * are process-wide state, so one stays in force until it is replaced. TrackPopupMenu has no runner
 * of its own and follows the one for menus through RunMenu.
 */
#include "platform/ui/ui_seam.h"

#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QDialog>
#include <QAction>
#include <QColorDialog>
#include <QDrag>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>

namespace platform::ui {

namespace {
// Empty until set. They are read without a lock, so install them on the thread that shows the
// dialogs.
MenuRunner g_menuRunner;
FolderPicker g_folderPicker;
TextAsker g_textAsker;
FilePicker g_filePicker;
FontPicker g_fontPicker;
ColorPicker g_colorPicker;
DialogRunner g_dialogRunner;
MessageBoxRunner g_messageBoxRunner;
DragRunner g_dragRunner;

int BoxAnswer(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}
}  // namespace

// Passing an empty function to one of these setters brings the Qt behaviour back.
void SetMenuRunner(MenuRunner runner) { g_menuRunner = std::move(runner); }
void SetFolderPicker(FolderPicker picker) { g_folderPicker = std::move(picker); }
void SetTextAsker(TextAsker asker) { g_textAsker = std::move(asker); }
void SetFilePicker(FilePicker picker) { g_filePicker = std::move(picker); }
void SetFontPicker(FontPicker picker) { g_fontPicker = std::move(picker); }
void SetColorPicker(ColorPicker picker) { g_colorPicker = std::move(picker); }

void SetDialogRunner(DialogRunner runner) { g_dialogRunner = std::move(runner); }
void SetMessageBoxRunner(MessageBoxRunner runner) { g_messageBoxRunner = std::move(runner); }
void SetDragRunner(DragRunner runner) { g_dragRunner = std::move(runner); }

int RunDialog(QDialog& dialog)
{
    return g_dialogRunner ? g_dialogRunner(dialog) : dialog.exec();
}

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, UINT style)
{
    if (g_messageBoxRunner) return g_messageBoxRunner(owner, text, caption, style);
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton first = QMessageBox::Ok;
    // The style word packs three independent choices: the button set, the icon and the default
    // button. A button set not listed here shows a box with OK alone.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNO:
        buttons = QMessageBox::Yes | QMessageBox::No;
        first = QMessageBox::Yes;
        break;
    case MB_YESNOCANCEL:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        first = QMessageBox::Yes;
        break;
    default: break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, caption, text, buttons, owner);
    // The default button is the first, second or third of the box's buttons in MB_* order.
    QMessageBox::StandardButton def = first;
    // MB_YESNO with MB_DEFBUTTON2 selects No, MB_OKCANCEL with it selects Cancel. A third button
    // exists only in the Yes/No/Cancel box, so MB_DEFBUTTON3 is ignored elsewhere.
    if (style & MB_DEFBUTTON2) def = first == QMessageBox::Yes ? QMessageBox::No : QMessageBox::Cancel;
    if ((style & MB_DEFBUTTON3) && (style & MB_TYPEMASK) == MB_YESNOCANCEL) def = QMessageBox::Cancel;
    // For a box with OK alone, MB_DEFBUTTON2 yields Cancel, which the box lacks; the choice of
    // default is then left to QMessageBox.
    if (buttons & def) box.setDefaultButton(def);
    return BoxAnswer(static_cast<QMessageBox::StandardButton>(box.exec()));
}

Qt::DropAction RunDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction defaultAction)
{
    return g_dragRunner ? g_dragRunner(drag, supported, defaultAction) : drag.exec(supported, defaultAction);
}

QAction* RunMenu(QMenu& menu, const QPoint& screenPoint)
{
    return g_menuRunner ? g_menuRunner(menu, screenPoint) : menu.exec(screenPoint);
}

std::optional<std::string> PickFolder(QWidget* owner, const QString& title, const QString& start)
{
    if (g_folderPicker) return g_folderPicker(owner, title, start);
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return std::nullopt;
    // Converted to the file system's byte encoding, the form in which the rest of the program
    // passes paths.
    return QFile::encodeName(chosen).toStdString();
}

int TrackPopupMenu(QMenu& menu, const QPoint& screenPoint)
{
    QAction* chosen = RunMenu(menu, screenPoint);
    // The command id travels in the action's data. 0 means the menu was dismissed, and an action
    // without a numeric id gives 0 as well, so real commands need nonzero ids.
    return chosen ? chosen->data().toInt() : 0;
}

std::optional<std::string> PickFile(QWidget* owner, const QString& title, const QString& start)
{
    if (g_filePicker) return g_filePicker(owner, title, start);
    const QString chosen = QFileDialog::getOpenFileName(owner, title, start);
    if (chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}

std::optional<FontChoice> PickFont(QWidget* owner, const FontChoice& start)
{
    if (g_fontPicker) return g_fontPicker(owner, start);
    QFont font(start.face);
    // Sizes are in tenths of a point: 105 stands for 10.5. Zero or less keeps the font's own
    // default size.
    if (start.sizeTenths > 0) font.setPointSizeF(start.sizeTenths / 10.0);
    // Keeps the value within the range of the usual weights; an unset weight of 0 becomes 100.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(start.weight, 100, 900)));
    font.setItalic(start.italic);
    font.setUnderline(start.underline);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, owner);
    if (!ok) return std::nullopt;
    FontChoice choice;
    choice.face = chosen.family();
    // Adding 0.5 rounds to the nearest tenth, where the cast alone would cut 104.99 down to 104.
    choice.sizeTenths = static_cast<int>(chosen.pointSizeF() * 10 + 0.5);
    choice.weight = static_cast<int>(chosen.weight());
    choice.italic = chosen.italic();
    choice.underline = chosen.underline();
    return choice;
}

std::optional<uint32_t> PickColor(QWidget* owner, uint32_t start)
{
    if (g_colorPicker) return g_colorPicker(owner, start);
    // Red sits in the lowest byte, as in a Windows COLORREF: 0x336699 has red 0x99, green 0x66 and
    // blue 0x33. The highest byte is ignored, and it is 0 in the result.
    const QColor chosen = QColorDialog::getColor(QColor(start & 0xFF, (start >> 8) & 0xFF, (start >> 16) & 0xFF), owner);
    if (!chosen.isValid()) return std::nullopt;
    return static_cast<uint32_t>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& prompt, const QString& text)
{
    if (g_textAsker) return g_textAsker(owner, title, prompt, text);
    bool ok = false;
    const QString entered = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, text, &ok);
    // The flag, not the text, tells a cancelled box: confirming an empty line returns an empty
    // string, not nullopt.
    if (!ok) return std::nullopt;
    return entered;
}

}  // namespace platform::ui
