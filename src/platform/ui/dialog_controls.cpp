/*
 * Implements the behaviour of dialog controls on top of Qt widgets: combo and list boxes, number
 * and text access, a browse field, a report list and radio groups. The box functions copy the
 * entries into a string list, search that list without regard to case and apply the resulting
 * index to the widget. Number reading works on plain text, so it does not depend on the kind of
 * control. The report list keeps a caller's value inside each row's item, which lets the value
 * move with the row when SortItems reorders them.
 */
#include "platform/ui/dialog_controls.h"

#include "platform/ui/control_id.h"
#include "platform/ui/ui_seam.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <memory>

namespace platform::ui {

// ---- Combo and list boxes

int SortedInsertIndex(const QStringList& entries, const QString& text)
{
    // Only a strictly greater entry stops the search, so a new text goes behind its equals: "b"
    // into a, B, c gets index 2. The entries must already be in this order for the result to be
    // sorted.
    for (int i = 0; i < entries.size(); ++i)
        if (QString::compare(entries[i], text, Qt::CaseInsensitive) > 0) return i;
    return static_cast<int>(entries.size());
}

namespace {

// Searches circularly, beginning after start and testing start itself last: with three entries and
// start 1 the order is 2, 0, 1. A start of -1, or one out of range, begins at entry 0.
template <class Match>
int FindFrom(const QStringList& entries, int start, Match match)
{
    const int n = static_cast<int>(entries.size());
    if (n == 0) return kNotFound;
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        if (match(entries[i])) return i;
    }
    return kNotFound;
}

// A box without the property converts to false and counts as unsorted.
bool IsSortedBox(const QWidget* box) { return box->property("sortedBox").toBool(); }

}  // namespace

int FindStringIndex(const QStringList& entries, int start, const QString& text)
{
    return FindFrom(entries, start, [&](const QString& e) { return e.startsWith(text, Qt::CaseInsensitive); });
}

int FindStringExactIndex(const QStringList& entries, int start, const QString& text)
{
    return FindFrom(entries, start, [&](const QString& e) { return QString::compare(e, text, Qt::CaseInsensitive) == 0; });
}

// Gives an empty list for a null box or another kind of widget, so searches on it end in
// kNotFound.
QStringList BoxEntries(const QWidget* box)
{
    QStringList entries;
    if (const auto* combo = qobject_cast<const QComboBox*>(box)) {
        for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    } else if (const auto* list = qobject_cast<const QListWidget*>(box)) {
        for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
    }
    return entries;
}

int AddString(QWidget* box, const QString& text)
{
    auto* combo = qobject_cast<QComboBox*>(box);
    auto* list = qobject_cast<QListWidget*>(box);
    if (!combo && !list) return kNotFound;
    const QStringList entries = BoxEntries(box);
    const int index = IsSortedBox(box) ? SortedInsertIndex(entries, text) : static_cast<int>(entries.size());
    if (combo) {
        // An editable combo box keeps its edit text: inserting the first entry must not fill it in.
        const QString edit = combo->isEditable() ? combo->currentText() : QString();
        // Read before the insertion, which can itself change the current index.
        const int current = combo->currentIndex();
        combo->insertItem(index, text);
        if (combo->isEditable()) {
            // A current entry at or behind the insertion point has moved down by one: current 2
            // with an insertion at 1 becomes 3. The edit text is restored last, because setting
            // the index overwrites it.
            combo->setCurrentIndex(current < 0 ? -1 : (current >= index ? current + 1 : current));
            combo->setEditText(edit);
        }
    } else {
        list->insertItem(index, text);
    }
    return index;
}

int FindString(const QWidget* box, int start, const QString& text) { return FindStringIndex(BoxEntries(box), start, text); }

int FindStringExact(const QWidget* box, int start, const QString& text)
{
    return FindStringExactIndex(BoxEntries(box), start, text);
}

