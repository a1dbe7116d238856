/*
 * Shows a text file as coloured rows with selection, search and copy. LoadPath opens the document,
 * ApplyLanguage takes tab width, wrapping and patterns from the language and lays the text out,
 * and a timer extends the layout while the document still counts lines. Selection and match are
 * kept as row numbers of the current layout, so LayoutText drops them when it cuts the rows again.
 * RecalcGeometry has to run before a layout, because wrapping at the window width uses the columns
 * it computes. Painting and copying both ask SelectedRange what is selected.
 */
#include "ui/viewer/TwkTextViewer.h"

#include "libqz/qzShell.h"
#include "platform/base/log_font.h"
#include "libqz_ui/qzUiHelpers.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkPropertySchema.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "ui/base/TwkMenuBuilder.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/base/TwkUtil_Convert.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/view/TwkXCmdBarHost.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <optional>

namespace twk {

namespace {

constexpr int kFontPointsTenths = 90;
constexpr char16_t kAtEndText[] = u"最後まで検索しました。";

// Encoding commands and their codes, in the menu's order.
struct EncodingItem {
    int32_t command;
    int32_t code;
    const char16_t* text;
};
// The menu, its ticks and OnCommand all read this table, so an entry added here reaches all three.
constexpr EncodingItem kEncodings[] = {
    {TwkTextViewer::kCmdEncodingAuto, 0, u"自動認識"},
    {TwkTextViewer::kCmdEncodingUtf8, 6, u"Unicode(UTF-8)"},
    {TwkTextViewer::kCmdEncodingUtf7, 7, u"Unicode(UTF-7)"},
    {TwkTextViewer::kCmdEncodingUtf16, 4, u"Unicode(UTF-16)"},
    {TwkTextViewer::kCmdEncodingUtf16Be, 5, u"Unicode(UTF-16 BE)"},
    {TwkTextViewer::kCmdEncodingSjis, 2, u"Shift_JIS"},
    {TwkTextViewer::kCmdEncodingJis, 1, u"ISO-2022-JP(JIS)"},
    {TwkTextViewer::kCmdEncodingEuc, 3, u"euc-jp"},
};

using viewer::MenuItem;
using viewer::MenuPopup;

// Ticks the entries whose command is in ids, going down into submenus. An entry that opens a
// submenu is not compared itself.
void TickCommands(QMenu& menu, const std::vector<int32_t>& ids)
{
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            TickCommands(*action->menu(), ids);
            continue;
        }
        if (std::find(ids.begin(), ids.end(), MenuCommandId(action)) != ids.end()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

// A number typed into the numeric input; nothing when the text is none.
std::optional<int64_t> AskNumber(QWidget* owner, const QString& caption, int64_t initial)
{
    // An initial value of 0 or less opens the input empty.
    const auto text = platform::ui::AskText(owner, caption, QString(), initial > 0 ? QString::number(initial) : QString());
    if (!text) return std::nullopt;
    const std::string digits = text->trimmed().toStdString();
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Both tests are needed: from_chars stops at the first character it cannot use, so "12a"
    // yields 12 without an error, but with end before the a. A minus sign is accepted, so callers
    // check the range themselves.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

// clang-format off
TwkTextViewer::TwkTextViewer(QWidget* parent, const TwkTextViewerLangList* languages, const TwkThemeServer* themes)
    : QAbstractScrollArea(parent)
    , languages_(languages ? languages : (CoreSys() ? &CoreSys()->textViewerLangs : nullptr))
    , themes_(themes ? themes : (CoreSys() ? CoreSys()->themes.get() : nullptr))
    , window_(themes_)
    , lineno_(themes_)
    , select_(themes_)
    , ctrl_(themes_)
{
    // The window colours with every dotted prefix applied; the others start from them and take only
    // their nearest own entry. Resolved once: later theme changes do not reach an open viewer.
    window_.Resolve(u"window.viewer.text");
    // clang-format on
    for (auto [colours, name] : {std::pair{&lineno_, u"lineno.window.viewer.text"}, std::pair{&select_, u"select.window.viewer.text"},
                                 std::pair{&ctrl_, u"ctrl.window.viewer.text"}}) {
        colours->fore = window_.fore;
        colours->back = window_.back;
        colours->frame = window_.frame;
        colours->ApplyNearest(name);
    }
    font_ = viewer::FixedFont(kFontPointsTenths);

    // Always there, so the text width does not change with the row count.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt no longer clears the viewport before a paint, so Paint has to fill all of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive only while a button is held, which is enough for dragging.
    viewport()->setMouseTracking(false);
    indexTimer_ = new QTimer(this);
    indexTimer_->setInterval(kIndexPollMs);
    connect(indexTimer_, &QTimer::timeout, this, [this] { OnIndexTick(); });
    relayoutTimer_ = new QTimer(this);
    // Starting a running timer begins its wait again, so a run of resizes ends in a single layout.
    relayoutTimer_->setSingleShot(true);
    relayoutTimer_->setInterval(kRelayoutDelayMs);
    connect(relayoutTimer_, &QTimer::timeout, this, [this] {
        const viewer::WaitCursor wait;
        LayoutText();
        viewport()->update();
    });
    // The timers exist by now: a focus change leads to ResetDocumentState, which stops both.
    messages_ = viewer::MakeFocusWindow([this](TwkXItem* item) { OnFocusItemChanged(item); });
    InitialUpdate();
}

TwkTextViewer::~TwkTextViewer()
{
    // The callback given to the host in ShowSearchBar captures this viewer and must not outlive
    // it.
    if (host_) host_->DisconnectCmdBarEvent(this);
}

void TwkTextViewer::SetCmdBarHost(TwkXCmdBarHost* host)
{
    // The old host must stop calling this viewer. The new one is connected only when a search bar
    // is shown.
    if (host_) host_->DisconnectCmdBarEvent(this);
    host_ = host;
}

void TwkTextViewer::InitialUpdate()
{
    const QFontMetrics metrics(font_);
    // The geometry and the mouse code divide by this width, so it must not be 0.
    charWidth_ = std::max(1, metrics.averageCharWidth());
    // Kept apart from the extra spacing, so that a change of language can add its own spacing to
    // the plain height.
    baseLineHeight_ = metrics.height() + metrics.leading() + 1;
    lineHeight_ = baseLineHeight_ + extraSpacing_;
    ascent_ = metrics.ascent();
    StopAutoScroll();
    dragging_ = false;
    selMode_ = kSelectNone;
    search_.Reset();
    ForgetMatch();
    RecalcGeometry();
    SetScrollSizes();
}

// The vertical scroll bar counts rows, not pixels, so its value is the first visible row.
uint64_t TwkTextViewer::FirstRow() const { return static_cast<uint64_t>(std::max(0, verticalScrollBar()->value())); }

std::u16string TwkTextViewer::RowText(uint64_t r)
{
    if (!doc_ || r >= layout_.RowCount()) return {};
    // Row comes before Line, because Row may call Line itself and would end the reference of an
    // earlier call.
    const TwkTextRow row = layout_.Row(*doc_, r);
    return doc_->Line(row.line).substr(row.start, row.length);
}

// ---- loading

void TwkTextViewer::ResetDocumentState()
{
    layout_.Reset(WrapColumns(), tabWidth_);
    selMode_ = kSelectNone;
    dragging_ = false;
    ForgetMatch();
    StopAutoScroll();
    // A tick or a delayed layout left running would act on the text that is being replaced.
    indexTimer_->stop();
    relayoutTimer_->stop();
}

bool TwkTextViewer::OnFocusItemChanged(TwkXItem* item)
{
    // Without a path the text already shown stays as it is.
    const auto path = viewer::LocalFileOf(item);
    return path && OpenFocusedPath(*path);
}

bool TwkTextViewer::OpenFocusedPath(const std::u16string& path)
{
    // A newly focused file begins with detection. SetEncoding goes straight to LoadPath instead,
    // so that the chosen encoding is kept.
    encoding_ = 0;
    lang_.reset();
    patterns_.clear();
    return LoadPath(path);
}

bool TwkTextViewer::LoadPath(const std::u16string& path)
{
    const viewer::WaitCursor wait;
    ResetDocumentState();
    // Dropped before the new file is opened, so a failed open leaves the viewer empty and not with
    // the old text under a new path.
    doc_.reset();
    path_ = path;
    const uint32_t limit = util::GetConfigUInt(u"twk.text.viewer.limitsize", 0);
    doc_ = TwkTextDocument::Open(path, limit, encoding_);
    bool ok = false;
    if (doc_) {
        // The detected code replaces 0, so the menu ticks the encoding in use. Choosing it again
        // then does nothing, while the automatic entry still differs and detects anew.
        if (encoding_ == 0) encoding_ = doc_->Encoding();
        std::u16string name;
        if (languages_) {
            for (const auto& lang : languages_->Languages()) {
                // The first match in list order wins. Without one the name stays empty and
                // ApplyLanguage uses its plain settings.
                if (util::MatchExt(lang->fileTypes, path, u',', true)) {
                    name = lang->name;
                    break;
                }
            }
        }
        ApplyLanguage(name);  // lays the text out
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
        // The index may have grown (or ended) while the text was laid out: the first tick catches up.
        if (!doc_->IsComplete() || doc_->LineCount() != layout_.LineCount()) indexTimer_->start();
        ok = true;
    } else {
        layout_.Reset(WrapColumns(), tabWidth_);
        SetScrollSizes();
    }
    viewport()->update();
    return ok;
}

void TwkTextViewer::OnIndexTick()
{
    if (!doc_) {
        indexTimer_->stop();
        return;
    }
    // Read before the line count: if the index is completed between the two reads, the timer runs
    // once more and picks up the last lines. Read afterwards, it could stop the timer with lines
    // still to be laid out.
    const bool complete = doc_->IsComplete();
    if (doc_->LineCount() != layout_.LineCount()) {
        // Only the new lines are laid out. Rows already there keep their numbers, so the
        // selection, the match and the scroll position stay valid.
        layout_.Extend(doc_.get());
        SetScrollSizes();
        viewport()->update();
    }
    if (complete) indexTimer_->stop();
}

// Replaces tab width, wrapping and line spacing by those of the named language, or by plain
// defaults when no language is found, and lays the text out again. Settings chosen by hand before
// are overwritten.
void TwkTextViewer::ApplyLanguage(const std::u16string& name)
{
    lang_.reset();
    patterns_.clear();
    tokenColours_.clear();
    TwkTextViewerLangPtr lang = languages_ && !name.empty() ? languages_->Find(name) : nullptr;
    if (lang) {
        lang->LoadGrammar();
        patterns_ = CompilePatterns(*lang);
        tabWidth_ = lang->tabWidth;
        wrapWidth_ = lang->wrapWidth;
        extraSpacing_ = lang->lineSpacing;
        lang_ = std::move(lang);
    } else {
        tabWidth_ = 4;
        wrapWidth_ = 0;
        extraSpacing_ = 0;
    }
    lineHeight_ = baseLineHeight_ + extraSpacing_;
    // A language width of 0 means no wrapping here, whereas SetWrap(true, 0) wraps at the window.
    // A negative width also wraps at the window, because WrapColumns takes only positive widths as
    // fixed.
    wrap_ = wrapWidth_ != 0;
    // The order matters: the visible rows are counted with the new line height, and the layout may
    // wrap at the columns found here.
    RecalcGeometry();
    LayoutText();
    viewport()->update();
}

// ---- commands

bool TwkTextViewer::OnCommand(int32_t id)
{
    for (const EncodingItem& e : kEncodings) {
        if (e.command == id) {
            SetEncoding(e.code);
            return true;
        }
    }
    if (id >= kCmdLanguageFirst && id <= kCmdLanguageLast) {
        const size_t n = static_cast<size_t>(id - kCmdLanguageFirst);
        // BuildTextMenu fills langNames_, so before a menu was built a language command changes
        // nothing, yet counts as handled. Choosing the current language is skipped, which keeps a
        // wrap or tab width set by hand.
        if (n < langNames_.size() && langNames_[n] != LanguageName()) ApplyLanguage(langNames_[n]);
        return true;
    }
    switch (id) {
    case kCmdTextMenu: ShowTextMenu(QCursor::pos()); return true;
    case kCmdWrapOff: SetWrap(false, 0); return true;
    case kCmdWrapWindow: SetWrap(true, 0); return true;
    case kCmdWrapWidth:
        // A cancelled input, a text that is no number and a value outside 1 to INT32_MAX all leave
        // the wrapping as it is.
        if (const auto width = AskNumber(this, QStringLiteral("指定幅..."), wrapWidth_); width && *width > 0 && *width <= INT32_MAX)
            SetWrap(true, static_cast<int32_t>(*width));
        return true;
    case kCmdTab2: SetTabWidth(2); return true;
    case kCmdTab4: SetTabWidth(4); return true;
    case kCmdTab8: SetTabWidth(8); return true;
    case kCmdGoToRow:
        if (const auto number = AskNumber(this, QStringLiteral("指定行へ移動"), 0)) GoToRow(*number);
        return true;
    case kCmdCopy: libqz::qzSetClipboardText(SelectedText()); return true;
    case kCmdQuickSearch: ShowSearchBar(false); return true;
    case kCmdIncrementalSearch: ShowSearchBar(true); return true;
    case kCmdFindNext: FindNext(); return true;
    case kCmdClose: Q_EMIT closeRequested(); return true;
    default: break;
    }
    return viewer::RunSwitchCommand(id);
}

void TwkTextViewer::SetEncoding(int32_t code)
{
    if (code == encoding_) return;
    encoding_ = code;
    // Loading picks the language by the file name again, so a language, wrapping or tab width
    // chosen from the menu is replaced.
    LoadPath(path_);
}

void TwkTextViewer::SetWrap(bool on, int32_t width)
{
    wrap_ = on;
    // Width 0 with wrapping on stands for the window width. Switching wrapping off clears the
    // width too, so the number input does not offer an old one.
    wrapWidth_ = on ? width : 0;
    const viewer::WaitCursor wait;
    RecalcGeometry();
    LayoutText();
    viewport()->update();
}

void TwkTextViewer::SetTabWidth(int width)
{
    tabWidth_ = width;
    RecalcGeometry();
    // Tab stops decide both where rows are cut and how wide they are, so no row of the old layout
    // can be kept.
    LayoutText();
    viewport()->update();
}

void TwkTextViewer::BuildTextMenu(QMenu& menu)
{
    std::vector<TwkMenuEntry> encodings, languages;
    for (const EncodingItem& e : kEncodings) encodings.push_back(MenuItem(e.text, e.command));
    // Index n of this list belongs to command kCmdLanguageFirst + n. It is rebuilt with each menu,
    // because OnCommand turns the command back into a name through it.
    langNames_.clear();
    if (languages_) {
        for (const auto& lang : languages_->Languages()) {
            const int32_t id = kCmdLanguageFirst + static_cast<int32_t>(langNames_.size());
            // Languages beyond the command range get no entry, as their ids would fall outside the
            // range OnCommand tests.
            if (id > kCmdLanguageLast) break;
            languages.push_back(TwkMenuEntry{lang->name, id, false, {}});
            langNames_.push_back(lang->name);
        }
    }
    const TwkMenuEntry text = MenuPopup(u"TEXT", {
                                                     // clang-format off
        MenuPopup(u"エンコーディング", std::move(encodings)),
        MenuPopup(u"言語", std::move(languages)),
        MenuPopup(u"折り返し", {MenuItem(u"折り返ししない", kCmdWrapOff), MenuItem(u"ウィンドウ幅", kCmdWrapWindow), MenuItem(u"指定幅...", kCmdWrapWidth)}),
        MenuPopup(u"タブ幅", {MenuItem(u"2", kCmdTab2), MenuItem(u"4", kCmdTab4), MenuItem(u"8", kCmdTab8)}),
        MenuItem(u"指定行...", kCmdGoToRow),
        viewer::ViewerKindPopup(),
        MenuItem(u"閉じる", kCmdClose),
    });
    // clang-format on
    FillMenu(menu, text);

    std::vector<int32_t> ticks;
    for (const EncodingItem& e : kEncodings)
        if (e.code == encoding_) ticks.push_back(e.command);
    if (lang_) {
        const auto it = std::find(langNames_.begin(), langNames_.end(), lang_->name);
        if (it != langNames_.end()) ticks.push_back(kCmdLanguageFirst + static_cast<int32_t>(it - langNames_.begin()));
    }
    ticks.push_back(!wrap_ ? kCmdWrapOff : wrapWidth_ > 0 ? kCmdWrapWidth
                                                          : kCmdWrapWindow);
    // A language can bring another tab width, such as 3; then none of the three entries is ticked.
    if (tabWidth_ == 2) ticks.push_back(kCmdTab2);
    if (tabWidth_ == 4) ticks.push_back(kCmdTab4);
    if (tabWidth_ == 8) ticks.push_back(kCmdTab8);
    TickCommands(menu, ticks);
}

void TwkTextViewer::ShowTextMenu(const QPoint& screenPoint)
{
    QMenu menu(this);
    BuildTextMenu(menu);
    if (const int32_t id = MenuCommandId(platform::ui::RunMenu(menu, screenPoint))) OnCommand(id);
}

// ---- geometry and layout

int64_t TwkTextViewer::WrapColumns() const
{
    if (!wrap_) return TwkTextLayout::kNoWrap;
    // In a very narrow window textColumns_ can be 0 or less. WrapLine copes with that, since it
    // puts at least one character on a row.
    return wrapWidth_ > 0 ? wrapWidth_ : textColumns_;
}

void TwkTextViewer::RecalcGeometry()
{
    const QSize client = viewport()->size();
    // Eight characters wide, to match the %8llu with which Paint prints the row numbers.
    gutterRight_ = kMargin + 2 + 8 * charWidth_;
    textLeft_ = gutterRight_ + 4;
    textRight_ = client.width() - kMargin;
    // Only whole rows count here; Paint rounds up instead and also draws a row that is cut by the
    // bottom edge.
    visibleRows_ = std::max(0, (client.height() - 2 * kMargin) / lineHeight_);
    // One character width is held back, which leaves room for the line-end mark after a full row.
    // With 8-pixel characters and 640 pixels between the edges this gives (640 - 8) / 8 = 79
    // columns.
    textColumns_ = (textRight_ - textLeft_ - charWidth_) / charWidth_;
}

// Cuts all lines counted so far with the current settings; false without a document. With wrapping
// on every one of those lines is decoded, so this can take long on a large text.
bool TwkTextViewer::LayoutText()
{
    layout_.Reset(WrapColumns(), tabWidth_);
    selMode_ = kSelectNone;
    ForgetMatch();
    const bool ok = layout_.Extend(doc_.get());
    SetScrollSizes();
    return ok;
}

void TwkTextViewer::SetScrollSizes()
{
    QScrollBar* h = horizontalScrollBar();
    const int clientWidth = viewport()->width();
    if (!wrap_ && layout_.Widest() > textColumns_) {
        // The extra column is for the line-end mark. A widest row of 100 columns, 8-pixel
        // characters and text starting at 80 give 101 * 8 + 80 = 888 pixels, so a client 800 wide
        // scrolls by up to 88.
        const int64_t extent = (layout_.Widest() + 1) * charWidth_ + textLeft_;
        h->setRange(0, static_cast<int>(std::clamp<int64_t>(extent - clientWidth, 0, INT32_MAX)));
    } else {
        h->setRange(0, 0);
    }
    h->setPageStep(std::max(1, clientWidth));
    h->setSingleStep(charWidth_);
    QScrollBar* v = verticalScrollBar();
    const uint64_t rows = layout_.RowCount();
    // The range runs to the last row and not to the last full page, so the end of the text can be
    // scrolled up to the top. A text that fits the window does not scroll.
    v->setRange(0, rows > static_cast<uint64_t>(visibleRows_) ? static_cast<int>(std::min<uint64_t>(rows - 1, INT32_MAX)) : 0);
    v->setPageStep(std::max(1, visibleRows_));
    v->setSingleStep(1);
}

void TwkTextViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QSize size = viewport()->size();
    viewer::FitBackBuffer(backBuffer_, size);
    const int64_t oldColumns = textColumns_;
    RecalcGeometry();
    // Only wrapping at the window width depends on the client size, and only another column count
    // can move a cut. Other resizes keep the rows, and with them the selection and the match.
    if (wrap_ && wrapWidth_ <= 0 && textColumns_ != oldColumns) {
        // A large text is laid out again once the size stops changing, not at every step of a drag.
        if (doc_ && doc_->BytesShown() > kRelayoutAtOnceBytes) {
            relayoutTimer_->start();
            // Until the timer fires the old rows stay in use, cut at the old width.
            SetScrollSizes();
        } else {
            LayoutText();
        }
    } else {
        SetScrollSizes();
    }
    viewport()->update();
}

// The distances are not needed, because Paint reads both scroll bars itself.
void TwkTextViewer::scrollContentsBy(int, int) { viewport()->update(); }

void TwkTextViewer::wheelEvent(QWheelEvent* event)
{
    if (!viewer::LeaveWheelToParent(event)) QAbstractScrollArea::wheelEvent(event);
}

// ---- painting

const TwkThemeColor& TwkTextViewer::TokenColours(std::u16string_view name)
{
    // Each name is resolved once and kept until ApplyLanguage clears the entries. A name such as
    // "comment" is looked up as "comment.viewer.text".
    auto it = tokenColours_.find(name);
    if (it != tokenColours_.end()) return it->second;
    TwkThemeColor colours(themes_);
    if (name.empty()) colours.SetBase();
    else colours.Resolve(std::u16string(name) + u".viewer.text");
    return tokenColours_.emplace(std::u16string(name), colours).first->second;
}

// Gives the selected part of a row as the half-open range [from, to) in code units, false when
// nothing is selected there. On a line's last row the range can end at the text size plus 1, so
// callers have to clip it before they cut text with it.
bool TwkTextViewer::SelectedRange(uint64_t row, std::u16string_view rowText, bool lastRow, size_t& from, size_t& to) const
{
    Position start, end;
    const SelectionMode mode = Selection(start, end);
    const size_t cells = rowText.size() + (lastRow ? 1 : 0);  // the line-end mark is one more cell
    if (mode == kSelectRows) {
        if (row < start.row || row > end.row) return false;
        from = 0;
        to = cells;
        return true;
    }
    if (mode != kSelectStream || row < start.row || row > end.row) return false;
    // The first and the last selected row are cut at their columns; rows between them are taken
    // whole.
    from = row == start.row ? IndexAtColumn(rowText, start.column, tabWidth_) : 0;
    to = row == end.row ? IndexAtColumn(rowText, end.column, tabWidth_) : cells;
    // A position past a row's text lies on its line-end mark.
    if (row == start.row && from == rowText.size() && start.column > CountColumns(rowText, rowText.size(), tabWidth_)) from = cells;
    // For "abc" as the last row of a line, an end at column 3 gives to = 3 and leaves the mark
    // out, while column 4 gives to = 4 and takes it in. IndexAtColumn answers 3 for both, hence
    // the extra test.
    if (row == end.row && to == rowText.size() && end.column > CountColumns(rowText, rowText.size(), tabWidth_)) to = cells;
    to = std::min(to, cells);
    // Equal ends count as nothing selected, so a click without a drag highlights nothing.
    return from < to;
}

// Draws the visible rows and then the gutter. Rows are gathered line by line, because tokens are
// found in a line's text while drawing goes row by row; one token index runs on through all the
// rows of a line.
void TwkTextViewer::Paint(QPainter& p, const QSize& client)
{
    p.fillRect(QRect(QPoint(0, 0), client), util::ToQColor(window_.back));
    const uint64_t rows = layout_.RowCount();
    if (!doc_ || rows == 0) return;
    p.setFont(font_);
    p.setBackgroundMode(Qt::TransparentMode);
    const uint64_t first = FirstRow();
    if (first >= rows) return;
    // Rounded up to include a partly visible row: with 20-pixel rows and 405 pixels between the
    // margins, (20 + 405 - 1) / 20 = 21.
    const uint64_t count = std::min<uint64_t>((lineHeight_ + client.height() - 2 * kMargin - 1) / lineHeight_, rows - first);
    const QPen ctrlPen(util::ToQColor(ctrl_.fore), 1);
    const QPen selectPen(util::ToQColor(select_.fore), 1);
    const QColor selectBack = util::ToQColor(select_.back);
    const int x0 = textLeft_ + 1 - horizontalScrollBar()->value();
    // Extend does not measure the lines of such a text, so the painted rows have to supply the
    // width for the scroll range.
    const bool measure = !wrap_ && doc_->BytesShown() > TwkTextLayout::kMeasureAllBytes;
    bool widened = false;

    TwkTextColouring colouring;
    std::u16string previousName = u"\x01";  // no colour chosen yet
    const TwkThemeColor* colours = &TokenColours(u"");
    int y = kMargin;
    uint64_t r = first;
    std::vector<TwkTextRow> lineRows;
    while (r < first + count) {
        // The painted rows of one line.
        lineRows.clear();
        const uint64_t firstOfLine = r;
        TwkTextRow row = layout_.Row(*doc_, r);
        for (;;) {
            lineRows.push_back(row);
            if (row.last || ++r >= first + count) break;
            row = layout_.Row(*doc_, r);
        }
        // After a line's last row r still points at that row and has to move on. When the bottom
        // of the window ended the loop, r has already moved.
        if (row.last) ++r;
        // The reference is used until the line is drawn, so neither Line nor Row may be called
        // further down in this round.
        const std::u16string& text = doc_->Line(lineRows.front().line);
        const size_t stop = lineRows.back().start + lineRows.back().length;
        std::vector<TwkTextToken> tokens;
        // Without patterns the rest of the line is one token without a name.
        if (patterns_.empty()) tokens.push_back({lineRows.front().start, text.size() - lineRows.front().start, nullptr});
        else tokens = Tokenise(patterns_, text, lineRows.front().start, stop);
        colouring.StartLine();
        size_t t = 0;
        bool inToken = false;
        const auto enterToken = [&] {
            const std::u16string_view name = colouring.ColourName(tokens[t].name);
            // Colours are looked up only when the name changes, not for every token.
            if (name != previousName) {
                previousName = std::u16string(name);
                colours = &TokenColours(name);
            }
            inToken = true;
        };
        for (size_t k = 0; k < lineRows.size(); ++k, y += lineHeight_) {
            const TwkTextRow& rr = lineRows[k];
            const uint64_t rowIndex = firstOfLine + k;
            const std::u16string_view rowText = std::u16string_view(text).substr(rr.start, rr.length);
            size_t selFrom = 0, selTo = 0;
            const bool anySelected = SelectedRange(rowIndex, rowText, rr.last, selFrom, selTo);
            int64_t column = 0;
            size_t units = 1;
            bool cut = false;  // the row goes on past the window's right edge
            for (size_t i = 0; i < rowText.size(); i += units) {
                const size_t at = rr.start + i;
                // Passes the tokens that end at or before this character. One that was never
                // entered, such as one left of behind by a cut row, is entered first, so the
                // colouring is told of the tokens in their order.
                while (t < tokens.size() && at >= tokens[t].start + tokens[t].length) {
                    if (!inToken) enterToken();
                    colouring.AfterToken(tokens[t].name);
                    inToken = false;
                    ++t;
                }
                if (t < tokens.size() && !inToken && at >= tokens[t].start) enterToken();
                const int w = CharColumns(rowText, i, column, tabWidth_, units);
                const int x = x0 + static_cast<int>(column) * charWidth_;
                column += w;
                if (x >= client.width()) {
                    cut = true;
                    break;
                }
                // A character left of the window is not drawn, but its width is already counted,
                // as later tab stops and positions depend on it.
                if (x + w * charWidth_ <= 0) continue;
                const bool selected = anySelected && i >= selFrom && i < selTo;
                const QRect cell(x, y, w * charWidth_, lineHeight_);
                if (selected) p.fillRect(cell, selectBack);
                const char16_t c = rowText[i];
                if (c == u'\t') {
                    p.setPen(selected ? selectPen : ctrlPen);
                    libqz::qzDrawArrowRight(cell.width(), p, x, y, lineHeight_);
                } else if (c != u' ') {
                    p.setPen(util::ToQColor(selected ? select_.fore : colours->fore));
                    // Each character is placed at its own column, so a glyph wider or narrower
                    // than its cell cannot push the rest of the row away from the columns the
                    // mouse code computes.
                    p.drawText(x, y + ascent_, QString::fromUtf16(rowText.data() + i, static_cast<qsizetype>(units)));
                }
            }
            if (measure) {
                // Past the window only a long row is counted, and a very long one only estimated
                // (two columns a unit, never too narrow), so a paint never walks a huge line.
                const int64_t columns = !cut                                ? column
                                        : rowText.size() > kMeasureRowUnits ? 2 * static_cast<int64_t>(rowText.size())
                                                                            : CountColumns(rowText, rowText.size(), tabWidth_);
                widened |= layout_.NoteWidth(columns, rowText.size());
            }
            if (rr.last && !cut) {
                const int x = x0 + static_cast<int>(column) * charWidth_;
                // The mark is the cell at index rowText.size(), the additional one that
                // SelectedRange counts on a last row.
                const bool selected = anySelected && rowText.size() >= selFrom && rowText.size() < selTo;
                if (selected) p.fillRect(QRect(x, y, charWidth_, lineHeight_), selectBack);
                p.setPen(selected ? selectPen : ctrlPen);
                libqz::qzDrawArrowDown(lineHeight_, p, x, y, charWidth_);
            }
        }
    }

    // Painted after the text, because horizontal scrolling moves characters to the left under the
    // gutter.
    const QRect gutter(0, 0, gutterRight_, client.height());
    p.fillRect(gutter, util::ToQColor(lineno_.back));
    p.setPen(util::ToQColor(lineno_.fore));
    // These are row numbers counted from 1, so a wrapped line takes several; GoToRow expects the
    // same numbers.
    for (uint64_t i = 0; i < count; ++i)
        p.drawText(kMargin, kMargin + static_cast<int>(i) * lineHeight_ + ascent_, QString::asprintf("%8llu", static_cast<unsigned long long>(first + i + 1)));
    p.fillRect(QRect(gutterRight_, 0, 1, client.height()), util::ToQColor(lineno_.frame));
    // Put off until the event loop runs again, so the scroll range does not change in the middle
    // of a paint. With this viewer as its context, the call is dropped if the viewer is gone by
    // then.
    if (widened) QTimer::singleShot(0, this, [this] { SetScrollSizes(); });
}

QImage TwkTextViewer::Render()
{
    return viewer::RenderImage(viewport()->size(), backBuffer_, [this](QPainter& p, const QSize& size) { Paint(p, size); });
}

void TwkTextViewer::paintEvent(QPaintEvent*)
{
    viewer::PaintWindow(viewport(), backBuffer_, [this](QPainter& p, const QSize& size) { Paint(p, size); });
}

// ---- selection with the mouse

TwkTextViewer::SelectionMode TwkTextViewer::Selection(Position& start, Position& end) const
{
    // The stored ends stay in drag order, with the anchor first. Callers get them sorted by row
    // and then by column.
    start = selStart_;
    end = selEnd_;
    if (end.row < start.row || (end.row == start.row && end.column < start.column)) std::swap(start, end);
    return selMode_;
}

void TwkTextViewer::SetSelection(SelectionMode mode, Position start, Position end)
{
    selMode_ = mode;
    selStart_ = start;
    selEnd_ = end;
    viewport()->update();
}

uint64_t TwkTextViewer::RowAt(int y) const
{
    // Rows above the window count too (clamped to the first).
    const int64_t d = y - kMargin;
    // Integer division rounds towards zero, so distances above the margin are rounded up by hand:
    // with 20-pixel rows, 1 to 20 pixels above give -1 and 21 pixels give -2.
    const int64_t offset = d >= 0 ? d / lineHeight_ : -((-d + lineHeight_ - 1) / lineHeight_);
    const int64_t rows = static_cast<int64_t>(layout_.RowCount());
    // An empty layout gives row 0, which does not exist then; mousePressEvent therefore tests the
    // row count first.
    return static_cast<uint64_t>(std::clamp<int64_t>(static_cast<int64_t>(FirstRow()) + offset, 0, rows ? rows - 1 : 0));
}

void TwkTextViewer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || layout_.RowCount() == 0) {
        event->accept();  // no context menu
        return;
    }
    const QPoint pos = event->position().toPoint();
    lastPointer_ = pos;
    anchorRow_ = RowAt(pos.y());
    // A press in the gutter selects whole rows, and a press right of it starts a stream selection
    // at a column.
    if (pos.x() < gutterRight_) {
        rowMode_ = true;
        SetSelection(kSelectRows, {anchorRow_, 0}, {anchorRow_, 0});
    } else {
        rowMode_ = false;
        // The scrolled distance is added before dividing: unscrolled, 20 pixels right of the text
        // edge with 8-pixel characters is column 2. The column may lie past the row's text, which
        // SelectedRange sorts out.
        const int64_t column = std::max(0, pos.x() + horizontalScrollBar()->value() - textLeft_) / charWidth_;
        SetSelection(kSelectStream, {anchorRow_, column}, {anchorRow_, column});
    }
    dragging_ = true;
}

// Moves the free end of the selection to the pointer and sets the auto-scroll speed. The timer
// calls it again with the last position, so the selection also grows while the pointer stands
// still outside.
void TwkTextViewer::MoveTo(const QPoint& pos)
{
    lastPointer_ = pos;
    const uint64_t under = RowAt(pos.y());
    if (rowMode_) {
        selStart_ = {anchorRow_, 0};
        selEnd_ = {under, 0};
    } else if (pos.x() >= textLeft_) {
        selEnd_ = {under, std::max(0, pos.x() + horizontalScrollBar()->value() - textLeft_) / charWidth_};
    } else if (pos.x() < gutterRight_) {
        // Between the gutter and the text edge neither branch applies, and the end stays where it
        // was.
        selEnd_ = {under, 0};
    }
    // Auto-scrolling while the pointer is outside the text area.
    pendingX_ = pendingY_ = 0;
    QScrollBar* h = horizontalScrollBar();
    // Sideways the distance is rounded down, so scrolling starts a whole character width outside,
    // and only while the bar can still move that way.
    if (h->value() > 0 && pos.x() < textLeft_) pendingX_ = -((textLeft_ - pos.x()) / charWidth_);
    else if (pos.x() > textRight_ && h->value() < h->maximum()) pendingX_ = (pos.x() - textRight_) / charWidth_;
    const int bottom = kMargin + visibleRows_ * lineHeight_;
    // Up and down the distance is rounded up, so one pixel outside is enough. With 20-pixel rows,
    // 25 pixels above the margin give (25 + 19) / 20 = 2 rows a tick.
    if (pos.y() < kMargin) pendingY_ = -((kMargin - pos.y() + lineHeight_ - 1) / lineHeight_);
    else if (pos.y() > bottom) pendingY_ = (pos.y() - bottom + lineHeight_ - 1) / lineHeight_;
    if (pendingX_ || pendingY_) {
        // A running timer is kept; it reads the new speed from pendingX_ and pendingY_ at its next
        // tick.
        if (!autoScrollTimer_) autoScrollTimer_ = startTimer(kAutoScrollMs);
    } else {
        StopAutoScroll();
    }
    viewport()->update();
}

void TwkTextViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) MoveTo(event->position().toPoint());
}

void TwkTextViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    StopAutoScroll();
    dragging_ = false;
    anchorRow_ = 0;
}

void TwkTextViewer::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void TwkTextViewer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != autoScrollTimer_) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Updates are held while both bars move, so that the two steps appear together.
    setUpdatesEnabled(false);
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setValue(std::clamp(h->value() + pendingX_ * charWidth_, h->minimum(), h->maximum()));
    v->setValue(std::clamp(v->value() + pendingY_, v->minimum(), v->maximum()));
    setUpdatesEnabled(true);
    // Other rows now lie under the pointer, so the selection's end and the speed are worked out
    // again.
    MoveTo(lastPointer_);
}

void TwkTextViewer::StopAutoScroll()
{
    // Id 0 means that no timer runs, so a second call does no harm.
    if (autoScrollTimer_) killTimer(autoScrollTimer_);
    autoScrollTimer_ = 0;
    pendingX_ = pendingY_ = 0;
}

// ---- copy, find and go to row

std::u16string TwkTextViewer::SelectedText()
{
    std::u16string out;
    if (!doc_) return out;
    Position start, end;
    const SelectionMode mode = Selection(start, end);
    // With no selection, or an empty one as a plain click leaves it, the whole text counted so far
    // is taken, with CR LF between lines whatever the file uses.
    if (mode == kSelectNone || (mode == kSelectStream && start == end)) {
        for (uint64_t i = 0; i < doc_->LineCount(); ++i) {
            if (i) out += u"\r\n";
            out += doc_->Line(i);
        }
        return out;
    }
    const uint64_t rows = layout_.RowCount();
    for (uint64_t r = start.row; r <= end.row && r < rows; ++r) {
        const TwkTextRow row = layout_.Row(*doc_, r);
        const std::u16string rowText = doc_->Line(row.line).substr(row.start, row.length);
        size_t from = 0, to = 0;
        // A row with nothing selected adds no line break either.
        if (!SelectedRange(r, rowText, row.last, from, to)) continue;
        // The range may include the line-end mark, one past the text, and is clipped to the text
        // here.
        if (from < rowText.size()) out.append(rowText, from, std::min(to, rowText.size()) - from);
        // Rows of one line join without a break; the break between lines is the line-end mark.
        if (row.last && r < end.row) out += u"\r\n";
    }
    return out;
}

