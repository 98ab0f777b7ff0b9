#pragma once

#include <string>

namespace zuzozav {

/// What identifies a file system wherever its device turns up: its UUID and its label
/// (each empty where the file system has none, or it cannot be read).
struct FileSystemLabels {
    std::string uuid;
    std::string label;
};

/// Reads the UUID and label of the file system on a block device.
///
/// From the device itself (libblkid's probe of its superblock) where this process may read
/// it, which root may and a desktop user mostly may not; otherwise from the links the
/// device manager makes for every file system (/dev/disk/by-uuid/UUID and
/// /dev/disk/by-label/LABEL, each to its device), and then from libblkid's cache of
/// earlier probes (looked up only, so that reading never writes it).
class FileSystemLabelReader {
public:
    /// linksFolder: the folder of the by-uuid and by-label links.
    explicit FileSystemLabelReader(std::string linksFolder = "/dev/disk");

    /// The labels of the file system on the block device at devicePath.
    FileSystemLabels read(const std::string& devicePath) const;

    /// The labels the links name for the device at devicePath (links to it, or to the
    /// device it is a link to).
    FileSystemLabels readFromLinks(const std::string& devicePath) const;

    /// A link name decoded: the device manager writes a byte it does not keep in a name
    /// (a space, a slash, ...) as \xNN.
    static std::string DecodeLinkName(const std::string& name);

private:
    std::string m_linksFolder;
};

} // namespace zuzozav
