// The quote pairs through the bridge: the request bodies they send (one table) and the road
// of an answer back to the caller.
#include "bridge/SessionMgrBridge.h"

#include "BridgeFixture.h"
#include "ChineseText.h"
#include "QuoteBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge::test {
namespace {

using qor::mobile::test::FakeSession;

// Builds a list of identical securities, for tests where only the length counts. Zero gives an
// empty list, which is different from an absent value.
Value Secu(int count) {
    Value::Array list;
    for (int i = 0; i < count; ++i) list.push_back(Dict({{"ZQCODE", "600000"}, {"ZQSETCODE", 1}}));
    return Value(std::move(list));
}

// Opens the bridge with a fake quote session and watches both ends: request bodies are read from
// the session's executed jobs, and answers are put straight into the bridge's job record and
// collected in calls_.
class QuotePairsTest : public BridgeFixture {
protected:
    QuotePairsTest() {
        Open(0);
        quote_ = Session("HQSession");
    }

    // The callback is tied to receiver_, so resetting that pointer is how a test makes the caller
    // disappear. The param is recorded next to the answer to show that it comes back untouched.
    SessionCallParam Recorder(Value param = "mine") {
        return SessionCallParam(
            receiver_, [this](const Value& answer, const Value& p) { calls_.emplace_back(answer, p); },
            std::move(param));
    }
    // Needs at least one executed job, because back() on an empty list is undefined. It returns a
    // copy, so a later request cannot change it.
    std::string LastBody() const { return quote_->executed.back()->body; }
    // Hands the answer to the bridge's record of the last job, as the drain does.
    void Answer(const Value& answer) {
        // Looks up the job numbered last, so a test has to answer a request before sending the
        // next one.
        const auto found = bridge().state().m_dictJobCB.find(bridge().state().m_nJobCurIndex);
        // A failed assertion leaves only this helper, not the test, which is why callers check the
        // size of calls_ before indexing it.
        ASSERT_NE(found, bridge().state().m_dictJobCB.end());
        found->second.Send(answer);
    }

