#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zuzozav {

/// The processing log of the last drop: one line per logged folder, lines separated by
/// CR LF, no line break after the last.
///
/// Beside the text, and never part of it, the log keeps the parts of the drop that could
/// not be read, for the desktop program to show with it: the text is what a log file
/// holds, and a drop that read everything leaves it as it always was.
class ProcessingLog {
public:
    /// A folder that could not be listed, or an entry that could not be described.
    struct UnreadablePart {
        std::string path;
        int error; ///< the errno value that says why
    };

    bool IsLogEmpty() const { return m_strLog.empty(); }
    /// Appends text unchanged; the caller puts the separator in front of later lines.
    void AppendToLog(const std::string& text) { m_strLog += text; }
    /// Empties the text and the list of unreadable parts.
    void ClearLog() {
        m_strLog.clear();
        m_unreadable.clear();
    }
    const std::string& text() const { return m_strLog; }

    /// Adds a part that could not be read, after those added before.
    void AddUnreadable(std::string path, int error) {
        m_unreadable.push_back({std::move(path), error});
    }
    const std::vector<UnreadablePart>& unreadable() const { return m_unreadable; }

private:
    std::string m_strLog;
    std::vector<UnreadablePart> m_unreadable;
};

} // namespace zuzozav
