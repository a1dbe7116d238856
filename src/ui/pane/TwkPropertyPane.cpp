/*
 * Shows the properties of the focused item in a two-column grid, under group headings or as one
 * sorted list. The items text is parsed into groups of keys, BuildGrid gives them captions,
 * ShowRows makes the cells, and RefreshValues fills them through ValueOf. A change of focus
 * empties the values, connects to the new item and posts a message that fetches them later. Values
 * still pending are asked again by a one-shot timer, which the item's finish event can also start
 * through a posted message. The event callback shares only two flags and the window handle with
 * the pane.
 */
#include "ui/pane/TwkPropertyPane.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkPropertySchema.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/text/qstring.h"
#include "ui/base/TwkPropertiesSettingDlg.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_FontUi.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace twk {

namespace {

// The grid draws a line under every cell in the line colour.
class GridLineDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps the colour's address, not a copy: UpdateColors can change the line colour
    // without a new delegate, but the colour must stay where it is.
    GridLineDelegate(QObject* parent, const QColor* line) : QStyledItemDelegate(parent), line_(line) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Saving and restoring keeps the line's pen from reaching the cells painted next.
        painter->save();
        painter->setPen(*line_);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

private:
    const QColor* line_;
};

// Only U+0020 counts. A tab, a full-width space or a carriage return stays part of a name or key,
// so line ends must be plain "\n" before the text is parsed.
constexpr bool IsBlank(char16_t c) { return c == u' '; }

