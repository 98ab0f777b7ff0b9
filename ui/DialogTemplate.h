#pragma once

#include <cstddef>
#include <span>

namespace zuzozav {

/// What a control of a dialog template is.
enum class ControlKind {
    DefPushButton,   ///< the push button that Enter presses
    PushButton,      ///< an ordinary push button
    AutoRadioButton, ///< a radio button that checks itself when clicked
    AutoCheckBox,    ///< a check box that toggles itself when clicked
    GroupBox,        ///< a titled frame around other controls
    StaticText,      ///< a text label
    Icon,            ///< the program's icon, 32 x 32 pixels whatever the template size
    Edit,            ///< a text field (multi-line with kStyleMultiLine)
    ComboBox,        ///< a drop-down list; the template height includes the dropped list
};

/// Style bits of a template control that the desktop honours.
enum ControlStyle : unsigned {
    kStyleNone = 0,
    kStyleGroup = 1u << 0,     ///< starts a group: radio buttons up to the next group are exclusive
    kStyleTabStop = 1u << 1,   ///< reached with Tab
    kStyleCentred = 1u << 2,   ///< static text centred both ways, words wrapped
    kStyleMultiLine = 1u << 3, ///< edit: several lines
    kStyleReadOnly = 1u << 4,  ///< edit: selectable and copyable, not editable
    kStyleVScroll = 1u << 5,   ///< edit: a vertical scroll bar, always shown
    kStyleDigitsOnly = 1u << 6, ///< edit: typed characters other than digits are refused
    kStyleWantReturn = 1u << 7, ///< edit: Enter stays in the edit instead of pressing OK
    kStyleSorted = 1u << 8,     ///< combo box: the items are kept in alphabetical order
};

/// One control of a dialog template. Positions and sizes are in dialog units; texts are
/// string table numbers (0: no text).
struct ControlTemplate {
    int id; ///< control id; -1 for controls the code never addresses
    ControlKind kind;
    unsigned textId; ///< string table number of the control's text, 0 for none
    int x;
    int y;
    int cx;
    int cy;
    unsigned style; ///< ControlStyle bits
};

/// A dialog template: number, caption, client size in dialog units and the controls in
/// template order, which is also the tab order.
struct DialogTemplate {
    unsigned id;
    unsigned captionId;
    int cx;
    int cy;
    std::span<const ControlTemplate> controls;
};

} // namespace zuzozav