    // The number is never read; only the lifetime of the object matters.
    std::shared_ptr<int> receiver_ = std::make_shared<int>(0);
    std::vector<std::pair<Value, Value>> calls_;
    // Borrowed from the fixture's session, not owned here, and set once the constructor has opened
    // the bridge.
    FakeSession* quote_ = nullptr;
};

// One request and the exact bytes it must produce. The call's result is widened to a 64-bit number
// so that pairs returning a truth value fit the same table.
struct GoldenCase {
    const char* label;
    int reqNo;  // the raw command for the symbol search
    std::function<std::int64_t(SessionMgrBridge&, SessionCallParam)> call;
    Value::Bytes body;
};

// Compares whole bodies, padding included, so a field that moves, changes width or gets another
// default fails its row. Most bodies start with their own request number, and text fields are
// filled up with zeros to a fixed width.
TEST_F(QuotePairsTest, EachRequestSendsItsBody) {
    // Each column list fills its own 32-bit mask. Nine names yield just five bits, so unknown
    // names such as NOSUCH must be ignored without failing the request. The second market is given
    // as the text "0" and must be written like the number 0.
    const Value combRequest = Dict({{"Secu",
                                     Value(Value::Array{Dict({{"ZQCODE", "600000"}, {"ZQSETCODE", 1}}),
                                                        Dict({{"ZQCODE", "000001"}, {"ZQSETCODE", "0"}})})},
                                    {"WantCol", Texts({"NOW", "LEAD", "WFSY", "HYZF", "NOSUCH", "now"})},
                                    {"WantCol2", Texts({"ZTSTATUS2", "INOUT", "CLOSE"})}});
    // Startxh is above 65535 on purpose, to prove that it is written with 32 bits. The body comes
    // to 45 bytes, the same as the empty request in the next row (2 + 43), so missing fields
    // become zeros and are not left out.
    const Value multiRequest = Dict({{"SetDomain", 6},
                                     {"SubCode", "BK0001"},
                                     {"ColType", 14},
                                     {"SortType", 1},
                                     {"Startxh", 70000},
                                     {"WantNum", 50},
                                     {"WantCol", Texts({"CLOSE"})},
                                     {"WantCol2", Texts({"DTPRICE"})},
                                     {"NoGGT", 1}});
    const GoldenCase cases[] = {
        {"combined quotes", 4651,
         [&](SessionMgrBridge& b, SessionCallParam c) { return b.GetCombHQ(combRequest, 3, 1, 0, std::move(c)); },
         QuoteBytes()
             .u16(4651)
             .u32((1u << 4) | (1u << 14) | (1u << 29))
             .u32((1u << 8) | (1u << 31))  // "CLOSE" belongs to the first set
             .zeros(12)
             .u16(2)
             .u16(1)
             .text("600000", 22)
             .u16(0)
             .text("000001", 22)
             .bytes()},
        {"quote list", 4652,
         [&](SessionMgrBridge& b, SessionCallParam c) { return b.GetMultiHQ(multiRequest, 0, 0, 0, std::move(c)); },
         QuoteBytes()
             .u16(4652)
             .u16(6)
             .text("BK0001", 11)
             .u16(14)
             .u32(70000)
             .u16(50)
             .u16(1)
             .u32(1)
             .u32(2)
             .zeros(11)
             .u8(1)
             .bytes()},
        {"quote list with nothing set", 4652,
         [&](SessionMgrBridge& b, SessionCallParam c) { return b.GetMultiHQ(Dict({}), 0, 0, 0, std::move(c)); },
         QuoteBytes().u16(4652).zeros(43).bytes()},
        {"quote information", 4650,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // HasExtinfo is 0 between ones, so flags in the wrong order would show. StatParam has
             // four different bytes for the same reason. Bspnum lands at offset 31: 2 for the
             // number, 2 for the market, 22 for the code and 5 single bytes before it.
             return b.GetHQInfo(Dict({{"ZQSETCODE", 1},
                                      {"ZQCODE", "600000"},
                                      {"HasHQinfo", 1},
                                      {"HasExtinfo", 0},
                                      {"HasStatinfo", 1},
                                      {"HasCwinfo", 1},
                                      {"Bspnum", 10},
                                      {"StatParam", 0x01020304}}),
                                0, 0, 0, std::move(c));
         },
         QuoteBytes()
             .u16(4650)
             .u16(1)
             .text("600000", 22)
             .u8(1)
             .u8(0)
             .u8(1)
             .u8(1)
             .u8(0)
             .u8(10)
             .zeros(2)
             .u32(0x01020304)
             .zeros(4)
             .bytes()},
        {"ticks", 4655,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // Thirty digits are cut to the 22 the field holds, which leaves no closing zero. A
             // Startxh of -1 must stay signed; when it is missing, as in the next row, zeros are
             // sent.
             return b.GetTickInfo(Dict({{"ZQSETCODE", 31},
                                        {"ZQCODE", std::string(30, '7')},
                                        {"Startxh", -1},
                                        {"WantNum", 20},
                                        {"Attachinfo", 1}}),
                                  0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4655).u16(31).text(std::string(22, '7'), 22).zeros(4).i32(-1).u16(20).u8(1).zeros(9).bytes()},
        {"ticks of no code", 4655,
         [&](SessionMgrBridge& b, SessionCallParam c) { return b.GetTickInfo(Dict({}), 0, 0, 0, std::move(c)); },
         QuoteBytes().u16(4655).zeros(44).bytes()},
        {"new shares", 4659, [&](SessionMgrBridge& b, SessionCallParam c) { return b.GetXGSG2(0, 0, 0, std::move(c)); },
         QuoteBytes().u16(4659).zeros(14).bytes()},
        {"symbol search", 10003,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // This body has no leading request number, since the raw job carries it as its
             // command. The code field is 51 bytes, but sixty letters are cut to 50 so that a
             // closing zero remains. The four switches set to 1 appear as four bits of one byte.
             return b.GetSymbol(Dict({{"Code", std::string(60, 'a')},
                                      {"Offset", 7},
                                      {"WantCount", 30},
                                      {"Restrict", 3},
                                      {"FindSHSZ", 1},
                                      {"FindMG", 1},
                                      {"CReserved", 1},
                                      {"UseSetCode", 1},
                                      {"SetCode", 31},
                                      {"GGFirst", 1}}),
                                0, 0, 0, std::move(c));
         },
         QuoteBytes()
             .text(std::string(50, 'a'), 51)
             .u32(7)
             .u8(30)
             .u8(0b10100101)
             .u8(31)
             .u8(1)
             .zeros(3)
             .u8(3)
             .zeros(44)
             .bytes()},
        {"symbol search in GBK with FindUS 0", 10003,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // The code must be converted from UTF-8 to GBK. FindUS 0 keeps FindMG from setting
             // its bit, and SetCode is dropped because UseSetCode is missing, so the 56 bytes
             // after the code are all zero. The length is 107 here and in the row above.
             return b.GetSymbol(Dict({{"Code", kChineseUtf8}, {"FindUS", 0}, {"FindMG", 1}, {"SetCode", 31}}), 0, 0, 0,
                                std::move(c));
         },
         QuoteBytes().text(kChineseGbk, 51).zeros(56).bytes()},
        {"new-share counts of Shenzhen", 4651,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // There is no request of its own for these counts: a combined quote request is sent
             // for one index and one column, bit 22. GetGG chooses 399001 on market 0; without it,
             // the next row expects 999999 on market 1.
             return b.GetXGNum(Dict({{"GetGG", 1}}), 0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4651).u32(1u << 22).zeros(16).u16(1).u16(0).text("399001", 22).bytes()},
        {"new-share counts of Shanghai", 4651,
         [&](SessionMgrBridge& b, SessionCallParam c) { return b.GetXGNum(Dict({}), 0, 0, 0, std::move(c)); },
         QuoteBytes().u16(4651).u32(1u << 22).zeros(16).u16(1).u16(1).text("999999", 22).bytes()},
        {"price levels", 4672,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // A NUM of 300 does not fit one byte, so it proves the 16-bit width.
             return b.GetTMGPX(Dict({{"ZQSETCODE", 0}, {"ZQCODE", "000001"}, {"NUM", 300}}), 0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4672).u16(0).text("000001", 22).u16(300).zeros(9).bytes()},
        {"deep warnings", 4663,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // A POSTION of 0 goes out as -1, while WANTNUM is written as given. The securities
             // follow the fixed part as a count and then a market and code for each.
             return b.GetDeepWarn(Dict({{"ZQSETCODE", 1}, {"POSTION", 0}, {"WANTNUM", 30}, {"Secu", Secu(1)}}), 0, 0, 0,
                                  std::move(c));
         },
         QuoteBytes().u16(4663).u16(1).i32(-1).i32(30).u8(1).zeros(8).u16(1).u16(1).text("600000", 22).bytes()},
        {"shape match", 4690,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // The 32-bit length after the library name counts the bytes that follow it: 58 fixed
             // ones plus 4 per value, so two values give 66. DATANUM is written as 16 bits, hence
             // 70000 - 65536 = 4464, and it does not follow the number of values. With no MATCH
             // given, 90 is sent.
             return b.GetKeyLine(Dict({{"DATAS", Value(Value::Array{1.5, 2})},
                                       {"DATANUM", 70000},
                                       {"CODE", "600000"},
                                       {"SETCODE", 1},
                                       {"WEIGHTVOLUME", 5}}),
                                 0, 0, 0, std::move(c));
         },
         QuoteBytes()
             .u16(4690)
             .text("ShapeMatch.dll", 51)
             .i32(66)
             .u16(1000)
             .f32(90)
             .u16(4)
             .u16(0)
             .u16(0)
             .u16(1)
             .text("600000", 30)
             .f32(100)
             .f32(5)
             .f32(0)
             .u16(4464)
             .f32(1.5f)
             .f32(2)
             .bytes()},
        {"tip", 4668,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             return b.GetTipInfo(Dict({{"ZQSETCODE", 1}, {"ZQCODE", "600000"}, {"TYPE", 3}}), 0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4668).u16(1).text("600000", 22).u8(3).zeros(17).bytes()},
        {"seats", 4640,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // The code field is 36 bytes wide here, not 22 as in most other requests, and nothing
             // follows it.
             return b.GetSeatInfo(Dict({{"ZQSETCODE", 0}, {"ZQCODE", "000001"}}), 0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4640).u16(0).text("000001", 36).bytes()},
        {"market changes", 4677,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // The time 93000 is too large for 16 bits, so these fields are 32 bits wide. The
             // leading 1 is added by the bridge.
             return b.GetMarketChange(Dict({{"LASTHMS", 93000}, {"WANTPOS", 5}, {"DATE", 20260105}}), 0, 0, 0,
                                      std::move(c));
         },
         QuoteBytes().u16(4677).i32(1).i32(93000).i32(5).i32(20260105).zeros(32).bytes()},
        {"market changes of another number", 4701,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // REQ replaces the default number 4677 in both the body and the job. The fields left
             // out become zeros, and the length stays at 50 bytes.
             return b.GetMarketChange(Dict({{"REQ", 4701}}), 0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4701).i32(1).zeros(44).bytes()},
        {"intraday", 4653,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // ATTACHINFO and GZHGTIME have different values so that swapping these two
             // neighbouring bytes would be noticed.
             return b.GetZSTInfo(
                 Dict({{"ZQSETCODE", 1}, {"ZQCODE", "600000"}, {"DATE", 20260105}, {"ATTACHINFO", 1}, {"GZHGTIME", 2}}),
                 0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4653).u16(1).text("600000", 22).i32(20260105).u8(1).u8(2).zeros(8).bytes()},
        {"K-line", 4654,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // The 280 lines wanted need more than one byte. VOLTQ is 0 among flags of 1, which
             // pins its place in the row of single bytes; TQFLAG before them takes two.
             return b.GetFXTInfo(Dict({{"ZQSETCODE", 1},
                                       {"ZQCODE", "600000"},
                                       {"LINETYPE", 4},
                                       {"MULNUM", 1},
                                       {"STARTXH", 0},
                                       {"WANTNUM", 280},
                                       {"TQFLAG", 1},
                                       {"ATTACHINFO", 1},
                                       {"FLOATVOLUME", 1},
                                       {"VOLTQ", 0},
                                       {"HASLTGB", 1}}),
                                 0, 0, 0, std::move(c));
         },
         QuoteBytes()
             .u16(4654)
             .u16(1)
             .text("600000", 22)
             .u16(4)
             .u16(1)
             .i32(0)
             .u16(280)
             .u16(1)
             .u8(1)
             .u8(1)
             .u8(0)
             .u8(1)
             .zeros(6)
             .bytes()},
        {"block XML", 4632,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // Type and style take one byte each, followed by a 20-byte block name and a last zero
             // byte.
             return b.GetXmlBlockInfo(Dict({{"ZQSETCODE", 1},
                                            {"ZQCODE", "600000"},
                                            {"BLOCKTYPE", 2},
                                            {"BLOCKSTYLE", 3},
                                            {"BLOCKID", "BK0001"}}),
                                      0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4632).u16(1).text("600000", 22).u8(2).u8(3).text("BK0001", 20).zeros(1).bytes()},
        {"condition search", 4667,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // The body has room for twenty conditions of 16 bytes, and unused places are sent as
             // zeros. One condition therefore leaves 16 * 19 = 304 zero bytes, and the count
             // before them says how many are real. Without wantnum, 500 is asked for.
             Value::Array items;
             items.push_back(Dict({{"type", 1}, {"relation", 2}, {"value1", 2.7}, {"value2", -1}, {"intvalue", 9}}));
             return b.GetQQSearchInfo(
                 Dict({{"code", "600000"}, {"setcode", 1}, {"now", 10.5}, {"items", Value(std::move(items))}}), 0, 0, 0,
                 std::move(c));
         },
         QuoteBytes()
             .u16(4667)
             .u16(1)
             .text("600000", 22)
             .f32(10.5f)
             .u16(500)
             .u16(1)
             .u16(1)
             .u16(2)
             .f32(2.7f)
             .f32(-1)
             .i32(9)
             .zeros(16 * 19)
             .bytes()},
        {"date calculation", 4666,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // A hundred days are given but eighty are sent, and the count has to say 80 too, or
             // the receiver would read past the list.
             Value::Array days(100, Value(7));
             return b.GetCalcDate(Dict({{"basedate", 20260105},
                                        {"forward_rule", 1},
                                        {"during_rule", 2},
                                        {"end_rule", 3},
                                        {"day", Value(std::move(days))}}),
                                  0, 0, 0, std::move(c));
         },
         [] {
             // The expected body needs a loop, so it is built by a lambda that is called on the
             // spot. It comes to 14 + 80 * 2 = 174 bytes.
             QuoteBytes q;
             q.u16(4666).i32(20260105).u16(1).u16(2).u16(3).u16(80);
             for (int i = 0; i < 80; ++i) q.u16(7);
             return q.bytes();
         }()},
        {"hot list", 4664,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             return b.GetHotInfo(Dict({{"TYPE", 2}, {"WANTNUM", 20}}), 0, 0, 0, std::move(c));
         },
         QuoteBytes().u16(4664).u16(2).u16(20).zeros(10).bytes()},
        {"option list", 4660,
         [&](SessionMgrBridge& b, SessionCallParam c) { return b.GetOptionInfo(Dict({}), 0, 0, 0, std::move(c)); },
         QuoteBytes().u16(4660).zeros(14).bytes()},
        {"tick-by-tick JSON, newest first", 4646,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // Newest first with startxh 0 is sent as -1. The target is missing from the body
             // because it travels on the job itself.
             return b.CallPBJson("HQ.PBZBCJ",
                                 R"({"code":"600000","setcode":1,"wantNum":50,"bReverse":1,"startxh":0,"target":2})", 0,
                                 std::move(c));
         },
         QuoteBytes().u16(4646).u16(1).text("600000", 22).u8(1).i32(-1).u16(50).zeros(13).bytes()},
        {"tick-by-tick JSON from a start", 4646,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // The name also works without its "HQ." prefix. A startxh other than 0 is kept even
             // in reverse order, and the missing market and count become 0.
             return b.CallPBJson("PBZBCJ", R"({"code":"000001","bReverse":1,"startxh":5})", 0, std::move(c));
         },
         QuoteBytes().u16(4646).u16(0).text("000001", 22).u8(1).i32(5).u16(0).zeros(13).bytes()},
        {"tick volumes", 4673,
         [&](SessionMgrBridge& b, SessionCallParam c) {
             // The request names neither a start nor a count, so the bridge supplies -1 and 5000.
             // The price 10.25 is exact as a 32-bit float, so rounding cannot disturb the
             // comparison.
             return b.GetTMGTK(Dict({{"ZQSETCODE", 1}, {"ZQCODE", "600000"}, {"ISBUY", 1}, {"PRICE", 10.25}}), 0, 0, 0,
                               std::move(c));
         },
         QuoteBytes().u16(4673).u16(1).text("600000", 22).u8(1).f32(10.25f).i32(-1).u16(5000).zeros(8).bytes()},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken before the call so that the check below proves exactly one job per request; the
        // fake session keeps the jobs of all earlier rows.
        const std::size_t before = quote_->executed.size();
        EXPECT_EQ(c.call(bridge(), Recorder()), 1);
        ASSERT_EQ(quote_->executed.size(), before + 1);
        const auto& job = *quote_->executed.back();
        // The symbol search alone goes out as a raw job, with its number in cmdNo. The other
        // requests are redirected and carry it in reqNo.
        if (c.reqNo == 10003) {
            EXPECT_EQ(job.className, "CTAJob_RAW");
            EXPECT_EQ(job.cmdNo, c.reqNo);
        } else {
            EXPECT_EQ(job.className, "CTAJob_Redirect");
            EXPECT_EQ(job.reqNo, c.reqNo);
        }
        // Built from a range and not from a C string, because the bodies are full of zero bytes at
        // which a C string would end.
        EXPECT_EQ(LastBody(), std::string(c.body.begin(), c.body.end()));
    }
}