// The result is a view into the caller's text and is valid only as long as that text.
std::u16string_view TrimBlanks(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The alpha channel is dropped.
COLORREF ToColorRef(const QColor& color)
{
    return util::MakeColor(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                           static_cast<uint8_t>(color.blue()));
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: in "a\nb" the break at 1 becomes "\r\n" and the search resumes at 3. The
// searched text must not be empty, since an empty match would be found without end.
std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to)
{
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Turns "* A\nx\n y \n\n* B" into group A with the keys x and y and group B without keys. Empty
// lines are skipped, and keys before the first heading are dropped because they have no group to
// go to.
std::vector<TwkPropertyGroup> ParsePropertyItems(std::u16string_view text)
{
    std::vector<TwkPropertyGroup> groups;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view line = text.substr(start, end - start);
        start = end + 1;
        bool group = false;
        // Blanks and asterisks may be mixed in front; one asterisk among them makes the line a
        // heading. A lone "*" gives a group with an empty name.
        while (!line.empty() && (IsBlank(line.front()) || line.front() == u'*')) {
            group = group || line.front() == u'*';
            line.remove_prefix(1);
        }
        line = TrimBlanks(line);
        if (group) {
            groups.push_back({std::u16string(line), {}});
        } else if (!line.empty() && !groups.empty()) {
            groups.back().keys.emplace_back(line);
        }
        if (end == text.size()) break;
    }
    return groups;
}

// The first line has to be a heading, or the parser would drop the keys after it.
std::u16string TwkPropertyPane::DefaultItemsText()
{
    return u"* 標準\nFile.Name\nFile.Size\nFile.TypeName\nFile.ParseName\nFile.CreationTime\nFile.LastAccessTime\n"
           u"File.LastWriteTime";
}

// Has four outcomes: a placeholder while the value is pending, empty text when the query failed or
// gave no value, kKeep when no provider can turn the value into text, and otherwise the provider's
// text. On kKeep RefreshValues leaves the cell as it is.
TwkPropertyPane::Shown TwkPropertyPane::ValueOf(TwkXItem* item, const std::u16string& key)
{
    Shown shown;
    TwkQueryInfo query;
    query.SetTraced(false);
    query.QueryInfo(key, item);
    if (query.IsPending()) {
        shown.kind = Shown::kPending;
        shown.text = kPendingText;
        return shown;
    }
    if (query.result < 0 || query.value.IsEmpty()) return shown;  // empty
    // The returned reference is adopted, so it is given back on leaving the function. Without a
    // core object there is no provider either, which also ends in kKeep.
    auto provider = libqz::qzAdopt(CoreSys() ? CoreSys()->columnProviders.GetSupportProvider(key) : nullptr);
    if (!provider) {
        shown.kind = Shown::kKeep;
        return shown;
    }
    shown.kind = Shown::kText;
    provider->GetText(shown.text, key, query.value, item);
    return shown;
}

TwkPropertyPane::TwkPropertyPane(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("183"));
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setMovable(false);
    QStyle* style = QApplication::style();
    struct Button {
        UINT id;
        const char16_t* tip;
        QStyle::StandardPixmap picture;
    };
    const Button buttons[] = {
        {kCmdExpandAll, u"すべて展開", QStyle::SP_ToolBarVerticalExtensionButton},
        {kCmdAlphabetic, u"アルファベット順", QStyle::SP_FileDialogListView},
        {kCmdEditItems, u"プロパティ設定", QStyle::SP_FileDialogDetailedView},
    };
    for (const Button& button : buttons) {
        QAction* action = toolBar_->addAction(style->standardIcon(button.picture), platform::ToQString(button.tip));
        action->setData(button.id);
        if (button.id == kCmdAlphabetic) {
            action->setCheckable(true);
            alphabeticAction_ = action;
        }
        // The pane's own commands: handled here, never routed through the frame.
        const UINT id = button.id;
        // The id is captured by value because the button table is gone once the constructor
        // returns.
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    layout->addWidget(toolBar_);

    grid_ = new QTreeWidget(this);
    grid_->setObjectName(QStringLiteral("1"));
    grid_->setColumnCount(2);
    grid_->setHeaderHidden(true);
    grid_->setRootIsDecorated(true);
    grid_->setUniformRowHeights(true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid_->header()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 120);
    layout->addWidget(grid_, 1);
    setFocusProxy(grid_);

    const QPalette palette = grid_->palette();
    // As 8-bit colours, which the theme's colours are: a colour the theme leaves alone stays as it was.
    const auto role = [&palette](QPalette::ColorRole r) { return QColor(palette.color(r).rgb()); };
    // Taken before UpdateColors first changes the grid's palette. Later themes are resolved from
    // these defaults, so no colour of an earlier theme remains. The values go by position, in the
    // same order in which UpdateColors fills colors_.
    defaults_ = {role(QPalette::Base), role(QPalette::Text), role(QPalette::Button), role(QPalette::ButtonText),
                 role(QPalette::Window), role(QPalette::WindowText), role(QPalette::Mid)};
    colors_ = defaults_;
    grid_->setItemDelegate(new GridLineDelegate(grid_, &colors_.line));

    // The font comes before the grid, because ShowRows derives the bold heading font from the
    // grid's font.
    UpdateFont();
    itemsText_ = util::GetConfigString(kItemsKey, DefaultItemsText());
    BuildGrid();
    UpdateColors();
}

TwkPropertyPane::~TwkPropertyPane()
{
    ReleaseItem();
    DestroyWindow();
}

// The connection belongs to the item's signal, so it is cut while the item is still held.
// GetConnectable needs no null check here: connection_ is set only when there was a signal.
void TwkPropertyPane::ReleaseItem()
{
    if (item_ && connection_) item_->GetConnectable()->Disconnect(connection_);
    connection_ = nullptr;
    item_.Reset();
}

// Makes new properties without values or cells, so ShowRows has to follow, and the values stay
// empty until the next RefreshValues. A key with no schema row, or whose row has no title, is
// shown by the key itself.
void TwkPropertyPane::BuildGrid()
{
    groups_.clear();
    for (const TwkPropertyGroup& parsed : ParsePropertyItems(itemsText_)) {
        Group group;
        group.name = platform::ToQString(parsed.name);
        for (const std::u16string& key : parsed.keys) {
            const TwkPropertyDefinition* row = TwkPropertySchema::FindByPrefix(key);
            const std::u16string_view title = row && !row->title.empty() ? row->title : std::u16string_view(key);
            group.properties.push_back({key, platform::ToQString(title), QString(), nullptr});
        }
        groups_.push_back(std::move(group));
    }
    ShowRows();
}

void TwkPropertyPane::ShowRows()
{
    // This deletes the cells, so the cell pointers in groups_ dangle until the code below sets
    // them again. In alphabetic order the groups have no cell, and UpdateColors skips them by that
    // null. The new cells take the values kept in the properties, so a change of order asks for
    // nothing again.
    grid_->clear();
    if (alphabetic_) {
        std::vector<Property*> all;
        for (Group& group : groups_) {
            group.cell = nullptr;
            for (Property& property : group.properties) all.push_back(&property);
        }
        // The pointers stay valid because groups_ is not changed here. The stable sort leaves
        // captions that differ only in case in the order of the items text.
        std::stable_sort(all.begin(), all.end(), [](const Property* a, const Property* b) {
            return QString::compare(a->caption, b->caption, Qt::CaseInsensitive) < 0;
        });
        for (Property* property : all) {
            property->cell = new QTreeWidgetItem(grid_, {property->caption, property->value});
        }
    } else {
        for (Group& group : groups_) {
            group.cell = new QTreeWidgetItem(grid_, {group.name});
            // Works only once the heading is in the tree, as the spanning is kept by the view.
            group.cell->setFirstColumnSpanned(true);
            QFont bold = grid_->font();
            bold.setBold(true);
            group.cell->setFont(0, bold);
            for (Property& property : group.properties)
                property.cell = new QTreeWidgetItem(group.cell, {property.caption, property.value});
        }
        grid_->expandAll();
    }
    // New headings have no theme colours yet.
    UpdateColors();
}

// The value is kept besides the cell so that ShowRows can fill new cells from it.
void TwkPropertyPane::SetValue(Property& property, const QString& value)
{
    property.value = value;
    if (property.cell) property.cell->setText(1, value);
}

// Asks for all the values again, or empties them when no item is held. While the pass runs
// pending_ is false, so a finish event raised meanwhile posts nothing; if a value was pending, the
// timer started at the end makes up for it.
void TwkPropertyPane::RefreshValues()
{
    ++refreshes_;
    pending_->store(false);
    bool pending = false;
    for (Group& group : groups_) {
        for (Property& property : group.properties) {
            if (!item_) {
                SetValue(property, QString());
                continue;
            }
            const Shown shown = ValueOf(item_.get(), property.key);
            if (shown.kind == Shown::kKeep) continue;
            if (shown.kind == Shown::kPending) pending = true;
            SetValue(property, platform::ToQString(shown.text));
        }
    }
    pending_->store(pending);
    // A pending value is asked again within a second even when no finish event comes for it.
    if (pending) StartTimer();
}

// A running timer is not started again, so a stream of finish events cannot keep putting off the
// refresh. If SetTimer fails the flag stays false and the next call tries again.
void TwkPropertyPane::StartTimer()
{
    if (timerRunning_) return;
    timerRunning_ = SetTimer(kRefreshTimer, kRefreshMs) != 0;
}

void TwkPropertyPane::OnTimer(uintptr_t id)
{
    if (id != kRefreshTimer) return;
    // The timer serves for one tick. The flag must be cleared before RefreshValues, or StartTimer
    // would return at once and values still pending would not be asked again.
    KillTimer(kRefreshTimer);
    timerRunning_ = false;
    RefreshValues();
}

// The old timer and connection go first, then the values are emptied while no item is held, so
// nothing of the former item stays visible. A finish message of that item may still be queued; it
// only starts the timer, which then refreshes the present item.
void TwkPropertyPane::OnFocusItemChanged(TwkXItem* item)
{
    if (timerRunning_) {
        KillTimer(kRefreshTimer);
        timerRunning_ = false;
    }
    ReleaseItem();
    RefreshValues();  // every value empty
    if (!item) return;
    item_ = libqz::qzShare(item);
    if (trait::TwkConnectable* signal = item->GetConnectable()) {
        // Only the window handle and the shared flags: the pane itself may be gone when a worker
        // raises.
        connection_ = signal->Connect([window = GetSafeHwnd(), pending = pending_, posted = posted_](uint32_t code, void*) {
            if (code != cEventItemQueryInfoFinish || !pending->load()) return;
            // exchange returns the former value, so of three finish events in a row only the first
            // posts. The next can post once OnMessage has cleared the flag.
            if (!posted->exchange(true)) platform::PostMessage(window, cMsgNotify, 1, 0);
        });
    }
    // The values are fetched once the view's focus report has been handled.
    Post(cMsgNotify, 0, 0);
}

void TwkPropertyPane::OnCommand(UINT id)
{
    switch (id) {
    case kCmdExpandAll:
        grid_->expandAll();
        break;
    case kCmdAlphabetic:
        alphabetic_ = !alphabetic_;
        // A click has already toggled the checkable action, so this changes nothing then; it keeps
        // the button right when the command comes another way. setChecked does not emit triggered,
        // so the command does not run twice.
        alphabeticAction_->setChecked(alphabetic_);
        ShowRows();
        break;
    case kCmdEditItems:
        EditItemsText();
        break;
    default:
        break;
    }
}

void TwkPropertyPane::EditItemsText()
{
    TwkPropertiesSettingDlg dialog(this);
    // The dialog gets its text with "\r\n" line ends, and they are turned back before parsing. On
    // cancel nothing changes. A new text is written to the configuration only with TwkMsgClose.
    dialog.text = Replaced(itemsText_, u"\n", u"\r\n");
    if (dialog.DoModal() != IDOK) return;
    itemsText_ = Replaced(dialog.text, u"\r\n", u"\n");
    BuildGrid();
    // The focused item's values at once, not only at the next change of focus.
    RefreshValues();
}

std::vector<std::pair<QString, QString>> TwkPropertyPane::ShownRows() const
{
    std::vector<std::pair<QString, QString>> rows;
    // Walks depth first: a heading gives its name and an empty second text, followed by its
    // properties. A std::function is used because the lambda calls itself.
    const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* cell) {
        rows.emplace_back(cell->text(0), cell->text(1));
        for (int i = 0; i < cell->childCount(); ++i) walk(cell->child(i));
    };
    for (int i = 0; i < grid_->topLevelItemCount(); ++i) walk(grid_->topLevelItem(i));
    return rows;
}

