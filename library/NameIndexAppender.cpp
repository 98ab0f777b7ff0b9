/*
 * Splits added entries into parts, each indexed by one NameIndexWorker and stored by
 * NameIndex::AddSegment as the segment of ids m_first to m_last.
 */
#include "library/NameIndexAppender.h"

#include "library/NameIndex.h"

namespace zuzozav {

void NameIndexAppender::add(std::int64_t id, std::string_view name) {
    // A gap in ids or a full part ends the current part first.
    if (m_worker && (id != m_last + 1 || m_last - m_first + 1 >= m_partEntries)) {
        writePart();
    }
    if (!m_worker) {
        m_worker = std::make_unique<NameIndexWorker>();
        m_first = id;
    }
    m_worker->add(id, name);
    m_last = id;
}

void NameIndexAppender::finish() {
    if (m_worker) {
        writePart();
    }
}

void NameIndexAppender::writePart() {
    NameIndex::AddSegment(m_db, m_worker->finish(), m_first, m_last);
    m_worker.reset();
}

} // namespace zuzozav
