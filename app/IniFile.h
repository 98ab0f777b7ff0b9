#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// An INI text file held in memory, read and written with the private-profile rules:
/// section and key names match without regard to case, the first match wins, a new
/// key goes to the end of its section and a new section to the end of the file, and
/// every other line is kept as it was.
class IniFile {
public:
    /// Parses text (the whole file).
    void parse(std::string_view text);
    /// The file's text as it would be written.
    std::string serialize() const;

    /// The value of key in section (surrounding blanks and one pair of enclosing quotes
    /// removed), or nothing when the section or key is missing.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;
    /// Sets key in section to value, adding the key or the section where missing.
    void set(std::string_view section, std::string_view key, std::string_view value);

private:
    std::optional<std::size_t> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(std::size_t sectionLine, std::string_view key) const;
    std::size_t sectionEnd(std::size_t sectionLine) const;

    std::vector<std::string> m_lines;
    std::string m_newline = "\n";
};

} // namespace zuzozav
