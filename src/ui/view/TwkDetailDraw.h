#pragma once
// Row drawing of the details view: the colours of a row by its state, the cells left to right
// (icon, waiting sign, drive capacity bar, tag chips, plain text) and the row frame.
//
// Everything here paints into a given QPainter from values the view hands over, so the drawing is
// tested on a QImage without a view. Rectangles are QRects used by position and size only (never
// QRect::right()/bottom(), which are one less than a Windows rectangle's exclusive edges).

#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QRect>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/sys/TwkThemeServer.h"

class QPainter;

namespace twk {

// What the list knows of a row when it draws it.
struct TwkDetailRowState {
    int row = 0;
    bool selected = false;
    bool focused = false;
    bool dropHighlighted = false;
    bool appHasFocus = false;   // some window of the program has the keyboard focus
    bool dropOnFolder = false;  // the folder itself is the drop target
    bool isDropIndex = false;   // the row is the drop index of the view helper

    // Selected rows look selected only while the program has the focus; a drop highlight always.
    bool ShownSelected() const { return (selected && appHasFocus) || dropHighlighted; }
};

// "item.view", then the first that fits of "select.item.view", "target.window.view",
// "target.item.view", "item2.view" (odd rows), then "focus.item.view" for the focused row while the
// program has the focus.
//
// A theme with no entry for a state's name (none for any leading part of it) still shows the
// state, in the palette's highlight: a selected row in Highlight with HighlightedText, the drop
// row tinted with Highlight and framed in it, every row lightly tinted while the folder is the
// drop target, and the focused row framed in Highlight (darker on a selected row).
TwkThemeColor ResolveDetailRowColors(const TwkThemeServer* themes, const TwkDetailRowState& state,
                                     const QPalette& palette = QPalette());

// The folder-as-drop-target tint of a background without a theme entry for it.
COLORREF DropTargetTint(COLORREF back, const QPalette& palette);

// One chip of the tag column: the text and its box (the text extent grown by 3 pixels each side).
struct TwkTagChip {
    std::u16string text;
    QRect box;
};

// The one-line extent of a text in the cell's font.
using TwkTextExtent = std::function<QSize(const std::u16string& text)>;

// Places the blank-separated tags from the cell's left, each 8 pixels after the previous box. A tag
// that does not fit the rest of the cell (or whose box would end right of it) ends the placing with
// an ellipsis chip "…", put where the next tag would go, else where the last placed chips were,
// taking them away until it fits; nothing more when not even the ellipsis fits. The boxes are
// centred vertically in the cell.
std::vector<TwkTagChip> LayoutTagChips(const QRect& cell, const std::u16string& tags, const TwkTextExtent& extent);

// Geometry of the capacity bar of a drive cell: the text rectangle (the cell shrunk by 2 pixels
// horizontally and 1 vertically), the bar (4 pixels high, 2 pixels below the text of a block of
// text, gap and bar centred in the row) and the width of its used part.
struct TwkCapacityBarLayout {
    QRect text;
    QRect bar;
    int usedWidth = 0;
};
TwkCapacityBarLayout LayoutCapacityBar(const QRect& cell, int textHeight, uint64_t total, uint64_t free);
// "used / total" with the byte-size texts.
std::u16string CapacityText(uint64_t total, uint64_t free);

// The waiting sign (image 93 of the program's own list): a 16 x 16 picture drawn in one distinctive
// colour, so that a test finds it on the screen.
inline constexpr COLORREF kWaitingSignColor = 0x0000A5FF;  // orange, 0x00bbggrr
void DrawWaitingSign(QPainter& painter, int x, int y);

// The picture of an overlay number of the system image list (bits 8-11 of a draw style): 1 link,
// 2 read-only, 3 unreadable; a null icon for 0 and others.
QIcon OverlayIcon(int32_t overlay);

// The pending sign a cell text holds while its value is being computed.
inline constexpr char16_t kPendingSign[] = u"\u2026";

// One column of the header as the row is drawn: where it is and what it shows.
struct TwkDetailDrawColumn {
    std::u16string key;
    int32_t align = 0;  // 0 left, 1 right, 2 centre
    int x = 0;          // left edge in the row's coordinates
    int width = 0;
    bool sortColumn = false;
};

// The values of one row the drawing needs beyond the cell texts.
struct TwkDetailRowItem {
    std::vector<std::u16string> texts;  // per column, as the display handler gave them
    int32_t iconIndex = -1;             // system small image list
    int32_t overlay = 0;                // 1-15, 0 none
    bool ghosted = false;               // drawn at half strength
    bool isDrive = false;
    std::u16string parseName;  // the drive's path
};

// Answers a drive's size and free bytes without blocking; false to show the plain size text.
using TwkDriveSpaceLookup = std::function<bool(const std::u16string& path, uint64_t& total, uint64_t& free)>;

class TwkDetailRowPainter {
public:
    const TwkThemeServer* themes = nullptr;
    QFont font;
    QPalette palette;  // the highlight colours a theme without row-state entries falls back to
    TwkDriveSpaceLookup driveSpace;

    // Draws the row into rowRect: the cells of the columns (in drawing order) and the frame.
    void Draw(QPainter& painter, const QRect& rowRect, const std::vector<TwkDetailDrawColumn>& columns,
              const TwkDetailRowState& state, const TwkDetailRowItem& item) const;

    // A floppy drive is never asked for its space ("\\.\A:").
    static bool IsFloppy(const std::u16string& parseName);

private:
    void DrawTags(QPainter& painter, const QRect& cell, const std::u16string& tags) const;
    bool DrawCapacity(QPainter& painter, const QRect& cell, const TwkDetailRowItem& item) const;
};

}  // namespace twk
