#include "ui/TemplateGeometry.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace zuzozav {
namespace {

// The height of one line of static text, in dialog units.
constexpr int kTextLineUnits = 8;
// Room that a push button needs around its text, in pixels.
constexpr int kButtonTextMargin = 12;
// No text widens a template by more than this.
constexpr double kMaxWidthScale = 1.6;

// The width in pixels that a control's one-line text needs, or 0 when it has none that
// could be cut off.
int NeededWidth(const QWidget* widget, const ControlTemplate& item) {
    switch (item.kind) {
    case ControlKind::AutoCheckBox:
    case ControlKind::AutoRadioButton:
        return widget->sizeHint().width();
    case ControlKind::StaticText: {
        const auto* label = static_cast<const QLabel*>(widget);
        return TemplateGeometry::IsMultiLineText(item)
                   ? 0
                   : label->fontMetrics().horizontalAdvance(label->text());
    }
    case ControlKind::DefPushButton:
    case ControlKind::PushButton: {
        const auto* button = static_cast<const QPushButton*>(widget);
        return button->fontMetrics().horizontalAdvance(button->text()) + kButtonTextMargin;
    }
    default:
        return 0;
    }
}

} // namespace

TemplateGeometry::TemplateGeometry(const QFont& font, std::span<const Control> controls)
    : m_units(font), m_widthScale(WidthScale(m_units, controls)) {}

bool TemplateGeometry::IsMultiLineText(const ControlTemplate& item) {
    return (item.style & kStyleCentred) != 0 || item.cy >= 2 * kTextLineUnits;
}

double TemplateGeometry::WidthScale(const DialogUnits& units, std::span<const Control> controls) {
    double scale = 1.0;
    for (const Control& control : controls) {
        const int available = units.x(control.item->cx);
        const int needed = NeededWidth(control.widget, *control.item);
        if (available > 0 && needed > available) {
            scale = std::max(scale, static_cast<double>(needed) / available);
        }
    }
    return std::min(scale, kMaxWidthScale);
}

} // namespace zuzozav
