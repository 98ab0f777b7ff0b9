/*
 * Passes help requests to the help viewer with the file from HelpFilePath; ShowContext first finds
 * the outermost owning window through HelpRouteWindow and, when the context is unmapped, falls
 * back to the default topic.
 */
#include "ui/HelpRoutes.h"

#include "HelpViewer.h"

#include <QWidget>

namespace zuzozav {

bool ShowTopic(const QString& topic, QWidget* caller) {
    return ShowHelpTopic(HelpFilePath(), topic, caller);
}

bool ShowContext(unsigned context, QWidget* caller) {
    QWidget* window = HelpRouteWindow(caller);
    const QString helpFile = HelpFilePath();
    if (ShowHelpContext(helpFile, context, window)) {
        return true;
    }
    // The empty topic asks for the help file's default topic.
    return ShowHelpTopic(helpFile, QString(), window);
}

QWidget* HelpRouteWindow(QWidget* caller) {
    QWidget* window = caller != nullptr ? caller->window() : nullptr;
    // window() stops at a top-level widget such as a parented dialog, so climbing through
    // parentWidget() continues until a window with no owner is reached.
    while (window != nullptr && window->parentWidget() != nullptr) {
        window = window->parentWidget()->window();
    }
    return window;
}

} // namespace zuzozav
