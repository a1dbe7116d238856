#include "platform/ui/ui_seam.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>

namespace platform::ui {

namespace {
MenuRunner g_menuRunner;
FolderPicker g_folderPicker;
}  // namespace

void SetMenuRunner(MenuRunner runner) { g_menuRunner = std::move(runner); }
void SetFolderPicker(FolderPicker picker) { g_folderPicker = std::move(picker); }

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

}  // namespace platform::ui
