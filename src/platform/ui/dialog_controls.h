#pragma once
// The controls of dialog templates with the behaviour the dialogs were designed against: sorted
// insertion and the string searches of combo and list boxes, the number reading of edit boxes, the
// edit with a browse action, a report list with check boxes and header clicks, and radio groups
// that may be left with nothing ticked.

#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QListWidget;
class QRadioButton;

namespace platform::ui {

inline constexpr int kNotFound = -1;  // CB_ERR / LB_ERR

// ---- Combo and list boxes (QComboBox, QListWidget)

// The place a sorted box gives a new string: before the first entry that compares greater without
// regard to case (so equal strings keep the order they were added in).
int SortedInsertIndex(const QStringList& entries, const QString& text);
// The first entry after `start` (-1: from the top), wrapping around to `start` itself, that begins
// with the text, case ignored; an empty text matches the first entry searched. kNotFound when none.
int FindStringIndex(const QStringList& entries, int start, const QString& text);
// As above, but the whole entry must equal the text, case ignored.
int FindStringExactIndex(const QStringList& entries, int start, const QString& text);

// The box's entries in order.
QStringList BoxEntries(const QWidget* box);
// Adds the string: at its sorted place when the box was built with kSorted, else at the end.
// Returns its index (kNotFound for a widget that is neither box).
int AddString(QWidget* box, const QString& text);
int FindString(const QWidget* box, int start, const QString& text);
int FindStringExact(const QWidget* box, int start, const QString& text);
// Selects the entry FindString finds (and shows it in a combo box's edit field); its index or
// kNotFound, leaving the selection as it was.
int SelectString(QWidget* box, int start, const QString& text);

// ---- Numbers in edit boxes

// Leading blanks are skipped, then an optional "-" (signed only), then decimal digits up to the
// first other character. Nothing when there is no digit or the number leaves the 32-bit range.
std::optional<int32_t> ReadDlgInt(const QString& text);
std::optional<uint32_t> ReadDlgUInt(const QString& text);

// The text of an edit-like control (line edit, plain-text edit, editable combo box's edit field,
// combo box's current entry, label, button); empty for other widgets and null.
QString ControlText(const QWidget* control);
void SetControlText(QWidget* control, const QString& text);

// Lets only digits be typed into the edit (other typed characters are dropped); texts the program
// sets, such as "-5", and deleting stay possible.
void SetDigitsOnly(QLineEdit* edit);

// ---- Edit with a browse action

class BrowseEdit : public QLineEdit {
public:
    BrowseEdit(bool browseFile, QWidget* parent);
    bool BrowsesFile() const { return browseFile_; }
    // Runs the browse action as a click on it does: the folder picker (or the file picker) through
    // the seam, starting at the edit's text; a chosen path replaces the text.
    void Browse();
    // The title the picker shows.
    void SetBrowseTitle(const QString& title) { title_ = title; }

private:
    bool browseFile_;
    QString title_;
};

// ---- Report list (a list of rows with columns)

class ReportList : public QTreeWidget {
public:
    explicit ReportList(QWidget* parent);

    int InsertColumn(int column, const QString& heading, int width);
    int GetColumnCount() const { return columnCount(); }
    // Inserts a row at the index (clamped to the end); returns its index.
    int InsertItem(int index, const QString& text);
    int GetItemCount() const { return topLevelItemCount(); }
    bool DeleteItem(int index);
    void DeleteAllItems() { clear(); }
    QString GetItemText(int index, int column) const;
    bool SetItemText(int index, int column, const QString& text);
    bool SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;

    void SetCheckBoxes(bool on);
    bool HasCheckBoxes() const { return checkBoxes_; }
    bool GetCheck(int index) const;
    void SetCheck(int index, bool checked);
    void SetSingleSelect(bool on);
    bool IsSelected(int index) const;
    void SetSelected(int index, bool selected);
    // Selected (or checked) rows in display order.
    std::vector<int> SelectedRows() const;
    std::vector<int> CheckedRows() const;
    // Reorders the rows by a comparison of their item data (less-than), stable.
    void SortItems(const std::function<bool(uintptr_t, uintptr_t)>& less);
    // The width of a column's text of a row as the list's font measures it.
    int TextWidth(int index, int column) const;

    // Called with the column index when a column heading is clicked.
    std::function<void(int column)> onHeaderClick;
    // Called with the row index when a row is double-clicked (never beside the rows).
    std::function<void(int row)> onDoubleClick;

private:
    bool checkBoxes_ = false;
};

// ---- Radio groups

// Ticks the radio button `checkId` and unticks the others of ids first..last (any other id leaves
// them all unticked).
void CheckRadioButton(QWidget* dialog, int firstId, int lastId, int checkId);
// The first ticked id of first..last, or 0.
int GetCheckedRadioButton(const QWidget* dialog, int firstId, int lastId);
// Makes the radios a group that excludes itself by hand (Qt's own exclusion would forbid "none").
void MakeRadioGroup(const std::vector<QRadioButton*>& radios);

}  // namespace platform::ui
