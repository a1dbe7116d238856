#pragma once
// The picture viewer of the viewer pane: the focused item's file decoded (by Qt's image readers,
// then the Susie plug-ins) and shown at its own size times a zoom of 1, 2, 4 or 8 with scrolling by
// the scroll bars or by dragging, or shrunk to fit the pane; a status text with the file name, the
// size and the zoom; copy of the picture at its own size.
//
// Image files are outside input: their declared size is read first and pictures beyond a pixel
// limit are refused before anything is decoded.

#include "core/sys/TwkThemeServer.h"
#include "ui/viewer/TwkViewerCommon.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>

class QMenu;

namespace twk {

class TwkToolBarView;
class TwkXItem;

class TwkImageViewer : public QAbstractScrollArea, public TwkViewerWidget {
    Q_OBJECT

public:
    enum Command : int32_t {
        kCmdMenu = viewer::kCmdMenu,
        kCmdCopy = 33132,
        kCmdZoomIn = 33155,
        kCmdZoomOut = 33156,
        kCmdOwnSize = 33157,
        kCmdFit = 33158,
        kCmdClose = viewer::kCmdClose,
    };
    enum Mode { kOwnSize,
                kFit };
    static constexpr int kMaxZoom = 8;
    // Pictures with more pixels than this are refused undecoded (16384 x 16384).
    static constexpr int64_t kMaxPixels = int64_t{16384} * 16384;
    static constexpr int kStatusPane = 1;
    static constexpr UINT kMsgFocusItemChanged = viewer::kMsgFocusItemChanged;

    // Themes: the program's when null.
    explicit TwkImageViewer(QWidget* parent = nullptr, const TwkThemeServer* themes = nullptr);
    ~TwkImageViewer() override;

    platform::WindowHandle MessageWindow() const { return messages_->GetHandle(); }
    // Fills the tool bar: menu, copy, zoom in and out, own size and fit, close.
    void SetupToolBar(TwkToolBarView& bar);

    bool OnFocusItemChanged(TwkXItem* item);
    // Decodes and shows the file; false when nothing decodes it (then no picture is shown, and the
    // path and the status text stay as they were).
    bool LoadFile(const std::u16string& path);
    bool OnCommand(int32_t id) override;
    void BuildMenu(QMenu& menu);

    // The picture of a file, or a null image: undecodable, or declaring more than kMaxPixels.
    static QImage Decode(const std::u16string& path);

    const std::u16string& Path() const { return path_; }
    const QImage& Picture() const { return picture_; }
    Mode DisplayMode() const { return mode_; }
    int Zoom() const { return zoom_; }
    const QString& StatusText() const { return status_; }
    // Where painting puts the picture in the window, and which part of it.
    QRect TargetRect() const;
    QRect SourceRect() const;
    QImage Render();

Q_SIGNALS:
    // The text for a pane of the main window's status bar.
    void statusTextChanged(int pane, const QString& text);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetScrollSizes();
    void UpdateScrollRanges();
    void SetStatus();
    void SetZoom(int zoom);
    void SetMode(Mode mode);
    void Paint(QPainter& p, const QSize& client);

    const TwkThemeServer* themes_;
    TwkThemeColor colours_;
    std::u16string path_;
    QImage picture_;
    Mode mode_ = kOwnSize;
    int zoom_ = 1;
    QSize total_;  // scrolled size; 0 in a direction that does not scroll
    QString status_;
    TwkToolBarView* bar_ = nullptr;

    bool dragging_ = false;
    QPoint pressPoint_;
    QPoint pressScroll_;

    QImage backBuffer_;
    std::unique_ptr<platform::Window> messages_;
};

}  // namespace twk
