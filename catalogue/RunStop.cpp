/*
 * Keeps a nesting depth of work under way and sets the stop flag only while it is positive.
 */
#include "catalogue/RunStop.h"

namespace zuzozav {

void RunStop::begin() {
    if (m_depth++ == 0) {
        m_requested.store(false);
    }
}

void RunStop::end() {
    // An unmatched end leaves the depth at zero.
    if (m_depth > 0 && --m_depth == 0) {
        m_requested.store(false);
    }
}

void RunStop::request() {
    if (active()) {
        m_requested.store(true);
    }
}

void RunStop::poll() {
    if (m_poll) {
        m_poll();
    }
    check();
}

} // namespace zuzozav
