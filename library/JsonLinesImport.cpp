/*
 * Checks a JSON Lines export when it is opened and gives its records to a sink later. The
 * constructor reads only the first block and rejects unreadable, directory or empty files. It also
 * records the modification time and parses the first line to learn whether the records are a
 * report. read goes through the file again with JsonLinesReadAhead and passes each batch to the
 * sink.
 */
#include "library/JsonLinesImport.h"

#include "library/JsonLinesReadAhead.h"
#include "library/JsonLinesRecordParser.h"
#include "library/LineBlocks.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace zuzozav {
namespace {

[[noreturn]] void throwUnreadable(const std::string& path, int error) {
    throw JsonLinesImport::BadLine(path, 0, std::strerror(error));
}

} // namespace

JsonLinesImport::JsonLinesImport(std::string path) : m_path(std::move(path)) {
    LineBlocks blocks(m_path);
    if (blocks.error() != 0) {
        throwUnreadable(m_path, blocks.error());
    }
    struct stat st;
    if (fstat(blocks.descriptor(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            throwUnreadable(m_path, EISDIR);
        }
        // If fstat fails, the time stays 0 and the directory check is skipped.
        m_modified = st.st_mtim.tv_sec;
    }
    LineBlock block;
    if (!blocks.next(block)) {
        if (blocks.error() != 0) {
            throwUnreadable(m_path, blocks.error());
        }
        throw BadLine(m_path, 1, "the file is empty");
    }
    const std::string_view text(block.bytes.get(), block.size);
    DataRecord record;
    JsonLinesRecordParser parser;
    // Only the first line is parsed. With no newline in the block, find gives npos and substr
    // keeps the whole block.
    if (const auto bad = parser.parse(text.substr(0, text.find('\n')), record, m_report)) {
        throw BadLine(m_path, 1, *bad);
    }
}

bool JsonLinesImport::read(DataRecordSink& sink) const {
    JsonLinesReadAhead records(m_path, m_report);
    for (auto batch = records.next(); !batch.empty(); batch = records.next()) {
        for (const DataRecord& record : batch) {
            if (!sink.write(record)) {
                return false;
            }
        }
    }
    // This is checked only after the batches run out: a parse failure ends the loop and is thrown
    // with its line. A sink refusal has already returned false before this point.
    if (const auto& failure = records.failure()) {
        throw BadLine(m_path, failure->line, failure->reason);
    }
    return true;
}

} // namespace zuzozav
