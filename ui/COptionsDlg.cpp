/*
 * Loads ten integer options from a settings store into the dialog's members and controls when the
 * dialog opens, and writes them back as one batch on OK. kOptionRows ties each option's key string
 * number, default and member together, so that loading and saving walk the same list. pullControls
 * and pushMembers move the values between the controls and those members. The click handlers
 * re-read every control, then enable or disable the controls that depend on the processing mode
 * and on the two flags that exclude each other. F1 looks up a help topic by the focused control's
 * id.
 */
#include "ui/COptionsDlg.h"

#include "app/SettingsBatch.h"
#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "ui/HelpRoutes.h"

#include <QAbstractButton>

namespace zuzozav {

#include "res/DialogOptions.inc"

namespace {

// One stored option: its key (string number), its value when the key is absent and the
// member that holds it.
struct OptionRow {
    // The string number of the key name, turned into text by LoadString.
    unsigned keyId;
    int defaultValue;
    // A pointer to member, so one loop can read or write any of the dialog's int fields.
    int COptionsDlg::*member;
};

// Loading and saving both walk this table from the first row to the last.
constexpr OptionRow kOptionRows[] = {
    {IDS_KEY_EXPORT_DATA, 1, &COptionsDlg::m_bExportData},
    {IDS_KEY_AUTO_VIEW, 1, &COptionsDlg::m_bAutoView},
    {IDS_KEY_FORMAT_FILE_SIZE, 1, &COptionsDlg::m_bFormatFileSize},
    {IDS_KEY_EXCLUDE_EMPTY, 0, &COptionsDlg::m_bExcludeEmptyFolders},
    {IDS_KEY_OUTPUT_FORMAT, 0, &COptionsDlg::m_nOutputFormat},
    {IDS_KEY_PROCESS_TYPE, 1, &COptionsDlg::m_nProcessType},
    {IDS_KEY_DIRECTORY_ONLY, 0, &COptionsDlg::m_bDirectoryOnly},
    {IDS_KEY_EXCLUDE_HIDDEN, 1, &COptionsDlg::m_bExcludeHiddenSystemInfo},
    {IDS_KEY_EXCLUDE_SUBFOLDERS, 0, &COptionsDlg::m_bExcludeSubFolders},
    {IDS_KEY_KEEP_IN_LIBRARY, 1, &COptionsDlg::m_bKeepInLibrary},
};

} // namespace

COptionsDlg::COptionsDlg(SettingsStore& store, QWidget* parent)
    : TemplateDialog(kOptionsTemplate, parent), m_store(store) {
    // Both radio buttons of the processing mode run the same update.
    for (const int id : {IDC_ARCHIVE_REPORT, IDC_DIRECTORY_LISTING}) {
        connect(controlAs<QAbstractButton>(id), &QAbstractButton::clicked, this,
                &COptionsDlg::OnProcessType);
    }
    connect(controlAs<QAbstractButton>(IDC_DIRECTORY_ONLY), &QAbstractButton::clicked, this,
            &COptionsDlg::OnDirectoryOnly);
    connect(controlAs<QAbstractButton>(IDC_EXCLUDE_EMPTY), &QAbstractButton::clicked, this,
            &COptionsDlg::OnExcludeEmptyFolders);
}

void COptionsDlg::OnInitDialog() {
    // The members are loaded and pushed to the controls before UpdateControls reads them.
    LoadOptions();
    UpdateControls();
}

void COptionsDlg::LoadOptions() {
    const std::string_view section = LoadString(IDS_OPTIONS_SECTION);
    for (const OptionRow& row : kOptionRows) {
        // For example, with no stored export key the export flag becomes 1, its row's default.
        this->*row.member = m_store.GetProfileInt(section, LoadString(row.keyId), row.defaultValue);
    }
    pushMembers();
}

void COptionsDlg::SaveOptions() {
    const std::string_view section = LoadString(IDS_OPTIONS_SECTION);
    // The controls are read first, so what is saved is what the dialog shows, not what was loaded.
    pullControls();
    // One save for the whole dialog: a store that cannot be written is reported once.
    SettingsBatch batch(m_store);
    for (const OptionRow& row : kOptionRows) {
        m_store.WriteProfileInt(section, LoadString(row.keyId), this->*row.member);
    }
    batch.end();
}

void COptionsDlg::OnOK() {
    SaveOptions();
    pullControls();
    accept();
}

void COptionsDlg::UpdateControls() {
    // A stored mode other than 0 or 1 counts as a listing, without the mutual exclusion.
    const bool listing = m_nProcessType != 0;
    const bool listingChosen = m_nProcessType == 1;
    enableControl(IDC_FORMAT_SIZE, listing);
    // In mode 1 the two flags exclude each other: with directory-only set, exclude-empty is
    // disabled, and the next line does the reverse; mode 0 disables all five controls.
    enableControl(IDC_EXCLUDE_EMPTY, listingChosen ? m_bDirectoryOnly == 0 : listing);
    enableControl(IDC_TAB_DELIMITED, listing);
    enableControl(IDC_PADDED, listing);
    enableControl(IDC_DIRECTORY_ONLY, listingChosen ? m_bExcludeEmptyFolders == 0 : listing);
}

void COptionsDlg::OnProcessType() {
    pullControls();
    UpdateControls();
}

void COptionsDlg::OnDirectoryOnly() {
    pullControls();
    // Only the partner control changes here; the mode-dependent controls keep their state.
    enableControl(IDC_EXCLUDE_EMPTY, m_bDirectoryOnly != 1);
}

void COptionsDlg::OnExcludeEmptyFolders() {
    pullControls();
    enableControl(IDC_DIRECTORY_ONLY, m_bExcludeEmptyFolders != 1);
}

void COptionsDlg::OnHelpInfo() {
    const int id = controlId(focusWidget());
    // A control id doubles as a string number: F1 on control 1018 loads string 1018 as the topic
    // name. Ids of 0 or less skip the lookup.
    const std::string_view topic = id > 0 ? LoadString(static_cast<unsigned>(id)) : "";
    if (!topic.empty()) {
        // The size is passed explicitly because a string_view need not end in a NUL.
        ShowTopic(QString::fromUtf8(topic.data(), std::ssize(topic)), this);
        return;
    }
    // A control without topic text, or no focused control, falls back to the base dialog's help.
    TemplateDialog::OnHelpInfo();
}

void COptionsDlg::pullControls() {
    m_bAutoView = checkValue(IDC_AUTO_VIEW);
    m_bFormatFileSize = checkValue(IDC_FORMAT_SIZE);
    m_bExcludeEmptyFolders = checkValue(IDC_EXCLUDE_EMPTY);
    m_nOutputFormat = radioValue(IDC_TAB_DELIMITED);
    m_bExportData = checkValue(IDC_EXPORT_DATA);
    m_nProcessType = radioValue(IDC_ARCHIVE_REPORT);
    m_bDirectoryOnly = checkValue(IDC_DIRECTORY_ONLY);
    m_bExcludeHiddenSystemInfo = checkValue(IDC_EXCLUDE_HIDDEN);
    m_bExcludeSubFolders = checkValue(IDC_EXCLUDE_SUBFOLDERS);
    m_bKeepInLibrary = checkValue(IDC_KEEP_IN_LIBRARY);
}

void COptionsDlg::pushMembers() {
    setCheckValue(IDC_AUTO_VIEW, m_bAutoView);
    setCheckValue(IDC_FORMAT_SIZE, m_bFormatFileSize);
    setCheckValue(IDC_EXCLUDE_EMPTY, m_bExcludeEmptyFolders);
    setRadioValue(IDC_TAB_DELIMITED, m_nOutputFormat);
    setCheckValue(IDC_EXPORT_DATA, m_bExportData);
    setRadioValue(IDC_ARCHIVE_REPORT, m_nProcessType);
    setCheckValue(IDC_DIRECTORY_ONLY, m_bDirectoryOnly);
    setCheckValue(IDC_EXCLUDE_HIDDEN, m_bExcludeHiddenSystemInfo);
    setCheckValue(IDC_EXCLUDE_SUBFOLDERS, m_bExcludeSubFolders);
    setCheckValue(IDC_KEEP_IN_LIBRARY, m_bKeepInLibrary);
}

void COptionsDlg::enableControl(int id, bool enable) {
    // A null control, where the template lacks the id, is skipped.
    if (QWidget* widget = control(id)) {
        widget->setEnabled(enable);
    }
}

} // namespace zuzozav
