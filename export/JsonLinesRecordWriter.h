#pragma once

#include "export/DataRecordWriter.h"

namespace zuzozav {

/// JSON Lines: one JSON object per record, each line ending in LF. Strings are UTF-8:
/// a path or name that is not valid UTF-8 holds U+FFFD for each invalid byte and is
/// followed by a "path_base64" / "name_base64" field with its exact bytes.
class JsonLinesRecordWriter final : public DataRecordWriter {
public:
    using DataRecordWriter::DataRecordWriter;

    bool write(const DataRecord& record) override;

    /// Appends text as a JSON string (quotes included), escaping what JSON requires and
    /// DEL; each byte that is not part of valid UTF-8 becomes U+FFFD. Returns false when
    /// text was not valid UTF-8.
    static bool AppendString(std::string_view text, std::string& out);
    /// AppendString without the quotes.
    static bool AppendStringBody(std::string_view text, std::string& out);
    /// Appends the base64 form (RFC 4648, padded) of bytes.
    static void AppendBase64(std::string_view bytes, std::string& out);

private:
    /// Appends "key":text and, when text is not valid UTF-8, "key_base64":bytes.
    void appendBytesField(std::string_view key, std::string_view text);
    /// Appends "key_base64":text when valid is false.
    void appendBase64Field(std::string_view key, std::string_view text, bool valid);
    /// Appends the fields from type to system.
    void appendFixedFields(const DataRecord& record);
    /// Appends the path and name fields (and their base64 fields where needed).
    void appendPathAndName(std::string_view path, std::string_view name);

    // The folder prefix of the last path (what comes before the name) and its escaped form.
    bool m_haveFolder = false;
    bool m_folderValid = true;
    std::string m_folder;
    std::string m_folderText;
    std::string m_nameText; ///< the escaped name of the record being formatted
};

} // namespace zuzozav
