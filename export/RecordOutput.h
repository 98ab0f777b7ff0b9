#pragma once

#include <string>
#include <string_view>

namespace zuzozav {

/// Where a data format's writer puts its bytes: the export file, or a block of memory
/// that is written to the file later, in its place among the others.
class RecordOutput {
public:
    RecordOutput() = default;
    virtual ~RecordOutput() = default;
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;

    /// Takes bytes exactly as they are; false when this or an earlier write failed.
    virtual bool writeRaw(std::string_view bytes) = 0;
};

/// Bytes kept in memory, in the order written.
class MemoryRecordOutput final : public RecordOutput {
public:
    bool writeRaw(std::string_view bytes) override {
        m_bytes.append(bytes);
        return true;
    }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace zuzozav