TEST_F(QuotePairsTest, CombinedQuotesTakeOneToEightySecurities) {
    // GetCombHQData returns the body without sending it, so the limits can be tested without a
    // job.
    const std::optional<Value::Bytes> full = bridge().GetCombHQData(Dict({{"Secu", Secu(80)}}));
    ASSERT_TRUE(full);
    // The head takes 24 bytes and each security 24 more: 24 + 24 * 80 = 1944. The count sits in
    // the last two bytes of the head, at offset 22.
    EXPECT_EQ(full->size(), 1944u);
    EXPECT_EQ((*full)[22], 80);
    // The last entry starts at 24 + 24 * 79 = 1920 with its market, and its code follows two bytes
    // later at 1922. Checking entry 80 shows that the whole list was written.
    EXPECT_EQ((*full)[24 + 24 * 79], 1);
    EXPECT_EQ(std::string(full->begin() + 26 + 24 * 79, full->begin() + 32 + 24 * 79), "600000");

    // One too many, an empty list and no list at all are refused alike: no body from the first
    // method, and 0 from the sending one.
    for (const Value& secu : {Secu(81), Secu(0), Value()}) {
        EXPECT_FALSE(bridge().GetCombHQData(Dict({{"Secu", secu}})));
        EXPECT_EQ(bridge().GetCombHQ(Dict({{"Secu", secu}}), 0, 0, 0, Recorder()), 0);
    }
    // Still zero, so a refused request does not use up a job number.
    EXPECT_EQ(bridge().state().m_nJobCurIndex, 0u);
}

