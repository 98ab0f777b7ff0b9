#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The table that turns a help context number into a topic of the help file.
//
// Its text form is one entry per line: a context number (hexadecimal with "0x", or decimal),
// white space, and the topic path inside the help file, which may end in "#fragment".
// Empty lines and lines starting with '#' or ';' are comments; anything after the topic is
// ignored. A line whose number is not a valid 32-bit number, or that has no topic, is skipped.
// When a number appears twice, the first entry wins.
class HelpContextMap {
public:
    // Reads the text form described above. Never fails: bad lines are skipped.
    static HelpContextMap Parse(std::string_view text);

    // The topic mapped to a context number, or nothing when the number is not mapped.
    std::optional<std::string> TopicFor(std::uint32_t context) const;

    // Number of mapped contexts.
    std::size_t Size() const { return m_topics.size(); }

private:
    static std::optional<std::uint32_t> ParseNumber(std::string_view text);
    void AddLine(std::string_view line);

    std::map<std::uint32_t, std::string> m_topics;
};
