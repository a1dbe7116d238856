/*
 * Shows a file as a hex dump: an offset column, sixteen hex bytes per row and the same bytes as
 * text. LoadFile resets all state, opens the file and decides whether one mapping stays open for
 * the whole of it or each read and search maps a window of its own. The file's size and the
 * viewport's height then set the layout, the layout sets the scroll range, and painting reads just
 * the rows on screen. Mouse drags and searches share one selection, a pair of byte offsets whose
 * end is exclusive. Changes to size, layout and scroll range must keep that order, since each step
 * uses the result of the one before.
 */
#include "ui/viewer/TwkBinaryViewer.h"

#include "platform/text/hex_digit.h"
#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/base/TwkUtil_Convert.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/viewer/TwkToolBarView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace twk {

namespace {

constexpr int kFontPointsTenths = 120;

// Hex digits the offsets of a file need: 8, more past 4 GiB.
int DigitsFor(uint64_t size)
{
    // Tests the last offset rather than the size: exactly 4 GiB ends at FFFFFFFF and keeps 8
    // digits, while one byte more ends at 100000000 and takes 9.
    int digits = 8;
    for (uint64_t last = size ? size - 1 : 0; (last >> (4 * digits)) != 0;) ++digits;
    return digits;
}

}  // namespace

// clang-format off
TwkBinaryViewer::TwkBinaryViewer(QWidget* parent, const TwkThemeServer* themes)
    : QAbstractScrollArea(parent)
    , themes_(themes ? themes : (CoreSys() ? CoreSys()->themes.get() : nullptr))
    , window_(themes_)
    , select_(themes_)
    , lineno_(themes_)
{
    window_.Resolve(u"window.viewer.binary");
    // clang-format on
    select_.Resolve(u"select.window.viewer.binary");
    lineno_.Resolve(u"lineno.window.viewer.binary");
    font_ = viewer::FixedFont(kFontPointsTenths);
    const QFontMetrics metrics(font_);
    charWidth_ = std::max(1, metrics.averageCharWidth());
    textHeight_ = metrics.height() + metrics.leading();
    lineHeight_ = textHeight_ + 1;
    ascent_ = metrics.ascent();

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tells Qt not to erase the viewport first, so Paint has to cover every pixel itself; its
    // opening fill of the whole client area does that.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    messages_ = viewer::MakeFocusWindow([this](TwkXItem* item) { OnFocusItemChanged(item); });
    // The layout comes first because the scroll range is computed from visibleLines_.
    RecalcLayout();
    SetScrollSizes();
}

TwkBinaryViewer::~TwkBinaryViewer() = default;

void TwkBinaryViewer::SetupToolBar(TwkToolBarView& bar)
{
    bar.SetupStandardButtons();
    bar.InsertSeparator(1);
    bar.InsertButton(26, 2, kCmdSearch);
    bar.InsertButton(27, 3, kCmdSearchNext);
}

// ---- loading

void TwkBinaryViewer::Clear()
{
    file_.Close();
    // These pointed into the mapping that closing the file has just ended, so they must go with
    // it; ReadBytes and Find would otherwise read unmapped memory.
    whole_ = nullptr;
    wholeSize_ = 0;
    large_ = false;
    size_ = 0;
    dragging_ = lineMode_ = false;
    // Offsets are signed so that -1 can stand for none: no selection, no drag anchor and no
    // earlier match.
    selStart_ = selEnd_ = anchor_ = -1;
    lastMatch_ = -1;
    pattern_.clear();
    StopAutoScroll();
}

bool TwkBinaryViewer::OnFocusItemChanged(TwkXItem* item)
{
    // An item without a local file answers false before LoadFile runs, so what was shown before
    // stays on screen.
    const auto path = viewer::LocalFileOf(item);
    return path && LoadFile(*path);
}

