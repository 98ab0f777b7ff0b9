#pragma once

namespace zuzozav {

/// Raises the soft limit of open files to the hard limit: with more descriptors the walk
/// keeps more folders open for their sub-folders and may run more I/O threads (it needs
/// no descriptor per level of depth, and keeps within any limit).
void RaiseOpenFileLimit();

/// Keeps the C library to a few memory arenas, whatever the number of processors: each
/// thread that allocates would otherwise get an arena of its own (up to eight per
/// processor), each holding memory freed by the others and taking address space, so
/// that peak memory grew with the number of threads. A MALLOC_ARENA_MAX set by the user
/// is left as it is.
void LimitMemoryArenas();

} // namespace zuzozav
