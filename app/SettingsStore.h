#pragma once

#include "app/IniFile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zuzozav {

/// The settings store: one INI file, parsed once and kept in memory. Every write goes
/// to memory and, unless the store is read-only, at once to the file (atomically, by
/// writing a temporary file beside it and renaming it over the old one).
class SettingsStore {
public:
    /// Called with a message naming the file when a write could not reach it.
    using WriteFailureHandler = std::function<void(const std::string& message)>;

    /// Why the file could not be read (it then reads as empty, all defaults).
    enum class ReadProblem : std::uint8_t {
        None,       ///< read, or missing
        Unreadable, ///< could not be opened or read: readError() says why
        NotAFile,   ///< a folder, FIFO, device or socket
        TooLarge,   ///< more than kMaxFileBytes
    };
    /// The largest settings file read; anything larger is no settings file of ours.
    static constexpr std::uint64_t kMaxFileBytes = 16 * 1024 * 1024;

    /// Reads the store at path; a missing file reads as empty, and so does one that
    /// cannot be read or is no regular file of at most kMaxFileBytes (see readProblem).
    explicit SettingsStore(std::string path);

    ReadProblem readProblem() const { return m_readProblem; }
    /// The errno of an Unreadable file.
    int readError() const { return m_readError; }

    /// Writes between beginBatch and the matching endBatch change the settings at once but
    /// reach the file together at endBatch, so that one failure is reported once. endBatch
    /// returns false when that save failed.
    void beginBatch();
    bool endBatch();

    /// $XDG_CONFIG_HOME/zuzozav.INI, or ~/.config/zuzozav.INI.
    static std::string DefaultPath();

    const std::string& path() const { return m_path; }

    /// A read-only store keeps writes in memory for this run and never touches the file.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void setWriteFailureHandler(WriteFailureHandler handler) {
        m_onWriteFailure = std::move(handler);
    }

    int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue = {}) const;
    /// Writes value as decimal text; false when the file could not be written.
    bool WriteProfileInt(std::string_view section, std::string_view key, int value);
    /// Writes text; false when the file could not be written or text holds a line break.
    bool WriteProfileString(std::string_view section, std::string_view key, std::string_view text);

    int GetExportData() const;
    int GetAutoView() const;
    int GetFormatFileSize() const;
    int GetExcludeEmptyFolders() const;
    int GetOutputFormat() const;
    /// 0 archive report, 1 directory listing (any stored value but 0 reads as 1).
    int GetProcessType() const;
    int GetDirectoryOnly() const;
    int GetExcludeHiddenSystemInfo() const;
    int GetExcludeSubFolders() const;
    int GetMultipleZuzozav() const;
    /// The type last chosen in the export's Save-As dialog: 0 text, 1 JSON Lines, 2 CSV;
    /// a missing key or any other value reads as 0.
    int GetExportFormat() const;
    bool SetExportFormat(int format);
    /// Whether each catalogue exported goes into the catalogue library too: on unless the
    /// key holds 0 (files of earlier versions lack it).
    bool GetKeepInLibrary() const;
    std::string GetDefaultDir() const;
    /// Stores the folder of exportPath, up to and including its last "/".
    bool SetDefaultDir(const std::string& exportPath);

    /// Reads an integer as the private-profile functions do: optional blanks and sign,
    /// then the leading digits; text without digits is 0. Out-of-range values saturate.
    static int ParseProfileInt(std::string_view text);

private:
    /// The getters' values, in the order of the getters above.
    enum class Option : std::uint8_t {
        ExportData,
        AutoView,
        FormatFileSize,
        ExcludeEmptyFolders,
        OutputFormat,
        ProcessType,
        DirectoryOnly,
        ExcludeHiddenSystemInfo,
        ExcludeSubFolders,
        MultipleZuzozav,
        Count
    };

    int getOption(Option option, unsigned sectionId, unsigned keyId, int defaultValue) const;
    bool save();

    std::string m_path;
    IniFile m_ini;
    bool m_readOnly = false;
    WriteFailureHandler m_onWriteFailure;
    ReadProblem m_readProblem = ReadProblem::None;
    int m_readError = 0;
    int m_batchDepth = 0;
    bool m_unsaved = false; ///< a write of the batch still has to reach the file
    // The catalogue reads several getters for every entry: each getter's value is kept
    // from its first read until the next write, which forgets them all.
    mutable std::array<int, static_cast<std::size_t>(Option::Count)> m_optionValues{};
    mutable std::uint32_t m_optionsKnown = 0; ///< bit per Option: its value is kept
};

} // namespace zuzozav