// Replaces the shown file. An empty path counts as success and leaves the view blank, as does a
// file of zero bytes; a file that can't be opened or mapped leaves it blank too but answers false.
// The layout and scroll bar are redone on every one of these paths, because the old file's range
// must not survive.
bool TwkBinaryViewer::LoadFile(const std::u16string& path)
{
    Clear();
    path_ = path;
    bool ok = path.empty();
    if (!path.empty()) {
        if (!file_.Open(platform::Utf16ToUtf8(path))) {
            LogMsg(u"TwkBinaryViewer: Could not open file.");
        } else {
            // The size as the first view sees it; an empty file maps nothing and shows nothing.
            const void* view = file_.MapView(0, 0);
            if (!view) {
                std::error_code ec;
                // A null view alone can't tell an empty file from a failed mapping, so the size on
                // disk decides. The error code matters too: the overload that takes one reports
                // failure there instead of throwing.
                if (std::filesystem::file_size(platform::Utf16ToUtf8(path), ec) == 0 && !ec) {
                    LogMsg(u"TwkBinaryViewer> size = 0.");
                    ok = true;
                } else {
                    LogMsg(u"TwkBinaryViewer> Could not get mapping address..");
                }
                file_.Close();
            } else {
                size_ = file_.ViewSize();
                large_ = size_ > kWholeMapBytes;
                if (large_) {
                    // A large file keeps just its size from this view. Later reads and searches
                    // map the part they need and unmap it again.
                    file_.UnmapView();
                } else {
                    whole_ = static_cast<const uint8_t*>(view);
                    wholeSize_ = file_.ViewSize();
                }
                ok = true;
            }
        }
    }
    RecalcLayout();
    SetScrollSizes();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    return ok;
}

// Copies up to n bytes from the offset and answers how many were copied. The count is cut at the
// end of the file: with 40 bytes, asking for 32 at offset 16 gives 24. Zero means no open file, an
// offset at or past the end, or a failed mapping, so callers must go by the answer and not by n.
size_t TwkBinaryViewer::ReadBytes(uint64_t offset, uint8_t* out, size_t n)
{
    if (!file_.IsOpen() || offset >= size_) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
    if (!large_) {
        if (offset >= wholeSize_) return 0;
        n = std::min<size_t>(n, wholeSize_ - static_cast<size_t>(offset));
        std::copy_n(whole_ + offset, n, out);
        return n;
    }
    // A view of the shown bytes only; it does not outlive the read. A file that shrank gives less.
    const auto* view = static_cast<const uint8_t*>(file_.MapView(offset, n));
    if (!view) return 0;
    n = std::min(n, file_.ViewSize());
    std::copy_n(view, n, out);
    file_.UnmapView();
    return n;
}

// ---- layout and scrolling

void TwkBinaryViewer::RecalcLayout()
{
    offsetDigits_ = DigitsFor(size_);
    // The hex part starts two character widths after the offset digits, so it moves right when a
    // larger file needs more of them. Mouse hits are measured from the same value.
    hexStart_ = kMargin + offsetDigits_ * charWidth_ + 2 * charWidth_;
    dataTop_ = kMargin + kMargin + lineHeight_;
    visibleLines_ = std::max(0, (viewport()->height() - 16 - textHeight_) / lineHeight_);
}

void TwkBinaryViewer::SetScrollSizes()
{
    QScrollBar* v = verticalScrollBar();
    const uint64_t lines = TotalLines();
    // The extra one lets the view scroll a row past a full last page: 100 rows with 30 visible
    // give 71, which shows rows 71 to 99 and one blank row.
    const uint64_t maxFirst = lines > static_cast<uint64_t>(visibleLines_) ? lines - visibleLines_ + 1 : 0;
    // A scroll bar holds an int, so for huge files one step stands for several rows. With
    // 3,000,000,000 as the highest first row the scale is 2 and the range ends at 1,500,000,000.
    // Both divisions round up, so the range fits an int and its end still reaches the last rows.
    scrollScale_ = maxFirst > INT32_MAX ? (maxFirst + INT32_MAX - 1) / INT32_MAX : 1;
    v->setRange(0, static_cast<int>((maxFirst + scrollScale_ - 1) / scrollScale_));
    // A page is the rows shown, not a tenth of the file.
    v->setPageStep(std::max(1, visibleLines_));
    v->setSingleStep(1);
}

uint64_t TwkBinaryViewer::FirstLine() const
{
    const uint64_t lines = TotalLines();
    // The rounded-up range can lead past the end once multiplied back, hence the limit to the last
    // row. This keeps the row count minus the first row from wrapping below zero in Paint.
    const uint64_t first = static_cast<uint64_t>(std::max(0, verticalScrollBar()->value())) * scrollScale_;
    return lines ? std::min(first, lines - 1) : 0;
}

