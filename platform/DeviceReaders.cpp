#include "platform/DeviceReaders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace zuzozav {
namespace {

// SCSI peripheral type of a CD or DVD drive (TYPE_ROM).
constexpr int kScsiTypeOptical = 5;

// The first line of a sysfs file, or empty when it cannot be read.
std::string firstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The disk's folder in sysfs: the device's own, or its parent's for a partition.
std::filesystem::path diskFolder(const std::filesystem::path& deviceFolder) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::canonical(deviceFolder, error);
    if (error) {
        return {};
    }
    return present(folder / "partition") ? folder.parent_path() : folder;
}

bool isOptical(const std::filesystem::path& disk) {
    return disk.filename().string().starts_with("sr") ||
           firstLine(disk / "device" / "type") == std::to_string(kScsiTypeOptical);
}

bool isBlockDevice(const std::string& path, dev_t& rdev) {
    struct stat st {};
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        return false;
    }
    rdev = st.st_rdev;
    return true;
}

} // namespace

unsigned DeviceReaders::DefaultSeveral() {
    return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

DeviceReaders::DeviceReaders(unsigned several, std::string sysfsRoot, MountTable mounts)
    : m_several(std::max(several, 1u)), m_sysfsRoot(std::move(sysfsRoot)),
      m_mounts(std::move(mounts)) {}

DeviceKind DeviceReaders::kindOfBlockDevice(std::uint64_t device) const {
    const std::string name = std::to_string(major(static_cast<dev_t>(device))) + ":" +
                             std::to_string(minor(static_cast<dev_t>(device)));
    const std::filesystem::path disk =
        diskFolder(std::filesystem::path(m_sysfsRoot) / "dev" / "block" / name);
    if (disk.empty()) {
        return DeviceKind::Unknown;
    }
    if (isOptical(disk)) {
        return DeviceKind::Optical;
    }
    const std::string rotational = firstLine(disk / "queue" / "rotational");
    if (rotational == "1") {
        return DeviceKind::Rotating;
    }
    return rotational == "0" ? DeviceKind::SolidState : DeviceKind::Unknown;
}

DeviceKind DeviceReaders::lookUp(std::uint64_t device) const {
    if (major(static_cast<dev_t>(device)) != 0) {
        return kindOfBlockDevice(device);
    }
    // A number of the file system's own: a block device only where a mount names one.
    for (const MountEntry* mount : m_mounts.mountsOfDevice(device)) {
        if (dev_t rdev = 0; isBlockDevice(mount->source, rdev)) {
            return kindOfBlockDevice(rdev);
        }
    }
    return DeviceKind::NoDevice;
}

DeviceKind DeviceReaders::kindOf(std::uint64_t device) const {
    {
        const std::lock_guard lock(m_mutex);
        if (const auto known = m_known.find(device); known != m_known.end()) {
            return known->second;
        }
    }
    // Looked up outside the lock: sysfs reads are slow beside a map look-up, and a second
    // thread looking up the same device at once finds the same.
    const DeviceKind kind = lookUp(device);
    const std::lock_guard lock(m_mutex);
    m_known.emplace(device, kind);
    return kind;
}

DeviceKind DeviceReaders::kindOfPath(const std::string& path, int& error) const {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = errno;
        return DeviceKind::Unknown;
    }
    return kindOf(static_cast<std::uint64_t>(st.st_dev));
}

unsigned DeviceReaders::readersFor(DeviceKind kind) const {
    return kind == DeviceKind::SolidState || kind == DeviceKind::NoDevice ? m_several : 1;
}

unsigned DeviceReaders::readersForPath(const std::string& path) const {
    int error = 0;
    return readersFor(kindOfPath(path, error));
}

} // namespace zuzozav
