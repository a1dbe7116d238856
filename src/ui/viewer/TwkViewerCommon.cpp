/*
 * Gives viewers their common plumbing: a window that turns one message into a function call, the
 * query for an item's local file, painting through an image the caller keeps, and menus.
 * PaintWindow and RenderImage both grow the buffer with FitBackBuffer, let the callback draw, and
 * use only the top-left part of the wanted size. A menu choice is not carried out here but posted
 * to the main window; RunSwitchCommand handles the viewer-kind numbers.
 */
#include "ui/viewer/TwkViewerCommon.h"

#include "libqz_ui/qzUiHelpers.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkQueryInfo.h"
#include "core/base/TwkUtil_Convert.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace twk::viewer {

namespace {

class FocusWindow : public platform::Window {
public:
    explicit FocusWindow(std::function<void(TwkXItem*)> onFocus) : onFocus_(std::move(onFocus)) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == kMsgFocusItemChanged) {
            // The pointer is handed on as it came, so a callback has to be ready for null;
            // LocalFileOf accepts it.
            onFocus_(reinterpret_cast<TwkXItem*>(lParam));
            return 0;
        }
        return platform::Window::WindowProc(msg, wParam, lParam);
    }

private:
    std::function<void(TwkXItem*)> onFocus_;
};

}  // namespace

std::optional<std::u16string> LocalFileOf(TwkXItem* item)
{
    if (!item) return std::nullopt;
    TwkQueryInfo query;
    if (!query.QueryInfo(u"Private.LocalName.Temp", item)) return std::nullopt;
    // Called for its effect on stringResult, so it has to come before that member is read.
    query.GetStringResult();
    return query.stringResult;
}

std::unique_ptr<platform::Window> MakeFocusWindow(std::function<void(TwkXItem*)> onFocus)
{
    return std::make_unique<FocusWindow>(std::move(onFocus));
}

// Qt keeps override cursors on a stack, so these objects may nest; each must restore exactly once,
// which is why the type cannot be copied.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

QFont FixedFont(int pointsTenths)
{
    static constexpr char16_t kFace[] = u"ＭＳ ゴシック";
    libqz::qzLogFont lf;
    // The end of the array takes in the closing zero, so the copied face name is terminated.
    std::copy(std::begin(kFace), std::end(kFace), lf.lfFaceName);
    lf.lfHeight = pointsTenths;
    QFont font = libqz::qzFontFromPointLogFont(lf);  // registers the face's substitutes first
    font.setStyleHint(QFont::Monospace);
    return font;
}

void FitBackBuffer(QImage& buffer, const QSize& size)
{
    if (!buffer.isNull() && buffer.width() >= size.width() && buffer.height() >= size.height()) return;
    // Each direction only grows: an 800x300 buffer asked for 500x400 becomes 800x400. The minimum
    // of 1 avoids a null image, on which a painter cannot start. The old picture is not carried
    // over.
    buffer = QImage(std::max({1, size.width(), buffer.width()}), std::max({1, size.height(), buffer.height()}), QImage::Format_RGB32);
}

bool LeaveWheelToParent(QWheelEvent* event)
{
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) return false;
    event->ignore();
    return true;
}

QImage RenderImage(const QSize& size, QImage& buffer, const std::function<void(QPainter&, const QSize&)>& paint)
{
    FitBackBuffer(buffer, size);
    {
        // The buffer may hold an earlier picture or fresh, unset pixels, so paint has to cover the
        // whole size. The inner block ends the painter before the image is read.
        QPainter p(&buffer);
        paint(p, size);
    }
    return buffer.copy(0, 0, size.width(), size.height());
}

void PaintWindow(QWidget* window, QImage& buffer, const std::function<void(QPainter&, const QSize&)>& paint)
{
    const QSize size = window->size();
    FitBackBuffer(buffer, size);
    {
        QPainter p(&buffer);
        paint(p, size);
    }
    // Qt allows a painter on a widget only during its paint event, so PaintWindow has to be called
    // from there.
    QPainter out(window);
    out.drawImage(QPoint(0, 0), buffer, QRect(QPoint(0, 0), size));
}

TwkMenuEntry MenuItem(const char16_t* text, int32_t command) { return TwkMenuEntry{text, command, false, {}}; }
TwkMenuEntry MenuPopup(const char16_t* text, std::vector<TwkMenuEntry> entries) { return TwkMenuEntry{text, 0, true, std::move(entries)}; }

TwkMenuEntry ViewerKindPopup()
{
    // The numbers must stay within kCmdViewerFirst to kCmdViewerLast, or RunSwitchCommand will not
    // take them.
    return MenuPopup(u"ビューア", {MenuItem(u"テキスト", 33149), MenuItem(u"バイナリ", 33150), MenuItem(u"Web", 33151),
                                   MenuItem(u"PDF", 33152), MenuItem(u"画像", 33153), MenuItem(u"Windows Media Player", 33154)});
}

bool RunSwitchCommand(int32_t id)
{
    if (id < kCmdViewerFirst || id > kCmdViewerLast) return false;
    util::SwitchViewer(static_cast<UINT>(id));
    return true;
}

void RunMenuForMainFrame(QMenu& menu)
{
    // A result of 0 posts nothing. Posting lets this function return without waiting for the
    // command to be handled.
    if (const int32_t chosen = MenuCommandId(platform::ui::RunMenu(menu, QCursor::pos())))
        platform::PostMessage(MainFrameWindow(), WM_COMMAND, static_cast<WPARAM>(chosen), 0);
}

}  // namespace twk::viewer
