#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuzozav {

/// How many processors this process may use, counted as nproc counts them: the CPUs of
/// its affinity mask, fewer where its cgroup (version 2) has a CPU quota (cpu.max of its
/// cgroup or of any cgroup above it) worth fewer whole CPUs.
class UsableCpus {
public:
    /// The count for this process now; at least 1.
    static unsigned Count();

    /// The CPUs of this thread's affinity mask (0 when it cannot be read).
    static unsigned AffinityCount();
    /// The smallest quota, in whole CPUs rounded up, of the cgroup at path (relative to the
    /// cgroup version 2 mount at root) and the cgroups above it; none without a quota.
    static std::optional<unsigned> QuotaCpus(const std::string& root, std::string_view path);
    /// The CPUs that one cpu.max text allows ("max 100000", or "quota period"), rounded up;
    /// none for no quota or a text that cannot be read.
    static std::optional<unsigned> CpusOfCpuMax(std::string_view text);
    /// The cgroup version 2 path in a /proc/PID/cgroup text (the "0::" line), if any.
    static std::optional<std::string> CgroupPath(std::string_view procCgroup);
    /// The mount point of the cgroup version 2 file system in a /proc/PID/mountinfo text.
    static std::optional<std::string> Cgroup2Mount(std::string_view mountInfo);
};

} // namespace zuzozav
