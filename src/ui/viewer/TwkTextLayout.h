#pragma once
// The rows of the text viewer: how the lines of a document are cut into visual rows, and the
// column of every character.
//
// Columns: a tab moves to the next multiple of the tab width (a whole tab width from a multiple);
// a code unit above 254 takes two columns, a surrogate pair (one character) two columns together;
// every other code unit one. A row ends before the character whose end column would exceed the
// wrap columns; a tab stays on the row it starts on, a row holds at least one character, and a
// surrogate pair is never cut. Every line ends in a row that carries the line-end flag (an empty
// line is one empty row).
//
// Without wrapping every line is one row, and nothing is stored. With wrapping the layout keeps the
// first row of every line; the rows of a line are cut again from its text when asked for. The
// painter, the mouse, the search and the copy all take their rows from here, so what is drawn is
// what is selected and copied.

#include <cstdint>
#include <string_view>
#include <vector>

namespace twk {

class TwkTextDocument;

struct TwkTextRow {
    uint64_t line = 0;
    size_t start = 0;   // where the row begins in its line
    size_t length = 0;  // code units of the line in the row
    bool last = false;  // the line's last row
};

// Columns of one character beginning at text[i], and its length in code units (1, or 2 for a pair).
int CharColumns(std::u16string_view text, size_t i, int64_t column, int tabWidth, size_t& units);
// The column after count code units of the row text (the column counter).
int64_t CountColumns(std::u16string_view rowText, size_t count, int tabWidth);
// The index of the character covering the column (the row length when past the end).
size_t IndexAtColumn(std::u16string_view rowText, int64_t column, int tabWidth);

// Cuts a line into rows (start, length); widest gets the widest row in columns.
void WrapLine(std::u16string_view line, int64_t wrapColumns, int tabWidth, std::vector<std::pair<size_t, size_t>>& rows,
              int64_t& widest);

class TwkTextLayout {
public:
    static constexpr int64_t kNoWrap = INT64_MAX;
    // Documents up to this size have every line measured for the widest row without wrapping;
    // larger ones grow the widest row as rows are shown.
    static constexpr uint64_t kMeasureAllBytes = 16 * 1024 * 1024;

    // Drops every row; the next Extend lays the document out from its first line.
    void Reset(int64_t wrapColumns, int tabWidth);
    // Lays out the lines counted since the last call. False without a document.
    bool Extend(TwkTextDocument* doc);

    int64_t WrapColumns() const { return wrap_; }
    int TabWidth() const { return tab_; }
    uint64_t RowCount() const { return rows_; }
    uint64_t LineCount() const { return lines_; }
    // The first row of a line (RowCount() for a line past the end).
    uint64_t FirstRowOfLine(uint64_t line) const;
    // Row r (below RowCount()).
    TwkTextRow Row(TwkTextDocument& doc, uint64_t r);
    int64_t Widest() const { return widest_; }
    size_t Longest() const { return longest_; }
    // A row measured while painting; true when it widened the layout.
    bool NoteWidth(int64_t columns, size_t length);

private:
    int64_t wrap_ = kNoWrap;
    int tab_ = 4;
    uint64_t lines_ = 0;
    uint64_t rows_ = 0;
    std::vector<uint64_t> firstRow_;  // wrapping only: the first row of every line laid out
    int64_t widest_ = 0;
    size_t longest_ = 0;
    // The rows of the line asked for last.
    uint64_t cachedLine_ = UINT64_MAX;
    std::vector<std::pair<size_t, size_t>> cachedRows_;
};

}  // namespace twk
