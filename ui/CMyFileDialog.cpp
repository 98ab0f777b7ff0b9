/*
 * Sets up a non-native Qt save dialog for the export and keeps its default suffix in step with the
 * chosen file type. The name filters are listed in ExportFormat order, so selectType, selectedType
 * and OnTypeSelected convert a filter's index in nameFilters() straight to a format. The filters
 * come from string-table texts of the form "Description|patterns|...||", which NameFiltersFrom
 * turns into Qt's form. accept adds a folder check before the base class's own accept. The button
 * box and file list are found by object name among the dialog's children; when either is not
 * found, that step does nothing.
 */
#include "ui/CMyFileDialog.h"

#include "app/StringTable.h"
#include "export/ExportTarget.h"
#include "ui/DialogUnits.h"
#include "ui/HelpRoutes.h"
#include "ui/TemplateDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

namespace zuzozav {
namespace {

constexpr unsigned IDS_HELP_BUTTON = 42050;
constexpr unsigned IDS_FOLDER_DOES_NOT_EXIST = 42051;
constexpr unsigned IDS_EXPORT_DATA_FILTERS = 42052;
constexpr char kExportTopic[] = "export.htm";
constexpr int kWidthUnits = 420;
constexpr int kHeightUnits = 250;

} // namespace

CMyFileDialog::CMyFileDialog(const QString& proposedName, const QString& initialFolder,
                             QWidget* parent)
    : QFileDialog(parent) {
    // addHelpButton and fitListColumns search this dialog's own child widgets, so the dialog must
    // not hand off to a native one.
    setOption(QFileDialog::DontUseNativeDialog);
    // Passing false clears the option, so replacing an existing file asks first.
    setOption(QFileDialog::DontConfirmOverwrite, false);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(TemplateText(IDS_EXPORT_TITLE));
    // In the order of ExportFormat: text, JSON Lines, CSV.
    setNameFilters(NameFiltersFrom(TemplateText(IDS_EXPORT_FILTER)) +
                   NameFiltersFrom(TemplateText(IDS_EXPORT_DATA_FILTERS)));
    // Text is the type selected at first, so its extension is the first default suffix.
    setDefaultSuffix(QString::fromLatin1(ExtensionOf(ExportFormat::Text)));
    // Each type change updates the suffix that is added to a name typed without one.
    connect(this, &QFileDialog::filterSelected, this, &CMyFileDialog::OnTypeSelected);
    if (!initialFolder.isEmpty()) {
        setDirectory(initialFolder);
    }
    selectFile(proposedName);
    addHelpButton();
    fitListColumns();
    setSizeGripEnabled(false);
    // Fixed, and wide enough for the file list's columns to show their texts.
    setFixedSize(sizeHint().expandedTo(DialogUnits(font()).size(kWidthUnits, kHeightUnits)));
}

QString CMyFileDialog::selectedPath() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void CMyFileDialog::selectType(ExportFormat format) {
    const QStringList filters = nameFilters();
    // The enum's value is the filter's index; a format past the end of the list selects nothing.
    const auto index = static_cast<qsizetype>(format);
    if (index < filters.size()) {
        selectNameFilter(filters[index]);
        // The suffix is updated here as well, so a selection made in code sets it just as a user's
        // choice does.
        OnTypeSelected(filters[index]);
    }
}

ExportFormat CMyFileDialog::selectedType() const {
    const qsizetype index = nameFilters().indexOf(selectedNameFilter());
    // indexOf gives -1 for a filter not in the list; both that and index 0 give Text.
    return index > 0 ? static_cast<ExportFormat>(index) : ExportFormat::Text;
}

void CMyFileDialog::OnTypeSelected(const QString& filter) {
    const qsizetype index = nameFilters().indexOf(filter);
    // For example the third filter, index 2, gives the format whose value is 2, and its extension
    // becomes the suffix.
    const auto format = index > 0 ? static_cast<ExportFormat>(index) : ExportFormat::Text;
    setDefaultSuffix(QString::fromLatin1(ExtensionOf(format)));
}

QStringList CMyFileDialog::NameFiltersFrom(const QString& filter) {
    // For example "CSV|*.csv;*.tsv||" splits into "CSV", "*.csv;*.tsv", "" and "", and yields "CSV
    // (*.csv *.tsv)"; "Text (*.txt)|*.txt||" is kept as "Text (*.txt)".
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Parts are taken in description and pattern pairs; a lone last part is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty()) {
            break; // the "||" that ends the list
        }
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        const QString bracketed = QLatin1Char('(') + patterns + QLatin1Char(')');
        // A description that already names its patterns is used as it stands.
        filters.append(description.endsWith(bracketed)
                           ? description
                           : description + QLatin1Char(' ') + bracketed);
    }
    return filters;
}

void CMyFileDialog::accept() {
    const QString path = selectedPath();
    const QFileInfo info(path);
    // Refused only when the path is not empty, is not itself a folder, and its containing folder
    // is missing, as with /nope/out.txt when /nope does not exist.
    if (!path.isEmpty() && !info.isDir() && !QFileInfo(info.absolutePath()).isDir()) {
        const QString text = TemplateText(IDS_FOLDER_DOES_NOT_EXIST);
        QMessageBox::warning(this, windowTitle(),
                             QString(text).replace(QStringLiteral("%1"),
                                                   QDir::toNativeSeparators(info.absolutePath())));
        // Returning without accepting leaves the dialog open for another choice.
        return;
    }
    QFileDialog::accept();
}

void CMyFileDialog::addHelpButton() {
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (buttons == nullptr) {
        return;
    }
    m_helpButton = buttons->addButton(QDialogButtonBox::Help);
    m_helpButton->setText(TemplateText(IDS_HELP_BUTTON));
    // Not auto-default, so the button does not become the default button and take the Enter key.
    m_helpButton->setAutoDefault(false);
    // The button box emits helpRequested when its Help-role button is clicked; the dialog is not
    // closed.
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CMyFileDialog::OnHelp);
}

void CMyFileDialog::fitListColumns() {
    auto* list = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) {
        return;
    }
    // Size, type and date take the width their texts need; the name has the rest, so the
    // columns fill the list and none is cut while the dialog has room.
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

void CMyFileDialog::OnHelp() {
    // Opens the export topic with this dialog as the parent.
    ShowTopic(QString::fromLatin1(kExportTopic), this);
}

} // namespace zuzozav
