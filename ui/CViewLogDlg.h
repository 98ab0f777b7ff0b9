#pragma once

#include "ui/TemplateDialog.h"

class QPlainTextEdit;

namespace zuzozav {

class ProcessingLog;

/// The View Log dialog (template 130): the processing log of the last drop in a read-only,
/// selectable text box whose lines do not wrap, so that it can be copied. The parts of the
/// drop that could not be read follow the log's lines, one line each with the reason.
class CViewLogDlg : public TemplateDialog {
    Q_OBJECT

public:
    explicit CViewLogDlg(const ProcessingLog& log, QWidget* parent = nullptr);

    enum ControlId { IDC_LOG = 1009 };

    QPlainTextEdit* logEdit() const;

protected:
    /// Shows the log as it is at this showing.
    void OnInitDialog() override;

private:
    /// One line per unreadable part of the log, in the order met; empty when there is none.
    static QString UnreadableLines(const ProcessingLog& log);

    const ProcessingLog& m_log;
};

} // namespace zuzozav