void TwkPropertyPane::UpdateColors()
{
    if (const TwkThemeServer* themes = CoreSys() ? CoreSys()->themes.get() : nullptr) {
        // Gives the text colour first and the background second, the reverse of their order in
        // colors_. The grid line passes one colour as both and uses the first. Without a theme
        // server colors_ stays as it was.
        const auto resolve = [themes](const QColor& fore, const QColor& back, std::u16string_view name) {
            TwkThemeColor color(themes);
            color.fore = ToColorRef(fore);
            color.back = ToColorRef(back);
            color.ApplyNearest(name);
            return std::pair(util::ToQColor(color.fore), util::ToQColor(color.back));
        };
        const auto window = resolve(defaults_.text, defaults_.back, u"window.pane.property");
        const auto group = resolve(defaults_.groupText, defaults_.groupBack, u"group.window.pane.property");
        const auto description =
            resolve(defaults_.descriptionText, defaults_.descriptionBack, u"description.window.pane.property");
        const auto line = resolve(defaults_.line, defaults_.line, u"line.window.pane.property");
        colors_ = {window.second, window.first, group.second, group.first, description.second, description.first, line.first};
    }
    QPalette palette = grid_->palette();
    palette.setColor(QPalette::Base, colors_.back);
    palette.setColor(QPalette::Text, colors_.text);
    grid_->setPalette(palette);
    for (Group& group : groups_) {
        if (!group.cell) continue;
        // Column 0 is enough, as a heading spans the whole row.
        group.cell->setBackground(0, colors_.groupBack);
        group.cell->setForeground(0, colors_.groupText);
    }
    // The delegate reads the line colour only when it paints, so a change of that colour alone
    // needs this repaint.
    grid_->viewport()->update();
}