TEST_F(QuotePairsTest, TheAnswerReachesTheCallerDecoded) {
    ASSERT_EQ(bridge().GetCombHQ(Dict({{"Secu", Secu(1)}}), 0, 0, 0, Recorder("p")), 1);
    QuoteBytes body;
    // The first mask has bit 4 set, which is the NOW column, so after market, code and name
    // exactly one float follows. A second bit would make the decoder expect another value.
    body.u32(1u << 4).u32(0).zeros(16).u16(1).u16(1).text("600000", 22).text("PFYH", 44).f32(9.5f);
    Answer(Dict({{"ERR_TYPE", 0}, {"ERR_CODE", 0}, {"ERR_INFO", "x"}, {"KEY_DATA", Value(body.bytes())}}));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].second, Value("p"));
    EXPECT_EQ(*calls_[0].first.find("ERR_INFO"), Value("x"));
    // The decoded form is a table: a row of headings, then one row of values per security in the
    // same order.
    const Value expected(
        Value::Array{Texts({"ZQSETCODE", "ZQCODE", "ZQNAME", "NOW"}), Value(Value::Array{1, "600000", "PFYH", 9.5})});
    EXPECT_EQ(*calls_[0].first.find("KEY_DATA"), expected);
}

// With no KEY_DATA there is nothing to decode. The caller must get the error exactly as it came,
// without an empty table added.
TEST_F(QuotePairsTest, AnAnswerWithoutBodyIsPassedOnAsItIs) {
    ASSERT_EQ(bridge().GetMultiHQ(Dict({}), 0, 0, 0, Recorder()), 1);
    const Value answer = Dict({{"ERR_TYPE", 1}, {"ERR_CODE", -5}, {"ERR_INFO", "timeout"}});
    Answer(answer);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].first, answer);
}

