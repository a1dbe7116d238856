#pragma once
// The one seam through which modal popups and pickers run, so that tests can answer them instead
// of blocking on a modal window.

#include <QString>
#include <Qt>

#include "platform/base/win_types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QDialog;
class QDrag;
class QMenu;
class QPoint;
class QWidget;

namespace platform::ui {

// Shows a popup menu at a screen point and returns the chosen action (null: nothing chosen).
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& screenPoint)>;
// Asks for a folder; returns its path, or nothing when cancelled.
using FolderPicker = std::function<std::optional<std::string>(QWidget* owner, const QString& title, const QString& start)>;

// Asks for a file to open (no filter, no default extension); its path, or nothing when cancelled.
using FilePicker = std::function<std::optional<std::string>(QWidget* owner, const QString& title, const QString& start)>;

// The system font dialog's answer: face, size in tenths of a point, weight (100-900), italic and
// underline.
struct FontChoice {
    QString face;
    int sizeTenths = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontChoice&) const = default;
};
// Asks for a font, starting at the given one; the choice, or nothing when cancelled.
using FontPicker = std::function<std::optional<FontChoice>(QWidget* owner, const FontChoice& start)>;

// Asks for a colour (the fuller colour dialog), starting at the given one (0x00BBGGRR, as the program keeps colours);
// the choice, or nothing when cancelled.
using ColorPicker = std::function<std::optional<uint32_t>(QWidget* owner, uint32_t start)>;

// Asks for one line of text (title, prompt, initial text); returns it, or nothing when cancelled.
using TextAsker = std::function<std::optional<QString>(QWidget* owner, const QString& title, const QString& prompt,
                                                       const QString& text)>;

// Runs a modal dialog; returns its result code (QDialog::Accepted / Rejected, or the done() code).
using DialogRunner = std::function<int(QDialog& dialog)>;
// Shows a message box: text, caption and the MB_* style bits; returns IDOK, IDCANCEL, IDYES or IDNO.
using MessageBoxRunner = std::function<int(QWidget* owner, const QString& text, const QString& caption, UINT style)>;
// Runs a drag modally; returns the drop action the target chose (Qt::IgnoreAction: none).
using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions supported, Qt::DropAction defaultAction)>;

void SetMenuRunner(MenuRunner runner);              // empty: QMenu::exec
void SetFolderPicker(FolderPicker picker);          // empty: QFileDialog
void SetTextAsker(TextAsker asker);                 // empty: QInputDialog
void SetFilePicker(FilePicker picker);              // empty: QFileDialog
void SetFontPicker(FontPicker picker);              // empty: QFontDialog
void SetColorPicker(ColorPicker picker);            // empty: QColorDialog
void SetDialogRunner(DialogRunner runner);          // empty: QDialog::exec
void SetMessageBoxRunner(MessageBoxRunner runner);  // empty: QMessageBox
void SetDragRunner(DragRunner runner);              // empty: QDrag::exec
QAction* RunMenu(QMenu& menu, const QPoint& screenPoint);
// Runs the menu; the command id of the chosen entry (its action's data as a number), or 0.
int TrackPopupMenu(QMenu& menu, const QPoint& screenPoint);
std::optional<std::string> PickFile(QWidget* owner, const QString& title, const QString& start);
std::optional<FontChoice> PickFont(QWidget* owner, const FontChoice& start);
std::optional<uint32_t> PickColor(QWidget* owner, uint32_t start);
int RunDialog(QDialog& dialog);
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, UINT style = MB_OK);
Qt::DropAction RunDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction defaultAction);
std::optional<std::string> PickFolder(QWidget* owner, const QString& title, const QString& start);
std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& prompt, const QString& text = {});

}  // namespace platform::ui