void TwkBinaryViewer::ScrollToLine(uint64_t line)
{
    QScrollBar* v = verticalScrollBar();
    // Rounds down to a whole scroll step, so with a scale above 1 the asked row can appear a few
    // rows below the top instead of on it.
    v->setValue(static_cast<int>(std::min<uint64_t>(line / scrollScale_, static_cast<uint64_t>(v->maximum()))));
    viewport()->update();
}

void TwkBinaryViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    viewer::FitBackBuffer(backBuffer_, viewport()->size());
    RecalcLayout();
    // The page step follows the window; the range stays as the load set it.
    verticalScrollBar()->setPageStep(std::max(1, visibleLines_));
}

void TwkBinaryViewer::scrollContentsBy(int, int) { viewport()->update(); }

void TwkBinaryViewer::wheelEvent(QWheelEvent* event)
{
    if (!viewer::LeaveWheelToParent(event)) QAbstractScrollArea::wheelEvent(event);
}

void TwkBinaryViewer::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home: verticalScrollBar()->setValue(0); return;
    case Qt::Key_End: verticalScrollBar()->setValue(verticalScrollBar()->maximum()); return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

// ---- painting

void TwkBinaryViewer::Paint(QPainter& p, const QSize& client)
{
    p.fillRect(QRect(QPoint(0, 0), client), util::ToQColor(window_.back));
    if (!file_.IsOpen() || size_ == 0) return;
    const uint64_t first = FirstLine();
    const uint64_t lines = std::min<uint64_t>(static_cast<uint64_t>(visibleLines_), TotalLines() - first);
    std::vector<uint8_t> bytes(static_cast<size_t>(lines) * 16);
    // Shrinks the buffer to what was really read, so the data rows below stop at the last valid
    // byte instead of showing zeros past it.
    bytes.resize(ReadBytes(first * 16, bytes.data(), bytes.size()));

    p.setFont(font_);
    p.setBackgroundMode(Qt::TransparentMode);
    const int cw = charWidth_;
    // Header row.
    p.fillRect(QRect(0, 0, client.width(), lineHeight_ + 4), util::ToQColor(lineno_.back));
    p.setPen(util::ToQColor(lineno_.fore));
    for (int i = 0; i < 16; ++i) p.drawText(HexX(i), 4 + ascent_, QString::asprintf("+%X", i));
    p.drawText(CharX(0), 4 + ascent_, QStringLiteral("0123456789ABCDEF"));
    // Offset column.
    const int offsetRight = offsetDigits_ * cw + 6;
    // Drawn after the header so that it covers the corner where the two bands meet.
    p.fillRect(QRect(0, 0, offsetRight, client.height()), util::ToQColor(lineno_.back));
    for (uint64_t k = 0; k < lines; ++k) {
        const auto offset = static_cast<unsigned long long>((first + k) * 16);
        p.drawText(4, dataTop_ + static_cast<int>(k) * lineHeight_ + ascent_, QString::asprintf("%0*llX", offsetDigits_, offset));
    }
    p.fillRect(QRect(offsetRight, 0, 1, client.height()), util::ToQColor(window_.back));

    // Data rows.
    const auto selection = Selection();
    const QColor fore = util::ToQColor(window_.fore);
    const QColor selFore = util::ToQColor(select_.fore);
    const QColor selBack = util::ToQColor(select_.back);
    for (size_t at = 0; at < bytes.size(); at += 16) {
        const size_t length = std::min<size_t>(16, bytes.size() - at);
        const int y = dataTop_ + static_cast<int>(at / 16) * lineHeight_;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t b = bytes[at + i];
            const uint64_t offset = first * 16 + at + i;
            // The end is exclusive, so a selection whose start equals its end highlights nothing.
            const bool selected = selection && offset >= selection->first && offset < selection->second;
            const int col = static_cast<int>(i);
            if (selected) {
                // Three character widths take in the gap after the digits, which joins
                // neighbouring selected bytes into one bar. The last column takes two, having no
                // neighbour to join.
                p.fillRect(QRect(HexX(col), y, (col == 15 ? 2 : 3) * cw, lineHeight_), selBack);
                p.fillRect(QRect(CharX(col), y, cw, lineHeight_), selBack);
            }
            p.setPen(selected ? selFore : fore);
            p.drawText(HexX(col), y + ascent_, QString::asprintf("%02X", b));
            p.drawText(CharX(col), y + ascent_, QString(QChar(b >= 0x20 && b <= 0x7E ? b : '.')));
            if (col == 7) {
                // The pen may still hold the selection's colour from the byte just drawn; the dash
                // between the two halves of a row uses the plain one.
                p.setPen(fore);
                p.drawText(HexX(col) + 2 * cw, y + ascent_, QStringLiteral("-"));
            }
        }
        if (length < 16) break;
    }
}