void TwkTextViewer::ForgetMatch()
{
    hasMatch_ = false;
    matchRow_ = 0;
    matchOffset_ = matchLength_ = 0;
    found_ = atEnd_ = false;
}

// Goes on after the last match, or starts at row 0 without one, and selects what it finds. Whole
// lines are searched, so a match can run across wrapped rows. Once the end was reached, the next
// call starts again from the top.
bool TwkTextViewer::FindNext()
{
    const viewer::WaitCursor wait;  // the walk may read the whole document
    if (atEnd_) ForgetMatch();
    uint64_t r = hasMatch_ ? matchRow_ : 0;
    // An empty match moves on by one, so the walk never stands still.
    size_t offset = hasMatch_ ? matchOffset_ + std::max<size_t>(matchLength_, 1) : 0;
    const uint64_t rows = layout_.RowCount();
    // A regular expression search without a pattern skips the walk and ends as not found.
    const bool searchable = doc_ && (!search_.regex || search_.pattern);
    while (searchable && r < rows) {
        const TwkTextRow row = layout_.Row(*doc_, r);
        // A copy, because the match data points into it while rowOf calls Row, which may call
        // Line.
        const std::u16string text = doc_->Line(row.line);
        // The offset counts from the row's start and can reach beyond the row. For a row starting
        // at 80, a match at offset 10 with length 5 lets the search go on at 95 in the line.
        TwkSearchMatch m{text.data(), text.size(), std::min(row.start + offset, text.size())};
        if (search_.Match(m)) {
            // The rows where the match begins and ends.
            const auto rowOf = [&](size_t at, uint64_t from, TwkTextRow& out) {
                out = layout_.Row(*doc_, from);
                while (!out.last && at >= out.start + out.length && from + 1 < rows) out = layout_.Row(*doc_, ++from);
                return from;
            };
            TwkTextRow begin, finish;
            const uint64_t beginRow = rowOf(m.position, r, begin);
            const size_t endAt = m.position + m.matchLength;
            uint64_t endRow = rowOf(endAt, beginRow, finish);
            // An end that falls exactly on a row's start belongs to the row before. With a cut at
            // 80, a match over units 70 to 79 ends at 80; looking up 79 keeps the selection on the
            // first row.
            if (endAt == finish.start && endRow > beginRow && m.matchLength > 0) endRow = rowOf(endAt - 1, beginRow, finish);
            matchRow_ = beginRow;
            matchOffset_ = m.position - begin.start;
            matchLength_ = m.matchLength;
            hasMatch_ = true;
            const std::u16string_view beginText = std::u16string_view(text).substr(begin.start, begin.length);
            const std::u16string_view endText = std::u16string_view(text).substr(finish.start, finish.length);
            // Positions hold columns, not code units: after a leading tab of width 4, offset 1 is
            // column 4.
            SetSelection(kSelectStream, {beginRow, CountColumns(beginText, matchOffset_, tabWidth_)},
                         {endRow, CountColumns(endText, endAt - finish.start, tabWidth_)});
            // A match that begins on a visible row does not move the text. Otherwise its row is
            // brought to the middle: with 40 visible rows, row 100 makes row 80 the first.
            if (beginRow < FirstRow() || beginRow >= FirstRow() + static_cast<uint64_t>(visibleRows_)) {
                const uint64_t half = static_cast<uint64_t>(visibleRows_) / 2;
                verticalScrollBar()->setValue(static_cast<int>(std::min<uint64_t>(beginRow > half ? beginRow - half : 0, INT32_MAX)));
            }
            found_ = true;
            if (host_) host_->SetSearchBarStatus(std::u16string());
            viewport()->update();
            return true;
        }
        // The rest of this line has been searched, so the walk goes to the next line and not to
        // the next row. After the last line this is the row count, which ends the loop.
        r = layout_.FirstRowOfLine(row.line + 1);
        offset = 0;
    }
    selMode_ = kSelectNone;
    atEnd_ = true;
    if (host_) host_->SetSearchBarStatus(kAtEndText);
    viewport()->update();
    return false;
}

