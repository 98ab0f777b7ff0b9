#pragma once

#include "ui/TemplateDialog.h"

namespace zuzozav {

class SettingsStore;

/// The Options dialog (template 131): processing mode, listing format and eight flags,
/// read from the store's "Options" section when it opens and written back on OK. While it
/// is open it enables only the options that matter for the chosen mode, and F1 on an
/// option control opens that option's help topic.
class COptionsDlg : public TemplateDialog {
    Q_OBJECT

public:
    explicit COptionsDlg(SettingsStore& store, QWidget* parent = nullptr);

    /// Control ids of template 131; 1014 to 1025 are also the numbers of their help topics.
    enum ControlId {
        IDC_TAB_DELIMITED = 1014,
        IDC_PADDED = 1015,
        IDC_AUTO_VIEW = 1016,
        IDC_EXCLUDE_EMPTY = 1017,
        IDC_FORMAT_SIZE = 1018,
        IDC_ARCHIVE_REPORT = 1019,
        IDC_DIRECTORY_LISTING = 1020,
        IDC_EXPORT_DATA = 1021,
        IDC_DIRECTORY_ONLY = 1022,
        IDC_EXCLUDE_HIDDEN = 1023,
        IDC_EXCLUDE_SUBFOLDERS = 1024,
        IDC_KEEP_IN_LIBRARY = 1025,
    };

    int m_bAutoView = 0;
    int m_bFormatFileSize = 0;
    int m_bExcludeEmptyFolders = 0;
    int m_nOutputFormat = -1;
    int m_bExportData = 0;
    int m_nProcessType = -1;
    int m_bDirectoryOnly = 0;
    int m_bExcludeHiddenSystemInfo = 0;
    int m_bExcludeSubFolders = 0;
    int m_bKeepInLibrary = 1;

protected:
    void OnInitDialog() override;
    void OnOK() override;
    /// The focused control's topic when it has one, else the general route.
    void OnHelpInfo() override;

private:
    void LoadOptions();
    void SaveOptions();
    void UpdateControls();
    void OnProcessType();
    void OnDirectoryOnly();
    void OnExcludeEmptyFolders();

    /// Controls into the members, in the order of the data exchange.
    void pullControls();
    /// Members into the controls.
    void pushMembers();
    void enableControl(int id, bool enable);

    SettingsStore& m_store;
};

} // namespace zuzozav
