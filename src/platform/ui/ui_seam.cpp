#include "platform/ui/ui_seam.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QDialog>
#include <QDrag>
#include <QMenu>
#include <QMessageBox>

namespace platform::ui {

namespace {
MenuRunner g_menuRunner;
FolderPicker g_folderPicker;
TextAsker g_textAsker;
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

void SetMenuRunner(MenuRunner runner) { g_menuRunner = std::move(runner); }
void SetFolderPicker(FolderPicker picker) { g_folderPicker = std::move(picker); }
void SetTextAsker(TextAsker asker) { g_textAsker = std::move(asker); }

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
    if (style & MB_DEFBUTTON2) def = first == QMessageBox::Yes ? QMessageBox::No : QMessageBox::Cancel;
    if ((style & MB_DEFBUTTON3) && (style & MB_TYPEMASK) == MB_YESNOCANCEL) def = QMessageBox::Cancel;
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
    return QFile::encodeName(chosen).toStdString();
}

std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& prompt, const QString& text)
{
    if (g_textAsker) return g_textAsker(owner, title, prompt, text);
    bool ok = false;
    const QString entered = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, text, &ok);
    if (!ok) return std::nullopt;
    return entered;
}

}  // namespace platform::ui
