// The machine-information calls over a fixture machine, an application core that answers
// the engine's texts and a table of sessions by type.
#include "bridge/MachineInfo.h"

#include "testdoubles/FakeAppCore.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace bridge {
namespace {

namespace fs = std::filesystem;

// Answers the engine's texts (GB18030) by key and records what is stored; storing the JSON
// item may change the engine's text, as the engine folds the item into it.
class EngineCore : public qor::mobile::test::FakeAppCore {
public:
    using FakeAppCore::FakeAppCore;

    // Callers must pass a buffer, its size as int and a session name, in this order and with these
    // types, since va_arg cannot check them. An unknown key leaves the buffer untouched and still
    // returns 0, so the reader depends on having cleared it.
    int GetOpt(LPCSTR key, ...) override {
        va_list args;
        va_start(args, key);
        char* out = va_arg(args, char*);
        const int size = va_arg(args, int);
        const char* session = va_arg(args, const char*);
        va_end(args);
        // Recorded as key@session, so a read without a session ends in a bare "@".
        reads.push_back(std::string(key) + "@" + session);
        const auto it = texts.find(key);
        // The core fills the buffer without a terminator when the text fills it (the caller
        // reads within the size it gave).
        if (it != texts.end() && size > 0)
            std::memcpy(out, it->second.data(),  // NOLINT(bugprone-not-null-terminated-result)
                        std::min<std::size_t>(size, it->second.size()));
        return 0;
    }

    int SetOpt(LPCSTR key, ...) override {
        va_list args;
        va_start(args, key);
        const char* text = va_arg(args, const char*);
        const char* session = va_arg(args, const char*);
        va_end(args);
        stored.push_back({key, text, session});
        // Changing the text at this moment lets a test tell whether the engine was read before or
        // after the item was stored. An empty textAfterItem leaves the text alone.
        if (std::strcmp(key, "MachineInfoItem") == 0 && !textAfterItem.empty()) texts["MachineInfo"] = textAfterItem;
        return 0;
    }

    struct Stored {
        std::string key, text, session;
    };
    std::map<std::string, std::string> texts;
    std::string textAfterItem;
    std::vector<Stored> stored;
    std::vector<std::string> reads;
};

// Sessions by type, borrowed from the core and not owned. A type that is not in the table gives
// null.
class SessionTable : public ISessionTypes {
public:
    qor::mobile::ISession* FindSessionOfType(int nType) override {
        const auto it = sessions.find(nType);
        return it == sessions.end() ? nullptr : it->second;
    }
    std::string GetInternetIp(int nType) override {
        qor::mobile::ISession* session = FindSessionOfType(nType);
        const std::string reported = session ? static_cast<const char*>(session->GetInternetIp()) : "";
        // The address the session reports wins. The stored one is used when the session reports
        // nothing and also when there is no session.
        return reported.empty() ? stored : reported;
    }

    std::map<int, qor::mobile::ISession*> sessions;
    std::string stored;
};

std::string engineText(const std::map<std::size_t, std::string>& set, std::size_t count = 29) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ";";
        if (const auto it = set.find(i); it != set.end()) text += it->second;
    }
    return text;
}

