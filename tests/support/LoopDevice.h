#pragma once

#include <string>

namespace zuzozav::test {

/// Makes an ext4 image of sizeMiB MiB at path with that label and UUID (mkfs.ext4 of
/// e2fsprogs). Empty, or why not.
std::string MakeExt4Image(const std::string& path, int sizeMiB, const std::string& label,
                          const std::string& uuid);

/// A file attached to a free loop device, so that the file system in it can be mounted.
/// The kernel detaches the device once it is neither open nor mounted (auto-clear), so a
/// test that ends, however it ends, leaves no device behind.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    /// Why the image could not be attached; empty when it was.
    const std::string& why() const { return m_why; }
    /// The device's node, /dev/loopN.
    const std::string& path() const { return m_path; }

private:
    std::string m_why;
    std::string m_path;
    int m_fd = -1;
};

} // namespace zuzozav::test
