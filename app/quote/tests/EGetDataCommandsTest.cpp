/*
 * Checks the command table at chosen positions, the session bounds a new hub starts with, and the
 * reading of the system version from a release file. Positions are checked along with contents
 * because keyboard search results follow the table's order. The version test needs no hub and
 * works on a temporary file that it rewrites between calls.
 */
#include "HubFixture.h"

#include "testsupport/TempDir.h"

#include <fstream>

using namespace hubtest;

TEST_F(HubTest, CommandTableHasItsRecordsInOrder) {
    const auto& t = hub->commandArray();
    ASSERT_EQ(t.size(), 75u);
    for (const CommandRecord& c : t) {
        EXPECT_EQ(c.sign, c.showcode);
        EXPECT_FALSE(c.gpname.empty());
    }
    // One expected record: its index and its fields. The fields are text, as in the table itself,
    // so -1 and an empty code are compared literally.
    struct Row {
        std::size_t at;
        const char* sign;
        const char* name;
        const char* type;
        const char* one;
        const char* two;
        const char* code;
        const char* market;
    };
    for (Row r :
         {Row{0, "1", "上证A股", "6004", "0", "0", "", "-1"},
          Row{12, "15", "科创板CDR", "6004", "11038", "0", "", "-1"},
          Row{13, "61", "沪A涨幅排名", "6004", "0", "14", "", "-1"},
          Row{24, "613", "科创板涨幅排名", "6004", "8", "8", "", "-1"},
          Row{25, "10", "基本资料", "6006", "-1", "-1", "", "-1"},
          Row{26, "06", "自选股", "6004", "100", "0", "", "-1"},
          Row{27, "05", "类型切换", "6010", "-1", "-1", "", "-1"},
          Row{28, "03", "上证领先指标", "6001", "1", "-1", "999999", "1"},
          Row{31, "180", "上证180走势", "6001", "1", "-1", "000010", "1"},
          Row{32, "21", "闪电买入", "6100", "0", "0", "", "-1"}, Row{34, "22", "委托撤单", "6104", "7", "0", "", "-1"},
          Row{37, "20", "交易委托", "6108", "-1", "0", "", "-1"}, Row{38, "DAY", "日线", "6002", "4", "0", "", "-1"},
          Row{41, "YEAR", "年线", "6002", "11", "0", "", "-1"}, Row{45, "M60", "60分钟线", "6002", "3", "0", "", "-1"},
          Row{46, "96", "日线", "6002", "4", "0", "", "-1"}, Row{53, "95", "60分钟线", "6002", "3", "0", "", "-1"},
          Row{54, "MACD", "平滑异同平均", "6002", "-1", "0", "", "-1"},
          Row{74, "SAR", "抛物线指标", "6002", "-1", "20", "", "-1"}}) {
        // at() throws on an index past the end, where operator[] would read outside the table.
        const CommandRecord& c = t.at(r.at);
        EXPECT_EQ(c.sign, r.sign) << r.at;
        EXPECT_EQ(c.gpname, r.name) << r.at;
        EXPECT_EQ(c.typeid_, r.type) << r.at;
        EXPECT_EQ(c.paraone, r.one) << r.at;
        EXPECT_EQ(c.paratwo, r.two) << r.at;
        EXPECT_EQ(c.gpcode, r.code) << r.at;
        EXPECT_EQ(c.setcode, r.market) << r.at;
    }
}

TEST_F(HubTest, SessionBoundsAtCreation) {
    // Eight entries, held as text; from the fourth on they read 900.
    EXPECT_EQ(hub->timeArray(), (std::vector<std::string>{"570", "690", "780", "900", "900", "900", "900", "900"}));
}

TEST(HubCreation, OsVersionFromOsRelease) {
    platform::test::TempDir dir;
    const std::string path = (dir / "os-release").string();
    {
        // The inner scope closes the stream, so the text is written out before it is read.
        std::ofstream out(path);
        out << "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n";
    }
    EXPECT_EQ(EGetData::readOsVersion(path), "12");
    {
        // Opening the file again truncates it, so the earlier VERSION_ID is gone.
        std::ofstream out(path);
        out << "NAME=x\n";
    }
    EXPECT_FALSE(EGetData::readOsVersion(path));
    EXPECT_FALSE(EGetData::readOsVersion(path + ".missing"));
}
