#include "platform/ui/ui_seam.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

namespace platform::ui {

namespace {
MenuRunner g_menuRunner;
FolderPicker g_folderPicker;
TextAsker g_textAsker;
}  // namespace

void SetMenuRunner(MenuRunner runner) { g_menuRunner = std::move(runner); }
void SetFolderPicker(FolderPicker picker) { g_folderPicker = std::move(picker); }
void SetTextAsker(TextAsker asker) { g_textAsker = std::move(asker); }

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
