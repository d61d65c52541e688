/*
 * Builds throwaway sysfs and proc trees on disk and checks what HostFacts and MachineInfo make of
 * them. The tree supplies memory, interface types and drivers, while links and addresses are
 * passed in as a list. Adapters then go to Collect, which drops the ones that do not count and
 * joins the rest into comma-separated texts. The second test hands Collect its own adapters, so
 * filtering, escaping and length limits are tried without a tree.
 */
#include "zediv/MachineInfo.h"

#include "testsupport/TempDir.h"

#include "HostEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using qor::zediv::HostFacts;
using qor::zediv::HostInterfaceEntry;
using qor::zediv::MachineInfo;

namespace {

// A fake sysfs/proc tree.
struct FactsTree {
  platform::test::TempDir dir{"hostfacts"};
  void Write(const std::string& relative, const std::string& text) {
    const auto path = dir / relative;
    // The parent directories are made first because an ofstream does not create them, and opening
    // the file would fail silently.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void Interface(const std::string& name, const std::string& type, const std::string& driver = "") {
    Write("sys/class/net/" + name + "/type", type + "\n");
    if (!driver.empty()) {
      std::filesystem::create_directories(dir / ("sys/class/net/" + name + "/device"));
      // The link target is not created in the tree, so the driver name can only come from the text
      // of the link, whose last component it is.
      std::filesystem::create_symlink("../../../bus/drivers/" + driver,
                                      dir / ("sys/class/net/" + name + "/device/driver"));
    }
  }
};

using zedivtest::Address;
using zedivtest::Link;

// Each interface differs in one respect: wlan0 has the same type 1 as eth0 and becomes kind 71
// through its wireless directory, and docker0 keeps kind 6 but is marked by its entry under
// devices/virtual.
TEST(HostFacts, KindsDescriptionsAndMemoryFromTheTree) {
  FactsTree t;
  t.Interface("lo", "772");
  t.Interface("eth0", "1", "e1000e");
  t.Interface("wlan0", "1");
  t.Write("sys/class/net/wlan0/wireless/x", "");
  t.Interface("tun0", "65534");
  t.Interface("docker0", "1");
  std::filesystem::create_directories(t.dir / "sys/devices/virtual/net/docker0");
  t.Write("proc/meminfo", "MemTotal:       16384000 kB\nMemFree: 1 kB\n");

  const HostFacts facts(t.dir.path().string());
  EXPECT_EQ(facts.MemoryKilobytes(), 16384000);
  const auto adapters =
      facts.Adapters({Link("lo", 0), Address("lo", "127.0.0.1"), Link("eth0", 1), Address("eth0", "fe80::1"),
                      Address("eth0", "192.168.1.5"), Address("eth0", "192.168.1.6"), Link("wlan0", 2), Link("tun0", 3),
                      Address("tun0", "10.8.0.2"), Link("docker0", 4)});
  // Fatal on a mismatch, because the loop below indexes five entries.
  ASSERT_EQ(adapters.size(), 5u);
  struct Expect {
    const char* pszName;
    int nKind;
    const char* pszDescription;
    bool bCounted;
  };
  const Expect expected[] = {{"lo", 24, "lo", false},
                             {"eth0", 6, "eth0 e1000e", true},
                             {"wlan0", 71, "wlan0", true},
                             {"tun0", 1, "tun0", true},
                             {"docker0", 6, "docker0 Virtual", false}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(adapters[i].strName, expected[i].pszName);
    EXPECT_EQ(adapters[i].nKind, expected[i].nKind) << expected[i].pszName;
    EXPECT_EQ(adapters[i].strDescription, expected[i].pszDescription);
    EXPECT_EQ(MachineInfo::Counts(adapters[i]), expected[i].bCounted) << expected[i].pszName;
  }
  EXPECT_EQ(adapters[1].strIPv4, "192.168.1.5");
  EXPECT_EQ(adapters[1].strIPv6, "fe80::1");

  const MachineInfo info = MachineInfo::Collect(facts, adapters);
  // 16384000 kB / 1024 = 16000 MB.
  EXPECT_EQ(info.strMemory, "16000M");
  EXPECT_EQ(info.strAdapterNames, "eth0,wlan0,tun0");
  EXPECT_EQ(info.strAdapterMacs, "001A2B3C4D01,001A2B3C4D02,001A2B3C4D03*");
  // wlan0 has no address but still takes its place as an empty entry, so position n means the same
  // adapter in the name, MAC and address lists.
  EXPECT_EQ(info.strAdapterIPv4, "192.168.1.5,,10.8.0.2");
  EXPECT_EQ(info.strAdapterIPv6, "fe80::1,,");
  EXPECT_FALSE(info.strUser.empty());
}

TEST(MachineInfo, VirtualMachineAndVpnAdaptersAreLeftOutAndListsAreBounded) {
  FactsTree t;
  const HostFacts facts(t.dir.path().string());
  std::vector<qor::zediv::HostAdapter> adapters;
  // These four have kind 6, like the ones that are kept below, so only the description can rule
  // them out.
  for (const char* pszDescription : {"VMware Network Adapter", "Hyper-V switch", "corp VPN", "VirtualBox"}) {
    qor::zediv::HostAdapter a;
    a.strName = "x";
    a.strDescription = pszDescription;
    a.nKind = 6;
    adapters.push_back(a);
  }
  // Forty adapters overfill the lists: the IPv4 texts alone come to 350 characters plus 39 commas,
  // well over the 259 allowed.
  for (int i = 0; i < 40; ++i) {
    qor::zediv::HostAdapter a;
    a.strName = "a,dapter" + std::to_string(i);
    a.nKind = 6;
    a.strIPv4 = "10.0.0." + std::to_string(i);
    adapters.push_back(a);
  }
  const MachineInfo info = MachineInfo::Collect(facts, adapters);
  // Matching at position 0 also shows that none of the four adapters named x came through, since
  // they were added first.
  EXPECT_EQ(info.strAdapterNames.rfind("a\\u12Cdapter0,", 0), 0u) << info.strAdapterNames;  // separators escaped
  for (const std::string* p : {&info.strAdapterNames, &info.strAdapterDescriptions, &info.strAdapterMacs,
                               &info.strAdapterIPv4, &info.strAdapterIPv6}) {
    EXPECT_LE(p->size(), 259u);
  }
  EXPECT_EQ(info.strAdapterIPv4.rfind("10.0.0.0,10.0.0.1,", 0), 0u);
  // No meminfo was written to this tree, so the memory reads as zero and is no error.
  EXPECT_EQ(info.strMemory, "0M");
}

}  // namespace
