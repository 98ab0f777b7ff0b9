#pragma once

#include "catalogue/CatalogueContext.h"
#include "export/ExportFormat.h"
#include "export/ExportTarget.h"

#include <functional>
#include <optional>
#include <string>

namespace zuzozav {

class ExportFile;
struct CFolderRecord;

/// Writes the catalogue to the file the user chooses, then empties the catalogue and,
/// when AutoView is on, has the desktop open the file.
class ExportWriter {
public:
    /// A Save-As dialog that offers every format: proposedName (without folder) in
    /// initialFolder (may be empty), with type shown selected. Nothing on cancel.
    using TargetAsker = std::function<std::optional<ExportTarget>(
        const std::string& proposedName, const std::string& initialFolder, ExportFormat type)>;

    explicit ExportWriter(const CatalogueContext& context) : m_context(context) {}

    /// The whole export: ask for the file, write it, report the outcome.
    void ExportCatalogue();

    /// What the export file holds (text unless set); a data format needs the catalogue
    /// to have kept its entry data.
    void setFormat(ExportFormat format) { m_format = format; }
    ExportFormat format() const { return m_format; }
    /// Called once an export has been written whole, before the catalogue is emptied:
    /// what else wants the catalogue (the library) takes it then. What it does cannot
    /// make the export fail.
    void setWrittenHook(std::function<void(const CatalogueContext&)> hook) {
        m_writtenHook = std::move(hook);
    }

    /// Lets the user choose the format with the file, in asker instead of the prompts'
    /// Save-As dialog. The dialog opens on the type stored in the settings, and a different
    /// type chosen there is stored for the next export.
    void setTargetAsker(TargetAsker asker) { m_askTarget = std::move(asker); }

    /// The chosen file's name without folder and without its last extension.
    static std::string FileTitle(const std::string& path);
    /// The export counter after saving as a file titled title: the number that ends the
    /// title, or previous when the title does not end in a digit.
    static int CounterFromTitle(const std::string& title, int previous);

private:
    /// Asks for the file (and, with a target asker, its format) of export number counter.
    std::optional<ExportTarget> askTarget(int counter);
    void writeData(ExportFile& file);
    void writeReport(ExportFile& file);
    void writeListing(ExportFile& file);
    void writeRecord(ExportFile& file, const CFolderRecord& record, bool& firstRecord,
                     int& foldersWritten);
    void writeSummary(ExportFile& file, int foldersWritten);
    void showPercentage(double percentage);
    void reportOpenFailure(const std::string& path, int error);
    void reportWriteFailure(const std::string& path, int error, bool putInPlace);
    void finishExport(const std::string& path);

    CatalogueContext m_context;
    float m_lastShown = 0;
    ExportFormat m_format = ExportFormat::Text;
    TargetAsker m_askTarget;
    std::function<void(const CatalogueContext&)> m_writtenHook;
};

} // namespace zuzozav