int SelectString(QWidget* box, int start, const QString& text)
{
    const int index = FindString(box, start, text);
    // Without a match the present selection and edit text stay as they are.
    if (index == kNotFound) return kNotFound;
    if (auto* combo = qobject_cast<QComboBox*>(box)) {
        combo->setCurrentIndex(index);
        if (combo->isEditable()) combo->setEditText(combo->itemText(index));
    } else if (auto* list = qobject_cast<QListWidget*>(box)) {
        list->setCurrentRow(index);
    }
    return index;
}

// ---- Numbers

namespace {

// Digits after the blanks and the sign; false when there is none or the value passes the limit.
bool ReadDigits(const QString& text, int pos, uint64_t limit, uint64_t& value)
{
    // Reading stops at the first character that is not a digit, so "12ab" gives 12. The digit
    // count tells a real "0" from text without a number.
    value = 0;
    int digits = 0;
    for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos, ++digits) {
        value = value * 10 + static_cast<uint64_t>(text[pos].unicode() - u'0');
        // Testing after each digit also prevents overflow: the largest limit passed is 0xFFFFFFFF,
        // and ten times that plus 9 still fits easily in 64 bits.
        if (value > limit) return false;
    }
    return digits > 0;
}

int SkipBlanks(const QString& text)
{
    int pos = 0;
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t')) ++pos;
    return pos;
}

}  // namespace

// Accepts blanks, an optional minus and then digits at once; "+5" and "- 5" give no value.
std::optional<int32_t> ReadDlgInt(const QString& text)
{
    int pos = SkipBlanks(text);
    const bool negative = pos < text.size() && text[pos] == u'-';
    if (negative) ++pos;
    uint64_t value = 0;
    // The negative side reaches one further: "-2147483648" is read, while "2147483648" is refused.
    const uint64_t limit = negative ? uint64_t{0x80000000u} : uint64_t{0x7FFFFFFFu};
    if (!ReadDigits(text, pos, limit, value)) return std::nullopt;
    // Negated in 64 bits, because the magnitude 2147483648 does not fit in an int32_t.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

// No sign is accepted, so "-1" gives no value instead of wrapping to a large number.
std::optional<uint32_t> ReadDlgUInt(const QString& text)
{
    uint64_t value = 0;
    if (!ReadDigits(text, SkipBlanks(text), uint64_t{0xFFFFFFFFu}, value)) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Tries the known widget kinds in turn; a null or unknown control matches none and gives an empty
// string.
QString ControlText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(control)) return text->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    return {};
}

void SetControlText(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // A fixed list can only show an entry it has. findText compares with case here, unlike
        // FindStringExact, and its -1 for no match clears the selection.
        if (combo->isEditable()) combo->setEditText(text);
        else combo->setCurrentIndex(combo->findText(text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}

namespace {

// Swallows typed characters other than 0 to 9 before the edit sees them. It looks at key presses
// only, so pasted text and text set by the program can still hold other characters, and a reader
// of the field must still parse it.
class DigitsOnlyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts (copy, paste, select all) and keys without text pass.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        const QString text = key->text();
        if (text.isEmpty()) return false;
        for (const QChar c : text)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;  // backspace, return, tab
        // Returning true drops the whole key press, even if only one of its characters is not a
        // digit.
        for (const QChar c : text)
            if (c < u'0' || c > u'9') return true;
        return false;
    }
};

}  // namespace

void SetDigitsOnly(QLineEdit* edit)
{
    // The property marks an edit that already has the filter, so a repeated call does not stack a
    // second one. The filter is a child of the edit and is deleted with it.
    if (!edit || edit->property("digitsOnly").toBool()) return;
    edit->setProperty("digitsOnly", true);
    edit->installEventFilter(new DigitsOnlyFilter(edit));
}

// ---- Edit with a browse action

