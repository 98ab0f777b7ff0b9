/*
 * Tests DeviceReaders, which tells a device's kind from sysfs and a mount table and gives a reader
 * count for each kind. FakeSysfs builds, under a temporary tree, the sysfs layout the readers are
 * pointed at, with optional queue/rotational and device/type files. The tests construct
 * DeviceReaders with a count, that root and mounts, then ask kindOf about device numbers and
 * readersFor about the kinds. The last test instead asks about paths of the running machine and
 * checks the answers against its real sysfs.
 */
#include "platform/DeviceReaders.h"

#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

namespace zuzozav::test {
namespace {

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A sysfs of our own: devices/... holds each disk's folder (a partition as a sub-folder of
// its disk), dev/block/MAJOR:MINOR links to it, as the kernel lays them out.
class FakeSysfs {
public:
    // Made up front, because every disk and partition adds its link inside this folder.
    explicit FakeSysfs(TempTree& tree) : m_tree(tree) { m_tree.folder("sys/dev/block"); }

    std::string root() const { return m_tree.path("sys"); }

    // A disk; rotational: its queue/rotational text (none: no such file).
    void disk(unsigned major, unsigned minor, const std::string& folder,
              const std::string* rotational, const std::string& scsiType = "") {
        // folder() creates the folder under the tree and returns its full path, which the file
        // writes below build on.
        const std::string path = m_tree.folder("sys/devices/" + folder);
        if (rotational != nullptr) {
            m_tree.folder("sys/devices/" + folder + "/queue");
            writeText(path + "/queue/rotational", *rotational);
        }
        if (!scsiType.empty()) {
            m_tree.folder("sys/devices/" + folder + "/device");
            writeText(path + "/device/type", scsiType);
        }
        link(major, minor, folder);
    }

