// The terminal-identification record built from a fixture tree standing in for the
// machine, and its cache keyed on the internet address.
#include "HubFixture.h"

#include "foundation/ResourceLocator.h"
#include "testsupport/TempHome.h"

#include <filesystem>
#include <fstream>

namespace hubtest {
namespace {

namespace fs = std::filesystem;

// Empty fields are kept, also after the last separator, so n separators give n + 1 parts and the
// positions stay fixed.
std::vector<std::string> split(const std::string& record) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = record.find(';', from)) != std::string::npos; from = at + 1)
        out.push_back(record.substr(from, at - from));
    out.push_back(record.substr(from));
    return out;
}

// Builds a small tree of the /proc, /etc and /sys files that the facts are read from and points
// the hub at it. Addresses and processor words come from members instead, so a test can set them
// freely.
class MachineInfoTest : public HubTest {
protected:
    void SetUp() override {
        root = home.path() / "machine";
        write("proc/sys/kernel/hostname", "desk-07\n");
        write("proc/sys/kernel/ostype", "Linux\n");
        write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Example CPU\nprocessor\t: 1\nmodel name\t: Example CPU\n");
        write("proc/meminfo", "MemTotal: 16777216 kB\n");
        // The entry bears the user id of the running process so that the lookup finds it. The name
        // contains the record's own separator, which must not reach the field: Zhang; San becomes
        // Zhang San.
        write("etc/passwd", "me:x:" + std::to_string(geteuid()) + ":0:Zhang; San:/home/me:/bin/sh\n");
        write("sys/class/net/eth0/address", "0a:1b:2c:3d:4e:5f\n");
        // The blank is dropped in the record, which shows 10; the one in the disk serial below
        // goes the same way.
        write("sys/class/dmi/id/chassis_type", "1 0\n");
        write("sys/class/dmi/id/product_uuid", "4C4C4544-0042-4810-8056-B4C04F4E3332\n");
        write("sys/class/nvme/nvme0/serial", "S4EW 123\n");
        useFacts();
        hub->m_striosversion = "12";
    }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    // The facts are built on the current root, so this must run again after root changes. The
    // sources read the members when they are called, so a change to addresses or cpuid alone needs
    // no new call.
    void useFacts() {
        platform::MachineFacts facts(root);
        facts.setIpv4Source([this] { return addresses; });
        facts.setCpuIdSource([this] { return cpuid; });
        hub->setMachineFacts(std::move(facts));
    }

    platform::test::TempHome home;
    fs::path root;
    std::vector<std::string> addresses = {"127.0.0.1", "192.168.1.20", "10.0.0.5"};
    // Each word is printed lowest byte first, so these give 0A0B0C0D and 01000000.
    std::optional<platform::MachineFacts::CpuIdWords> cpuid = platform::MachineFacts::CpuIdWords{0x0D0C0B0A, 1};
};

TEST_F(MachineInfoTest, NineteenFieldsFromTheMachine) {
    hub->m_strinterip = "203.0.113.9";
    const auto fields = split(hub->GetMachinInfo());
    ASSERT_EQ(fields.size(), 19u) << hub->m_strmacinfo;
    // The loopback address is left out and the others are joined by a comma. The *2 counts the
    // processor entries, and 16777216 kB / 1048576 gives the 16 GB.
    const std::vector<std::string> expected = {"5",
                                               "192.168.1.20,10.0.0.5",
                                               "desk-07",
                                               "Zhang San",
                                               "16 GB",
                                               "Example CPU*2",
                                               "",
                                               "OS X Linux 12",
                                               "203.0.113.9",
                                               "0A:1B:2C:3D:4E:5F",
                                               "",
                                               "10",
                                               "4C4C4544-0042-4810-8056-B4C04F4E3332",
                                               "2.56",
                                               "S4EW123",
                                               "0A0B0C0D01000000",
                                               "eTrade",
                                               "",
                                               ""};
    EXPECT_EQ(fields, expected);
}

TEST_F(MachineInfoTest, AnEmptyMachineStillGivesNineteenFields) {
    root = home.path() / "nothing";
    addresses.clear();
    cpuid.reset();
    useFacts();
    hub->m_striosversion.reset();
    // The separators stay in place without any facts: 18 of them make 19 fields. The two spaces
    // after OS X remain from the missing system name and version.
    EXPECT_EQ(hub->GetMachinInfo(), "5;;;;0 GB;*0;;OS X  ;;;;;;2.56;;;eTrade;;");
}