// The switch overrides the caller twice: the ten levels asked for become five in the body, and
// target 4 becomes 0 on the job.
TEST_F(QuotePairsTest, ForcedLevelOneAsksForFiveLevels) {
    bridge().state().m_bForceTargetL1 = true;
    const Value request = Dict({{"ZQSETCODE", 1}, {"ZQCODE", "600000"}, {"Bspnum", 10}});
    ASSERT_EQ(bridge().GetHQInfo(request, 4, 0, 0, Recorder()), 1);
    EXPECT_EQ(LastBody()[31], 5);
    EXPECT_EQ(quote_->executed.back()->target, 0);
}

// Unlike the quote list, these four add KEY_DATA even when the answer has no body, so their
// callers can read it without a check. The symbol search gives an empty list, the others an empty
// map.
TEST_F(QuotePairsTest, SomePairsAlwaysHandOnADecodedValue) {
    struct Case {
        const char* label;
        std::function<std::int64_t(SessionMgrBridge&, SessionCallParam)> call;
        Value expected;
    };
    const Case cases[] = {
        {"symbol search",
         [](SessionMgrBridge& b, SessionCallParam c) { return b.GetSymbol(Dict({}), 0, 0, 0, std::move(c)); },
         Value(Value::Array{})},
        {"new-share counts",
         [](SessionMgrBridge& b, SessionCallParam c) { return b.GetXGNum(Dict({}), 0, 0, 0, std::move(c)); },
         Value(ValueMap())},
        {"price levels",
         [](SessionMgrBridge& b, SessionCallParam c) { return b.GetTMGPX(Dict({}), 0, 0, 0, std::move(c)); },
         Value(ValueMap())},
        {"tick volumes",
         [](SessionMgrBridge& b, SessionCallParam c) { return b.GetTMGTK(Dict({}), 0, 0, 0, std::move(c)); },
         Value(ValueMap())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        calls_.clear();
        ASSERT_EQ(c.call(bridge(), Recorder()), 1);
        Answer(Dict({{"ERR_TYPE", 1}}));
        ASSERT_EQ(calls_.size(), 1u);
        // The error from the answer must survive next to the added value; the empty result does
        // not turn a failure into a success.
        EXPECT_EQ(calls_[0].first, Dict({{"ERR_TYPE", 1}, {"KEY_DATA", c.expected}}));
    }
}

// The answer bytes do not say which form they are to be decoded to. That choice comes from ZSFLAG
// in the request, so the bridge has to remember it until the answer arrives without disturbing the
// caller's own param.
TEST_F(QuotePairsTest, DeepWarningsChooseTheirFormAndKeepTheCallersParam) {
    QuoteBytes body;
    body.u16(1).u16(1).text("600000", 7).u16(4).u16(1).zeros(2).u8(0).f32(0.01f).zeros(9).u8(9).u16(3107);
    // The same bytes are decoded both ways, so any difference in the record comes from the flag:
    // WarnDes belongs to the short form, DetailTime to the other.
    for (const bool shortForm : {false, true}) {
        calls_.clear();
        ASSERT_EQ(bridge().GetDeepWarn(Dict({{"ZSFLAG", shortForm}, {"XSFLAG", 3}}), 0, 0, 0, Recorder("w")), 1);
        Answer(Dict({{"KEY_DATA", Value(body.bytes())}}));
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0].second, Value("w"));
        const Value& record = (*calls_[0].first.find("KEY_DATA")->array())[0];
        EXPECT_EQ(record.find("WarnDes") != nullptr, shortForm);
        EXPECT_EQ(record.find("DetailTime") != nullptr, !shortForm);
    }
    // The limit of eighty securities holds here too, and 81 are refused, not cut.
    EXPECT_EQ(bridge().GetDeepWarn(Dict({{"Secu", Secu(81)}}), 0, 0, 0, Recorder()), 0);
}

