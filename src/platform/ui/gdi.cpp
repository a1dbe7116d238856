/*
 * Lays out, measures and draws text by format bits, and draws simple frames and fills. DrawText
 * and MeasureText both go through Layout, so a measured size and the drawn text come from the same
 * line breaking. Layout prepares the text, splits it into lines with their widths, and then either
 * reports the size or shortens, places and paints the lines.
 */
#include "platform/ui/gdi.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace platform::ui {

namespace {

// "&&" -> "&"; a single "&" (the mnemonic mark) is dropped.
QString StripPrefix(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // A mark at the very end has no successor and is dropped. "&&&x" gives "&" for the
            // first pair, loses the third mark and ends as "&x".
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// The width belongs to the text as it stands: code that changes `text` must measure again, because
// alignment and elision rely on it.
struct Line {
    QString text;
    int width = 0;
};

// Breaks one paragraph between words (Unicode line-break rules, so Japanese text breaks between
// characters); a word wider than the line stays whole on a line of its own.
void WrapParagraph(const QFont& font, const QFontMetrics& fm, const QString& paragraph, int width,
                   std::vector<Line>& out)
{
    if (paragraph.isEmpty()) {
        out.push_back({});
        return;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1, width));
        // Trailing white space is cut off before measuring, so it does not shift lines that are
        // centred or aligned right.
        QString piece = paragraph.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
        out.push_back({piece, fm.horizontalAdvance(piece)});
    }
    layout.endLayout();
}

int Layout(const QFont& font, QPainter* painter, const QString& source, QRect& rect, uint32_t format)
{
    const QFontMetrics fm(font);
    QString text = (format & DT_NOPREFIX) ? source : StripPrefix(source);
    // Each tab becomes eight spaces wherever it stands; there are no tab stops.
    if (format & DT_EXPANDTABS) text.replace(u'\t', QString(8, u' '));
    const int lineHeight = fm.height() + ((format & DT_EXTERNALLEADING) ? std::max(0, fm.leading()) : 0);
    const uint32_t ellipsis = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS);
    const int width = rect.width();

    std::vector<Line> lines;
    if (format & DT_SINGLELINE) {
        QString one = text;
        one.remove(u'\r');
        one.replace(u'\n', u' ');
        lines.push_back({one, fm.horizontalAdvance(one)});
    } else {
        QString all = text;
        all.remove(u'\r');
        for (const QString& paragraph : all.split(u'\n')) {
            if (format & DT_WORDBREAK) WrapParagraph(font, fm, paragraph, width, lines);
            else lines.push_back({paragraph, fm.horizontalAdvance(paragraph)});
        }
    }

    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines) widest = std::max(widest, l.width);
        // Word-broken text keeps the given width unless a word sticks out: with a width of 100, a
        // widest line of 80 leaves 100, one of 130 sets 130. Without word breaking the width
        // becomes 80 or 130. The return below precedes any eliding, so the full text is measured.
        if ((format & DT_SINGLELINE) || !(format & DT_WORDBREAK) || widest > width) rect.setWidth(widest);
        rect.setHeight(static_cast<int>(lines.size()) * lineHeight);
        return rect.height();
    }

    // With an ellipsis, text that does not fit the height goes on the last line that does, where
    // the elision below cuts it.
    if (ellipsis && !(format & DT_SINGLELINE) && lineHeight > 0) {
        // At least one line is kept, so `fit - 1` is a valid index. With height 50 and line height
        // 16, three lines fit; of five, the third becomes lines three to five joined by spaces.
        const size_t fit = static_cast<size_t>(std::max(1, rect.height() / lineHeight));
        if (lines.size() > fit) {
            QString rest = lines[fit - 1].text;
            for (size_t i = fit; i < lines.size(); ++i) rest += QStringLiteral(" ") + lines[i].text;
            lines.resize(fit);
            lines.back() = {rest, fm.horizontalAdvance(rest)};
        }
    }
    if (ellipsis) {
        // An end ellipsis shortens only the end of the text; a word or path ellipsis every line.
        const Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        const bool everyLine = (format & (DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
        for (Line& l : lines) {
            if (l.width <= width || (!everyLine && &l != &lines.back())) continue;
            l.text = fm.elidedText(l.text, mode, width);
            l.width = fm.horizontalAdvance(l.text);
        }
    }

    const int total = static_cast<int>(lines.size()) * lineHeight;
    int y = rect.top();
    if (format & DT_SINGLELINE) {
        // A 16-pixel line in a 40-pixel rectangle starts 12 pixels down; centring wins over
        // DT_BOTTOM when both are set.
        if (format & DT_VCENTER) y = rect.top() + (rect.height() - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = rect.top() + rect.height() - lineHeight;
    }
    if (painter) {
        painter->save();
        painter->setFont(font);
        if (!(format & DT_NOCLIP)) painter->setClipRect(rect, Qt::IntersectClip);
        for (const Line& l : lines) {
            int x = rect.left();
            if (format & DT_CENTER) x = rect.left() + (width - l.width) / 2;
            else if (format & DT_RIGHT) x = rect.left() + width - l.width;
            // drawText takes the baseline, hence the ascent added to the line's top.
            painter->drawText(x, y + fm.ascent(), l.text);
            y += lineHeight;
        }
        painter->restore();
    }
    return total;
}

}  // namespace

int DrawText(QPainter& painter, const QString& text, QRect& rect, uint32_t format)
{
    return Layout(painter.font(), (format & DT_CALCRECT) ? nullptr : &painter, text, rect, format);
}

int MeasureText(const QFont& font, const QString& text, QRect& rect, uint32_t format)
{
    return Layout(font, nullptr, text, rect, format | DT_CALCRECT);
}

void FillSolidRect(QPainter& painter, const QRect& rect, const QColor& color)
{
    painter.fillRect(rect, color);
}

void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    const int x = r.left(), y = r.top(), cx = r.width(), cy = r.height();
    if (cx <= 0 || cy <= 0) return;
    // The top-right and bottom-left corners belong to the bottomRight colour: in a 10 by 10 frame
    // the topLeft strips cover pixels 0 to 8, the others 0 to 9.
    painter.fillRect(QRect(x, y, cx - 1, 1), topLeft);
    painter.fillRect(QRect(x, y, 1, cy - 1), topLeft);
    painter.fillRect(QRect(x + cx - 1, y, 1, cy), bottomRight);
    painter.fillRect(QRect(x, y + cy - 1, cx, 1), bottomRight);
}

void RoundRect(QPainter& painter, const QRect& rect, int ellipseWidth, int ellipseHeight)
{
    // Qt wants radii, so the ellipse's diameters are halved; 2.0 keeps an odd size exact, 5 giving
    // 2.5.
    painter.drawRoundedRect(rect, ellipseWidth / 2.0, ellipseHeight / 2.0, Qt::AbsoluteSize);
}

}  // namespace platform::ui
