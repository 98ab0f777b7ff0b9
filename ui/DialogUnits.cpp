/*
 * Takes a font's average letter width and line height as the bases that DialogUnits scales
 * template units by.
 */
#include "ui/DialogUnits.h"

#include <QFontMetrics>

namespace zuzozav {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Example: an alphabet advance of 364 pixels gives 364 / 26 = 14, then (14 + 1) / 2 = 7.
    m_baseWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_baseHeight = metrics.height();
}

} // namespace zuzozav
