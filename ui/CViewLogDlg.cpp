#include "ui/CViewLogDlg.h"

#include "app/StringTable.h"
#include "catalogue/ProcessingLog.h"
#include "catalogue/UnreadableReason.h"
#include "platform/Utf8.h"

#include <QPlainTextEdit>

namespace zuzozav {

#include "res/DialogViewLog.inc"

CViewLogDlg::CViewLogDlg(const ProcessingLog& log, QWidget* parent)
    : TemplateDialog(kViewLogTemplate, parent), m_log(log) {}

QPlainTextEdit* CViewLogDlg::logEdit() const {
    return controlAs<QPlainTextEdit>(IDC_LOG);
}

QString CViewLogDlg::UnreadableLines(const ProcessingLog& log) {
    std::string lines;
    for (const ProcessingLog::UnreadablePart& part : log.unreadable()) {
        std::string path = part.path;
        ReplaceControlCharacters(path); // one part, one line
        if (!lines.empty()) {
            lines += '\n';
        }
        lines += FormatMessageText(LoadString(IDS_VIEW_LOG_UNREADABLE), path,
                                   UnreadableReason(part.error));
    }
    return QString::fromUtf8(lines);
}

void CViewLogDlg::OnInitDialog() {
    // The log separates its lines with CR LF; the text box wants bare line feeds.
    QString text = QString::fromUtf8(m_log.text());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString unreadable = UnreadableLines(m_log);
    if (!unreadable.isEmpty()) {
        if (!text.isEmpty()) {
            text += QStringLiteral("\n\n"); // an empty line between the two lists
        }
        text += unreadable;
    }
    logEdit()->setPlainText(text);
}

} // namespace zuzozav
