#pragma once

#include "platform/MountTable.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace zuzozav {

/// What kind of device a file system lies on, as far as reading it at its speed goes.
enum class DeviceKind {
    Rotating,   ///< a disk that seeks: reads in parallel make it slower
    Optical,    ///< a CD, DVD or Blu-ray drive: seeks are slower still
    SolidState, ///< flash, NVMe, a RAM disk: reads in parallel make it faster
    NoDevice,   ///< no block device (tmpfs, proc, a network or FUSE file system)
    Unknown,    ///< a block device the system says nothing of
};

/// How many files to read at once from one device: one from a rotating or optical device
/// (and from one the system says nothing of, so that a disk is never made to seek between
/// readers), several from a solid-state device or a file system without a block device.
///
/// The kind comes from sysfs: dev/block/MAJOR:MINOR names the device, a partition's disk
/// is its parent folder there, queue/rotational says whether the disk rotates, and an
/// optical drive is a disk named sr* or of SCSI type 5. A file system with a device number
/// of its own (btrfs, say) is looked up through the mount's source.
///
/// Safe to use from several threads at once; each device is looked up once.
class DeviceReaders {
public:
    /// The readers for a device that takes several: the processors, at least 2 and at
    /// most 8.
    static unsigned DefaultSeveral();

    explicit DeviceReaders(unsigned several = DefaultSeveral(), std::string sysfsRoot = "/sys",
                           MountTable mounts = MountTable::OfThisProcess());

    /// The kind of device the file system with device number device (st_dev) lies on.
    DeviceKind kindOf(std::uint64_t device) const;
    /// The kind of device the file or folder at path lies on; Unknown, with error, when
    /// path cannot be described.
    DeviceKind kindOfPath(const std::string& path, int& error) const;

    /// How many files to read at once from a device of that kind.
    unsigned readersFor(DeviceKind kind) const;
    /// How many files to read at once from the device path lies on.
    unsigned readersForPath(const std::string& path) const;

    /// The kind of the block device with that number, from sysfs alone.
    DeviceKind kindOfBlockDevice(std::uint64_t device) const;

private:
    DeviceKind lookUp(std::uint64_t device) const;

    unsigned m_several;
    std::string m_sysfsRoot;
    MountTable m_mounts;
    mutable std::mutex m_mutex; // guards m_known
    mutable std::map<std::uint64_t, DeviceKind> m_known;
};

} // namespace zuzozav
