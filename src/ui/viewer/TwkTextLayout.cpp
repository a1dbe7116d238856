/*
 * Measures text in columns and cuts lines into rows. CharColumns is the one width rule behind
 * counting, hit testing and wrapping, so a column found by one of them means the same to the
 * others. The layout is emptied by Reset and filled by repeated Extend calls, each going on at the
 * line where the last one stopped. Row later finds the line of a row and, when wrapping, cuts that
 * line again, keeping its rows for the next request.
 */
#include "ui/viewer/TwkTextLayout.h"

#include "ui/viewer/TwkTextDocument.h"

#include <algorithm>

namespace twk {

int CharColumns(std::u16string_view text, size_t i, int64_t column, int tabWidth, size_t& units)
{
    const char16_t c = text[i];
    units = 1;
    // With a tab width of 4, a tab at column 5 takes 4 - 5 % 4 = 3 columns and ends at column 8.
    if (c == u'\t') return tabWidth > 0 ? static_cast<int>(tabWidth - column % tabWidth) : 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        units = 2;
        return 2;
    }
    return c > 254 ? 2 : 1;
}

int64_t CountColumns(std::u16string_view rowText, size_t count, int tabWidth)
{
    count = std::min(count, rowText.size());
    int64_t column = 0;
    size_t units = 1;
    for (size_t i = 0; i < count; i += units) column += CharColumns(rowText, i, column, tabWidth, units);
    return column;
}

size_t IndexAtColumn(std::u16string_view rowText, int64_t column, int tabWidth)
{
    int64_t at = 0;
    size_t units = 1;
    for (size_t i = 0; i < rowText.size(); i += units) {
        at += CharColumns(rowText, i, at, tabWidth, units);
        // For an a, a tab and a b at tab width 4 the end columns are 1, 4 and 5, so columns 1 to 3
        // all give index 1.
        if (column < at) return i;
    }
    return rowText.size();
}

void WrapLine(std::u16string_view line, int64_t wrapColumns, int tabWidth, std::vector<std::pair<size_t, size_t>>& rows,
              int64_t& widest)
{
    rows.clear();
    size_t start = 0, units = 1;
    int64_t count = 0;
    for (size_t i = 0; i < line.size();) {
        const int w = CharColumns(line, i, count, tabWidth, units);
        // With 4 wrap columns, a two-column character at count 3 would end at 5 and starts a new
        // row. The test i > start lets a character wider than a whole row through; without it the
        // loop would never advance.
        if (count + w > wrapColumns && i > start && line[i] != u'\t') {
            rows.emplace_back(start, i - start);
            widest = std::max(widest, count);
            start = i;
            count = 0;
            continue;  // counted again at the start of the new row
        }
        count += w;
        i += units;
    }
    rows.emplace_back(start, line.size() - start);
    widest = std::max(widest, count);
}

void TwkTextLayout::Reset(int64_t wrapColumns, int tabWidth)
{
    wrap_ = wrapColumns;
    tab_ = tabWidth;
    lines_ = rows_ = 0;
    firstRow_.clear();
    firstRow_.shrink_to_fit();
    widest_ = 0;
    longest_ = 0;
    // No line has this number, so the next Row cuts its line with the new settings.
    cachedLine_ = UINT64_MAX;
    cachedRows_.clear();
}

bool TwkTextLayout::Extend(TwkTextDocument* doc)
{
    if (!doc) return false;
    const uint64_t lines = doc->LineCount();
    if (wrap_ == kNoWrap) {
        if (doc->BytesShown() <= kMeasureAllBytes) {
            for (uint64_t l = lines_; l < lines; ++l) {
                const std::u16string& text = doc->Line(l);
                widest_ = std::max(widest_, CountColumns(text, text.size(), tab_));
                longest_ = std::max(longest_, text.size());
            }
        }
        lines_ = rows_ = lines;
        return true;
    }
    std::vector<std::pair<size_t, size_t>> rows;
    firstRow_.reserve(lines);
    for (uint64_t l = lines_; l < lines; ++l) {
        // Stored before the line's own rows are added: lines of 1, 3 and 1 rows give 0, 1 and 4.
        firstRow_.push_back(rows_);
        WrapLine(doc->Line(l), wrap_, tab_, rows, widest_);
        for (const auto& r : rows) longest_ = std::max(longest_, r.second);
        rows_ += rows.size();
    }
    lines_ = lines;
    return true;
}

uint64_t TwkTextLayout::FirstRowOfLine(uint64_t line) const
{
    if (line >= lines_) return rows_;
    return wrap_ == kNoWrap ? line : firstRow_[line];
}

TwkTextRow TwkTextLayout::Row(TwkTextDocument& doc, uint64_t r)
{
    if (wrap_ == kNoWrap) return {r, 0, doc.Line(r).size(), true};
    const uint64_t line = static_cast<uint64_t>(std::upper_bound(firstRow_.begin(), firstRow_.end(), r) - firstRow_.begin()) - 1;
    if (cachedLine_ != line) {
        int64_t ignored = 0;
        WrapLine(doc.Line(line), wrap_, tab_, cachedRows_, ignored);
        cachedLine_ = line;
    }
    // A file changed under the view can give its lines other rows now: stay inside them.
    const size_t k = std::min<size_t>(r - firstRow_[line], cachedRows_.size() - 1);
    return {line, cachedRows_[k].first, cachedRows_[k].second, k + 1 == cachedRows_.size()};
}

bool TwkTextLayout::NoteWidth(int64_t columns, size_t length)
{
    longest_ = std::max(longest_, length);
    if (columns <= widest_) return false;
    widest_ = columns;
    return true;
}

}  // namespace twk
