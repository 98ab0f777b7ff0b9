#pragma once

#include "export/ExportFormat.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QPushButton;

namespace zuzozav {

/// The export's Save-As dialog: "Export Data", a "Save as type" choice of the export's formats
/// (text files first and selected, JSON Lines, CSV files), the chosen type's extension added
/// to a name without one, a confirmation before an existing file is replaced, a folder that
/// must exist, a fixed size, a file list whose columns fill its width, and a Help button that
/// opens the topic "export.htm" (the dialog stays open).
class CMyFileDialog : public QFileDialog {
    Q_OBJECT

public:
    /// proposedName is filled in as the file name; initialFolder, when not empty, is the
    /// folder the dialog opens in.
    CMyFileDialog(const QString& proposedName, const QString& initialFolder,
                  QWidget* parent = nullptr);

    /// The full path of the chosen file, after the dialog was accepted.
    QString selectedPath() const;

    /// Selects the file type of format: its extension replaces the one of the name in the
    /// name field, and is the one added on saving a name without one.
    void selectType(ExportFormat format);
    /// The format of the selected file type.
    ExportFormat selectedType() const;

    /// The dialog's Help button.
    QPushButton* helpButton() const { return m_helpButton; }

    /// Turns a filter of the form "Description|pattern;pattern|...||" into Qt name
    /// filters ("Description (pattern pattern)").
    static QStringList NameFiltersFrom(const QString& filter);

protected:
    /// Refuses a path whose folder does not exist, then accepts as the file dialog does.
    void accept() override;

private:
    void addHelpButton();
    void OnTypeSelected(const QString& filter);
    void fitListColumns();
    void OnHelp();

    QPushButton* m_helpButton = nullptr;
};

} // namespace zuzozav
