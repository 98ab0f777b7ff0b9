#pragma once

#include "ui/DialogTemplate.h"
#include "ui/DialogUnits.h"

#include <QRect>
#include <QSize>

#include <span>

class QFont;
class QWidget;

namespace zuzozav {

/// Template units to pixels for one dialog: the dialog font's dialog units, drawn wider by
/// one factor when a one-line text would not fit its control in that font. Templates are
/// laid out for a narrower font than most desktops use; widening the whole template keeps
/// its proportions and cuts off no text.
class TemplateGeometry {
public:
    /// A control created from its template row.
    struct Control {
        QWidget* widget;
        const ControlTemplate* item;
    };

    TemplateGeometry(const QFont& font, std::span<const Control> controls);

    int x(int units) const { return qRound(m_units.x(units) * m_widthScale); }
    int y(int units) const { return m_units.y(units); }
    QRect rect(int left, int top, int width, int height) const {
        return QRect(x(left), y(top), x(width), y(height));
    }
    QSize size(int width, int height) const { return QSize(x(width), y(height)); }
    double widthScale() const { return m_widthScale; }

    /// Static text wraps when it is centred or when its height holds more than one line.
    static bool IsMultiLineText(const ControlTemplate& item);

private:
    static double WidthScale(const DialogUnits& units, std::span<const Control> controls);

    DialogUnits m_units;
    double m_widthScale;
};

} // namespace zuzozav
