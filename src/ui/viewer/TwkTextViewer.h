#pragma once
// The text viewer of the viewer pane: shows the focused item's file as text in a detected or
// chosen character set, coloured by the language whose file types hold the file's extension, with
// line wrapping, tab widths, row numbers, mouse selection, find, go to row and copy.
//
// The document is read through a window (TwkTextDocument), so a file of any size opens at once and
// its line count grows while the rest is indexed; the view follows it on a timer. Rows come from one
// layout (TwkTextLayout) that painting, the mouse, find and copy all use. The vertical scroll
// position counts rows, the horizontal one pixels.
//
// Everything runs on the UI thread. The viewer holds a language list and a theme store that live
// longer than it (the program's, unless others are given).

#include "platform/window/window.h"
#include "core/settings/TwkTextViewerLang.h"
#include "core/sys/TwkThemeServer.h"
#include "ui/view/TwkSearchState.h"
#include "ui/viewer/TwkTextDocument.h"
#include "ui/viewer/TwkTextLayout.h"
#include "ui/viewer/TwkTextViewerGrammar.h"
#include "ui/viewer/TwkViewerCommon.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QPoint>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTimer;

namespace twk {

class TwkXCmdBarHost;
class TwkXItem;

class TwkTextViewer : public QAbstractScrollArea, public TwkViewerWidget {
    Q_OBJECT

public:
    // Commands of the viewer's tool bar and of its "TEXT" menu.
    enum Command : int32_t {
        kCmdTextMenu = 33019,
        kCmdEncodingJis = 33020,
        kCmdEncodingSjis = 33021,
        kCmdEncodingUtf7 = 33022,
        kCmdEncodingEuc = 33023,
        kCmdEncodingUtf8 = 33024,
        kCmdEncodingUtf16 = 33025,
        kCmdEncodingUtf16Be = 33026,
        kCmdEncodingAuto = 33027,
        kCmdLanguageFirst = 33028,
        kCmdLanguageLast = 33128,  // 101 languages at most: the next ids are the search commands
        kCmdQuickSearch = 33129,
        kCmdFindNext = 33130,
        kCmdIncrementalSearch = 33131,
        kCmdCopy = 33132,
        kCmdTab2 = 33135,
        kCmdTab4 = 33136,
        kCmdTab8 = 33137,
        kCmdWrapOff = 33138,
        kCmdWrapWindow = 33139,
        kCmdWrapWidth = 33140,
        kCmdGoToRow = 33148,
        kCmdViewerFirst = 33149,
        kCmdViewerLast = 33154,
        kCmdClose = 33016,
    };
    enum SelectionMode : int32_t { kSelectNone = 0,
                                   kSelectStream = 1,
                                   kSelectRows = 2 };
    struct Position {
        uint64_t row = 0;
        int64_t column = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    static constexpr int kMargin = 2;
    static constexpr int kAutoScrollMs = 20;
    static constexpr int kIndexPollMs = 100;
    // Wrapping at the window's width: texts up to this size are laid out again at every size
    // change, larger ones this long after the last one.
    static constexpr uint64_t kRelayoutAtOnceBytes = 1024 * 1024;
    static constexpr int kRelayoutDelayMs = 150;
    // Rows longer than this are not counted column by column while painting a large text.
    static constexpr size_t kMeasureRowUnits = 1024 * 1024;
    // The frame's message with the newly focused item (its TwkXItem* as the long parameter).
    static constexpr UINT kMsgFocusItemChanged = viewer::kMsgFocusItemChanged;

    // Languages and themes: the program's when null.
    explicit TwkTextViewer(QWidget* parent = nullptr, const TwkTextViewerLangList* languages = nullptr,
                           const TwkThemeServer* themes = nullptr);
    ~TwkTextViewer() override;

    // The window the frame sends the viewer's messages to (kMsgFocusItemChanged).
    platform::WindowHandle MessageWindow() const { return messages_->GetHandle(); }
    // The frame's command bars, for the search commands (none: they do nothing).
    void SetCmdBarHost(TwkXCmdBarHost* host);
    // Measures the font and clears the mouse, selection and search state.
    void InitialUpdate();

    // The focused item changed: its local file (a temporary copy for remote and archived items) is
    // shown with the encoding detected. A failure or a pending copy keeps what is shown.
    bool OnFocusItemChanged(TwkXItem* item);
    // The same for a path already known.
    bool OpenFocusedPath(const std::u16string& path);
    // Loads the path with the current encoding code; false (nothing shown) when it cannot be read.
    bool LoadPath(const std::u16string& path);
    // A command of the tool bar or the menu; false when it is not the viewer's.
    bool OnCommand(int32_t id) override;
    // The "TEXT" menu at a screen point (through the menu seam); runs the chosen command.
    void ShowTextMenu(const QPoint& screenPoint);
    // Builds the menu with its ticks (the menu's language entries and the language names follow
    // the language list, 101 at most).
    void BuildTextMenu(QMenu& menu);

