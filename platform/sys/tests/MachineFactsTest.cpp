// Machine facts read from a fixture tree that stands in for procfs, sysfs, the udev
// database and /etc.
#include "sys/MachineFacts.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each test writes files into its own temporary folder and passes that folder as the root. Facts
// are read at the time of the call, so a test may add or change files after it has made the
// object.
class MachineFactsTest : public ::testing::Test {
protected:
    // Creates the parent folders first, because an output stream does not. An existing file is
    // truncated, so a second write replaces its text. The stream is a temporary: it closes at the
    // end of the statement, and the text is on file before the next fact is read.
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative) << text;
    }

    // Must stay above `dir`, which is initialised from it.
    platform::test::TempDir temp{"machine"};
    fs::path dir = temp.path();
};

TEST_F(MachineFactsTest, EmptyTreeGivesEmptyFacts) {
    MachineFacts facts(dir);
    // An empty function means no source. Without these two calls the default sources would report
    // the real machine's addresses and processor, which the fixture tree does not cover.
    facts.setIpv4Source({});
    facts.setCpuIdSource({});
    EXPECT_EQ(facts.hostName(), "");
    EXPECT_EQ(facts.userFullName(), "");
    EXPECT_EQ(facts.memoryBytes(), 0u);
    EXPECT_EQ(facts.cpuBrand(), "");
    EXPECT_EQ(facts.cpuCount(), 0u);
    EXPECT_TRUE(facts.ipv4Addresses().empty());
    EXPECT_EQ(facts.hardwareAddress(), "");
    EXPECT_EQ(facts.platformUuid(), "");
    EXPECT_EQ(facts.diskSerial(), "");
    EXPECT_FALSE(facts.cpuId());
}

TEST_F(MachineFactsTest, KernelUserAndProcessor) {
    write("proc/sys/kernel/hostname", "desk-07\n");
    write("proc/sys/kernel/ostype", "Linux\n");
    const std::string uid = std::to_string(geteuid());
    const std::string other = std::to_string(geteuid() + 1);
    // The entry is chosen by effective user id, so it has to carry the id of the process running
    // the test. The entry with id + 1 comes first to show that position does not decide. The full
    // name ends at the first comma, which drops "Room 1".
    write("etc/passwd",
          "other:x:" + other + ":" + other +
              ":Somebody Else:/home/o:/bin/sh\n"
              "zhang:x:" +
              uid + ":" + uid + ":Zhang San,Room 1,,:/home/zhang:/bin/bash\n");
    write("proc/cpuinfo",
          "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Example CPU @ 3.00GHz\n\n"
          "processor\t: 1\nmodel name\t: Example CPU @ 3.00GHz\n");
    MachineFacts facts(dir);
    EXPECT_EQ(facts.hostName(), "desk-07");
    EXPECT_EQ(facts.kernelType(), "Linux");
    EXPECT_EQ(facts.userFullName(), "Zhang San");
    EXPECT_EQ(facts.cpuBrand(), "Example CPU @ 3.00GHz");
    EXPECT_EQ(facts.cpuCount(), 2u);

    // Without a full name, the login name.
    write("etc/passwd", "li:x:" + uid + ":" + uid + "::/home/li:/bin/bash\n");
    EXPECT_EQ(facts.userFullName(), "li");
}

TEST_F(MachineFactsTest, MemoryFromOnlineBlocksElseMemTotal) {
    write("proc/meminfo", "MemTotal:       16303512 kB\nMemFree:  100 kB\n");
    MachineFacts facts(dir);
    // MemTotal counts units of 1024 bytes: 16303512 * 1024 = 16694796288.
    EXPECT_EQ(facts.memoryBytes(), 16303512ull * 1024);
    // The block size is hexadecimal without a prefix: 0x8000000 is 134217728 bytes.
    write("sys/devices/system/memory/block_size_bytes", "8000000\n");  // 128 MiB
    for (int i = 0; i < 128; ++i) write("sys/devices/system/memory/memory" + std::to_string(i) + "/online", "1\n");
    // An offline block must not count: the 128 online ones give 128 * 128 MiB = 16 GiB, and this
    // one would add another 128 MiB.
    write("sys/devices/system/memory/memory128/online", "0\n");
    EXPECT_EQ(facts.memoryBytes(), 16ull << 30);
}

TEST_F(MachineFactsTest, HardwareAddressOfTheDefaultRouteElseTheFirstInterface) {
    write("sys/class/net/lo/address", "00:00:00:00:00:00\n");
    write("sys/class/net/eth0/address", "0a:1b:2c:3d:4e:5f\n");
    write("sys/class/net/wlan0/address", "aa:bb:cc:dd:ee:ff\n");
    MachineFacts facts(dir);
    // There is no route table yet, so the order of names decides: eth0 comes before wlan0, and lo
    // is left out. The digits come back in upper case.
    EXPECT_EQ(facts.hardwareAddress(), "0A:1B:2C:3D:4E:5F");
    // A destination of 00000000 marks the default route, which now puts wlan0 ahead of eth0.
    write("proc/net/route", "Iface\tDestination\tGateway\nwlan0\t00000000\t0101A8C0\n");
    EXPECT_EQ(facts.primaryInterface(), "wlan0");
    EXPECT_EQ(facts.hardwareAddress(), "AA:BB:CC:DD:EE:FF");
    write("sys/class/net/wlan0/address", "aa:bb:cc:dd:ee:f\n");  // malformed: the next one
    EXPECT_EQ(facts.hardwareAddress(), "0A:1B:2C:3D:4E:5F");
}

