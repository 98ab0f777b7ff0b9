/*
 * Builds the About box from the dialog template included below.
 */
#include "ui/CAboutDlg.h"

namespace zuzozav {

#include "res/DialogAbout.inc"

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(kAboutTemplate, parent) {}

} // namespace zuzozav
