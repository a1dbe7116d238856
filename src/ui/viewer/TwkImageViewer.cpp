/*
 * Decodes a picture file and paints it, either at its own size times a zoom with scrolling, or
 * fitted to the pane. A load replaces picture_ and puts the zoom back to 1; loads, zoom steps and
 * mode changes then go through SetScrollSizes, which derives total_ and returns to the top left
 * corner. Painting keeps no geometry of its own: SourceRect and TargetRect work it out from the
 * mode, the zoom, the scroll values and the viewport size each time. Dragging only moves the
 * scroll bars.
 */
#include "ui/viewer/TwkImageViewer.h"

#include "libqz/qzSusiePluginMgr.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/viewer/TwkToolBarView.h"

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace twk {

TwkImageViewer::TwkImageViewer(QWidget* parent, const TwkThemeServer* themes)
    : QAbstractScrollArea(parent), themes_(themes ? themes : (CoreSys() ? CoreSys()->themes.get() : nullptr)), colours_(themes_)
{
    colours_.Resolve(u"window.viewer.image");
    // Qt no longer clears the viewport before painting, so Paint has to cover all of it, also when
    // there is no picture.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    messages_ = viewer::MakeFocusWindow([this](TwkXItem* item) { OnFocusItemChanged(item); });
    SetScrollSizes();
}

TwkImageViewer::~TwkImageViewer() = default;

void TwkImageViewer::SetupToolBar(TwkToolBarView& bar)
{
    // Kept so that SetMode can move the check mark; the bar is not owned and must outlive later
    // mode changes.
    bar_ = &bar;
    bar.SetupStandardButtons();
    bar.InsertSeparator(1);
    bar.InsertButton(2, 2, kCmdCopy);
    bar.InsertSeparator(3);
    bar.InsertButton(63, 4, kCmdZoomIn);
    bar.InsertButton(64, 5, kCmdZoomOut);
    bar.InsertSeparator(6);
    bar.InsertCheckButton(kCmdOwnSize, 7, 66);
    bar.InsertCheckButton(kCmdFit, 8, 65);
    bar.SetChecked(mode_ == kOwnSize ? kCmdOwnSize : kCmdFit);
}

// ---- loading

bool TwkImageViewer::OnFocusItemChanged(TwkXItem* item)
{
    // An item without a local file leaves the shown picture alone; only LoadFile clears it.
    const auto path = viewer::LocalFileOf(item);
    return path && LoadFile(*path);
}

QImage TwkImageViewer::Decode(const std::u16string& path)
{
    QImageReader reader(QString::fromStdU16String(path));
    const QSize declared = reader.size();
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. Exactly 16384 x
    // 16384 is still accepted.
    if (declared.isValid() && int64_t{declared.width()} * declared.height() > kMaxPixels) {
        LogMsg(u"TwkImageViewer> The image is too large to show (%d x %d): %s", declared.width(), declared.height(), path);
        return {};
    }
    // Formats that declare no size are still held to the reader's allocation limit.
    QImage image = reader.read();
    // The decoded size is checked again, since a format may have declared none beforehand.
    if (!image.isNull() && int64_t{image.width()} * image.height() > kMaxPixels) return {};
    if (image.isNull()) {
        // The plug-ins get only files that Qt could not decode, and their result is held to the
        // same pixel limit.
        if (TwkSys* sys = CoreSys(); sys && sys->susiePlugins) {
            image = sys->susiePlugins->LoadBitmap(path, nullptr);
            if (!image.isNull() && int64_t{image.width()} * image.height() > kMaxPixels) return {};
        }
    }
    return image;
}

bool TwkImageViewer::LoadFile(const std::u16string& path)
{
    // The old picture goes before decoding, so a failed load leaves an empty pane. The mode is
    // kept.
    picture_ = QImage();
    zoom_ = 1;
    QImage image = path.empty() ? QImage() : Decode(path);
    if (image.isNull()) {
        viewport()->update();
        return false;
    }
    picture_ = std::move(image);
    path_ = path;
    // Needs the new picture_ and the zoom of 1; SetStatus below also reads path_.
    SetScrollSizes();
    SetStatus();
    viewport()->update();
    return true;
}

void TwkImageViewer::SetStatus()
{
    // The UTF-8 temporary lives until the whole call ends, so its pointer stays valid. The text
    // reads like "a.png [640 x 480] (x2)".
    status_ = QString::asprintf("%s [%d x %d] (x%d)", QString::fromStdU16String(path_).toUtf8().constData(), picture_.width(),
                                picture_.height(), zoom_);
    Q_EMIT statusTextChanged(kStatusPane, status_);
}

// ---- scrolling

void TwkImageViewer::SetScrollSizes()
{
    total_ = QSize(0, 0);
    // Each direction is judged alone: 640 x 480 at zoom 2 in a 1000 x 1000 viewport gives total_ =
    // (1280, 0), so only the horizontal bar gets a range, 0 to 280.
    if (mode_ == kOwnSize && !picture_.isNull()) {
        const QSize client = viewport()->size();
        const int64_t w = int64_t{zoom_} * picture_.width();
        const int64_t h = int64_t{zoom_} * picture_.height();
        total_ = QSize(w > client.width() ? static_cast<int>(std::min<int64_t>(w, INT32_MAX)) : 0,
                       h > client.height() ? static_cast<int>(std::min<int64_t>(h, INT32_MAX)) : 0);
    }
    UpdateScrollRanges();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TwkImageViewer::UpdateScrollRanges()
{
    // The scrolled size stays; the ranges follow the window's size.
    const QSize client = viewport()->size();
    // Qt clamps the current value into the new range, so a resize keeps the scroll position as far
    // as it still fits.
    horizontalScrollBar()->setRange(0, std::max(0, total_.width() - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, total_.height() - client.height()));
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
}

void TwkImageViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    viewer::FitBackBuffer(backBuffer_, viewport()->size());
    UpdateScrollRanges();
}

// Repaints everything, because SourceRect reads the scroll values at paint time.
void TwkImageViewer::scrollContentsBy(int, int) { viewport()->update(); }

// ---- painting

QRect TwkImageViewer::SourceRect() const
{
    if (picture_.isNull()) return {};
    const int w = picture_.width(), h = picture_.height(), z = zoom_;
    const QSize client = viewport()->size();
    const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
    if (mode_ == kFit) return picture_.rect();
    // Unscaled, only the visible part is taken: a 1000 x 500 picture in an 800 x 600 viewport
    // scrolled by 100 gives (100, 0, 800, 500).
    if (z == 1) return QRect(sx, sy, std::min(client.width(), w), std::min(client.height(), h));
    if (int64_t{z} * w < client.width() && int64_t{z} * h < client.height()) return picture_.rect();
    // From the first visible pixel to the last of the picture; the corners are inclusive, hence w
    // - 1 and h - 1, and the painter clips the excess. The division moves the picture by whole
    // source pixels: at zoom 4 a scroll value of 10 starts at pixel 2.
    return QRect(QPoint(sx / z, sy / z), QPoint(w - 1, h - 1));
}

QRect TwkImageViewer::TargetRect() const
{
    if (picture_.isNull()) return {};
    const int64_t w = picture_.width(), h = picture_.height(), z = zoom_;
    const int64_t cw = viewport()->width(), ch = viewport()->height();
    if (mode_ == kFit) {
        // Starts from the zoomed size and only shrinks, first to the width, then to the height.
        // 400 x 300 in a 200 x 100 viewport becomes 200 x 150, then 133 x 100, placed at x = 33.
        int64_t tw = z * w, th = z * h;
        if (tw > cw) {
            th = static_cast<int64_t>(static_cast<double>(th) * cw / tw);
            tw = cw;
        }
        if (th > ch) {
            tw = static_cast<int64_t>(static_cast<double>(tw) * ch / th);
            th = ch;
        }
        return QRect(static_cast<int>((cw - tw) / 2), static_cast<int>((ch - th) / 2), static_cast<int>(tw), static_cast<int>(th));
    }
    // Built from the source part times the zoom, so both rectangles keep the same scale.
    const QRect source = SourceRect();
    const int64_t tw = z * source.width(), th = z * source.height();
    // Centred in a direction with room to spare, otherwise from the edge.
    const int64_t x = z * w < cw ? (cw - z * w) / 2 : 0;
    const int64_t y = z * h < ch ? (ch - z * h) / 2 : 0;
    if (z == 1) return QRect(static_cast<int>((cw - tw) / 2), static_cast<int>((ch - th) / 2), static_cast<int>(tw), static_cast<int>(th));
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::min<int64_t>(tw, INT32_MAX)),
                 static_cast<int>(std::min<int64_t>(th, INT32_MAX)));
}