TEST_F(MachineInfoTest, LocalAddressesUnlessTheStartUpReportedSome) {
    struct Case {
        std::string reported;
        std::vector<std::string> local;
        std::string field;
    };
    const Case cases[] = {
        {"", {"127.0.0.1", "192.168.1.20"}, "192.168.1.20"},
        {"a;b", {"192.168.1.20"}, "a"},
        {";b", {"192.168.1.20"}, "192.168.1.20"},
        {"", {"127.0.0.1"}, ""},
        {"", {"127.0.1.1", "127.0.0.1"}, "127.0.1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        hub->m_strtaapiMacInfo = c.reported;
        addresses = c.local;
        EXPECT_EQ(split(hub->GetMachinInfo())[1], c.field);
    }
}

TEST_F(MachineInfoTest, TheRecordIsKeptWhileTheInternetAddressStays) {
    // Without an address from the start-up connection, every call builds anew.
    const std::string first = hub->GetMachinInfo();
    write("proc/sys/kernel/hostname", "desk-08\n");
    EXPECT_EQ(split(hub->GetMachinInfo())[2], "desk-08");

    hub->m_strinterip = "203.0.113.9";
    const std::string kept = hub->GetMachinInfo();
    write("proc/sys/kernel/hostname", "desk-09\n");
    // The new host name is already on disk, but the kept record is returned because the address is
    // unchanged.
    EXPECT_EQ(hub->GetMachinInfo(), kept);
    hub->m_strinterip = "203.0.113.10";
    EXPECT_EQ(split(hub->GetMachinInfo())[2], "desk-09");
    write("proc/sys/kernel/hostname", "desk-10\n");
    // Dropping the record forces a rebuild although the address is the same.
    hub->ResetMacInfo();
    EXPECT_EQ(split(hub->GetMachinInfo())[2], "desk-10");
}

TEST_F(MachineInfoTest, VersionsOfTheBrokerConfiguration) {
    platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR);
    hub->InitHqInfo();
    // The root is static state shared with other tests, so it is put back as soon as the
    // configuration is loaded.
    platform::ResourceLocator::setRoot({});
    ASSERT_TRUE(hub->clientinfos && hub->clientinfos->qsconfigs->jyconfigs);
    JyConfig& config = hub->clientinfos->qsconfigs->jyconfigs->front();
    struct Case {
        std::string fmac, f, amac, a, field;
    };
    // The two halves are chosen apart: the _mac value if set, else the plain one, else 2 for the
    // first half and 56 for the second. So 7 and 3 with an empty value and 10 give 7.10.
    const Case cases[] = {
        {"", "", "", "", "2.56"},
        {"7", "", "", "", "7.56"},
        {"7", "3", "", "10", "7.10"},
        {"", "3", "9", "10", "3.9"},
    };
    for (const Case& c : cases) {
        config.fversion_mac = c.fmac;
        config.fversion = c.f;
        config.assversion_mac = c.amac;
        config.assversion = c.a;
        EXPECT_EQ(split(hub->GetMachinInfo())[13], c.field);
    }
}

TEST_F(MachineInfoTest, ProbesAndTheirFallbacks) {
    EXPECT_EQ(hub->getSysInfo(3), 2u);
    EXPECT_EQ(hub->getSysInfo(4), 0u);
    EXPECT_EQ(hub->getSysInfo2(10), "desk-07");
    EXPECT_EQ(hub->getSysInfo2(1), "Linux");
    EXPECT_EQ(hub->getSysInfo2(2), "");
    EXPECT_EQ(hub->getSysInfoByName("machdep.cpu.brand_string"), "Example CPU");
    EXPECT_EQ(hub->GetMemSize(), 16);
    write("proc/meminfo", "MemTotal: 1048575 kB\n");  // a little under 1 GiB
    // Whole gigabytes are counted and the rest is cut off, so this gives 0 and not 1.
    EXPECT_EQ(hub->GetMemSize(), 0);
    EXPECT_EQ(hub->GetMacIMEI(), "4C4C4544004248108056B4C04F4E3332");
    EXPECT_EQ(hub->GetHardDiskSerial(), "S4EW123");
    EXPECT_FALSE(EGetData::GetIMEI());
    // Two zero words count as no id and give an empty text. Otherwise each word is written lowest
    // byte first, so 0x000906EA becomes EA060900.
    EXPECT_EQ(EGetData::cpuIdText(0, 0), "");
    EXPECT_EQ(EGetData::cpuIdText(0x000906EA, 0xBFEBFBFF), "EA060900FFFBEBBF");
}

TEST_F(MachineInfoTest, BuildDate) {
    // A one-digit day comes with a space in front, as in __DATE__, and gets a zero in its place.
    // An unknown month name counts as 01, and the malformed text gives an empty date.
    EXPECT_EQ(EGetData::compileDate("Mar  7 2024"), "20240307");
    EXPECT_EQ(EGetData::compileDate("Dec 25 2023"), "20231225");
    EXPECT_EQ(EGetData::compileDate("Xyz 10 2023"), "20230110");
    EXPECT_EQ(EGetData::compileDate("bad"), "");
    EXPECT_EQ(EGetData::GetCompileDate().size(), 8u);
}

}  // namespace
}  // namespace hubtest
