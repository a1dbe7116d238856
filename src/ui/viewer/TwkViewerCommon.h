#pragma once
// What the viewers of the viewer pane share: the window the frame sends the focused item to, the
// local file of that item, the back buffer that painting goes through, the viewer-kind popup of
// their menus and the commands they answer alike.

#include "platform/window/window.h"
#include "core/base/TwkPropertySchema.h"
#include "ui/base/TwkMenuBuilder.h"

#include <QFont>
#include <QImage>
#include <QSize>

class QPainter;
class QWheelEvent;
class QWidget;

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace twk {

class TwkXItem;

// Every viewer below the viewer tool bar receives the bar's commands through this.
class TwkViewerWidget {
public:
    virtual ~TwkViewerWidget() = default;
    // A command of the tool bar or the viewer's menu; false when it is not the viewer's.
    virtual bool OnCommand(int32_t id) = 0;
};

namespace viewer {

// The frame's message with the newly focused item (its TwkXItem* as the long parameter).
constexpr UINT kMsgFocusItemChanged = 32789;
constexpr int32_t kCmdMenu = 33019;
constexpr int32_t kCmdClose = 33016;
constexpr int32_t kCmdViewerFirst = 33149;
constexpr int32_t kCmdViewerLast = 33154;

// The local file of an item (a temporary copy for remote and archived items): nothing when the
// item cannot answer; an empty text when its answer is not a text.
std::optional<std::u16string> LocalFileOf(TwkXItem* item);

// A hidden window that hands the focused-item message to a viewer.
std::unique_ptr<platform::Window> MakeFocusWindow(std::function<void(TwkXItem*)> onFocus);

// The wait cursor for the life of the object.
struct WaitCursor {
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The fixed-pitch face the binary and text viewers write in, at a size in tenths of a point.
QFont FixedFont(int pointsTenths);

// Makes the buffer again when it is smaller than the size in either direction (a larger one stays).
void FitBackBuffer(QImage& buffer, const QSize& size);

// Paints a window's worth (size) into the back buffer through paint; then either copies it to the
// window in one block (PaintWindow) or returns a copy (RenderImage, for tests and snapshots).
void PaintWindow(QWidget* window, QImage& buffer, const std::function<void(QPainter&, const QSize&)>& paint);
QImage RenderImage(const QSize& size, QImage& buffer, const std::function<void(QPainter&, const QSize&)>& paint);

// Ctrl or Shift with the wheel is not the viewer's: the event is ignored, so that it goes on to the
// windows around it (true). A plain wheel is the viewer's own (false).
bool LeaveWheelToParent(QWheelEvent* event);

// The "ビューア" popup that every viewer's menu holds.
TwkMenuEntry ViewerKindPopup();
TwkMenuEntry MenuItem(const char16_t* text, int32_t command);
TwkMenuEntry MenuPopup(const char16_t* text, std::vector<TwkMenuEntry> entries);

// The viewer-kind switch commands; true when the id is one of them.
bool RunSwitchCommand(int32_t id);

// Shows a viewer's menu at the cursor; the chosen command goes to the main window, as its menu
// bar's would.
void RunMenuForMainFrame(QMenu& menu);

}  // namespace viewer
}  // namespace twk