TEST_F(QuotePairsTest, RequestListsAreCapped) {
    // Five more conditions than the body has room for; the surplus is dropped and the request is
    // still sent.
    Value::Array items(25, Dict({{"type", 1}}));
    ASSERT_EQ(bridge().GetQQSearchInfo(Dict({{"items", Value(std::move(items))}, {"wantnum", 0}}), 0, 0, 0, Recorder()),
              1);
    const std::string search = LastBody();
    // The length is given explicitly because the text starts with zero bytes. An explicit wantnum
    // of 0 stays 0, whereas leaving it out gives 500.
    EXPECT_EQ(search.substr(30, 4), std::string("\0\0\x14\0", 4));  // wantnum 0, twenty conditions
    // The conditions start at offset 34, so this reads the type of the twentieth and shows that
    // the last place is filled.
    EXPECT_EQ(search[34 + 16 * 19], 1);
    ASSERT_EQ(
        bridge().GetKeyLine(Dict({{"DATAS", Value(Value::Array(20, Value(1)))}, {"MATCH", 75}}), 0, 0, 0, Recorder()),
        1);
    const std::string shape = LastBody();
    // The fixed part is 115 bytes, and twenty values of 4 bytes bring it to 195.
    EXPECT_EQ(shape.size(), 195u);
    // The length field starts at 2 + 51 = 53 and holds 58 + 80 = 138. The cast is needed because
    // 138 would be negative in a signed char.
    EXPECT_EQ(static_cast<unsigned char>(shape[53]), 138);
    float match = 0;
    // Copied bytewise, since offset 59 is not aligned for a float.
    std::memcpy(&match, shape.data() + 59, 4);
    EXPECT_EQ(match, 75.0f);
}