void TwkPropertyPane::UpdateFont()
{
    const TwkFontItem* item = CoreSys() ? CoreSys()->fonts.GetFont(u"pane.property") : nullptr;
    // When there is no font entry the grid keeps its present font.
    if (!item) return;
    grid_->setFont(util::FontItemToQFont(*item));
}

bool TwkPropertyPane::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case TwkMsgFocusItemChanged: {
        // lParam is the address of an item pointer, not the item itself. A null address and a null
        // item both clear the pane.
        auto* const* held = reinterpret_cast<TwkXItem* const*>(lParam);
        OnFocusItemChanged(held ? *held : nullptr);
        break;
    }
    case cMsgNotify:
        // 0 comes from a change of focus and fetches at once; 1 comes from a finish event and goes
        // through the timer, so that finishes close together share one refresh.
        if (wParam == 0) {
            RefreshValues();
        } else {
            // Cleared before the refresh, so a finish event that comes later can post again.
            posted_->store(false);
            StartTimer();
        }
        break;
    case TwkMsgClose: util::SetConfigString(kItemsKey, itemsText_); break;
    case TwkMsgUpdateTheme: UpdateColors(); break;
    case TwkMsgUpdateFonts: UpdateFont(); break;
    case TwkMsgUpdateOptions: break;
    default: return platform::Wnd::OnMessage(msg, wParam, lParam, result);
    }
    result = 0;
    return true;
}

void TwkPropertyPane::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    grid_->setFocus();
}

}  // namespace twk
