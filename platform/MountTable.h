#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// One mount as /proc/self/mountinfo describes it, its texts unescaped.
struct MountEntry {
    int id = 0;         ///< the mount's number
    int parentId = 0;   ///< the number of the mount it lies on
    unsigned major = 0; ///< the file system's device number (st_dev of its files)
    unsigned minor = 0;
    std::string root;       ///< the file system's folder shown here ("/" unless a part is bound)
    std::string mountPoint; ///< where it is shown, relative to this process's root
    std::string options;    ///< the mount's own options (rw, noatime, ...)
    std::vector<std::string> optionalFields; ///< shared:N, master:N, ... (none, often)
    std::string type;                        ///< the file system type: ext4, tmpfs, fuse.sshfs, ...
    std::string source;       ///< what was mounted: /dev/sdb1, a server's share, "tmpfs", ...
    std::string superOptions; ///< the file system's options

    /// The device number, as st_dev gives it.
    std::uint64_t device() const;
};

/// Where a file system is shown: the mount point, and the folder of the file system that
/// appears there ("/" for the whole file system, another folder for a bind mount of a part).
struct MountPlace {
    std::string mountPoint;
    std::string root = "/";
};

/// Where path, which lay under the mount from, lies when the same file system is shown as
/// to: its place in the file system, shown under to's mount point. None when path does not
/// lie under from's mount point, or its place in the file system is outside to's root.
/// Paths are absolute and without "." and ".." parts.
std::optional<std::string> MapMountedPath(std::string_view path, const MountPlace& from,
                                          const MountPlace& to);

/// True when path is folder or lies under it, by whole parts ("/a" holds "/a/b", not "/ab").
bool PathLiesUnder(std::string_view path, std::string_view folder);

/// The mounts of a process, as /proc/self/mountinfo lists them (in mount order).
class MountTable {
public:
    MountTable() = default;
    /// The table of mountinfo text; a line that does not have the format is left out.
    static MountTable Parse(std::string_view text);
    /// The mounts this process sees (/proc/self/mountinfo); empty when that cannot be read.
    static MountTable OfThisProcess();

    const std::vector<MountEntry>& mounts() const { return m_mounts; }

    /// The mount that the absolute path (without "." and ".." parts, links resolved) lies
    /// on: the one whose mount point is the longest leading part of it and, of mounts on
    /// one mount point, the one on top. Null when there is none.
    const MountEntry* mountOf(std::string_view path) const;
    /// The same among the mounts of the file system with the device number device only.
    const MountEntry* mountOf(std::string_view path, std::uint64_t device) const;
    /// The mounts of the file system with that device number, in mount order.
    std::vector<const MountEntry*> mountsOfDevice(std::uint64_t device) const;

private:
    template <typename Accept>
    const MountEntry* deepestMount(std::string_view path, Accept accept) const;

    std::vector<MountEntry> m_mounts;
};

} // namespace zuzozav