TEST_F(MachineFactsTest, PlatformFacts) {
    write("sys/class/dmi/id/product_uuid", "4C4C4544-0042-4810-8056-B4C04F4E3332\n");
    write("sys/class/dmi/id/chassis_type", "10\n");
    MachineFacts facts(dir);
    EXPECT_EQ(facts.platformUuid(), "4C4C4544-0042-4810-8056-B4C04F4E3332");
    // Its file was never written, and a missing file reads as the empty text.
    EXPECT_EQ(facts.platformSerial(), "");
    EXPECT_EQ(facts.chassisType(), "10");
}

TEST_F(MachineFactsTest, DiskSerialFromNvmeThenBlockDevicesThenUdev) {
    MachineFacts facts(dir);
    // The loop device and the removable sdb both offer a serial number that must not be taken;
    // only sda qualifies among the block devices.
    write("sys/block/loop0/device/serial", "LOOP\n");
    write("sys/block/sdb/removable", "1\n");
    write("sys/block/sdb/device/serial", "STICK\n");
    write("sys/block/sda/removable", "0\n");
    write("sys/block/sda/dev", "8:0\n");
    write("sys/block/sda/size", "1000215216\n");
    // With no serial file for sda yet, its device number 8:0 leads to the udev record b8:0. There
    // the short serial is preferred to ID_SERIAL, and the blank inside "WD-WX 123" is removed.
    write("run/udev/data/b8:0", "S:disk/by-id/x\nE:ID_SERIAL=Disk_WD-1\nE:ID_SERIAL_SHORT=WD-WX 123\n");
    EXPECT_EQ(facts.diskSerial(), "WD-WX123");
    // The size file counts 512-byte sectors: 1000215216 * 512 = 512110190592 bytes.
    EXPECT_EQ(facts.diskSizeBytes(), 1000215216ull * 512);
    write("sys/block/sda/device/serial", "  SDA-9 \n");
    EXPECT_EQ(facts.diskSerial(), "SDA-9");
    // The NVMe controller goes before sda although sda now has a serial file. The quotes and the
    // inner blank go too.
    write("sys/class/nvme/nvme0/serial", "S4EWNX0 \"R123\"  \n");
    EXPECT_EQ(facts.diskSerial(), "S4EWNX0R123");
}

TEST_F(MachineFactsTest, ReplaceableSources) {
    MachineFacts facts(dir);
    facts.setIpv4Source([] { return std::vector<std::string>{"127.0.0.1", "192.168.1.20"}; });
    facts.setCpuIdSource([] { return MachineFacts::CpuIdWords{0x0D0C0B0A, 0x01020304}; });
    EXPECT_EQ(facts.ipv4Addresses(), (std::vector<std::string>{"127.0.0.1", "192.168.1.20"}));
    ASSERT_TRUE(facts.cpuId());
    EXPECT_EQ(facts.cpuId()->signature, 0x0D0C0B0Au);
}

