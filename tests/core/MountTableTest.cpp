#include "platform/MountTable.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

namespace zuzozav::test {
namespace {

// Lines as the kernel writes them: escapes for a space (\040), a tab (\011), a line feed
// (\012) and a backslash (\134), optional fields or none before the " - " separator.
constexpr std::string_view kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
    "40 28 8:17 / /media/disk\\040one rw,nosuid,nodev shared:7 master:3 - vfat "
    "/dev/sdb1 rw,fmask=0022\n"
    "41 28 8:33 / /media/disk rw - ext4 /dev/sdc1 rw\n"
    "42 28 8:17 /photos/2024 /home/me/odd\\011tab\\012line\\134slash rw - vfat /dev/sdb1 rw\n"
    "43 28 0:50 / /mnt/share rw - nfs4 server:/export\\040all rw,vers=4.2\n"
    "44 41 8:49 / /media/disk rw - ext4 /dev/sdd1 rw\n";

TEST(MountTableTest, EveryFieldIsReadWithItsEscapesUndone) {
    const MountTable table = MountTable::Parse(kMountInfo);
    ASSERT_EQ(table.mounts().size(), 7u);
    const MountEntry& usb = table.mounts()[2];
    EXPECT_EQ(usb.id, 40);
    EXPECT_EQ(usb.parentId, 28);
    EXPECT_EQ(usb.major, 8u);
    EXPECT_EQ(usb.minor, 17u);
    EXPECT_EQ(usb.device(), makedev(8, 17));
    EXPECT_EQ(usb.root, "/");
    EXPECT_EQ(usb.mountPoint, "/media/disk one");
    EXPECT_EQ(usb.options, "rw,nosuid,nodev");
    EXPECT_EQ(usb.optionalFields, (std::vector<std::string>{"shared:7", "master:3"}));
    EXPECT_EQ(usb.type, "vfat");
    EXPECT_EQ(usb.source, "/dev/sdb1");
    EXPECT_EQ(usb.superOptions, "rw,fmask=0022");

    const MountEntry& bound = table.mounts()[4];
    EXPECT_EQ(bound.root, "/photos/2024");
    EXPECT_EQ(bound.mountPoint, "/home/me/odd\ttab\nline\\slash");
    EXPECT_TRUE(bound.optionalFields.empty());
    EXPECT_EQ(table.mounts()[5].source, "server:/export all");
}

TEST(MountTableTest, LinesWithoutTheFormatAreLeftOut) {
    const MountTable table = MountTable::Parse(
        "\n"
        "1 2 3:4 / /a rw\n"                           // no separator
        "1 2 3:4 / /a rw - ext4 /dev/x\n"             // a field missing after it
        "1 2 3:4 / /a rw - ext4 /dev/x rw extra\n"    // a field too many
        "x 2 3:4 / /a rw - ext4 /dev/x rw\n"          // not a number
        "1 2 34 / /a rw - ext4 /dev/x rw\n"           // no device number
        "5 6 7:8 / /kept\\04 rw - ext4 /dev/y rw\n"); // a cut escape stays as it is
    ASSERT_EQ(table.mounts().size(), 1u);
    EXPECT_EQ(table.mounts()[0].mountPoint, "/kept\\04");
}

TEST(MountTableTest, TheDeepestMountPointHoldingThePathWins) {
    const MountTable table = MountTable::Parse(kMountInfo);
    const struct {
        std::string path;
        std::string mountPoint;
    } cases[] = {
        {"/", "/"},
        {"/home/me", "/"},
        {"/proc/self", "/proc"},
        {"/media/disk one", "/media/disk one"},
        {"/media/disk one/a/b", "/media/disk one"},
        {"/media/disk", "/media/disk"},
        {"/media/diskette", "/"}, // a mount point is a whole part of the path
        {"/home/me/odd\ttab\nline\\slash/x", "/home/me/odd\ttab\nline\\slash"},
    };
    for (const auto& c : cases) {
        const MountEntry* mount = table.mountOf(c.path);
        ASSERT_NE(mount, nullptr) << c.path;
        EXPECT_EQ(mount->mountPoint, c.mountPoint) << c.path;
    }
    EXPECT_EQ(MountTable::Parse("").mountOf("/x"), nullptr);
}

TEST(MountTableTest, OfMountsOnOneMountPointTheOneOnTopWins) {
    // 44 was mounted over 41 on /media/disk.
    EXPECT_EQ(MountTable::Parse(kMountInfo).mountOf("/media/disk/f")->source, "/dev/sdd1");
    // The same when the table lists the mount on top first.
    const MountTable reversed = MountTable::Parse("28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                                  "44 41 8:49 / /m rw - ext4 /dev/sdd1 rw\n"
                                                  "41 28 8:33 / /m rw - ext4 /dev/sdc1 rw\n");
    EXPECT_EQ(reversed.mountOf("/m")->source, "/dev/sdd1");
}

TEST(MountTableTest, AMountOfOneDeviceIsFoundAmongTheMountsOfThatDevice) {
    const MountTable table = MountTable::Parse(kMountInfo);
    const auto mounts = table.mountsOfDevice(makedev(8, 17));
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0]->id, 40);
    EXPECT_EQ(mounts[1]->id, 42);
    // A path inside a bind mount whose device says it is not there: the device's mount.
    const MountEntry* mount = table.mountOf("/media/disk one/x", makedev(254, 0));
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->mountPoint, "/");
    EXPECT_EQ(table.mountOf("/x", makedev(9, 9)), nullptr);
}

