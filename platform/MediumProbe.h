#pragma once

#include "platform/FileSystemLabelReader.h"
#include "platform/MountTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// The file system a path lies on, so that its medium can be known again wherever and
/// whenever it is mounted.
struct MediumIdentity {
    std::string uuid;   ///< empty where the file system has none (tmpfs) or it is unreadable
    std::string label;  ///< empty where it has none
    std::string type;   ///< ext4, vfat, iso9660, tmpfs, ...
    std::string device; ///< its block device (/dev/sdb1), or the mount's source where none
    std::uint64_t deviceNumber = 0;   ///< st_dev of its files
    std::string mountPoint;           ///< where it is mounted (empty where the mounts are unknown)
    std::string root = "/";           ///< its folder shown at the mount point ("/": all of it)
    std::uint64_t totalBytes = 0;     ///< its size
    std::uint64_t freeBytes = 0;      ///< bytes free
    std::uint64_t availableBytes = 0; ///< bytes free to a user that is not root

    MountPlace place() const { return {mountPoint, root}; }
};

/// Tells which file system a path lies on, and where a file system is mounted now.
///
/// The mounts are those of the table given (this process's, by default) as they were when
/// it was read; a probe made before a mount or unmount does not see it.
class MediumProbe {
public:
    explicit MediumProbe(MountTable mounts = MountTable::OfThisProcess(),
                         FileSystemLabelReader labels = FileSystemLabelReader());

    /// The identity of the file system that path (followed through links) lies on; false,
    /// error then holding the error number, when path cannot be resolved or described.
    bool identify(const std::string& path, MediumIdentity& identity, int& error) const;

    /// The mounts of the file system with that UUID, in mount order; none when it is not
    /// mounted.
    std::vector<MountEntry> mountsOfUuid(const std::string& uuid) const;

    /// Where recordedPath, which lay under the mount recorded of the file system with that
    /// UUID, lies now: under the first mount of it that shows the path. None when it is not
    /// mounted, or no mount of it shows that part.
    std::optional<std::string> whereNow(const std::string& uuid, std::string_view recordedPath,
                                        const MountPlace& recorded) const;

    /// The block device of a mount: the node of its device number or, for a file system
    /// with a number of its own (btrfs), its source where that is a block device; empty
    /// where there is none (tmpfs, a network share).
    static std::string BlockDeviceOf(const MountEntry& mount);

private:
    MountTable m_mounts;
    FileSystemLabelReader m_labels;
};

} // namespace zuzozav