    // State, for the frame's status and for tests.
    const std::u16string& Path() const { return path_; }
    int32_t EncodingCode() const { return encoding_; }
    std::u16string LanguageName() const { return lang_ ? lang_->name : std::u16string(); }
    int TabWidth() const { return tabWidth_; }
    bool IsWrapOn() const { return wrap_; }
    int32_t WrapWidth() const { return wrapWidth_; }
    int CharWidth() const { return charWidth_; }
    int LineHeight() const { return lineHeight_; }
    int TextLeft() const { return textLeft_; }
    int VisibleRows() const { return visibleRows_; }
    uint64_t RowCount() const { return layout_.RowCount(); }
    uint64_t FirstRow() const;
    TwkTextDocument* Document() const { return doc_.get(); }
    TwkTextLayout& Layout() { return layout_; }
    TwkTextRow Row(uint64_t r) { return layout_.Row(*doc_, r); }
    std::u16string RowText(uint64_t r);
    SelectionMode Selection(Position& start, Position& end) const;
    void SetSelection(SelectionMode mode, Position start, Position end);
    // The text the copy command puts on the clipboard.
    std::u16string SelectedText();
    // Find next as the search bars and command 33130 run it; true when something was found.
    bool FindNext();
    TwkSearchState& Search() { return search_; }
    void GoToRow(int64_t number);
    // Paints what the window shows into an image of the viewport's size.
    QImage Render();

Q_SIGNALS:
    // Command 33016.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ResetDocumentState();
    void ApplyLanguage(const std::u16string& name);
    void RecalcGeometry();
    bool LayoutText();
    void SetScrollSizes();
    void SetEncoding(int32_t code);
    void SetWrap(bool on, int32_t width);
    void SetTabWidth(int width);
    void OnCmdBarEvent(uint32_t code);
    void ShowSearchBar(bool incremental);
    void ForgetMatch();
    void OnIndexTick();
    void Paint(QPainter& p, const QSize& client);
    const TwkThemeColor& TokenColours(std::u16string_view name);
    int64_t WrapColumns() const;
    uint64_t RowAt(int y) const;
    void MoveTo(const QPoint& pos);
    void StopAutoScroll();
    // The selected character range of a row: [from, to) in code units; to may be the row length + 1
    // for the line-end mark. False when nothing of the row is selected.
    bool SelectedRange(uint64_t row, std::u16string_view rowText, bool lastRow, size_t& from, size_t& to) const;

    const TwkTextViewerLangList* languages_;
    const TwkThemeServer* themes_;
    TwkXCmdBarHost* host_ = nullptr;

    std::u16string path_;
    TwkTextDocumentPtr doc_;
    int32_t encoding_ = 0;
    TwkTextViewerLangPtr lang_;
    std::vector<std::u16string> langNames_;
    TwkTextViewerPatterns patterns_;
    int tabWidth_ = 4;
    bool wrap_ = false;
    int32_t wrapWidth_ = 0;
    int extraSpacing_ = 0;

    QFont font_;
    int charWidth_ = 8;
    int baseLineHeight_ = 16;
    int lineHeight_ = 16;
    int ascent_ = 12;

    TwkThemeColor window_;
    TwkThemeColor lineno_;
    TwkThemeColor select_;
    TwkThemeColor ctrl_;
    std::map<std::u16string, TwkThemeColor, std::less<>> tokenColours_;

    TwkTextLayout layout_;
    int gutterRight_ = 0;
    int textLeft_ = 0;
    int textRight_ = 0;
    int visibleRows_ = 0;
    int64_t textColumns_ = 0;

    SelectionMode selMode_ = kSelectNone;
    Position selStart_, selEnd_;
    bool dragging_ = false;
    bool rowMode_ = false;
    uint64_t anchorRow_ = 0;
    Position anchor_;
    int pendingX_ = 0;  // columns
    int pendingY_ = 0;  // rows
    int autoScrollTimer_ = 0;
    QPoint lastPointer_;

    TwkSearchState search_;
    bool hasMatch_ = false;
    uint64_t matchRow_ = 0;
    size_t matchOffset_ = 0;
    size_t matchLength_ = 0;
    bool found_ = false;
    bool atEnd_ = false;

    QImage backBuffer_;
    QTimer* indexTimer_ = nullptr;
    QTimer* relayoutTimer_ = nullptr;
    std::unique_ptr<platform::Window> messages_;
};

}  // namespace twk
