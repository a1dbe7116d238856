#pragma once
// Dialog units of a dialog's font, as dialog templates give their controls' places and sizes: a
// quarter of the average character width across, an eighth of the character height down.

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <algorithm>

namespace platform::ui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics m(font);
        baseX_ = std::max(1, (m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2);
        baseY_ = std::max(1, m.height());
    }
    QRect Map(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    int X(int v) const { return v * baseX_ / 4; }
    int Y(int v) const { return v * baseY_ / 8; }

private:
    int baseX_ = 1;
    int baseY_ = 1;
};

}  // namespace platform::ui