    void partition(unsigned major, unsigned minor, const std::string& folder) {
        writeText(m_tree.folder("sys/devices/" + folder) + "/partition", "1\n");
        link(major, minor, folder);
    }

private:
    void link(unsigned major, unsigned minor, const std::string& folder) {
        // The relative target from sys/dev/block/M:m leads two levels up and into sys/devices, the
        // same shape as the kernel's links.
        m_tree.symlink("../../devices/" + folder,
                       "sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    }

    TempTree& m_tree;
};

TEST(DeviceReadersTest, SysfsTellsTheKindOfEachDiskAndPartition) {
    TempTree tree;
    FakeSysfs sysfs(tree);
    const std::string one = "1\n";
    const std::string zero = "0\n";
    const std::string junk = "maybe\n";
    sysfs.disk(8, 0, "pci0/ata1/block/sda", &one);
    sysfs.partition(8, 1, "pci0/ata1/block/sda/sda1");
    sysfs.disk(259, 0, "pci0/nvme/block/nvme0n1", &zero);
    sysfs.partition(259, 1, "pci0/nvme/block/nvme0n1/nvme0n1p1");
    sysfs.disk(11, 0, "pci0/ata2/block/sr0", &one, "5\n");
    sysfs.disk(11, 1, "pci0/ata3/block/sr1", nullptr);      // optical by its name alone
    sysfs.disk(8, 32, "pci0/usb1/block/sdc", &zero, "5\n"); // a USB drive of SCSI type 5
    sysfs.disk(8, 48, "pci0/usb2/block/sdd", &zero, "0\n"); // a USB stick
    sysfs.disk(253, 0, "virtual/block/dm-0", &zero);
    sysfs.disk(7, 0, "virtual/block/loop0", &junk);
    sysfs.disk(7, 1, "virtual/block/loop1", nullptr);
    // The first argument is the count given to solid-state and no-device kinds; all other kinds
    // get one reader. An empty mount table means only sysfs is used.
    const DeviceReaders readers(4, sysfs.root(), MountTable());
    const struct {
        unsigned major;
        unsigned minor;
        DeviceKind kind;
        unsigned count;
    } cases[] = {
        {8, 0, DeviceKind::Rotating, 1},     {8, 1, DeviceKind::Rotating, 1},
        {259, 0, DeviceKind::SolidState, 4}, {259, 1, DeviceKind::SolidState, 4},
        {11, 0, DeviceKind::Optical, 1},     {11, 1, DeviceKind::Optical, 1},
        {8, 32, DeviceKind::Optical, 1},     {8, 48, DeviceKind::SolidState, 4},
        {253, 0, DeviceKind::SolidState, 4}, {7, 0, DeviceKind::Unknown, 1},
        {7, 1, DeviceKind::Unknown, 1},      {9, 9, DeviceKind::Unknown, 1}, // not in sysfs
    };
    for (const auto& c : cases) {
        const DeviceKind kind = readers.kindOf(makedev(c.major, c.minor));
        EXPECT_EQ(kind, c.kind) << c.major << ":" << c.minor;
        EXPECT_EQ(readers.readersFor(kind), c.count) << c.major << ":" << c.minor;
    }
    // Asked again, the first answer stands (the device is looked up once).
    writeText(tree.path("sys/devices/pci0/ata1/block/sda/queue/rotational"), "0\n");
    EXPECT_EQ(readers.kindOf(makedev(8, 1)), DeviceKind::Rotating);
}

TEST(DeviceReadersTest, AFileSystemWithANumberOfItsOwnIsLookedUpThroughItsSource) {
    TempTree tree;
    FakeSysfs sysfs(tree);
    const std::string one = "1\n";
    sysfs.disk(8, 16, "pci0/ata1/block/sdb", &one);
    const std::string node = tree.path("sdb");
    // Making a block device node needs privileges, so the test is skipped when mknod fails.
    if (mknod(node.c_str(), S_IFBLK | 0600, makedev(8, 16)) != 0) {
        GTEST_SKIP() << "cannot make a block device node: " << std::strerror(errno);
    }
    // btrfs gives its files a device number of its own (major 0), as tmpfs does.
    const MountTable mounts = MountTable::Parse("50 1 0:77 / /data rw - btrfs " + node +
                                                " rw\n"
                                                "51 1 0:78 / /run/x rw - tmpfs tmpfs rw\n");
    const DeviceReaders readers(3, sysfs.root(), mounts);
    // 0:77 is looked up through its mount source, whose node carries 8:16, the rotational disk.
    EXPECT_EQ(readers.kindOf(makedev(0, 77)), DeviceKind::Rotating);
    // A tmpfs source is not a device node, and 0:79 is in no mount, so both give NoDevice.
    EXPECT_EQ(readers.kindOf(makedev(0, 78)), DeviceKind::NoDevice);
    EXPECT_EQ(readers.kindOf(makedev(0, 79)), DeviceKind::NoDevice);
    EXPECT_EQ(readers.readersFor(DeviceKind::NoDevice), 3u);
}

TEST(DeviceReadersTest, PathsOfThisMachineAreAnswered) {
    // Default constructed, so it reads this machine's sysfs and mounts.
    const DeviceReaders readers;
    EXPECT_GE(DeviceReaders::DefaultSeveral(), 2u);
    EXPECT_LE(DeviceReaders::DefaultSeveral(), 8u);
    int error = 0;
    // /proc has no backing block device.
    EXPECT_EQ(readers.kindOfPath("/proc/self", error), DeviceKind::NoDevice);
    EXPECT_EQ(readers.readersForPath("/proc/self"), DeviceReaders::DefaultSeveral());
    // A path that cannot be examined gives Unknown and reports its errno through the out
    // parameter.
    EXPECT_EQ(readers.kindOfPath("/no/such/path", error), DeviceKind::Unknown);
    EXPECT_EQ(error, ENOENT);

    struct statfs fs {};
    // Checked only where /dev/shm really is tmpfs.
    if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC) {
        EXPECT_EQ(readers.kindOfPath("/dev/shm", error), DeviceKind::NoDevice);
    }
    // The disk of the temporary folder: what its sysfs folder says.
    TempTree tree;
    struct stat st {};
    ASSERT_EQ(stat(tree.root().c_str(), &st), 0);
    const DeviceKind kind = readers.kindOfPath(tree.root(), error);
    // The same rule as above: solid-state and no-device get the default count, every other kind
    // gets one reader.
    EXPECT_EQ(readers.readersFor(kind),
              kind == DeviceKind::SolidState || kind == DeviceKind::NoDevice
                  ? DeviceReaders::DefaultSeveral()
                  : 1u);
    // Major 0 means there is no block device, so there is no sysfs entry to compare with.
    if (major(st.st_dev) != 0) {
        const std::string queue = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                                  std::to_string(minor(st.st_dev));
        std::ifstream own(queue + "/queue/rotational");
        // A partition has no queue folder of its own, so its parent disk's rotational file is read
        // instead.
        std::ifstream disk(queue + "/../queue/rotational");
        std::string rotational;
        if (!std::getline(own, rotational)) {
            std::getline(disk, rotational);
        }
        const DeviceKind expected = rotational == "1"   ? DeviceKind::Rotating
                                    : rotational == "0" ? DeviceKind::SolidState
                                                        : DeviceKind::Unknown;
        // Optical is decided by more than the rotational text, so only the other kinds are
        // compared.
        if (kind != DeviceKind::Optical) {
            EXPECT_EQ(kind, expected) << queue;
        }
    }
}

} // namespace
} // namespace zuzozav::test