class MachineInfoTest : public ::testing::Test {
protected:
    MachineInfoTest() {
        // Each test works on its own copy of the machine's files and can change or remove them
        // freely.
        fs::copy(fs::path(ETRADE_TEST_DATA_DIR) / "machine", root, fs::copy_options::recursive);
        const std::string uid = std::to_string(geteuid());
        // The user is looked up by the id of the running process, so the entry has to carry that
        // id and not a fixed one.
        write("etc/passwd", "zhang:x:" + uid + ":" + uid + ":Zhang San,Room 1::\n");
        core.sessionManager.CreateSession("ZsSession", false);
        trade = core.sessionManager.Session("ZsSession");
        sessions.sessions[0] = trade;
    }

    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }

    // Replaces the address, link and processor sources, so results do not depend on the machine
    // that runs the test. The first two read the fixture's members at each call, so a test can
    // change them at any time.
    platform::MachineFacts facts() const {
        platform::MachineFacts f(root);
        f.setIpv4Source([this] { return addresses; });
        f.setLinkSource([this] { return links; });
        f.setCpuIdSource([] { return platform::MachineFacts::CpuIdWords{0x000906EA, 0xBFEBFBFF}; });
        return f;
    }

    MachineInfo& info() {
        // Created on first use, so a test can change files and members before any fact is read.
        // Later calls share the same object and whatever it has kept.
        if (!info_) {
            info_ = std::make_unique<MachineInfo>(core, sessions, facts());
            info_->setSuperUserCheck([this] { return superUser; });
        }
        return *info_;
    }

    std::string call(int flag, int session = 0) {
        // Several of these arguments come back in the mobile forms: the phone number, "QS" as
        // "QS_IMAC", "1.0" and "20260101".
        return info().GetMachineInfo("13800000000", "udid", "token", "QS", "1.0", "20260101", flag, session);
    }

    // Gives the first entry stored under the key, or null. The pointer is into core.stored and is
    // no longer valid after that list is cleared or grows.
    const EngineCore::Stored* storedItem(const std::string& key) const {
        for (const auto& s : core.stored)
            if (s.key == key) return &s;
        return nullptr;
    }

    platform::test::TempDir temp{"bridge-machine"};
    fs::path root = temp.path() / "root";
    // The core takes its folder from temp, so temp has to be declared before it.
    EngineCore core{temp.path().string() + "/"};
    SessionTable sessions;
    qor::mobile::test::FakeSession* trade = nullptr;
    std::vector<std::string> addresses{"127.0.0.1", "192.168.1.20", "10.0.0.5"};
    std::vector<platform::MachineFacts::LinkAddress> links{
        {"lo", true, true, std::vector<std::uint8_t>(6, 0)},
        {"wlan0", true, false, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
    };
    bool superUser = false;

private:
    std::unique_ptr<MachineInfo> info_;
};

