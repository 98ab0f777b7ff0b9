#pragma once

#include <QString>

class QWidget;

namespace zuzozav {

// Every help request of the desktop program goes through these two functions, so that
// the help viewer is reached from one place.

/// Help contexts: 0x20000 plus the number of the dialog template that answers the request.
constexpr unsigned kHelpContextBase = 0x20000;
constexpr unsigned HelpContextOfTemplate(unsigned templateId) {
    return kHelpContextBase + templateId;
}
/// Help contexts of prompts: 0x30000 plus the string number of the prompt's text.
constexpr unsigned HelpContextOfPrompt(unsigned stringId) {
    return 0x30000 + stringId;
}

constexpr unsigned kHelpContextAbout = HelpContextOfTemplate(100);    // 0x20064
constexpr unsigned kHelpContextMain = HelpContextOfTemplate(102);     // 0x20066
constexpr unsigned kHelpContextSettings = HelpContextOfTemplate(129); // 0x20081
constexpr unsigned kHelpContextViewLog = HelpContextOfTemplate(130);  // 0x20082
constexpr unsigned kHelpContextOptions = HelpContextOfTemplate(131);  // 0x20083
/// The Find window has no template: it takes the next number.
constexpr unsigned kHelpContextFind = HelpContextOfTemplate(132); // 0x20084

/// Opens topic, a path inside the help file ("export.htm", "options.htm#hidsys"), with
/// caller as the asking window. Returns whether a help window now shows it; callers that
/// open a fixed topic ignore the result.
bool ShowTopic(const QString& topic, QWidget* caller);

/// The general help route: asks for context on behalf of the program's main window (the
/// outermost window owning caller) and, when the help file does not map that context, shows
/// the file's default topic instead. Returns whether a help window is now shown.
bool ShowContext(unsigned context, QWidget* caller);

/// The window that general help requests from caller are made for: the outermost window
/// among caller and its owners.
QWidget* HelpRouteWindow(QWidget* caller);

} // namespace zuzozav
