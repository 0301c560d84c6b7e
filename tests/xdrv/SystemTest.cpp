/*
 * Checks the X driver's system helpers: finding the kernel module, making and opening device
 * nodes, PCI configuration access, logging, delays and raw memory. Tests that touch files first
 * create a temporary tree and make it the system root, so that paths such as /proc/devices resolve
 * inside it. The root, the node access settings and the message log are shared by the whole
 * process, so each test has to start from known values and put back what it changes.
 */
#include "testbed/xboard/XdrvRig.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <fstream>

namespace {

using xt::Logged;

// A testbed tree of its own for the system functions.
struct Tree {
    // mkdtemp fills in the name in place, so the template must be a writable array. The log is
    // cleared so that Logged finds only messages from the current test.
    Tree() {
        char templ[] = "/tmp/r7v-sys-XXXXXX";
        root = mkdtemp(templ);
        std::system(("mkdir -p " + root + "/proc " + root + "/dev").c_str());
        XdrvSetSystemRoot(root.c_str());
        XdrvSetDeviceNodeAccess(-1, 0);
        tb::XLogClear();
    }
    // The system root is reset before the directory is deleted, so it never names a tree that is
    // gone.
    ~Tree() {
        XdrvSetSystemRoot(nullptr);
        XdrvSetDeviceNodeAccess(-1, 0);
        std::system(("rm -rf " + root).c_str());
    }
    // The path needs its leading slash because it is appended directly to the root. The parent
    // directory must exist already, and the constructor makes only /proc and /dev. The temporary
    // stream closes at the end of the statement, so the text is on disk before the next call reads
    // it.
    void Write(const std::string& path, const std::string& text) { std::ofstream(root + path) << text; }
    std::string root;
};

// The name is searched for as a substring of a line's first token, so r7v_debug and xr7v both
// count as loaded. A tab ends the token just as a space does.
TEST(System, KernelModuleIsLoadedWhenAFirstTokenContainsItsName) {
    struct Row {
        const char* modules;
        MBOOL loaded;
    } rows[] = {
        {"snd 1 0 - Live 0x0\nr7v 1048576 0 - Live 0x0\n", 1},
        {"r7v_debug 16 0 - Live 0x0\n", 1},
        {"xr7v\t16 0 - Live 0x0\n", 1},
        {"snd 1 0 r7v, Live 0x0\n", 0},  // a dependent's name is not the module
        {"", 0},
    };
    for (const Row& row : rows) {
        Tree t;
        t.Write("/proc/modules", row.modules);
        EXPECT_EQ(XdrvIsKernelModuleLoaded(), row.loaded) << row.modules;
    }
    Tree none;
    EXPECT_EQ(XdrvIsKernelModuleLoaded(), 0u) << "no /proc/modules";
}

// Linux lets only a privileged process create character devices, so this test needs that right to
// pass.
TEST(System, DeviceNodeIsMadeWithTheDriversMajorNumber) {
    Tree t;
    t.Write("/proc/devices", "Character devices:\n  1 mem\n226 r7v\n");
    ASSERT_EQ(XdrvMakeDeviceNode("/dev/r7v1", 1), 1u);
    EXPECT_TRUE(Logged("Device driver uses 226 as its major number"));
    struct stat st;
    ASSERT_EQ(stat((t.root + "/dev/r7v1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 226u);
    EXPECT_EQ(minor(st.st_rdev), 1u);
    EXPECT_EQ(st.st_mode & 07777, 0660u) << "without a DRI mode the node is not open to everyone";
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    // The inode tells a kept node from a recreated one: the second call may change mode and group
    // but must not make a new file.
    const ino_t inode = st.st_ino;
    XdrvSetDeviceNodeAccess(5, 0644);
    ASSERT_EQ(XdrvMakeDeviceNode("/dev/r7v1", 1), 1u);
    ASSERT_EQ(stat((t.root + "/dev/r7v1").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "the right node is kept";
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_gid, 5u);
    // A wrong node is replaced.
    ASSERT_EQ(XdrvMakeDeviceNode("/dev/r7v1", 2), 1u);
    ASSERT_EQ(stat((t.root + "/dev/r7v1").c_str(), &st), 0);
    EXPECT_EQ(minor(st.st_rdev), 2u);
    t.Write("/dev/r7v3", "not a node");
    // A regular file in the node's place is replaced as well, not just a node with the wrong
    // numbers.
    ASSERT_EQ(XdrvMakeDeviceNode("/dev/r7v3", 3), 1u);
    ASSERT_EQ(stat((t.root + "/dev/r7v3").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(System, DeviceNodeModesFromTheDriSection) {
    // A mode of 0 selects the default 0660. Any other mode loses its execute bits, so 0755 becomes
    // 0644 and 0777 becomes 0666.
    const MUINT32 rows[][2] = {{0, 0660}, {0660, 0660}, {0777, 0666}, {0755, 0644}, {0600, 0600}};
    for (const auto& row : rows) {
        XdrvSetDeviceNodeAccess(-1, row[0]);
        EXPECT_EQ(XdrvDeviceNodeMode(), row[1]) << std::oct << row[0];
    }
    // No Tree is used here, so the test itself has to put the shared setting back.
    XdrvSetDeviceNodeAccess(-1, 0);
}

TEST(System, NoMajorNumberNoNode) {
    {
        Tree t;
        EXPECT_EQ(XdrvMakeDeviceNode("/dev/r7v0", 0), 0u);
        // Error 2 is ENOENT: the new tree has an empty /proc.
        EXPECT_TRUE(Logged("Fail to open /proc/devices (errno: 2)", X_ERROR));
        EXPECT_TRUE(Logged("Failed to retrieve major device number for driver r7v", X_ERROR));
    }
    {
        Tree t;
        t.Write("/proc/devices", "Character devices:\n  1 mem\n");
        EXPECT_EQ(XdrvMakeDeviceNode("/dev/r7v0", 0), 0u);
        EXPECT_TRUE(Logged("Failed to retrieve major device number for driver r7v", X_ERROR));
    }
    {
        Tree t;
        // The driver is listed here, but a major number of 0 counts as having none.
        t.Write("/proc/devices", "Character devices:\n  0 r7v\n");
        EXPECT_EQ(XdrvMakeDeviceNode("/dev/r7v0", 0), 0u);
    }
}

TEST(System, OpenDeviceLogsThePathItCouldNotOpen) {
    Tree t;
    t.Write("/proc/devices", "Character devices:\n240 r7v\n");
    EXPECT_EQ(XdrvOpenDevice(2), -1);  // a node of a major no driver serves
    EXPECT_TRUE(Logged("can't open /dev/r7v2", X_ERROR));
    // The prefix /dev/r7v takes 8 characters, which leaves 5 digits within the limit of 13, and
    // this number has 10.
    EXPECT_EQ(XdrvOpenDevice(4000000000u), -1) << "a path longer than 13 characters";
}

TEST(System, PciConfigurationThroughSysfs) {
    Tree t;
    // The directory name is domain:bus:device.function in hexadecimal, so it matches the tag built
    // below from 3, 0x1F and 5.
    std::system(("mkdir -p " + t.root + "/sys/bus/pci/devices/0000:03:1f.5").c_str());
    std::string bytes(256, '\0');
    bytes[0] = 0x17;
    bytes[1] = 0x1D;
    bytes[2] = 0x27;
    bytes[3] = 0x0A;
    t.Write("/sys/bus/pci/devices/0000:03:1f.5/config", bytes);
    const MUINT32 tag = XdrvPciTag(3, 0x1F, 5);
    MUINT32 v32 = 0;
    MUINT16 v16 = 0;
    MUINT8 v8 = 0;
    EXPECT_EQ(XdrvPciConfigRead32(tag, 0, &v32), 0);
    // Configuration space is little-endian: the bytes 17 1D 27 0A read as 0x0A271D17, and the
    // 16-bit read at offset 2 gives the upper half.
    EXPECT_EQ(v32, 0x0A271D17u);
    EXPECT_EQ(XdrvPciConfigRead16(tag, 2, &v16), 0);
    EXPECT_EQ(v16, 0x0A27);
    EXPECT_EQ(XdrvPciConfigWrite8(tag, 0x40, 0xA5), 0);
    EXPECT_EQ(XdrvPciConfigWrite16(tag, 0x42, 0x1234), 0);
    EXPECT_EQ(XdrvPciConfigRead32(tag, 0x40, &v32), 0);
    // Byte 0x41 was never written and stays 0, between A5 at 0x40 and the word 0x1234 at 0x42.
    EXPECT_EQ(v32, 0x123400A5u);
    EXPECT_EQ(XdrvPciConfigWrite32(tag, 0x44, 0xDEADBEEF), 0);
    EXPECT_EQ(XdrvPciConfigRead8(tag, 0x47, &v8), 0);
    EXPECT_EQ(v8, 0xDE);
    // The file holds 256 bytes, so offset 0x100 is the first one outside it. Failures come back as
    // errno values.
    EXPECT_EQ(XdrvPciConfigRead32(tag, 0x100, &v32), EIO) << "past the end of the file";
    EXPECT_EQ(XdrvPciConfigRead32(XdrvPciTag(9, 0, 0), 0, &v32), ENOENT);
}

TEST(System, PciTagFields) {
    EXPECT_EQ(XdrvPciTag(0, 0, 0), 0u);
    // The bus is shifted by 8 and the device by 3: 0x100 + 0x10 + 3 = 0x113.
    EXPECT_EQ(XdrvPciTag(1, 2, 3), 0x113u);
    EXPECT_EQ(XdrvPciTag(0xFF, 0x1F, 7), 0xFFFFu);
    EXPECT_EQ(XdrvPciTag(0x100, 0x20, 8), 0u) << "each field masked to its width";
}

TEST(System, LogLevelsMapToMessageTypes) {
    const int rows[][2] = {{1, X_INFO}, {2, X_WARNING}, {3, X_ERROR}, {0, X_NONE}, {4, X_NONE}};
    for (const auto& row : rows) {
        // Clearing for each row makes message 0 the one from LogPrintf and message 1 the one from
        // XdrvLog.
        tb::XLogClear();
        LogPrintf(static_cast<MUINT32>(row[0]), "level %d\n", row[0]);
        ASSERT_EQ(tb::XLogMessages().size(), 1u);
        EXPECT_EQ(tb::XLogMessages()[0].type, row[1]) << row[0];
        EXPECT_EQ(tb::XLogMessages()[0].screen, -1);
        EXPECT_EQ(tb::XLogMessages()[0].verbosity, -1);
        XdrvLog(static_cast<MUINT32>(row[0]), "again\n");
        EXPECT_EQ(tb::XLogMessages()[1].type, row[1]);
    }
}

TEST(System, DelayWaitsAtLeastOneMicrosecondMore) {
    for (MUINT32 us : {1u, 10u, 100u}) {
        const auto start = std::chrono::steady_clock::now();
        XdrvDelayUs(us);
        const auto waited =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        // A delay of 10 must last at least 11 microseconds, or 11000 ns.
        EXPECT_GE(waited.count(), (static_cast<long>(us) + 1) * 1000) << us;
    }
    const auto start = std::chrono::steady_clock::now();
    XdrvDelayUs(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
}

TEST(System, FenceProcessAndRawMemory) {
    EXPECT_EQ(XdrvMemFence(), 1u);
    EXPECT_EQ(XdrvGetPid(), static_cast<MUINT32>(getpid()));
    void* p = QarnOsAlloc(64);
    ASSERT_NE(p, nullptr);
    QarnOsFree(p);
    // Freeing a null pointer has to be accepted.
    QarnOsFree(nullptr);
}

}  // namespace