BrowseEdit::BrowseEdit(bool browseFile, QWidget* parent) : QLineEdit(parent), browseFile_(browseFile)
{
    QAction* action = addAction(style()->standardIcon(browseFile ? QStyle::SP_FileIcon : QStyle::SP_DirIcon),
                                QLineEdit::TrailingPosition);
    action->setObjectName(QStringLiteral("browse"));
    QObject::connect(action, &QAction::triggered, this, [this] { Browse(); });
}

// Starts from the path in the field, or from the home directory when the field is empty. A picker
// that returns nothing leaves the text unchanged.
void BrowseEdit::Browse()
{
    const QString start = text().isEmpty() ? QDir::homePath() : text();
    const std::optional<std::string> chosen = browseFile_ ? PickFile(this, title_, start) : PickFolder(this, title_, start);
    if (chosen) setText(QString::fromStdString(*chosen));
}

// ---- Report list

ReportList::ReportList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);  // full-row selection
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A new QTreeWidget has one column; removing it lets the first InsertColumn create column 0.
    setColumnCount(0);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    // The callback is looked up at each click, so it may be set, replaced or cleared after
    // construction.
    QObject::connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (onHeaderClick) onHeaderClick(column);
    });
    QObject::connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item && onDoubleClick) onDoubleClick(indexOfTopLevelItem(item));
    });
}

// Rebuilds the heading list with the new entry and returns the position used, which is clamped: 9
// with two columns becomes 2. Only the headings shift. Texts in existing rows keep their column
// number, so a column that is not appended belongs before the rows are filled.
int ReportList::InsertColumn(int column, const QString& heading, int width)
{
    QStringList labels;
    for (int i = 0; i < columnCount(); ++i) labels << headerItem()->text(i);
    column = std::clamp(column, 0, static_cast<int>(labels.size()));
    labels.insert(column, heading);
    setColumnCount(static_cast<int>(labels.size()));
    setHeaderLabels(labels);
    setColumnWidth(column, width);
    return column;
}

