#pragma once
// The hex viewer of the viewer pane: any file as rows of 16 bytes with an offset column, the bytes
// in hexadecimal and the same bytes as characters; mouse selection by bytes or whole rows, go to an
// address and a byte-pattern search.
//
// The file is never read into memory: it is mapped read-only, whole up to 32 MiB, otherwise one
// window around the shown rows at a time (and window by window while searching). The mapping is
// guarded against the file shrinking while it is shown: lost bytes read as zeros. Sizes and offsets
// are 64-bit; the vertical scroll position counts rows.

#include "platform/fs/mapped_file.h"
#include "core/sys/TwkThemeServer.h"
#include "ui/viewer/TwkViewerCommon.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace twk {

class TwkToolBarView;
class TwkXItem;

class TwkBinaryViewer : public QAbstractScrollArea, public TwkViewerWidget {
    Q_OBJECT

public:
    enum Command : int32_t {
        kCmdMenu = viewer::kCmdMenu,
        kCmdSearch = 33129,
        kCmdSearchNext = 33130,
        kCmdGoToAddress = 33143,
        kCmdClose = viewer::kCmdClose,
    };
    static constexpr uint64_t kWholeMapBytes = 33554432;  // larger files are mapped in windows
    static constexpr uint64_t kGranularity = 65536;
    static constexpr size_t kPatternCapacity = 32;
    static constexpr int kAutoScrollMs = 20;
    static constexpr int kMargin = 4;
    static constexpr UINT kMsgFocusItemChanged = viewer::kMsgFocusItemChanged;

    // Themes: the program's when null.
    explicit TwkBinaryViewer(QWidget* parent = nullptr, const TwkThemeServer* themes = nullptr);
    ~TwkBinaryViewer() override;

    platform::WindowHandle MessageWindow() const { return messages_->GetHandle(); }
    // Fills the tool bar: menu, separator, search, search next, spacer, close.
    void SetupToolBar(TwkToolBarView& bar);

    // The focused item's local file is shown; a failed query keeps what is shown.
    bool OnFocusItemChanged(TwkXItem* item);
    // Shows the file; false (nothing shown) when it cannot be opened or mapped. An empty file loads
    // and shows nothing.
    bool LoadFile(const std::u16string& path);
    bool OnCommand(int32_t id) override;
    void BuildMenu(QMenu& menu);

    // The leading hexadecimal digits (at most 8) of an address text; nothing without one.
    static std::optional<uint64_t> ParseAddress(std::u16string_view text);
    // Hexadecimal byte pairs; a blank inside a pair drops its first digit; at most 32 bytes.
    static std::vector<uint8_t> ParsePattern(std::u16string_view text);
    // Scrolls to the row of the address (the selection stays).
    void GoToAddress(uint64_t address);
    // A new pattern searched from the start of the file; true when found.
    bool Search(std::u16string_view text);
    // Searches on from the last match's end; true when found.
    bool SearchNext();
    // Searches from the last match (or the start); selects and shows a match.
    bool FindNext();

    // State, for tests.
    const std::u16string& Path() const { return path_; }
    bool HasFile() const { return file_.IsOpen(); }
    uint64_t FileSize() const { return size_; }
    bool IsLarge() const { return large_; }
    uint64_t TotalLines() const { return (size_ + 15) / 16; }
    uint64_t FirstLine() const;
    int VisibleLines() const { return visibleLines_; }
    int LineHeight() const { return lineHeight_; }
    int CharWidth() const { return charWidth_; }
    int HexStart() const { return hexStart_; }
    int DataTop() const { return dataTop_; }
    int OffsetDigits() const { return offsetDigits_; }
    // The selected byte range [start, end); nothing when there is no selection.
    std::optional<std::pair<uint64_t, uint64_t>> Selection() const;
    std::optional<uint64_t> LastMatch() const;
    // The x of byte column c in the hex area and in the character area.
    int HexX(int column) const { return hexStart_ + column * 3 * charWidth_; }
    int CharX(int column) const { return hexStart_ + (49 + column) * charWidth_; }
    // Paints what the window shows into an image of the viewport's size.
    QImage Render();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Clear();
    void RecalcLayout();
    void SetScrollSizes();
    void ScrollToLine(uint64_t line);
    // Copies up to n bytes from offset into out; the count read (short at the end of the file).
    size_t ReadBytes(uint64_t offset, uint8_t* out, size_t n);
    void Paint(QPainter& p, const QSize& client);
    uint64_t LineAt(int y) const;
    void DragTo(const QPoint& pos);
    void StopAutoScroll();
    void SetSelection(uint64_t start, uint64_t end);
    // The first match of the pattern from the offset on.
    std::optional<uint64_t> Find(uint64_t start);

    const TwkThemeServer* themes_;
    std::u16string path_;
    platform::MappedFile file_;
    const uint8_t* whole_ = nullptr;  // the whole file's view in small mode
    size_t wholeSize_ = 0;
    uint64_t size_ = 0;
    bool large_ = false;

    QFont font_;
    int charWidth_ = 8;
    int textHeight_ = 16;
    int lineHeight_ = 17;
    int ascent_ = 12;
    int offsetDigits_ = 8;
    int hexStart_ = 0;
    int dataTop_ = 0;
    int visibleLines_ = 0;
    uint64_t scrollScale_ = 1;  // rows per scroll-bar step (more than 1 only past 2^31 rows)

    TwkThemeColor window_;
    TwkThemeColor select_;
    TwkThemeColor lineno_;

    int64_t selStart_ = -1;
    int64_t selEnd_ = -1;
    int64_t anchor_ = -1;  // offset of the anchor (a row start in row mode)
    bool dragging_ = false;
    bool lineMode_ = false;
    int autoScrollTimer_ = 0;
    int autoScrollLines_ = 0;
    QPoint lastPointer_;

    int64_t lastMatch_ = -1;
    std::vector<uint8_t> pattern_;

    QImage backBuffer_;
    std::unique_ptr<platform::Window> messages_;
};

}  // namespace twk
