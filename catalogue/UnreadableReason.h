#pragma once

#include <string>

namespace zuzozav {

/// The text that says why a walk left something out (PromptsPort::reportUnreadable): the
/// system's text for an error number, our own for a WalkError.
std::string UnreadableReason(int error);

} // namespace zuzozav
