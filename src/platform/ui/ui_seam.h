#pragma once
// The one seam through which modal popups and pickers run, so that tests can answer them instead
// of blocking on a modal window.

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace platform::ui {

// Shows a popup menu at a screen point and returns the chosen action (null: nothing chosen).
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& screenPoint)>;
// Asks for a folder; returns its path, or nothing when cancelled.
using FolderPicker = std::function<std::optional<std::string>(QWidget* owner, const QString& title, const QString& start)>;

// Asks for one line of text (title, prompt, initial text); returns it, or nothing when cancelled.
using TextAsker = std::function<std::optional<QString>(QWidget* owner, const QString& title, const QString& prompt,
                                                       const QString& text)>;

void SetMenuRunner(MenuRunner runner);      // empty: QMenu::exec
void SetFolderPicker(FolderPicker picker);  // empty: QFileDialog
void SetTextAsker(TextAsker asker);         // empty: QInputDialog
QAction* RunMenu(QMenu& menu, const QPoint& screenPoint);
std::optional<std::string> PickFolder(QWidget* owner, const QString& title, const QString& start);
std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& prompt, const QString& text = {});

}  // namespace platform::ui
