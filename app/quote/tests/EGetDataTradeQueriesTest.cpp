// Paged trade queries and the generic call: the deciphered text of every page row.
#include "TradeHubFixture.h"

namespace tradehubtest {
namespace {

// Runs one paged query per call and compares the whole text sent, so a changed order, letter case
// or separator fails as surely as a wrong value. Expected texts are assembled from Q, which opens
// a page request, and from D, S and W, which rows add as they need them.
class TradeQueriesTest : public TradeHubTest {
protected:
    // F121 follows clientinfos->m_zjzh at the time of sending. Once a test changes that account, Q
    // no longer matches and the expected text has to be written out in full.
    const std::string Q = "FUNCTYPE=0&MAC=001122334455&BranchID=1&F120=10000001&F134=135790&F125=8&F121=10000001&";
    // The dates come from hub->saveDate, so setting nStartDate to 20250101 turns the first pair
    // into F126=20250101 and leaves the second alone.
    const std::string D = "F126=20260301&F127=20260317&";
    // The start style of paging: a start of 0 goes out as P, and a later one such as 301 as the
    // number itself.
    const std::string S = "F1207=P&";
    // The row window style: position text, start + 1, line count and total. With page()'s defaults
    // the position is empty and the first row is 1.
    const std::string W = "F1286=&F1287=1&F1288=300&F1289=900000&";

