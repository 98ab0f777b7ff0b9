#include "ui/CViewLogDlg.h"

#include "catalogue/ProcessingLog.h"

#include <QPlainTextEdit>

namespace zuzozav {

#include "res/DialogViewLog.inc"

CViewLogDlg::CViewLogDlg(const ProcessingLog& log, QWidget* parent)
    : TemplateDialog(kViewLogTemplate, parent), m_log(log) {}

QPlainTextEdit* CViewLogDlg::logEdit() const {
    return controlAs<QPlainTextEdit>(IDC_LOG);
}

void CViewLogDlg::OnInitDialog() {
    // The log separates its lines with CR LF; the text box wants bare line feeds.
    QString text = QString::fromUtf8(m_log.text());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    logEdit()->setPlainText(text);
}

} // namespace zuzozav