TEST_F(MachineInfoTest, FactsOfTheFixtureMachine) {
    MachineInfo& m = info();
    // Of the three addresses in the fixture the loopback one is dropped, and the others keep their
    // order.
    EXPECT_EQ(m.getip(), "192.168.1.20,10.0.0.5");
    EXPECT_EQ(m.GetMacIMEI2(), "3");
    EXPECT_EQ(m.GetUserName(), "Zhang San");
    EXPECT_EQ(m.GetMemSize(), 16);
    EXPECT_EQ(m.getSysInfo2(1), "Linux");
    EXPECT_EQ(m.getSysInfo2(10), "desk-07");
    EXPECT_EQ(m.getSysInfo2(2), "");
    EXPECT_EQ(m.getSysInfo(3), 4);
    EXPECT_EQ(m.getSysInfo(5), 0);
    EXPECT_EQ(m.getSysInfo3(1), "");
    EXPECT_EQ(m.getSysInfo4(1), 0);
    EXPECT_EQ(m.getSysInfoByName("machdep.cpu.brand_string"), "Example CPU @ 3.00GHz");
    EXPECT_EQ(m.getSysInfoByName("hw.model"), "");
    EXPECT_EQ(m.getSysInfoByName(nullptr), "");
    EXPECT_EQ(m.GetHardDiskSerial(), "WD-WX123");
    EXPECT_EQ(m.GetHardDiskSerial2(), "WD-WX123");
    EXPECT_NEAR(m.GetHDDSize(), 476.94f, 0.01f);
    EXPECT_EQ(m.GetFileSystem(), "");
    EXPECT_EQ(m.macaddress1(), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(m.macaddress(), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(m.GetHardUUid(), "4C4C4544-0042-4810-8056-B4C04F4E3332");
    EXPECT_EQ(m.GetHardSerial(), "SN-77");
}

TEST_F(MachineInfoTest, FallbacksWhenRootOnlyFilesAndInterfacesAreMissing) {
    fs::remove(root / "sys/class/dmi/id/product_uuid");
    fs::remove(root / "sys/class/dmi/id/product_serial");
    // The links are emptied before info() creates the object, so no hardware address from them can
    // have been kept.
    links.clear();
    MachineInfo& m = info();
    EXPECT_EQ(m.GetHardUUid(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(m.GetHardSerial(), "");
    EXPECT_EQ(m.macaddress1(), "");
    EXPECT_EQ(m.macaddress(), "0A:1B:2C:3D:4E:5F");  // the default route's interface
}

TEST_F(MachineInfoTest, GetipSkipsOnlyTheExactLoopbackAddress) {
    struct Case {
        std::vector<std::string> list;
        const char* out;
    };
    const Case cases[] = {
        {{}, ""},
        {{"127.0.0.1"}, ""},
        {{"127.0.0.1", "127.0.1.1", "10.0.0.5", "10.0.0.5"}, "127.0.1.1,10.0.0.5,10.0.0.5"},
        {{"192.168.1.20"}, "192.168.1.20"},
    };
    for (const Case& c : cases) {
        platform::MachineFacts f(root);
        f.setIpv4Source([&] { return c.list; });
        EXPECT_EQ(MachineInfo(core, sessions, f).getip(), c.out);
    }
}

TEST_F(MachineInfoTest, InternetAddressOfASessionType) {
    struct Case {
        const char* reported;
        const char* stored;
        const char* first;
        const char* whole;
    };
    const Case cases[] = {
        {"1.2.3.4,5.6.7.8", "", "1.2.3.4", "1.2.3.4,5.6.7.8"},
        {"1.2.3.4", "", "1.2.3.4", "1.2.3.4"},
        {"", "9.9.9.9,8.8.8.8", "9.9.9.9", "9.9.9.9,8.8.8.8"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        trade->internetIp = c.reported;
        sessions.stored = c.stored;
        EXPECT_EQ(info().GetInternetIP(0), c.first) << c.reported;
        EXPECT_EQ(info().GetInterNetIp(), c.whole) << c.reported;
    }
    sessions.stored = "7.7.7.7";
    EXPECT_EQ(info().GetInternetIP(5), "7.7.7.7");  // no session of the type
    EXPECT_EQ(info().GetEthernetIp(0), "127.0.0.1");
    EXPECT_EQ(info().GetEthernetIp(5), "");
}

TEST_F(MachineInfoTest, EngineTextsOfASession) {
    // The four bytes after the semicolon are two characters in GB18030, which the call has to
    // return in UTF-8.
    core.texts["MachineInfo"] = "192.168.1.20;\xD6\xD0\xCE\xC4";
    core.texts["MobMachineInfo"] = "mob";
    core.texts["MobileMachineInfoFmt"] = "fmt";
    EXPECT_EQ(info().GetZedivMacInfo(0), "192.168.1.20;中文");
    EXPECT_EQ(info().GetZedivMacInfo2(0), "mob");
    // Type 7 has no session, so the text is asked for with an empty session name.
    EXPECT_EQ(info().GetZedivMacInfo3(7), "fmt");
    EXPECT_EQ(core.reads,
              (std::vector<std::string>{"MachineInfo@ZsSession", "MobMachineInfo@ZsSession", "MobileMachineInfoFmt@"}));
    // A lead byte without its second half makes the text invalid. The result is then empty, not
    // the readable part "bad".
    core.texts["MachineInfo"] = "bad\xD6";
    EXPECT_EQ(info().GetZedivMacInfo(0), "");
    core.texts["MachineInfo"] = std::string(6000, 'x');  // fills the whole buffer, no terminator
    // Of the 6000 characters 5120 come back, the size of the buffer. The reader must stop there by
    // itself, as no terminator follows.
    EXPECT_EQ(info().GetZedivMacInfo(0), std::string(5120, 'x'));
}

TEST_F(MachineInfoTest, JsonItemIsStoredEscapedWithTheEngineListsCleaned) {
    write("etc/passwd", "zhang:x:" + std::to_string(geteuid()) + "::Zhang \"Z\" 三::\n");
    core.texts["MachineInfo"] = engineText({{0, "192.168.1.20"},
                                            {7, "192.168.1.20,127.0.0.1,,0.0.0.0,10.0.0.5,192.168.1.20"},
                                            {8, "0A1B2C3D4E5F,000000000000,0A1B2C3D4E5F,AABBCCDDEEFF"}});
    call(3);
    const EngineCore::Stored* item = storedItem("MachineInfoItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->session, "ZsSession");
    // The file system belongs to the machine that runs the test, so the expected name is read
    // there instead of being written down.
    const std::string fileSystem = platform::MachineFacts(root).fileSystemName();
    EXPECT_EQ(item->text,
              "{\"OSUserName\":\"Zhang \\\"Z\\\" \xC8\xFD\",\"MemInfo\":\"16 GB\","
              "\"CpuInfo\":\"Example CPU @ 3.00GHz*4\",\"CpuId\":\"\",\"OSVer\":\"OS X Linux 22.04\","
              "\"Ip\":\"192.168.1.20,10.0.0.5\",\"Macs\":\"0A1B2C3D4E5F,AABBCCDDEEFF\","
              "\"DiskSns\":\"WD-WX123\",\"Guid\":\"4C4C4544-0042-4810-8056-B4C04F4E3332\","
              "\"FileSystemName\":\"" +
                  fileSystem +
                  "\",\"SystemDriverSize\":\"476.9 GB\",\"DevGuid\":\"SN-77\","
                  "\"AMWTagInfo\":\"eTrade\",\"SerialNumber\":\"WD-WX123\"}");
}

TEST_F(MachineInfoTest, ShortEngineTextGivesEmptyLists) {
    // Field 7 exists only from a count of 8 on, so only the last round has an address. Field 8
    // would need a count of 9, so the hardware list is empty in all three.
    for (std::size_t count : {1u, 7u, 8u}) {
        core.stored.clear();
        core.texts["MachineInfo"] = engineText({{7, "10.0.0.5"}}, count);
        call(2);
        const EngineCore::Stored* item = storedItem("MachineInfoItem");
        ASSERT_NE(item, nullptr);
        const bool haveList = count >= 8;
        EXPECT_EQ(item->text.find("\"Ip\":\"10.0.0.5\"") != std::string::npos, haveList) << count;
        EXPECT_NE(item->text.find("\"Macs\":\"\""), std::string::npos) << count;
    }
}

// For these flags the item is stored first and the engine's text is read again afterwards, so the
// answer is "after;2" or "after;3" and never "before". No mobile form is stored.
TEST_F(MachineInfoTest, FlagsTwoAndThreeAnswerTheEngineTextReadAfterTheItem) {
    for (int flag : {2, 3}) {
        core.stored.clear();
        core.texts["MachineInfo"] = "before";
        core.textAfterItem = "after;" + std::to_string(flag);
        EXPECT_EQ(call(flag), "after;" + std::to_string(flag));
        ASSERT_EQ(core.stored.size(), 1u);
        EXPECT_EQ(core.stored[0].key, "MachineInfoItem");
    }
}

TEST_F(MachineInfoTest, OtherFlagsAnswerZedivAndStoreNoMobileForm) {
    for (int flag : {4, -1, 99}) {
        core.stored.clear();
        core.texts["MachineInfo"] = engineText({{0, "172.16.0.9"}});
        EXPECT_EQ(call(flag), "zediv");
        EXPECT_EQ(storedItem("MobMachineInfo"), nullptr);
        EXPECT_NE(storedItem("MachineInfoItem"), nullptr);
    }
    // The engine's local address still replaced the kept one.
    core.texts["MachineInfo"] = engineText({});
    EXPECT_EQ(call(0).substr(0, 13), "5;172.16.0.9;");
}

TEST_F(MachineInfoTest, MobileFormsAreStoredAndAnswered) {
    trade->internetIp = "1.2.3.4,5.6.7.8";
    // The form ends with 54321, the part of field 22 between the comma and the dash, although
    // field 25 is filled too.
    core.texts["MachineInfo"] = engineText({{22, "10.0.0.1,54321-1"}, {25, "8443"}});
    const std::string five = call(0);
    EXPECT_EQ(five,
              "5;192.168.1.20,10.0.0.5;desk-07;Zhang San;16 GB;Example CPU @ 3.00GHz*4;;OS X Linux 22.04;"
              "1.2.3.4,5.6.7.8;AA:BB:CC:DD:EE:FF;SN-77;3;4C4C4544-0042-4810-8056-B4C04F4E3332;1.0;WD-WX123;;"
              "eTrade;54321;");
    ASSERT_NE(storedItem("MobMachineInfo"), nullptr);
    EXPECT_EQ(storedItem("MobMachineInfo")->text, five);

    core.stored.clear();
    // Field 22 has no part after a comma this time, and the form ends with 8443 from field 25.
    // Field 0 is filled, so its address replaces the machine's own list.
    core.texts["MachineInfo"] = engineText({{0, "172.16.0.9"}, {22, "10.0.0.1"}, {25, "8443"}});
    const std::string seven = call(1);
    EXPECT_EQ(seven,
              "7;172.16.0.9;desk-07;Zhang San;16 GB;13800000000;SN-77;OS X Linux 22.04;1.2.3.4,5.6.7.8;"
              "AA:BB:CC:DD:EE:FF;WD-WX123;3;QS_IMAC;1.0;20260101;;eTrade;8443;");
    EXPECT_EQ(storedItem("MobMachineInfo")->text, seven);

    // An empty field 0 keeps the address the engine gave last.
    core.texts["MachineInfo"] = engineText({}, 25);
    EXPECT_EQ(call(1).substr(0, 13), "7;172.16.0.9;");
}

TEST_F(MachineInfoTest, HardwareFactsAreKeptAndCheapOnesReadAgain) {
    core.texts["MachineInfo"] = engineText({});
    // The first call makes the object read and keep the hardware facts. The changes below come
    // after it on purpose.
    call(0);
    write("sys/block/sda/device/serial", "OTHER\n");
    write("proc/meminfo", "MemTotal: 1048576 kB\n");
    write("proc/sys/kernel/hostname", "desk-08\n");
    write("etc/os-release", "VERSION_ID=24.04\n");
    links.clear();
    const std::string again = call(0);
    // Host name and system version follow the changed files, while memory, disk serial and
    // hardware address keep their first values even though their sources are now different or
    // gone.
    EXPECT_NE(again.find(";desk-08;"), std::string::npos);
    EXPECT_NE(again.find("OS X Linux 24.04"), std::string::npos);
    EXPECT_NE(again.find(";16 GB;"), std::string::npos);
    EXPECT_NE(again.find(";WD-WX123;"), std::string::npos);
    EXPECT_NE(again.find(";AA:BB:CC:DD:EE:FF;"), std::string::npos);
}

TEST_F(MachineInfoTest, ProcessorIdOnlyForTheSuperUser) {
    superUser = true;
    core.texts["MachineInfo"] = engineText({});
    // Each word is written byte by byte from its low end: 0x000906EA gives EA060900 and 0xBFEBFBFF
    // gives FFFBEBBF. For other users the field stays empty, as in the forms above.
    EXPECT_NE(call(0).find(";WD-WX123;EA060900FFFBEBBF;eTrade;"), std::string::npos);
}

TEST_F(MachineInfoTest, TextsForTheCoreAreGb18030AndWellFormed) {
    // The name ends in a lone 0xE9, which starts a UTF-8 sequence that never finishes.
    write("etc/passwd", "zhang:x:" + std::to_string(geteuid()) + "::张\xE9::\n");
    core.texts["MachineInfo"] = engineText({});
    const std::string five = call(0);
    // The broken byte becomes the replacement character U+FFFD. The answer has it in UTF-8 as EF
    // BF BD, and the text stored in the core has it in GB18030 as 84 31 A4 37.
    EXPECT_NE(five.find(";张\xEF\xBF\xBD;"), std::string::npos);
    const std::string& stored = storedItem("MobMachineInfo")->text;
    EXPECT_NE(stored.find(";\xD5\xC5\x84\x31\xA4\x37;16 GB"), std::string::npos);
}

TEST_F(MachineInfoTest, FlagOfTheCoreAndExitNotice) {
    core.texts["MachineInfo"] = "engine";
    // Without a source the flag is 3, so the short form of GetMachineInfo answers the engine's
    // text. A source that gives 4 turns the same call into "zediv".
    EXPECT_EQ(info().GetMachFlag2(), 3);
    EXPECT_EQ(info().GetMachineInfo("", "", "", "", "", "", 0), "engine");
    info().setMachFlagSource([] { return 4; });
    EXPECT_EQ(info().GetMachFlag2(), 4);
    EXPECT_EQ(info().GetMachineInfo("", "", "", "", "", "", 0), "zediv");
    EXPECT_FALSE(core.sessionManager.exiting);
    info().OnSysWillTerminate();
    EXPECT_TRUE(core.sessionManager.exiting);
}

TEST(MachineInfoClass, SmallUtilities) {
    // An "A", one complete two-byte character and a lead byte whose second half was cut off. Only
    // that last byte is set to zero.
    std::uint8_t bytes[] = {0x41, 0xB0, 0xA1, 0xC4};
    EXPECT_TRUE(MachineInfo::cleanHalfCharacter(bytes, 4));
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(MachineInfo::GetCompileDate2().size(), 10u);
    EXPECT_EQ(MachineInfo::GetCompileTime().substr(0, 10), MachineInfo::GetCompileDate2());
    MachineInfo::WriteLog("nothing happens");
}

}  // namespace
}  // namespace bridge