void TwkImageViewer::Paint(QPainter& p, const QSize& client)
{
    p.fillRect(QRect(QPoint(0, 0), client), util::ToQColor(colours_.back));
    if (picture_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(TargetRect(), picture_, SourceRect());
}

// Shares Paint with paintEvent, so the image shows what the window would.
QImage TwkImageViewer::Render()
{
    return viewer::RenderImage(viewport()->size(), backBuffer_, [this](QPainter& p, const QSize& size) { Paint(p, size); });
}

void TwkImageViewer::paintEvent(QPaintEvent*)
{
    viewer::PaintWindow(viewport(), backBuffer_, [this](QPainter& p, const QSize& size) { Paint(p, size); });
}

// ---- drag scrolling

void TwkImageViewer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || mode_ != kOwnSize) return;
    dragging_ = true;
    pressPoint_ = event->position().toPoint();
    pressScroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TwkImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    // Measured from the press, not from the last move, so clamping at an edge adds no drift.
    // Pressed at x = 300 with scroll value 50, a pointer at 260 gives 90.
    const QPoint to = pressScroll_ + (pressPoint_ - event->position().toPoint());
    horizontalScrollBar()->setValue(std::clamp(to.x(), 0, horizontalScrollBar()->maximum()));
    verticalScrollBar()->setValue(std::clamp(to.y(), 0, verticalScrollBar()->maximum()));
    viewport()->update();
}

void TwkImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

void TwkImageViewer::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// ---- commands

void TwkImageViewer::SetZoom(int zoom)
{
    zoom_ = zoom;
    SetScrollSizes();
    SetStatus();
    viewport()->update();
}

void TwkImageViewer::SetMode(Mode mode)
{
    // Choosing the current mode again must not reset the scroll position.
    if (mode_ == mode) return;
    mode_ = mode;
    if (bar_) bar_->SetChecked(mode == kOwnSize ? kCmdOwnSize : kCmdFit);
    SetScrollSizes();
    viewport()->update();
}

bool TwkImageViewer::OnCommand(int32_t id)
{
    switch (id) {
    case kCmdMenu: {
        QMenu menu(this);
        BuildMenu(menu);
        viewer::RunMenuForMainFrame(menu);
        return true;
    }
    case kCmdCopy:
        // At its own size, whatever the zoom or mode.
        if (!picture_.isNull() && QApplication::clipboard())
            QApplication::clipboard()->setImage(picture_.convertToFormat(QImage::Format_RGB32));
        return true;
    case kCmdZoomIn:
        // Doubling and halving between 1 and kMaxZoom keeps the zoom at 1, 2, 4 or 8; it never
        // reaches 0, by which SourceRect would divide. In fit mode the zoom still counts, as the
        // size that fitting starts from.
        if (zoom_ < kMaxZoom) SetZoom(zoom_ * 2);
        return true;
    case kCmdZoomOut:
        if (zoom_ >= 2) SetZoom(zoom_ / 2);
        return true;
    case kCmdOwnSize: SetMode(kOwnSize); return true;
    case kCmdFit: SetMode(kFit); return true;
    case kCmdClose: Q_EMIT closeRequested(); return true;
    default: return viewer::RunSwitchCommand(id);
    }
}

void TwkImageViewer::BuildMenu(QMenu& menu)
{
    FillMenu(menu, viewer::MenuPopup(u"Image", {viewer::ViewerKindPopup(), viewer::MenuItem(u"閉じる", kCmdClose)}));
}

}  // namespace twk
