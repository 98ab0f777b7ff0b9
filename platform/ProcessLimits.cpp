#include "platform/ProcessLimits.h"

#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>

namespace zuzozav {
namespace {

// Arenas at most: more than one, so the walk's threads and the formatting threads seldom
// wait for each other's allocations.
constexpr int kMemoryArenas = 4;

} // namespace

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void LimitMemoryArenas() {
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
        mallopt(M_ARENA_MAX, kMemoryArenas);
    }
}

} // namespace zuzozav
