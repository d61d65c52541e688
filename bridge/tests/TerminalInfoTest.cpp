// Goldens of the terminal-information texts.
#include "bridge/TerminalInfo.h"

#include <gtest/gtest.h>

namespace bridge {
namespace {

// The full name holds both quotes and a trailing backslash, the two characters that JSON text has
// to escape, so one sample covers both escapes. The other values differ enough to show which
// member fills which place in the texts.
TerminalInfo sample() {
    TerminalInfo info;
    info.userFullName = "Zhang \"Z\" San\\";
    info.memoryGB = 16;
    info.cpuBrand = "Example CPU @ 3.00GHz";
    info.cpuCount = 4;
    info.cpuId = "EA060900FFFBEBBF";
    info.kernelType = "Linux";
    info.productVersion = "22.04";
    info.addressList = "10.0.0.5,192.168.1.20";
    info.macList = "0A1B2C3D4E5F";
    info.diskSerials = "WD-WX123";
    info.hardwareUuid = "4C4C4544-0042";
    info.fileSystemName = "ext4";
    // Shown with one decimal, so 476.94 appears as "476.9 GB" in the expected text.
    info.systemDiskGB = 476.94f;
    info.platformSerial = "SN-77";
    info.bundleName = "eTrade";
    info.localAddresses = "192.168.1.20";
    info.hostName = "desk-07";
    info.internetAddress = "203.0.113.7";
    info.macAddress = "0A:1B:2C:3D:4E:5F";
    info.machineType = "3";
    info.lead = "13800000000";
    info.qsbs = "QS";
    info.ver = "1.0";
    info.bulidver = "20260101";
    info.port = "54321";
    return info;
}

// Some outputs are built from several members: brand and count join with "*" into "Example CPU @
// 3.00GHz*4". The disk serial fills both DiskSns and SerialNumber.
TEST(TerminalInfo, JsonEscapesEveryValue) {
    EXPECT_EQ(sample().json(),
              "{\"OSUserName\":\"Zhang \\\"Z\\\" San\\\\\",\"MemInfo\":\"16 GB\","
              "\"CpuInfo\":\"Example CPU @ 3.00GHz*4\",\"CpuId\":\"EA060900FFFBEBBF\",\"OSVer\":\"OS X Linux 22.04\","
              "\"Ip\":\"10.0.0.5,192.168.1.20\",\"Macs\":\"0A1B2C3D4E5F\",\"DiskSns\":\"WD-WX123\","
              "\"Guid\":\"4C4C4544-0042\",\"FileSystemName\":\"ext4\",\"SystemDriverSize\":\"476.9 GB\","
              "\"DevGuid\":\"SN-77\",\"AMWTagInfo\":\"eTrade\",\"SerialNumber\":\"WD-WX123\"}");
}

// Default numbers still get their units, and the separators stay when the parts around them are
// empty: "OS X  " ends in two spaces.
TEST(TerminalInfo, JsonOfNothing) {
    EXPECT_EQ(TerminalInfo().json(),
              "{\"OSUserName\":\"\",\"MemInfo\":\"0 GB\",\"CpuInfo\":\"*0\",\"CpuId\":\"\",\"OSVer\":\"OS X  \","
              "\"Ip\":\"\",\"Macs\":\"\",\"DiskSns\":\"\",\"Guid\":\"\",\"FileSystemName\":\"\","
              "\"SystemDriverSize\":\"0.0 GB\",\"DevGuid\":\"\",\"AMWTagInfo\":\"\",\"SerialNumber\":\"\"}");
}

// The forms are read by position between semicolons, so an empty place must stay. In form5 the
// seventh place, after the CPU text, is empty.
TEST(TerminalInfo, MobileForms) {
    TerminalInfo info = sample();
    info.userFullName = "Zhang San";
    EXPECT_EQ(info.form5(),
              "5;192.168.1.20;desk-07;Zhang San;16 GB;Example CPU @ 3.00GHz*4;;OS X Linux 22.04;203.0.113.7;"
              "0A:1B:2C:3D:4E:5F;SN-77;3;4C4C4544-0042;1.0;WD-WX123;EA060900FFFBEBBF;eTrade;54321;");
    // Here qsbs is joined with the default suffix, "QS" giving "QS_IMAC", and the phone number
    // stands where form5 has the CPU text.
    EXPECT_EQ(info.form7(),
              "7;192.168.1.20;desk-07;Zhang San;16 GB;13800000000;SN-77;OS X Linux 22.04;203.0.113.7;"
              "0A:1B:2C:3D:4E:5F;WD-WX123;3;QS_IMAC;1.0;20260101;EA060900FFFBEBBF;eTrade;54321;");
}

TEST(TerminalInfo, WireTextsAreSettings) {
    TerminalInfo info = sample();
    info.osName = "GNU";
    info.qsbsSuffix = "_PC";
    EXPECT_NE(info.json().find("\"OSVer\":\"GNU Linux 22.04\""), std::string::npos);
    EXPECT_NE(info.form7().find(";QS_PC;"), std::string::npos);
}

}  // namespace
}  // namespace bridge