TEST_F(MachineFactsTest, ActiveLinkAddressIsTheFirstUpInterfaceThatIsNotTheLoopback) {
    using Link = MachineFacts::LinkAddress;
    const std::vector<std::uint8_t> zero(6, 0);
    const std::vector<std::uint8_t> wired{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    const std::vector<std::uint8_t> wireless{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    struct Case {
        const char* what;
        std::vector<Link> links;
        const char* expected;
    };
    // Each link gives name, up, loopback and bytes in that order. Most entries to be passed over
    // are followed by a usable one, which shows that the search goes on after them. The 20-byte
    // address stands alone, so nothing is left to report.
    const Case cases[] = {
        {"none", {}, ""},
        {"loopback only", {{"lo", true, true, zero}}, ""},
        {"first up one",
         {{"lo", true, true, zero}, {"eth0", true, false, wired}, {"wlan0", true, false, wireless}},
         "0A:1B:2C:3D:4E:5F"},
        {"down one passed over",
         {{"eth0", false, false, wired}, {"wlan0", true, false, wireless}},
         "AA:BB:CC:DD:EE:FF"},
        {"tunnel without address", {{"tun0", true, false, {}}, {"wlan0", true, false, wireless}}, "AA:BB:CC:DD:EE:FF"},
        {"all-zero address", {{"dummy0", true, false, zero}, {"eth0", true, false, wired}}, "0A:1B:2C:3D:4E:5F"},
        {"other length", {{"ib0", true, false, std::vector<std::uint8_t>(20, 1)}}, ""},
    };
    for (const Case& c : cases) {
        MachineFacts facts(dir);
        // Capturing by reference is enough, since `c` outlives the `facts` object of the same
        // round.
        facts.setLinkSource([&] { return c.links; });
        EXPECT_EQ(facts.activeLinkAddress(), c.expected) << c.what;
    }
    MachineFacts noSource(dir);
    // An empty function gives no links; it must not be called.
    noSource.setLinkSource({});
    EXPECT_EQ(noSource.activeLinkAddress(), "");
}

TEST_F(MachineFactsTest, MachineIdAndSystemVersion) {
    MachineFacts facts(dir);
    EXPECT_EQ(facts.machineId(), "");
    EXPECT_EQ(facts.systemVersion(), "");
    write("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    write("usr/lib/os-release", "NAME=\"Distro\"\nVERSION_ID=\"12\"\n");
    EXPECT_EQ(facts.machineId(), "0123456789abcdef0123456789abcdef");
    // Nothing exists in etc yet, so the value comes from usr/lib, without its quotes.
    EXPECT_EQ(facts.systemVersion(), "12");
    // The file in etc wins over the one in usr/lib.
    write("etc/os-release", "NAME=Distro\nVERSION=\"22.04 LTS\"\nVERSION_ID=\"22.04\"\n");
    // The VERSION line comes first with "22.04 LTS", so this also shows that the whole key has to
    // match.
    EXPECT_EQ(facts.systemVersion(), "22.04");
}

TEST(MachineFactsOsRelease, ValuesAreUnquoted) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Double quotes undo escapes, so a\"b\\c becomes a"b\c, while single quotes leave a backslash
    // alone. A missing closing quote or a lone backslash at the end keeps the text read so far.
    // VERSION_IDX and VERSION do not match, being longer and shorter than the key.
    const Case cases[] = {
        {"VERSION_ID=22.04\n", "22.04"},
        {"VERSION_ID=\"22.04\"\n", "22.04"},
        {"VERSION_ID='9.3'\n", "9.3"},
        {"VERSION_ID=\"a\\\"b\\\\c\"\n", "a\"b\\c"},
        {"VERSION_ID='a\\b'\n", "a\\b"},
        {"VERSION_ID=\"unclosed\n", "unclosed"},
        {"VERSION_ID=\"ends in backslash\\", "ends in backslash\\"},
        {"VERSION_IDX=1\nVERSION=2\n", ""},
        {"VERSION_ID=\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MachineFacts::osReleaseValue(c.text, "VERSION_ID"), c.expected) << c.text;
}

TEST_F(MachineFactsTest, FileSystemNames) {
    struct Case {
        std::uint64_t magic;
        const char* expected;
    };
    // The last number has no name in the table and must give the empty text, not a guess.
    const Case cases[] = {{0xEF53, "ext4"},      {0x9123683E, "btrfs"},   {0x58465342, "xfs"},
                          {0x01021994, "tmpfs"}, {0x794C7630, "overlay"}, {0x12345678, ""}};
    for (const Case& c : cases) EXPECT_EQ(MachineFacts::fileSystemNameOf(c.magic), c.expected) << c.magic;
    // The folder does not exist, so statfs fails.
    EXPECT_EQ(MachineFacts(dir / "missing").fileSystemName(), "");
}

TEST_F(MachineFactsTest, ProcessorIdTextIsTheWordsLowestByteFirst) {
    MachineFacts facts(dir);
    facts.setCpuIdSource([] { return MachineFacts::CpuIdWords{0x000906EA, 0xBFEBFBFF}; });
    // 0x000906EA gives EA 06 09 00, then 0xBFEBFBFF gives FF FB EB BF.
    EXPECT_EQ(facts.processorIdText(), "EA060900FFFBEBBF");
    // Here a source is set but has no answer, unlike an empty function.
    facts.setCpuIdSource([] { return std::nullopt; });
    EXPECT_EQ(facts.processorIdText(), "");
}

TEST_F(MachineFactsTest, DiskSerialFallsBackToTheWorldWideIdentifier) {
    MachineFacts facts(dir);
    write("sys/block/vda/removable", "0\n");
    write("sys/block/vda/device/wwid", "naa.600508b1001c4d5e \n");
    EXPECT_EQ(facts.diskSerial(), "naa.600508b1001c4d5e");
    write("sys/block/vda/wwid", "eui.0025388b91b5ff01\n");
    // The identifier beside the block device wins over the one in its device folder; below, a real
    // serial number wins over both.
    EXPECT_EQ(facts.diskSerial(), "eui.0025388b91b5ff01");
    write("sys/block/vda/device/serial", "VD-1\n");
    EXPECT_EQ(facts.diskSerial(), "VD-1");
}

// Uses the default root and sources, so it needs a mounted procfs. With no IPv4 address the loop
// checks nothing.
TEST(MachineFactsLive, TheRealMachineAnswersWithoutFailing) {
    MachineFacts facts;
    EXPECT_FALSE(facts.hostName().empty());
    EXPECT_GT(facts.cpuCount(), 0u);
    EXPECT_GT(facts.memoryBytes(), 0u);
    for (const std::string& a : facts.ipv4Addresses()) EXPECT_NE(a.find('.'), std::string::npos);
}

}  // namespace
}  // namespace platform
