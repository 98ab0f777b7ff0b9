#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace zuzozav {

/// Converts dialog-template units to pixels with a font's metrics: a horizontal unit is a
/// quarter of the font's average character width, a vertical unit an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int x(int units) const { return (units * m_baseWidth + 2) / 4; }
    int y(int units) const { return (units * m_baseHeight + 4) / 8; }
    QRect rect(int left, int top, int width, int height) const {
        return QRect(x(left), y(top), x(width), y(height));
    }
    QSize size(int width, int height) const { return QSize(x(width), y(height)); }

private:
    int m_baseWidth;
    int m_baseHeight;
};

} // namespace zuzozav