void TwkTextViewer::ShowSearchBar(bool incremental)
{
    if (!host_) return;
    if (incremental) host_->ShowISearchCmdBar();
    else host_->ShowQSearchCmdBar();
    host_->ConnectCmdBarEvent(this, [this](uint32_t code) { OnCmdBarEvent(code); });
}

void TwkTextViewer::OnCmdBarEvent(uint32_t code)
{
    switch (code) {
    case kCmdBarClosed:
        // The selection of the last match stays visible; only the search and the place to go on
        // from are dropped.
        search_.Reset();
        ForgetMatch();
        viewport()->update();
        break;
    case kCmdBarQuickSearch:
    case kCmdBarIncrementalChanged:
        if (host_) search_.ReadFromSearchBar(host_->CurrentSearchBar());
        // Changed search text begins again at the first row, whereas find next goes on from the
        // match.
        ForgetMatch();
        FindNext();
        break;
    case kCmdBarFindNext: FindNext(); break;
    default: break;
    }
}

// Brings the row with this number, counted from 1, to the top without touching the selection.
// Numbers out of range are clamped: with 500 rows, 1000 goes to the last row and 0 or less to the
// first.
void TwkTextViewer::GoToRow(int64_t number)
{
    const int64_t rows = static_cast<int64_t>(std::min<uint64_t>(layout_.RowCount(), INT32_MAX));
    number = std::clamp<int64_t>(number, 0, rows);
    verticalScrollBar()->setValue(static_cast<int>(number > 0 ? number - 1 : 0));
    viewport()->update();
}

}  // namespace twk
