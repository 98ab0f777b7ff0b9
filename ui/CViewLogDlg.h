#pragma once

#include "ui/TemplateDialog.h"

class QPlainTextEdit;

namespace zuzozav {

class ProcessingLog;

/// The View Log dialog (template 130): the processing log of the last drop in a read-only,
/// selectable text box whose lines do not wrap, so that it can be copied.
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
    const ProcessingLog& m_log;
};

} // namespace zuzozav
