#pragma once

#include <string>

namespace zuzozav {

/// The processing log of the last drop: one line per logged folder, lines separated by
/// CR LF, no line break after the last.
class ProcessingLog {
public:
    bool IsLogEmpty() const { return m_strLog.empty(); }
    /// Appends text unchanged; the caller puts the separator in front of later lines.
    void AppendToLog(const std::string& text) { m_strLog += text; }
    void ClearLog() { m_strLog.clear(); }
    const std::string& text() const { return m_strLog; }

private:
    std::string m_strLog;
};

} // namespace zuzozav