QImage TwkBinaryViewer::Render()
{
    return viewer::RenderImage(viewport()->size(), backBuffer_, [this](QPainter& p, const QSize& size) { Paint(p, size); });
}

void TwkBinaryViewer::paintEvent(QPaintEvent*)
{
    viewer::PaintWindow(viewport(), backBuffer_, [this](QPainter& p, const QSize& size) { Paint(p, size); });
}

// ---- selection with the mouse

std::optional<std::pair<uint64_t, uint64_t>> TwkBinaryViewer::Selection() const
{
    if (selStart_ < 0 || selEnd_ < 0) return std::nullopt;
    // Puts the two ends in order, so callers can rely on first not being greater than second.
    return std::pair{static_cast<uint64_t>(std::min(selStart_, selEnd_)), static_cast<uint64_t>(std::max(selStart_, selEnd_))};
}

std::optional<uint64_t> TwkBinaryViewer::LastMatch() const
{
    if (lastMatch_ < 0) return std::nullopt;
    return static_cast<uint64_t>(lastMatch_);
}

void TwkBinaryViewer::SetSelection(uint64_t start, uint64_t end)
{
    selStart_ = static_cast<int64_t>(start);
    selEnd_ = static_cast<int64_t>(end);
    viewport()->update();
}

// Turns a height in the viewport into a row of the file. Anything above the data gives the first
// visible row and anything below the window counts as its bottom edge. The result is held to size
// / 16: in a file of 40 bytes, a click far below the text lands in row 2, the partial last one.
uint64_t TwkBinaryViewer::LineAt(int y) const
{
    const uint64_t first = FirstLine();
    uint64_t line = first;
    if (y >= dataTop_) line += static_cast<uint64_t>((std::min(y, viewport()->height()) - dataTop_) / lineHeight_);
    return std::min(line, size_ / 16);
}

void TwkBinaryViewer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !file_.IsOpen()) return;
    const QPoint pos = event->position().toPoint();
    lastPointer_ = pos;
    lineMode_ = false;
    const uint64_t line = LineAt(pos.y());
    if (pos.y() < dataTop_) {
        // A press on the header selects nothing yet but sets the anchor at the start of the first
        // visible row, from which a drag can go on.
        anchor_ = static_cast<int64_t>(line * 16);
        SetSelection(line * 16, line * 16);
    } else if (pos.x() < hexStart_) {
        // A press on the offset column takes the whole row, and the drag that follows goes on in
        // whole rows.
        lineMode_ = true;
        anchor_ = static_cast<int64_t>(line * 16);
        SetSelection(line * 16, (line + 1) * 16);
    } else {
        // Each byte takes three character widths, two digits and a gap: at 8 pixels a character, a
        // press 50 pixels into the hex part is column 50 / 24 = 2.
        const int column = (pos.x() - hexStart_) / (3 * charWidth_);
        if (column < 16) {
            anchor_ = static_cast<int64_t>(line * 16 + column);
            SetSelection(line * 16 + column, line * 16 + column);
        } else {
            // Right of the hex digits the anchor is the row's start although the empty selection
            // sits at its end. In row 2 that is anchor 32 and selection 48 to 48; a move within
            // that area gives column 16, so 32 to 48, the whole row, becomes selected.
            anchor_ = static_cast<int64_t>(line * 16);
            SetSelection((line + 1) * 16, (line + 1) * 16);
        }
    }
    dragging_ = true;
}