// The cache request is accepted with 1 but ends in an error. The caller hears of it only when the
// loop runs, so it is never called back from inside its own request.
TEST_F(QuotePairsTest, TheQuoteCacheAnswersOnALaterTurn) {
    EXPECT_EQ(bridge().GetHQCacheData(Dict({{"ZQCODE", "600000"}, {"ZQSETCODE", 1}, {"FUNCID", 4650}}), Recorder("c")),
              1);
    EXPECT_TRUE(calls_.empty());
    loop_.processPending();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].first, Dict({{"ERR_TYPE", 100}, {"ERR_CODE", 100}, {"ERR_INFO", "取缓存数据失败"}}));
    EXPECT_EQ(calls_[0].second, Value("c"));
    // No job was sent, so no record may be left waiting for an answer.
    EXPECT_TRUE(bridge().state().m_dictJobCB.empty());
}

// Stands in for a host that takes over tick requests. It notes each name it is asked about and
// returns the preset answer, which is empty until a test sets it.
class TickJsonDelegate : public QorSZCloudeSDKProtocol {
public:
    std::optional<bool> DelegateHQPBJson(const std::string& name, const std::string&, std::int32_t,
                                         const SessionCallParam&) override {
        names.push_back(name);
        return answer;
    }
    std::optional<bool> answer;
    std::vector<std::string> names;
};