TEST(MountTableTest, APathIsMappedFromOneMountOfItsFileSystemToAnother) {
    const struct {
        std::string path;
        MountPlace from;
        MountPlace to;
        std::optional<std::string> mapped;
    } cases[] = {
        {"/media/old/a/b", {"/media/old"}, {"/media/new"}, "/media/new/a/b"},
        {"/media/old", {"/media/old"}, {"/media/new"}, "/media/new"},
        {"/media/old/a", {"/media/old"}, {"/"}, "/a"},
        {"/a/b", {"/"}, {"/mnt/usb stick"}, "/mnt/usb stick/a/b"},
        {"/", {"/"}, {"/mnt/x"}, "/mnt/x"},
        // The new mount shows a part of the file system only.
        {"/media/old/sub/f", {"/media/old"}, {"/elsewhere", "/sub"}, "/elsewhere/f"},
        {"/media/old/sub", {"/media/old"}, {"/elsewhere", "/sub"}, "/elsewhere"},
        {"/media/old/other/f", {"/media/old"}, {"/elsewhere", "/sub"}, std::nullopt},
        {"/media/old/subway", {"/media/old"}, {"/elsewhere", "/sub"}, std::nullopt},
        // The recorded mount showed a part; the new one all of it.
        {"/elsewhere/f", {"/elsewhere", "/sub"}, {"/media/new"}, "/media/new/sub/f"},
        {"/elsewhere/f", {"/elsewhere", "/sub"}, {"/", "/sub"}, "/f"},
        {"/somewhere/f", {"/media/old"}, {"/media/new"}, std::nullopt},
        {"/media/older", {"/media/old"}, {"/media/new"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MapMountedPath(c.path, c.from, c.to), c.mapped)
            << c.path << " from " << c.from.mountPoint << " to " << c.to.mountPoint;
    }
}

TEST(MountTableTest, ThisProcessSeesTheRootAndProcMounts) {
    const MountTable table = MountTable::OfThisProcess();
    ASSERT_FALSE(table.mounts().empty()) << "/proc/self/mountinfo cannot be read";
    EXPECT_NE(table.mountOf("/"), nullptr);
    const MountEntry* proc = table.mountOf("/proc/self");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->type, "proc");
}

} // namespace
} // namespace zuzozav::test