// Extends the selection from the anchor to the pointer, and runs for mouse moves as well as for
// auto-scroll ticks. It needs the anchor a press has set, so callers check dragging_ first.
void TwkBinaryViewer::DragTo(const QPoint& pos)
{
    lastPointer_ = pos;
    const uint64_t line = LineAt(pos.y());
    const auto anchor = static_cast<uint64_t>(anchor_);
    if (lineMode_) {
        // Whole rows, the anchor's row always among them.
        const uint64_t anchorLine = anchor / 16;
        // With the anchor in row 3 and the pointer in row 1, this selects bytes 16 to 64, rows 1
        // to 3.
        SetSelection(std::min(line, anchorLine) * 16, (std::max(line, anchorLine) + 1) * 16);
    } else {
        // Column 16 is allowed here because the end is exclusive: it is the offset just after the
        // row's last byte, without which a drag could not take in that byte.
        const int column = std::min(16, std::max(0, pos.x() - hexStart_) / (3 * charWidth_));
        const uint64_t at = line * 16 + static_cast<uint64_t>(column);
        SetSelection(std::min(anchor, at), std::max(anchor, at));
    }
    // Auto-scroll by the pointer's distance outside the rows, in rows per tick.
    if (pos.y() < dataTop_) autoScrollLines_ = -(dataTop_ - pos.y());
    else if (pos.y() > viewport()->height()) autoScrollLines_ = pos.y() - viewport()->height();
    else autoScrollLines_ = 0;
    if (autoScrollLines_ != 0) {
        // Started once per stay outside the rows; further moves just change the speed. A second
        // start would overwrite the id of the first timer, which could then not be stopped.
        if (!autoScrollTimer_) autoScrollTimer_ = startTimer(kAutoScrollMs);
    } else {
        StopAutoScroll();
    }
}

void TwkBinaryViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) DragTo(event->position().toPoint());
}

void TwkBinaryViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    StopAutoScroll();
    dragging_ = lineMode_ = false;
    anchor_ = -1;
}

void TwkBinaryViewer::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void TwkBinaryViewer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != autoScrollTimer_) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    QScrollBar* v = verticalScrollBar();
    // The scroll bar's change asks for a repaint at once, before the selection has followed.
    // Holding updates back here keeps that request from having an effect of its own.
    setUpdatesEnabled(false);
    v->setValue(std::clamp(v->value() + autoScrollLines_, v->minimum(), v->maximum()));
    setUpdatesEnabled(true);
    // No mouse move arrives while the pointer rests outside the window, so the last position is
    // applied again. The rows beneath it have changed, and the selection grows with them. This may
    // also stop the timer, if the pointer is back over the rows.
    if (dragging_) DragTo(lastPointer_);
    viewport()->update();
}

void TwkBinaryViewer::StopAutoScroll()
{
    // Zero means no timer is running, so this can be called at any time, as Clear and each end of
    // a drag do.
    if (autoScrollTimer_) killTimer(autoScrollTimer_);
    autoScrollTimer_ = 0;
    autoScrollLines_ = 0;
}

// ---- commands

bool TwkBinaryViewer::OnCommand(int32_t id)
{
    switch (id) {
    case kCmdMenu: {
        QMenu menu(this);
        BuildMenu(menu);
        viewer::RunMenuForMainFrame(menu);
        return true;
    }
    case kCmdSearch:
        if (const auto text = platform::ui::AskText(this, QString(), QString())) Search(text->toStdU16String());
        return true;
    case kCmdSearchNext: SearchNext(); return true;
    case kCmdGoToAddress:
        if (const auto text = platform::ui::AskText(this, QString(), QStringLiteral("指定アドレスへ移動")); text && !text->isEmpty()) {
            if (const auto address = ParseAddress(text->toStdU16String())) GoToAddress(*address);
        }
        return true;
    case kCmdClose: Q_EMIT closeRequested(); return true;
    default: return viewer::RunSwitchCommand(id);
    }
}

void TwkBinaryViewer::BuildMenu(QMenu& menu)
{
    FillMenu(menu, viewer::MenuPopup(u"Binary", {viewer::MenuItem(u"指定アドレス...", kCmdGoToAddress), viewer::ViewerKindPopup(),
                                                 viewer::MenuItem(u"閉じる", kCmdClose)}));
}

// ---- go to address and search

