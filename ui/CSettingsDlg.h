#pragma once

#include "ui/TemplateDialog.h"

#include <optional>

class QComboBox;
class QLineEdit;

namespace zuzozav {

class MediaSettings;

/// The Settings dialog (template 129): media type, media number, archive number and the
/// "Multiple Zuzozavs" flag of an archive report. The values live in a MediaSettings, which
/// the dialog loads from the store at every showing and saves on OK.
class CSettingsDlg : public TemplateDialog {
    Q_OBJECT

public:
    explicit CSettingsDlg(MediaSettings& settings, QWidget* parent = nullptr);

    /// Control ids of template 129.
    enum ControlId {
        IDC_MEDIA_NUMBER = 1001,
        IDC_ZUZOZAV_NUMBER = 1002,
        IDC_MULTIPLE = 1003,
        IDC_MEDIA_TYPE = 1024,
        IDC_UPDATE = 3,
    };

    QComboBox* mediaTypeList() const;
    QLineEdit* mediaNumberEdit() const;
    QLineEdit* zuzozavNumberEdit() const;

    /// Moves on to the next medium: archive number 1, media number one up from the member
    /// (not from the text in the field), then shows the members. Nothing is stored.
    void OnUpdate();

protected:
    void OnInitDialog() override;
    /// Validates and stores the values, then closes; stays open when a number is invalid.
    void OnOK() override;

private:
    void LoadSettings();
    /// Members into the controls: the two numbers and the check box.
    void pushMembers();
    /// Reads an integer field as "%d" does; reports and focuses it when it holds none.
    std::optional<int> readInteger(QLineEdit* edit);
    void reportNotInteger();

    MediaSettings& m_settings;
};

} // namespace zuzozav