int ReportList::InsertItem(int index, const QString& text)
{
    // A negative index inserts at the front, not at the end; one past the count appends.
    index = std::clamp(index, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    // An item shows a check box only once it has a check state, so new rows get one while the
    // boxes are on.
    if (checkBoxes_) item->setCheckState(0, Qt::Unchecked);
    insertTopLevelItem(index, item);
    return index;
}

bool ReportList::DeleteItem(int index)
{
    // Taking the item out passes its ownership to the pointer, which deletes it. A bad index
    // yields null and false, and the rows behind a deleted one move up by one.
    std::unique_ptr<QTreeWidgetItem> item(takeTopLevelItem(index));
    return item != nullptr;
}

QString ReportList::GetItemText(int index, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return item ? item->text(column) : QString();
}

bool ReportList::SetItemText(int index, int column, const QString& text)
{
    QTreeWidgetItem* item = topLevelItem(index);
    // The column is checked here because an item can store text for columns the list does not
    // show.
    if (!item || column < 0 || column >= columnCount()) return false;
    item->setText(column, text);
    return true;
}

bool ReportList::SetItemData(int index, uintptr_t data)
{
    QTreeWidgetItem* item = topLevelItem(index);
    if (!item) return false;
    // Kept under the user role of column 0, apart from the visible text, where SortItems reads it
    // back.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

uintptr_t ReportList::GetItemData(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    // A missing row and a row without data both give 0, so a caller that must tell them apart
    // cannot use 0 as a value.
    return item ? static_cast<uintptr_t>(item->data(0, Qt::UserRole).toULongLong()) : 0;
}

// Turning the boxes on unchecks the existing rows, even if the boxes were on already. Turning them
// off erases the stored state, since that is what makes the box disappear.
void ReportList::SetCheckBoxes(bool on)
{
    checkBoxes_ = on;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (on) item->setCheckState(0, Qt::Unchecked);
        else item->setData(0, Qt::CheckStateRole, QVariant());
    }
}

bool ReportList::GetCheck(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return checkBoxes_ && item && item->checkState(0) == Qt::Checked;
}

void ReportList::SetCheck(int index, bool checked)
{
    // Without the checkBoxes_ test, setting a state would make a box appear in a list that has
    // them turned off.
    if (QTreeWidgetItem* item = topLevelItem(index); item && checkBoxes_) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void ReportList::SetSingleSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

bool ReportList::IsSelected(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return item && item->isSelected();
}

void ReportList::SetSelected(int index, bool selected)
{
    QTreeWidgetItem* item = topLevelItem(index);
    if (!item) return;
    // Selecting through the item adds to the selection, so the previous row is cleared first to
    // keep a single one.
    if (selected && selectionMode() == QAbstractItemView::SingleSelection) clearSelection();
    item->setSelected(selected);
    // NoUpdate moves the current row without touching the selection just made.
    if (selected) setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
}

// Collects the rows in ascending order, whatever order they were selected in. A caller that
// deletes by these indexes should go from the last to the first, as each deletion shifts the rows
// behind it.
std::vector<int> ReportList::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

std::vector<int> ReportList::CheckedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (GetCheck(i)) rows.push_back(i);
    return rows;
}

void ReportList::SortItems(const std::function<bool(uintptr_t, uintptr_t)>& less)
{
    // Taking rows out drops their selection; it is given back after the move.
    std::vector<std::pair<QTreeWidgetItem*, bool>> items;
    // Remembered now, because emptying the tree loses the current row; the pointer stays valid
    // since the items are moved, not deleted.
    QTreeWidgetItem* current = currentItem();
    for (int i = 0; i < topLevelItemCount(); ++i) items.emplace_back(topLevelItem(i), topLevelItem(i)->isSelected());
    while (topLevelItemCount() > 0) takeTopLevelItem(0);
    const auto data = [](const QTreeWidgetItem* item) { return static_cast<uintptr_t>(item->data(0, Qt::UserRole).toULongLong()); };
    // The comparison sees only the row data, never the texts, and must be a strict ordering. Rows
    // that compare equal keep their order: data 3, 1, 3 sorted ascending puts old rows 1, 0, 2 in
    // sequence.
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) { return less(data(a.first), data(b.first)); });
    for (const auto& [item, selected] : items) addTopLevelItem(item);
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (const auto& [item, selected] : items) item->setSelected(selected);
}

int ReportList::TextWidth(int index, int column) const
{
    // Measures the text alone in the list's font, without cell margins; a missing row counts as
    // empty text.
    return QFontMetrics(font()).horizontalAdvance(GetItemText(index, column));
}

// ---- Radio groups

void CheckRadioButton(QWidget* dialog, int firstId, int lastId, int checkId)
{
    // Both ends of the range are included, and ids that no button carries are skipped.
    for (int id = firstId; id <= lastId; ++id)
        if (auto* radio = qobject_cast<QAbstractButton*>(FindControl(dialog, id))) radio->setChecked(id == checkId);
}

int GetCheckedRadioButton(const QWidget* dialog, int firstId, int lastId)
{
    for (int id = firstId; id <= lastId; ++id)
        if (auto* radio = qobject_cast<QAbstractButton*>(FindControl(dialog, id)); radio && radio->isChecked()) return id;
    // 0 stands for no checked button, so a group should not use 0 as an id.
    return 0;
}

void MakeRadioGroup(const std::vector<QRadioButton*>& radios)
{
    for (QRadioButton* radio : radios) {
        // Qt's own exclusivity covers buttons with the same parent; turning it off lets the vector
        // alone define the group, so several groups can share one parent.
        radio->setAutoExclusive(false);
        QObject::connect(radio, &QAbstractButton::toggled, radio, [radio, radios](bool on) {
            // Unchecking the others fires this handler for them with false, and returning here
            // ends the chain. Each handler holds its own copy of the list but not the buttons, so
            // the buttons of a group must live equally long.
            if (!on) return;
            for (QRadioButton* other : radios)
                if (other != radio) other->setChecked(false);
        });
    }
}

}  // namespace platform::ui