std::optional<uint64_t> TwkBinaryViewer::ParseAddress(std::u16string_view text)
{
    uint64_t value = 0;
    size_t digits = 0;
    // Reads hex digits up to the first other character or the eighth digit, so "1F0 h" gives 1F0
    // and the highest address is FFFFFFFF. Text that doesn't start with a digit gives nothing.
    for (const char16_t c : text) {
        const int d = platform::HexDigitValue(c);
        if (d < 0 || digits == 8) break;
        value = value * 16 + static_cast<uint64_t>(d);
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

std::vector<uint8_t> TwkBinaryViewer::ParsePattern(std::u16string_view text)
{
    // Any character that is not a digit breaks a pair, as a blank does.
    std::vector<uint8_t> bytes;
    // The first digit of a pair while its second is awaited, -1 otherwise. "4D 5A" gives two
    // bytes, "4 D5" gives just D5, and in "4D5" the last digit is dropped.
    int high = -1;
    for (const char16_t c : text) {
        if (bytes.size() == kPatternCapacity) break;
        const int d = platform::HexDigitValue(c);
        if (d < 0) {
            high = -1;
        } else if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return bytes;
}

void TwkBinaryViewer::GoToAddress(uint64_t address) { ScrollToLine(address / 16); }

bool TwkBinaryViewer::Search(std::u16string_view text)
{
    // Forgetting the last match makes FindNext start at the top of the file.
    lastMatch_ = -1;
    pattern_ = ParsePattern(text);
    if (pattern_.empty()) {
        selStart_ = selEnd_ = -1;
        viewport()->update();
        return false;
    }
    return FindNext();
}

bool TwkBinaryViewer::SearchNext()
{
    if (lastMatch_ < 0) return false;
    // Goes on after the whole match, so matches don't overlap: for the pattern 00 00 in a run of
    // four zero bytes, the matches are at 0 and 2, not at 1.
    lastMatch_ += static_cast<int64_t>(pattern_.size());
    return FindNext();
}

std::optional<uint64_t> TwkBinaryViewer::Find(uint64_t start)
{
    const viewer::WaitCursor wait;
    const size_t length = pattern_.size();
    std::optional<uint64_t> match;
    if (!large_) {
        // A start past the end has nothing left to search, and the unsigned length below would
        // wrap.
        if (start < wholeSize_) {
            if (const uint8_t* at = util::FindBytes(pattern_.data(), length, whole_ + start, wholeSize_ - static_cast<size_t>(start)))
                match = static_cast<uint64_t>(at - whole_);
        }
    } else {
        // Windows overlap by the pattern's length, so a match across a boundary is found.
        uint64_t window = start / kGranularity * kGranularity;
        // Windows begin at multiples of kGranularity but the search may begin inside one. The
        // bytes before the start are skipped in the first window; later windows are searched from
        // their beginning.
        uint64_t from = start;
        while (window < size_ && !match) {
            const uint64_t remaining = size_ - window;
            const auto mapLength = static_cast<size_t>(std::min<uint64_t>(remaining, kGranularity + length));
            const auto* view = static_cast<const uint8_t*>(file_.MapView(window, mapLength));
            if (!view) break;  // the file shrank under us
            const size_t got = std::min(mapLength, file_.ViewSize());
            const auto skip = static_cast<size_t>(from - window);
            if (skip < got) {
                if (const uint8_t* at = util::FindBytes(pattern_.data(), length, view + skip, got - skip))
                    match = window + static_cast<uint64_t>(at - view);
            }
            file_.UnmapView();
            // This window already reached the end of the file.
            if (remaining <= kGranularity) break;
            window += kGranularity;
            from = window;
        }
    }
    return match;
}

bool TwkBinaryViewer::FindNext()
{
    if (pattern_.empty() || !file_.IsOpen()) return false;
    const size_t length = pattern_.size();
    const std::optional<uint64_t> match = Find(lastMatch_ >= 0 ? static_cast<uint64_t>(lastMatch_) : 0);
    if (!match) {
        selStart_ = selEnd_ = -1;
        viewport()->update();
        return false;
    }
    SetSelection(*match, *match + length);
    const uint64_t line = *match / 16;
    const uint64_t first = FirstLine();
    // Scrolls only when the match starts outside the visible rows, and then puts it near the
    // middle: with 30 rows visible, a match in row 100 scrolls to row 85, one in row 10 to the
    // top.
    if (line < first || line >= first + static_cast<uint64_t>(visibleLines_)) {
        const uint64_t half = static_cast<uint64_t>(visibleLines_) / 2;
        ScrollToLine(line < half ? 0 : line - half);
    }
    // Keeps the start of the match, not its end; SearchNext adds the pattern's length itself.
    lastMatch_ = static_cast<int64_t>(*match);
    return true;
}

}  // namespace twk