    // Sends the page with 300 lines and a total of 900000 and hands back the text, or nullopt if
    // nothing went out. The request index is page number + 1004, so page 2 travels as 1006 and the
    // table test can tell that the right index was used.
    std::optional<std::string> page(std::int16_t number, std::int32_t start = 0, std::string_view position = "") {
        hub->sendTradeQueryData(number, static_cast<std::int16_t>(number + 1004), kWin, kSession, start, 300, 900000,
                                position);
        return lastText();
    }
};

// Covers the page table row by row. FuncID and FUNCID are both in use and are not interchangeable
// here, some rows put S before the function id, and rows 60 and 111 carry F110 twice. All of this
// is part of the expected text.
TEST_F(TradeQueriesTest, EveryPageRowSendsItsPairs) {
    // Page 111 sends this field as F166, so it must be 0 before the loop for the F166=0 pair to
    // match.
    hub->HZFX = 0;
    // Pages 123 and 124 send this single day as both start and end, not the saveDate range that D
    // stands for.
    const std::string T = "F126=20260318&F127=20260318&";
    const std::string credit = "F5250=10000001&F5260=0&F5251=1&F5265=XYJY&";
    const std::pair<std::int16_t, std::string> cases[] = {
        {2, "FuncID=1122&F110=0&"},
        {6, "FuncID=1114&F110=7&" + S},
        {7, "FuncID=1100&F110=0&" + S},
        {10, "FuncID=104&F110=0&F132=-1&" + S},
        {12, "FuncID=1102&F110=0&F113=1&" + S},
        {17, "FUNCID=546&F110=7&" + W},
        {18, "FUNCID=534&F110=7&" + D + W},
        {19, "FUNCID=542&F110=7&" + W},
        {20, "FUNCID=540&F110=7&" + W},
        {21, "FUNCID=544&F110=7&" + W},
        {23, "FUNCID=536&F110=7&" + W},
        {27, "FUNCID=532&F110=7&" + W},
        {33, "FUNCID=1104&F110=7&" + D + S},
        {34, "FUNCID=1110&F110=7&" + D + S},
        {35, "FUNCID=1132&F110=7&" + D + S},
        {36, "FUNCID=1118&F110=7&" + D + S},
        {37, "FUNCID=1156&F110=7&" + D + S},
        {38, "FUNCID=1116&F110=7&" + D + S},
        {57, "FuncID=1104&F110=0&" + D + S},
        {58, "FuncID=1110&F110=0&" + D + S},
        {59, "FuncID=1138&F110=0&" + S},
        {60, "FuncID=1118&F110=0&F132=1&F110=7&" + D + S},
        {61, "FuncID=1116&F110=0&" + D + S},
        {70, "FUNCID=542&F110=7&" + W},
        {71, "FUNCID=2210&F110=7&" + S},
        {72, "FUNCID=2208&F110=7&" + S},
        {73, "FUNCID=2200&F110=7&" + S},
        {74, "FUNCID=2202&F110=7&" + D + S},
        {75, "FUNCID=2204&F110=7&" + D + S},
        {76, "FUNCID=2206&F110=7&" + S},
        {84, "FUNCID=2160&F110=7&" + S},
        {85, "FUNCID=2212&F110=7&" + S},
        {86, "FUNCID=2144&F234=0&F110=7&" + S},
        {87, "FUNCID=532&F110=7&" + W},
        {90, "FUNCID=538&F110=7&" + D + W},
        {91, "FUNCID=2164&F110=7&" + S},
        {92, "FUNCID=2162&F110=7&" + D + S},
        {100, S + "FuncID=1340&F110=0&" + D},
        {102, "FUNCID=3200&F110=7&" + D + S},
        {103, "FUNCID=3274&F110=7&" + D + S},
        {104, "FUNCID=3276&F110=7&" + D + S},
        {105, "FUNCID=3210&F110=7&" + D + S},
        {106, "FUNCID=3216&F110=7&" + D + S},
        {107, "FUNCID=3220&F130=0&F110=7&" + D + S},
        {108, "FUNCID=1126&F110=7&" + D + S},
        {109, "FUNCID=3232&F110=7&F130=70&" + credit + D + S},
        {110, "FUNCID=1114&F110=7&" + D + S},
        {111, "FUNCID=3240&F110=7&" + credit + "F166=0&F123=A123456789&F110=7&" + D + S},
        {112, "FUNCID=3204&F110=7&" + D + S},
        {114, "FUNCID=3204&F110=7&" + D + S},
        {116, "FuncID=1176&F110=7&" + S},
        {120, "FuncID=3278&F110=WSWT&" + S},
        {121, "FUNCID=3208&F110=WSWT&" + S},
        {122, S + "FuncID=1370&F110=0&" + D},
        {123, "FuncID=1156&F110=0&" + T + S},
        {124, "FuncID=1156&F110=0&" + T + S},
        {129, "FuncID=198&F110=7&F362=CP_TZFXCPEX&"},
        {131, S + "FuncID=1340&F110=0&" + D},
        {134, "FuncID=1548&F110=0&" + S},
        {135, "FuncID=1544&F110=0&" + S},
        {136, "FuncID=1550&F110=0&" + S + D},
        {137, "FuncID=1546&F110=0&" + S + D},
        {138, "FuncID=1544&F362=PC.Stock.KCB_wtcd&F110=0&" + S},
        {142, S + "FuncID=1120&F110=0&F132=1&" + D},
        {143, "FuncID=902&F110=0&" + D + "F1101=0102&" + S},
        {145, S + "FuncID=3316&F113=0&" + D},
        {146, S + "FuncID=3316&F113=1&" + D},
        {148, S + "FuncID=3318&F113=3&F110=7&"},
        {149, S + "FuncID=2144&F234=6&F397=8&F110=7&"},
        {151, "FuncID=3286&F110=7&" + S},
        {156, "FUNCID=3216&F130=70&F110=7&" + D + S},
        {157, "FUNCID=3216&F130=69&F110=7&" + D + S},
        {159, "FuncID=3266&F110=7&" + D + S},
        {160, "FuncID=3204&F110=7&F130=0&F113=0&F362=Mac.Credit.xyhycx&" + S},
        {161, "FuncID=3206&F110=7&F113=0&" + S},
        {162, "FuncID=1174&F110=0&" + S},
        {163, "FuncID=3268&F110=7&" + S},
        {211, "FuncID=1108&F110=0&F113=1&" + S},
    };
    for (const auto& [number, pairs] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(page(number), Q + pairs);
        EXPECT_EQ(trade.sent.back().reqIndex, number + 1004);
    }
}

// Shows what each paging style does with start and position. The start style sends only the start,
// the row window style sends all four values, and pages 2 and 129 have neither, so their text
// stays the same for any window. In a position text the characters & and = are dropped:
// P&F1288=1=2 goes out as PF128812, still one value.
TEST_F(TradeQueriesTest, WindowArgumentsAndSessionValues) {
    // A later window: the start as a number, the row window from start + 1 with the kept
    // position text; the start style never sends lines, total or position.
    EXPECT_EQ(page(6, 301, "abc"), Q + "FuncID=1114&F110=7&F1207=301&");
    EXPECT_EQ(page(19, 300, "POS:300"), Q + "FUNCID=542&F110=7&F1286=POS:300&F1287=301&F1288=300&F1289=900000&");
    EXPECT_EQ(page(2, 301, "x"), Q + "FuncID=1122&F110=0&");
    EXPECT_EQ(page(129, 301, "x"), Q + "FuncID=198&F110=7&F362=CP_TZFXCPEX&");
    // A position text cannot add a pair.
    EXPECT_EQ(page(19, 0, "P&F1288=1=2"), Q + "FUNCID=542&F110=7&F1286=PF128812&F1287=1&F1288=300&F1289=900000&");
    // Any non-zero collateral direction sends 1.
    hub->HZFX = -3;
    ASSERT_EQ(page(111),
              Q +
                  "FUNCID=3240&F110=7&F5250=10000001&F5260=0&F5251=1&F5265=XYJY&F166=1&"
                  "F123=A123456789&F110=7&" +
                  D + S);
    // Values are read when the request is built.
    hub->saveDate.nStartDate = 20250101;
    // Page 60 sends this as F132, which is 1 in the table test and becomes 3 here.
    hub->saveDate.nzjlsBZ = 3;
    hub->clientinfos->m_zjzh = "20000002";
    EXPECT_EQ(page(60),
              "FUNCTYPE=0&MAC=001122334455&BranchID=1&F120=10000001&F134=135790&F125=8&F121=20000002&"
              "FuncID=1118&F110=0&F132=3&F110=7&F126=20250101&F127=20260317&F1207=P&");
}

// Runs the same pages with the flag set and then clear. Page 6, for example, sends FuncID=1114 and
// then FuncID=502. The table test above expects the newer ids, so it depends on the fixture
// leaving the flag set.
TEST_F(TradeQueriesTest, PagesWithTwoFunctionIdsSendTheOneTheBusinessFlagPicks) {
    struct Case {
        std::int16_t page;
        int newer;  // while m_bpcywflag is set
        int older;  // while it is clear
    };
    // Pages 59 and 7 have the same id in both columns: they are the controls that must not react
    // to the flag.
    const Case cases[] = {{6, 1114, 502},  {10, 104, 504},   {57, 1104, 522},  {58, 1110, 524},
                          {60, 1118, 514}, {61, 1116, 526},  {123, 1156, 526}, {124, 1156, 526},
                          {143, 902, 512}, {211, 1108, 510}, {59, 1138, 1138}, {7, 1100, 1100}};
    for (const bool flag : {true, false}) {
        hub->m_bpcywflag = flag;
        for (const Case& c : cases) {
            // The closing & belongs to the comparison; without it, 502 would also match a longer
            // id that starts with 502.
            const std::string id = "FuncID=" + std::to_string(flag ? c.newer : c.older) + "&";
            const auto text = page(c.page);
            // Stops the test if nothing was sent, because the next line dereferences the optional.
            ASSERT_TRUE(text) << c.page;
            // Only the prefix up to the id is compared, as the pairs after it are the table test's
            // concern.
            EXPECT_EQ(text->substr(0, Q.size() + id.size()), Q + id) << c.page << (flag ? " set" : " clear");
        }
    }
}

TEST_F(TradeQueriesTest, PagesWithoutARowSendNothing) {
    // Takes gaps between rows, the numbers just after 163 and 211, zero and a negative number, so
    // a lookup that slips to a neighbouring row would show.
    for (std::int16_t number : {0, 1, 15, 24, 50, 164, 212, -6}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(page(number), std::nullopt);
    }
}

// A page query goes out even while the relogin flag is set. The generic call in the next test
// behaves the opposite way and sends nothing.
TEST_F(TradeQueriesTest, ThePageQueryIgnoresAPendingRelogin) {
    trade.bneedreloginflag = true;
    EXPECT_TRUE(page(7));
}

// The overload without window arguments sends the fixture's prefix P and the function id. Extra
// pairs follow after one &, and an empty text adds no trailing separator.
TEST_F(TradeQueriesTest, GenericCall) {
    hub->sendTradeQueryData(201, kWin, kSession, 1234, "");
    EXPECT_EQ(lastText(), P + "FuncID=1234");
    hub->sendTradeQueryData(201, kWin, kSession, 1234, "F140=600000&F130=1");
    EXPECT_EQ(lastText(), P + "FuncID=1234&F140=600000&F130=1");
    // The number goes out as the 32-bit number it was declared as.
    hub->sendTradeQueryData(201, kWin, kSession, 0x1'0000'0005ULL, "");
    // 0x100000005 is 2^32 + 5, so keeping the low 32 bits leaves 5.
    EXPECT_EQ(lastText(), P + "FuncID=5");
    trade.bneedreloginflag = true;
    hub->sendTradeQueryData(201, kWin, kSession, 1234, "");
    EXPECT_EQ(lastText(), std::nullopt);
}

}  // namespace
}  // namespace tradehubtest
