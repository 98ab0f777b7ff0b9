#include "platform/FileSystemLabelReader.h"

#include <blkid/blkid.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace zuzozav {
namespace {

struct FreeProbe {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};

// The superblock's values, read from the device; false when it cannot be opened or
// holds no file system libblkid knows.
bool probeDevice(const std::string& devicePath, FileSystemLabels& labels) {
    const std::unique_ptr<blkid_struct_probe, FreeProbe> probe(
        blkid_new_probe_from_filename(devicePath.c_str()));
    if (!probe) {
        return false;
    }
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(probe.get()) != 0) {
        return false;
    }
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) == 0) {
        labels.uuid = value;
    }
    if (blkid_probe_lookup_value(probe.get(), "LABEL", &value, nullptr) == 0) {
        labels.label = value;
    }
    return true;
}

// What an earlier probe (of root's, most often) left in libblkid's cache file. The device
// is only looked up there (BLKID_DEV_FIND), never probed or added, so that reading the
// cache never writes it.
FileSystemLabels readCache(const std::string& devicePath) {
    FileSystemLabels labels;
    blkid_cache cache = nullptr;
    if (blkid_get_cache(&cache, nullptr) != 0) {
        return labels;
    }
    if (blkid_dev device = blkid_get_dev(cache, devicePath.c_str(), BLKID_DEV_FIND)) {
        blkid_tag_iterate tags = blkid_tag_iterate_begin(device);
        const char* type = nullptr;
        const char* value = nullptr;
        while (tags != nullptr && blkid_tag_next(tags, &type, &value) == 0) {
            if (std::strcmp(type, "UUID") == 0) {
                labels.uuid = value;
            } else if (std::strcmp(type, "LABEL") == 0) {
                labels.label = value;
            }
        }
        blkid_tag_iterate_end(tags);
    }
    blkid_put_cache(cache);
    return labels;
}

// The device a path names: its device number where it is a block device, else its path
// with links resolved.
struct DeviceKey {
    dev_t rdev = 0;
    std::string resolved;

    static DeviceKey Of(const std::filesystem::path& path) {
        DeviceKey key;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            key.rdev = st.st_rdev;
        }
        std::error_code error;
        key.resolved = std::filesystem::canonical(path, error).string();
        return key;
    }

    bool names(const DeviceKey& other) const {
        return rdev != 0 ? rdev == other.rdev : !resolved.empty() && resolved == other.resolved;
    }
};

// The decoded name of the first link in folder to the device key names.
std::string linkNameFor(const std::filesystem::path& folder, const DeviceKey& device) {
    std::error_code error;
    for (const auto& link : std::filesystem::directory_iterator(folder, error)) {
        if (DeviceKey::Of(link.path()).names(device)) {
            return FileSystemLabelReader::DecodeLinkName(link.path().filename().string());
        }
    }
    return {};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

FileSystemLabelReader::FileSystemLabelReader(std::string linksFolder)
    : m_linksFolder(std::move(linksFolder)) {}

FileSystemLabels FileSystemLabelReader::read(const std::string& devicePath) const {
    FileSystemLabels labels;
    if (probeDevice(devicePath, labels)) {
        return labels;
    }
    // The device manager keeps its links up to date; the cache may be older than the
    // file system now on the device.
    labels = readFromLinks(devicePath);
    return labels.uuid.empty() ? readCache(devicePath) : labels;
}

FileSystemLabels FileSystemLabelReader::readFromLinks(const std::string& devicePath) const {
    const DeviceKey device = DeviceKey::Of(devicePath);
    if (device.rdev == 0 && device.resolved.empty()) {
        return {};
    }
    const std::filesystem::path folder(m_linksFolder);
    return {linkNameFor(folder / "by-uuid", device), linkNameFor(folder / "by-label", device)};
}

std::string FileSystemLabelReader::DecodeLinkName(const std::string& name) {
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool escape = name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
                            hexValue(name[i + 2]) >= 0 && hexValue(name[i + 3]) >= 0;
        if (escape) {
            decoded += static_cast<char>(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3]));
            i += 3;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

} // namespace zuzozav
