#pragma once

namespace zuzozav {

/// Raises the soft limit of open files to the hard limit: a walk keeps one folder open
/// per level of depth, so deep trees need more than the usual default.
void RaiseOpenFileLimit();

} // namespace zuzozav
