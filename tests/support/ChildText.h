#pragma once

#include <functional>
#include <string>

namespace zuzozav::test {

/// What a child process made by RunForText gave back.
struct ChildText {
    std::string text;      ///< what the body returned, as far as it came through
    bool finished = false; ///< the child ran and ended with status 0
};

/// Runs body in a forked child (for what must not touch the test's own process: mounts
/// in a namespace of the child's own, say) and gives the text body returned, passed back
/// through a pipe. The child ends with _exit, so nothing of the parent's is cleaned up
/// twice.
ChildText RunForText(const std::function<std::string()>& body);

} // namespace zuzozav::test
