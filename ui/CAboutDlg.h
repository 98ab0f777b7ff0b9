#pragma once

#include "ui/TemplateDialog.h"

namespace zuzozav {

/// The About box (template 100): the program's icon, its version and OK.
class CAboutDlg : public TemplateDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace zuzozav