TEST_F(QuotePairsTest, TickJsonNeedsItsNameAndAParsedTextOrGoesToTheDelegate) {
    // The name has to match fully: "HQ.PBZB" is refused even though its JSON is good. Text that
    // does not parse is refused under the right name too, and neither sends a job.
    EXPECT_FALSE(bridge().CallPBJson("HQ.PBZB", R"({"code":"600000"})", 0, Recorder()));
    EXPECT_FALSE(bridge().CallPBJson("PBZBCJ", "{not json", 0, Recorder()));
    EXPECT_TRUE(quote_->executed.empty());
    ASSERT_TRUE(bridge().CallPBJson("PBZBCJ", R"({"target":3})", 0, Recorder("t")));
    EXPECT_EQ(quote_->executed.back()->target, 3);
    // An answer without a body still gives the caller KEY_DATA, here as the text of an empty JSON
    // object.
    Answer(Dict({{"ERR_TYPE", 0}}));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].first, Dict({{"ERR_TYPE", 0}, {"KEY_DATA", "{}"}}));

    auto delegate = std::make_shared<TickJsonDelegate>();
    // Once a delegate is set, the decision is its own: the bridge sends nothing itself, even when
    // the delegate gives no answer.
    bridge().state().m_szcloudesdkNotify = delegate;
    const std::size_t sent = quote_->executed.size();
    EXPECT_FALSE(bridge().CallPBJson("PBZBCJ", "{}", 0, Recorder()));  // the delegate did not take it
    delegate->answer = true;
    // Neither the name nor the text would pass the bridge's own checks, so success here shows that
    // the delegate is asked before them.
    EXPECT_TRUE(bridge().CallPBJson("anything", "not json", 0, Recorder()));
    EXPECT_EQ(delegate->names, (std::vector<std::string>{"PBZBCJ", "anything"}));
    EXPECT_EQ(quote_->executed.size(), sent);
}

TEST_F(QuotePairsTest, ARefusedJobNeverCallsBack) {
    // The session now refuses each job. The bridge must report 0 and take back the record it made,
    // or the caller would wait for an answer that cannot come.
    quote_->executeResult = -1;
    EXPECT_EQ(bridge().GetMultiHQ(Dict({}), 0, 0, 0, Recorder()), 0);
    EXPECT_TRUE(bridge().state().m_dictJobCB.empty());
    EXPECT_EQ(bridge().GetMultiHQ(Dict({}), 0, 0, 2, Recorder()), 0);  // no session of type 2
}

// The caller goes away between request and answer. The record must not keep it alive, and the late
// answer has to be dropped without running a callback that may refer to a dead object.
TEST_F(QuotePairsTest, AGoneCallerIsNotCalled) {
    ASSERT_EQ(bridge().GetMultiHQ(Dict({}), 0, 0, 0, Recorder()), 1);
    receiver_.reset();
    // The record is still found, so it is the missing receiver and not a missing record that stops
    // the call.
    Answer(Dict({{"KEY_DATA", Value(Value::Bytes(30, 0))}}));
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace bridge::test
